// The counters behind /metrics: counted from several processes into one
// shared mapping, and written in the Prometheus text format.
#include "gatewayd/ServiceCounters.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>

namespace gateway::daemon {
namespace {

using Counters = std::unique_ptr<ServiceCounters, void (*)(ServiceCounters*)>;

// Four forked children each count 500 GetData requests and one refused Help call, and the parent
// reads the totals afterwards. These checks can pass only if the counts land in the mapping made
// before the fork, not in each child's own memory.
TEST(GatewaydCounters, ProcessesCountIntoOneMapping) {
  Counters counters(ServiceCounters::Create(), ServiceCounters::Release);
  constexpr int kProcesses = 4;
  constexpr int kRequests = 500;
  for (int p = 0; p < kProcesses; ++p) {
    // A child leaves with _exit, so it neither runs the test framework's exit handling nor returns
    // into the loop to fork again.
    if (::fork() == 0) {
      for (int i = 0; i < kRequests; ++i)
        counters->CountRequest("PurchaseOrder", "GetData", 200, 0.02, 10, i % 5 == 0);
      counters->CountRequest("PurchaseOrder", "Help", 401, 0.001, -1, false);
      ::_exit(0);
    }
  }
  // One wait per child, so every child has finished counting before the text is read.
  for (int p = 0; p < kProcesses; ++p) {
    int status = 0;
    ::wait(&status);
  }
  counters->WorkerStarted();
  counters->CountSlowClient();
  const std::string text = counters->PrometheusText();
  const auto has = [&text](const std::string& line) {
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << " in\n" << text;
  };
  // 4 processes × 500 requests = 2000 GetData lines, and 4 refused Help calls.
  has("gatewayd_requests_total{object=\"PurchaseOrder\",operator=\"GetData\",status=\"200\"} 2000");
  has("gatewayd_requests_total{object=\"PurchaseOrder\",operator=\"Help\",status=\"401\"} 4");
  // Each GetData request hands over 10 orders: 2000 × 10 = 20000. Help passes -1 and adds none.
  has("gatewayd_orders_handed_over_total{object=\"PurchaseOrder\",operator=\"GetData\"} 20000");
  // The values of i from 0 to 499 with i % 5 == 0 are 100 per process, so 4 × 100 = 400 replays.
  has("gatewayd_replays_total{object=\"PurchaseOrder\",operator=\"GetData\"} 400");
  // Every request took 0.02 s, which is above 0.01 and within 0.025, so those buckets read 0 and
  // 2000. The sum is 2000 × 0.02 = 40.
  has("gatewayd_request_duration_seconds_bucket{object=\"PurchaseOrder\",operator=\"GetData\",le=\"0.01\"} 0");
  has("gatewayd_request_duration_seconds_bucket{object=\"PurchaseOrder\",operator=\"GetData\",le=\"0.025\"} 2000");
  has("gatewayd_request_duration_seconds_bucket{object=\"PurchaseOrder\",operator=\"GetData\",le=\"+Inf\"} 2000");
  has("gatewayd_request_duration_seconds_sum{object=\"PurchaseOrder\",operator=\"GetData\"} 40");
  has("gatewayd_workers 1");
  has("gatewayd_slow_clients_total 1");
  // Every line is a comment or "name{labels} value", and each series once.
  const std::regex sample(R"(^(# (HELP|TYPE) .*|[a-z_]+(\{[^}]*\})? [0-9.e+-]+)$)");
  std::set<std::string> series;
  size_t start = 0;
  // Walks the text one line at a time. For a sample, the part before the last blank (name and
  // labels) must be new to the set, so no series is written twice.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(line, sample)) << line;
    if (line[0] != '#') {
      EXPECT_TRUE(series.insert(line.substr(0, line.rfind(' '))).second) << line;
    }
    start = end + 1;
  }
}

}  // namespace
}  // namespace gateway::daemon
