// A host whose memory runs out while the module reads, writes or marks a
// response: a real gatewayhost process under an address-space limit, asked
// for a response far larger than that limit (and below the configured bound
// on responses). It must end as a program ends, with the failure said and no
// order marked, never by a signal.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/DemoRoot.h"
#include "tools/HostProgram.h"

namespace gateway::host {
namespace {

using gateway::testing::DemoRoot;
using gateway::testing::WriteFile;

TEST(HostMemoryCap, AResponseBeyondTheMemoryIsAFailureAndMarksNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
  DemoRoot root(50, 4);
  ASSERT_TRUE(root.Made());
  // The bound on responses lets this one through: only the memory stops it.
  WriteFile(root.Root() + "/GatewayConfig.ini",
            "[Options]\nKeepLog=0\nMaxResponseBytes=4000000000\n[Connection]\n"
            "Provider=Provider=SQLite;Data Source=erp.db\n");
  // 4 MB of text per line, about 800 MB for the factory's 200 lines.
  WriteFile(root.Path("request.xml"),
            "<Request><Seperator>;</Seperator><Factory>F01</Factory>"
            "<PropertyList>TC001;TC002;TD003;hex(zeroblob(2000000))</PropertyList>"
            "<Condition Type=\"and\"><Property Name=\"TC035\" Type=\"=\" Value=\"N\"/></Condition>"
            "<OrderList>TC001;TC002;TD003</OrderList></Request>");
  const std::set<std::string> marked_before = root.Marked();

  const std::string command = "ulimit -v 400000 && exec '" + std::string(GATEWAY_HOST_PATH) +
                              "' --library '" + root.Library() + "' --output '" +
                              root.Path("out.xml") + "' '" + root.Path("request.xml") + "'";
  const Outcome run =
      gateway::testing::RunProgram(gateway::testing::TempFolder(), "/bin/sh", {"-c", command});
  EXPECT_NE(run.status, -1) << "ended by a signal: " << run.err;
  // The response says the failure (Status -1, exit status 3); a host that
  // could not go on says so itself (exit status 1).
  EXPECT_TRUE(run.status == 3 || run.status == 1) << run.status << ": " << run.err;
  EXPECT_EQ(root.Marked(), marked_before);
}

}  // namespace
}  // namespace gateway::host
