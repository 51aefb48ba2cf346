// A run's claim on a response file: which earlier files hold handed-over
// orders, a claim held keeps every other claim out until released, and what
// a killed run left is taken over. Claims of runs at once, as processes, are
// tested end to end in HostOutputs_test.cpp.
#include "gatewayhost/HostClaim.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "config/ConfigTestSupport.h"
#include "gatewayhost/HostDryRun.h"

namespace gateway::host {
namespace {

using gateway::testing::ReadFile;
using gateway::testing::TempFolder;
using gateway::testing::WriteFile;

const std::string kRow = "<Row Data=\"3301;20230103002\"/>";

// The message a claim refused with; empty when it was taken.
std::string ClaimRefusal(const std::string& path) {
  try {
    ResponseClaim claim(path, "'" + path + "'");
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(GatewayHostClaim, TellsAResponseThatHoldsHandedOverOrders) {
  const size_t kBlock = 1 << 20;  // how the file is read
  const std::string padding(kBlock - 2, ' ');
  struct Case {
    const char* name;
    std::string content;
    bool holds;
  };
  const Case cases[] = {
      {"an empty file", "", false},
      {"a response with a row", "<Service><Data><DataSet Field=\"A\">" + kRow, true},
      {"a row tag written otherwise", "<Row>x</Row>", true},
      {"a row tag before a line break", "<Row\nData=\"1\"/>", true},
      {"an empty row", "<Row/>", true},
      {"an element whose name starts alike", "<Rows/><RowCount>1</RowCount>", false},
      {"a row written as text", "<Error>&lt;Row Data=\"1\"/&gt;</Error>", false},
      {"a failed response", "<Service><Error>no</Error><Status>-1</Status></Service>", false},
      {"a dry run", "<Service>" + kRow + "</Service>\n" + std::string(kDryRunMark) + "\n", false},
      {"a dry run's mark followed by a row",
       "<Service>" + std::string(kDryRunMark) + kRow + "</Service>", true},
      {"a row tag cut by the block's end", padding + kRow, true},
      {"a row tag at the very end", std::string(kBlock, ' ') + "<Row ", true},
      {"the start of a tag at the end", std::string(kBlock, ' ') + "<Row", false},
      {"GB2312 text around a row", "<Service Name=\"\xB2\xC9\xB9\xBA\">" + kRow + "\xB5\xA5",
       true},
  };
  const TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder.Path("response.xml"), c.content);
    EXPECT_EQ(HoldsHandedOverOrders(folder.Path("response.xml"), "r"), c.holds);
  }
  EXPECT_FALSE(HoldsHandedOverOrders(folder.Path("none.xml"), "r"));
  EXPECT_THROW(HoldsHandedOverOrders(folder.Path(""), "r"), std::runtime_error);
}

TEST(GatewayHostClaim, OneClaimAtATimeAndNoneLeftBehind) {
  const TempFolder folder;
  const std::string path = folder.Path("response.xml");
  {
    ResponseClaim held(path, "'" + path + "'");
    EXPECT_EQ(ReadFile(path + ".lock"), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(ClaimRefusal(path), "'" + path + "' is being written by another run (process " +
                                      std::to_string(::getpid()) +
                                      "), so this run did not run any request: a run never "
                                      "replaces another's response");
    held.Release();
    EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
    EXPECT_EQ(ClaimRefusal(path), "");
  }
  EXPECT_FALSE(std::filesystem::exists(path + ".lock"));

  // What a killed run leaves (its lock file, no lock on it) is taken over.
  WriteFile(path + ".lock", "4242\n");
  EXPECT_EQ(ClaimRefusal(path), "");
  EXPECT_FALSE(std::filesystem::exists(path + ".lock"));

  // A file with handed-over orders is refused, and no claim stays.
  WriteFile(path, kRow);
  EXPECT_NE(ClaimRefusal(path).find("holds orders an earlier run handed over"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path + ".lock"));
  EXPECT_EQ(ReadFile(path), kRow);

  // A lock file that leads elsewhere is never followed.
  std::filesystem::remove(path);
  WriteFile(folder.Path("elsewhere"), "keep");
  std::filesystem::create_symlink(folder.Path("elsewhere"), path + ".lock");
  EXPECT_EQ(ClaimRefusal(path).rfind("cannot write '" + path + "': ", 0), 0u) << ClaimRefusal(path);
  EXPECT_EQ(ReadFile(folder.Path("elsewhere")), "keep");
}

}  // namespace
}  // namespace gateway::host
