// The access log: one line per request whatever a client puts in its values,
// and every line in the file that has the log's name after a rotation.
#include "gatewayd/AccessLog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "config/ConfigTestSupport.h"

namespace gateway::daemon {
namespace {

using gateway::testing::ReadFile;
using gateway::testing::TempFolder;

TEST(GatewaydAccessLog, OneLinePerRequestWhateverTheValues) {
  AccessRecord record;
  record.remote = "127.0.0.1:5000";
  record.partner = "acme";
  record.method = "POST";
  record.path = "/objects/PurchaseOrder/operators/GetData";
  // The key holds CR LF, a fake "status=200" field, a double quote, a backslash and a byte above
  // 0x7F. The expectation below shows each one written as \xHH inside quotes, so a client's value
  // can neither end the line nor pass for a field of its own.
  record.key = "k\r\nstatus=200 x\"\\\xE9";
  record.status = 422;
  record.orders = 10;
  record.bytes = 1234;
  record.seconds = 0.25;
  record.note = "two words";
  const std::string line = AccessLine(record);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // Fields the test never sets still appear: replay is printed as "no", and seconds is given three
  // decimals, so 0.25 becomes 0.250.
  EXPECT_NE(line.find(" remote=127.0.0.1:5000 partner=acme method=POST "
                      "path=/objects/PurchaseOrder/operators/GetData "
                      "key=\"k\\x0D\\x0Astatus=200 x\\x22\\x5C\\xE9\" status=422 orders=10 replay=no "
                      "bytes=1234 seconds=0.250 note=\"two words\""),
            std::string::npos)
      << line;
  // A default record prints its unset text fields and its order count as "-" and its status as 0,
  // so every field is present even when empty.
  EXPECT_NE(AccessLine(AccessRecord{}).find(" partner=- method=- path=- key=- status=0 orders=- "),
            std::string::npos);
}

TEST(GatewaydAccessLog, FollowsTheNameAfterARotation) {
  TempFolder folder;
  AccessLog log(folder.Path("access.log"));
  AccessRecord record;
  record.partner = "first";
  log.Write(record);
  // Renaming the file while the log object lives acts like an outside rotation: the next Write
  // must create a new file under the original name, not follow the renamed one.
  std::filesystem::rename(folder.Path("access.log"), folder.Path("access.log.1"));
  record.partner = "second";
  log.Write(record);
  EXPECT_NE(ReadFile(folder.Path("access.log.1")).find("partner=first"), std::string::npos);
  const std::string now = ReadFile(folder.Path("access.log"));
  EXPECT_NE(now.find("partner=second"), std::string::npos);
  EXPECT_EQ(now.find("partner=first"), std::string::npos);
  // The recreated file must not be readable by other users, just as a file made at the start would
  // not be.
  EXPECT_EQ(std::filesystem::status(folder.Path("access.log")).permissions() &
                std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

}  // namespace
}  // namespace gateway::daemon
