/*
 * Keeps the daemon's counters in memory shared by several processes. Create puts a zeroed
 * ServiceCounters in an anonymous shared mapping. CountRequest finds or claims the slot of an
 * (object, operator, status) series and adds to its atomics. PrometheusText adds up the ready
 * slots per series and per operator and writes the text format. A slot's state word goes from 0 to
 * 1 to 2 without a lock, and readers use only slots at 2.
 */
#include "gatewayd/ServiceCounters.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>

namespace gateway::daemon {

// The assertions require lock-free atomics, so counts stay correct between processes, and trivial
// destructors, so Release can unmap without destroying anything.
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the counters are shared between processes: their atomics must be lock-free");
static_assert(std::is_trivially_destructible_v<std::atomic<uint64_t>>);

namespace {

// Truncates to room - 1 bytes and always ends with a terminator; e.g. 70 characters with a room of
// 64 keep 63.
void CopyName(char* into, std::string_view name, size_t room) {
  const size_t length = std::min(name.size(), room - 1);
  std::memcpy(into, name.data(), length);
  into[length] = '\0';
}

// A label value as the text format writes it: backslash, quote and line
// break escaped.
std::string Label(const std::string& value) {
  // E.g. a"b becomes a\"b and a line break becomes \n.
  std::string text;
  for (const char c : value) {
    if (c == '\\' || c == '"') text += '\\';
    if (c == '\n') {
      text += "\\n";
      continue;
    }
    text += c;
  }
  return text;
}

// %.6g writes 0.005 as "0.005", 2.5 as "2.5" and 30 as "30", matching the bucket bounds.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

ServiceCounters* ServiceCounters::Create() {
  // An anonymous shared mapping starts zeroed and is shared with every process forked after it is
  // made.
  void* memory = ::mmap(nullptr, sizeof(ServiceCounters), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::runtime_error("cannot map the shared counters");
  // Value-initialised: every atomic starts at 0.
  return new (memory) ServiceCounters();
}

void ServiceCounters::Release(ServiceCounters* counters) {
  if (counters != nullptr) ::munmap(counters, sizeof(ServiceCounters));
}

ServiceCounters::Slot* ServiceCounters::SlotFor(std::string_view object, std::string_view operater,
                                                int http_status) {
  // Truncated like the stored names, so a name over 63 characters still finds its own slot.
  object = object.substr(0, kNameLength - 1);
  operater = operater.substr(0, kNameLength - 1);
  for (Slot& slot : slots_) {
    int state = slot.state.load(std::memory_order_acquire);
    if (state == 2) {
      if (slot.http_status == http_status && object == slot.object && operater == slot.operater)
        return &slot;
      continue;
    }
    // Only a free slot is claimed; if another process wins the compare-and-swap, the loop moves on
    // to the next slot.
    if (state == 0 && slot.state.compare_exchange_strong(state, 1, std::memory_order_acq_rel)) {
      CopyName(slot.object, object, kNameLength);
      CopyName(slot.operater, operater, kNameLength);
      slot.http_status = http_status;
      // The release store publishes the names and status written above to readers that load the
      // state with acquire.
      slot.state.store(2, std::memory_order_release);
      return &slot;
    }
  }
  return nullptr;  // every slot taken: the request is not counted by series
}

void ServiceCounters::CountRequest(std::string_view object, std::string_view operater,
                                   int http_status, double seconds, int64_t orders, bool replay) {
  Slot* slot = SlotFor(object, operater, http_status);
  if (slot == nullptr) return;
  slot->count.fetch_add(1, std::memory_order_relaxed);
  // Stored as whole microseconds, e.g. 0.0123 s adds 12300.
  slot->micros.fetch_add(static_cast<uint64_t>(seconds * 1e6), std::memory_order_relaxed);
  if (orders > 0) slot->orders.fetch_add(static_cast<uint64_t>(orders), std::memory_order_relaxed);
  if (replay) slot->replays.fetch_add(1, std::memory_order_relaxed);
  // The buckets are cumulative: 0.03 s is added to every bucket from 0.05 up, and over 30 s
  // reaches none, showing only in the +Inf bucket written from count.
  for (size_t i = 0; i < kBucketCount; ++i)
    if (seconds <= kDurationBuckets[i]) slot->buckets[i].fetch_add(1, std::memory_order_relaxed);
}

// The maps sort the series, so each scrape lists them in the same order, and they add together
// slots that share a key.
std::string ServiceCounters::PrometheusText() const {
  struct Sums {
    uint64_t count = 0, micros = 0, orders = 0, replays = 0;
    uint64_t buckets[kBucketCount] = {};
  };
  std::map<std::tuple<std::string, std::string, int>, uint64_t> requests;
  std::map<std::pair<std::string, std::string>, Sums> by_operator;
  for (const Slot& slot : slots_) {
    if (slot.state.load(std::memory_order_acquire) != 2) continue;
    const std::pair<std::string, std::string> key(slot.object, slot.operater);
    requests[{key.first, key.second, slot.http_status}] += slot.count.load();
    Sums& sums = by_operator[key];
    sums.count += slot.count.load();
    sums.micros += slot.micros.load();
    sums.orders += slot.orders.load();
    sums.replays += slot.replays.load();
    for (size_t i = 0; i < kBucketCount; ++i) sums.buckets[i] += slot.buckets[i].load();
  }

  std::string text;
  const auto labels = [](const std::pair<std::string, std::string>& key) {
    return "object=\"" + Label(key.first) + "\",operator=\"" + Label(key.second) + "\"";
  };
  text += "# HELP gatewayd_requests_total Requests answered, by object, operator and HTTP status.\n";
  text += "# TYPE gatewayd_requests_total counter\n";
  for (const auto& [key, count] : requests)
    text += "gatewayd_requests_total{" + labels({std::get<0>(key), std::get<1>(key)}) +
            ",status=\"" + std::to_string(std::get<2>(key)) + "\"} " + std::to_string(count) + "\n";
  text += "# HELP gatewayd_orders_handed_over_total Orders in the responses of hand-overs, replays included.\n";
  text += "# TYPE gatewayd_orders_handed_over_total counter\n";
  for (const auto& [key, sums] : by_operator)
    text += "gatewayd_orders_handed_over_total{" + labels(key) + "} " + std::to_string(sums.orders) + "\n";
  text += "# HELP gatewayd_replays_total Responses sent again from the ledger for a repeated key.\n";
  text += "# TYPE gatewayd_replays_total counter\n";
  for (const auto& [key, sums] : by_operator)
    text += "gatewayd_replays_total{" + labels(key) + "} " + std::to_string(sums.replays) + "\n";
  text += "# HELP gatewayd_request_duration_seconds Time from the request's arrival to its response.\n";
  text += "# TYPE gatewayd_request_duration_seconds histogram\n";
  for (const auto& [key, sums] : by_operator) {
    const std::string name = "gatewayd_request_duration_seconds";
    for (size_t i = 0; i < kBucketCount; ++i)
      text += name + "_bucket{" + labels(key) + ",le=\"" + Number(kDurationBuckets[i]) + "\"} " +
              std::to_string(sums.buckets[i]) + "\n";
    // +Inf holds every request, so it equals the count.
    text += name + "_bucket{" + labels(key) + ",le=\"+Inf\"} " + std::to_string(sums.count) + "\n";
    text += name + "_sum{" + labels(key) + "} " + Number(static_cast<double>(sums.micros) / 1e6) + "\n";
    text += name + "_count{" + labels(key) + "} " + std::to_string(sums.count) + "\n";
  }
  // Writes one unlabeled metric with its HELP and TYPE lines.
  const auto single = [&text](const char* name, const char* type, const char* help, int64_t value) {
    text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
            name + " " + std::to_string(value) + "\n";
  };
  single("gatewayd_workers", "gauge", "Worker processes running.", workers_.load());
  single("gatewayd_worker_restarts_total", "counter", "Workers started again after one ended unasked.",
         restarts_.load());
  single("gatewayd_requests_in_flight", "gauge", "Requests being answered now.", in_flight_.load());
  single("gatewayd_slow_clients_total", "counter",
         "Connections closed because the request did not arrive in time.", slow_clients_.load());
  return text;
}

}  // namespace gateway::daemon
