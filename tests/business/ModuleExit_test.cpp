// A process that ends without unloading the module must end cleanly, however
// far it drove the module: exit status 0, its own buffered output complete,
// and the databases as the host left them. A hand-over still open at the end
// is not committed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "business/ModuleHost.h"
#include "tools/HostProgram.h"

namespace gateway::testing {
namespace {

TEST(ModuleExitTest, EveryWayOfEndingEndsCleanly) {
  using Orders = std::set<std::string>;
  const Orders delivered{"3301-P01", "3301-P02"};
  struct Case {
    const char* mode;
    bool reads_response;
    Orders marked;
  };
  const Case cases[] = {
      {"load", false, {}},
      {"business", true, {}},
      {"committed", true, delivered},
      {"freed", true, delivered},
      {"freed-at-exit", true, delivered},
      {"unloaded", true, delivered},
      // Read, but the host never confirmed it.
      {"open-hand-over", true, {}},
      // Executed, but never read.
      {"unread", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ModuleRoot root;
    const Outcome outcome = RunProgram(TempFolder(), GATEWAY_EXITING_HOST_PATH, {root.Module(), c.mode});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out.rfind("loaded\n", 0), 0u) << outcome.out;
    const std::string end = "end of output\n";
    EXPECT_TRUE(outcome.out.size() >= end.size() &&
                outcome.out.compare(outcome.out.size() - end.size(), end.size(), end) == 0)
        << outcome.out;
    if (c.reads_response) {
      EXPECT_NE(outcome.out.find("<Status>0</Status></Service>"), std::string::npos) << outcome.out;
    }
    EXPECT_EQ(root.Marked(), c.marked);
  }
}

}  // namespace
}  // namespace gateway::testing
