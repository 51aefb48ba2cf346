// The counters behind /metrics, shared by the master and every worker: one
// anonymous shared mapping made before the first fork, holding only
// lock-free atomics, so a worker that dies in the middle of a count leaves
// nothing locked. Any process and thread may count; any may read.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace gateway::daemon {

// The upper bounds of the request duration histogram, in seconds.
inline constexpr double kDurationBuckets[] = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                              0.5,   1,    2.5,   5,    10,  30};
inline constexpr size_t kBucketCount = sizeof kDurationBuckets / sizeof kDurationBuckets[0];

class ServiceCounters {
 public:
  // A new zeroed shared mapping; ends with Release. Raises std::runtime_error.
  static ServiceCounters* Create();
  static void Release(ServiceCounters* counters);

  // One answered request. `object` and `operater` are names the daemon
  // serves ("-" for a request that named none it knows), so the label values
  // stay few whatever paths clients send.
  void CountRequest(std::string_view object, std::string_view operater, int http_status,
                    double seconds, int64_t orders, bool replay);
  // A connection closed because the client did not send its request in time.
  void CountSlowClient() { slow_clients_.fetch_add(1, std::memory_order_relaxed); }
  void WorkerStarted() { workers_.fetch_add(1, std::memory_order_relaxed); }
  void WorkerEnded() { workers_.fetch_sub(1, std::memory_order_relaxed); }
  void CountRestart() { restarts_.fetch_add(1, std::memory_order_relaxed); }
  void RequestBegins() { in_flight_.fetch_add(1, std::memory_order_relaxed); }
  void RequestEnds() { in_flight_.fetch_sub(1, std::memory_order_relaxed); }
  // Workers that have loaded their modules and listen.
  void WorkerReady() { ready_.fetch_add(1, std::memory_order_relaxed); }
  int ReadyWorkers() const { return ready_.load(std::memory_order_relaxed); }
  int64_t RunningWorkers() const { return workers_.load(std::memory_order_relaxed); }

  // Everything in the Prometheus text format (version 0.0.4).
  std::string PrometheusText() const;

 private:
  static constexpr size_t kSlots = 256;
  static constexpr size_t kNameLength = 64;

  // One (object, operator, status) series. A slot is claimed with a
  // compare-and-swap, then its key is written, then it is marked ready;
  // readers pass over slots that are not ready. Two processes claiming the
  // same key at once get two slots, which the reader adds up.
  struct Slot {
    std::atomic<int> state;  // 0 free, 1 being written, 2 ready
    char object[kNameLength];
    char operater[kNameLength];
    int http_status;
    std::atomic<uint64_t> count;
    std::atomic<uint64_t> micros;
    std::atomic<uint64_t> orders;
    std::atomic<uint64_t> replays;
    std::atomic<uint64_t> buckets[kBucketCount];
  };

  Slot* SlotFor(std::string_view object, std::string_view operater, int http_status);

  std::atomic<int64_t> workers_;
  std::atomic<int64_t> restarts_;
  std::atomic<int64_t> in_flight_;
  std::atomic<int64_t> slow_clients_;
  std::atomic<int> ready_;
  Slot slots_[kSlots];
};

}  // namespace gateway::daemon
