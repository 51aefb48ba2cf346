/*
 * Checks WriteTrace, which appends a timed record of class, code, action, property and value to a
 * Log file beside the module, and the switch that decides whether it writes. A provider set
 * through SetTraceSwitchProvider decides, and one that throws counts as off. Without a provider,
 * KeepLog from GatewayConfig() decides, reloaded from the root's GatewayConfig.ini. The fixture
 * fixes the clock and module path and restores the provider and the shared configuration, since
 * both outlive a single test.
 */
#include "config/TraceLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "ConfigTestSupport.h"
#include "config/Clock.h"
#include "config/GatewayConfigU.h"

namespace gateway {
namespace {

namespace fs = std::filesystem;

// A gateway root with the library in Bin/, a fixed clock, and the trace switch
// and the shared configuration put back afterwards.
class TraceLogTest : public ::testing::Test {
 protected:
  // The last clock field, 45, appears as the milliseconds ".045" in the record's time.
  TraceLogTest()
      : module_(root_.Path("Bin/PurchaseOrder.so")),
        clock_(DateTime{2024, 1, 5, 15, 7, 9, 45}),
        saved_config_(GatewayConfig()) {}
  // The provider and the configuration are process-wide, so they are put back to keep later tests
  // from seeing this one's switch.
  ~TraceLogTest() override {
    SetTraceSwitchProvider(nullptr);
    GatewayConfig() = saved_config_;
  }

  std::string LogFile() const { return root_.Path("Bin/Log/PurchaseOrder.Log"); }

  testing::TempFolder root_;
  testing::ScopedModulePath module_;
  ScopedClockForTesting clock_;
  TGatewayConfig saved_config_;
};

// The "%", "%s" and "%d" in the value come out literally, so the value is never treated as a
// format. Each field line ends with a space and CRLF, and a bare LF closes the record.
const char kRecord[] =
    "[15:07:09.045]\r\n"
    "[Class ] = TTextNodePool \r\n"
    "[Code  ] = TBasePool \r\n"
    "[Action] = GetXML \r\n"
    "[Prop  ] = Result \r\n"
    "[Value ] = <a>50% %s %d</a> \r\n"
    "\n";

void WriteSampleTrace() {
  WriteTrace("TTextNodePool", "TBasePool", "GetXML", "Result", "<a>50% %s %d</a>");
}

TEST_F(TraceLogTest, RecordBytesAndDirectoryCreation) {
  SetTraceSwitchProvider([] { return true; });
  WriteSampleTrace();
  WriteSampleTrace();
  // The first write creates Bin/Log, and the two records follow each other with nothing in
  // between.
  EXPECT_EQ(testing::ReadFile(LogFile()), std::string(kRecord) + kRecord);
}

TEST_F(TraceLogTest, NothingIsWrittenWhileTracingIsOff) {
  SetTraceSwitchProvider([] { return false; });
  WriteSampleTrace();
  EXPECT_FALSE(fs::exists(root_.Path("Bin/Log")));

  // A failing switch counts as off and does not escape.
  SetTraceSwitchProvider([]() -> bool { throw std::runtime_error("no parameters"); });
  // The provider's exception is caught inside, so the call returns false instead of throwing.
  EXPECT_FALSE(IsTraceEnabled());
  WriteSampleTrace();
  EXPECT_FALSE(fs::exists(root_.Path("Bin/Log")));
}

TEST_F(TraceLogTest, ReadOnlyLogIsMadeWritable) {
  SetTraceSwitchProvider([] { return true; });
  testing::WriteFile(LogFile(), "old");
  fs::permissions(LogFile(), fs::perms::owner_read | fs::perms::group_read);
  WriteSampleTrace();
  // The write adds owner write permission to a read-only log and appends after the old text.
  EXPECT_NE(fs::status(LogFile()).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(testing::ReadFile(LogFile()), std::string("old") + kRecord);
}

TEST_F(TraceLogTest, ARecordThatCannotBeWrittenIsLostAndTheNextIsWhole) {
  SetTraceSwitchProvider([] { return true; });
  const std::string obstacle = "a file where the folder should be";
  testing::WriteFile(root_.Path("Bin/Log"), obstacle);
  WriteSampleTrace();
  // An ordinary file named Log blocks the folder. The record is lost and that file's content stays
  // untouched.
  EXPECT_EQ(testing::ReadFile(root_.Path("Bin/Log")), obstacle);

  fs::remove(root_.Path("Bin/Log"));
  WriteSampleTrace();
  // After the obstacle goes, the file holds only the new record, with no part of the lost one.
  EXPECT_EQ(testing::ReadFile(LogFile()), kRecord);
}

TEST_F(TraceLogTest, WithoutProviderTheConfigurationFileDecides) {
  // Resetting to a freshly built object makes KeepLog off, and with no file the fresh value stays.
  GatewayConfig() = TGatewayConfig();
  EXPECT_FALSE(IsTraceEnabled());  // no file: still the empty value

  const std::string config = root_.Path("GatewayConfig.ini");
  testing::WriteFile(config, "[Options]\nKeepLog=1\n");
  // Each check reloads GatewayConfig.ini, so every rewrite below is seen at once.
  EXPECT_TRUE(IsTraceEnabled());
  EXPECT_TRUE(GatewayConfig().KeepLog);

  testing::WriteFile(config, "[Options]\nKeepLog=0\n");
  EXPECT_FALSE(IsTraceEnabled());

  testing::WriteFile(config, "[Options]\n");  // a missing key means on
  EXPECT_TRUE(IsTraceEnabled());
  fs::remove(config);
  EXPECT_TRUE(IsTraceEnabled());  // the last loaded value stays
}

// ResetTraceLog deletes the log only while the switch is on. A second call with no file present
// does nothing and does not fail.
TEST_F(TraceLogTest, ResetDeletesTheLogOnlyWhileTracing) {
  testing::WriteFile(LogFile(), "old");
  SetTraceSwitchProvider([] { return false; });
  ResetTraceLog();
  EXPECT_TRUE(fs::exists(LogFile()));
  SetTraceSwitchProvider([] { return true; });
  ResetTraceLog();
  EXPECT_FALSE(fs::exists(LogFile()));
  ResetTraceLog();  // no file: nothing to do
}

}  // namespace
}  // namespace gateway
