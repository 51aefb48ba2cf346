// Warnings reach the trace log and the host's handler, and nothing breaks
// when no handler is there.
#include "config/Warnings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "config/TraceLog.h"

namespace gateway {
namespace {

class WarningsTest : public ::testing::Test {
 protected:
  // Clears the trace switch provider after each test, so a provider set by one test does not leave
  // tracing on for the next.
  ~WarningsTest() override { SetTraceSwitchProvider(nullptr); }

  testing::TempFolder root_;
  // Puts the module at Bin/PurchaseOrder.so in the temporary folder; the trace file read back
  // below, Bin/Log/PurchaseOrder.Log, sits beside it under Log and takes the module's name.
  testing::ScopedModulePath module_{root_.Path("Bin/PurchaseOrder.so")};
};

TEST_F(WarningsTest, AWarningGoesToTheTraceAndToTheHandler) {
  // Switches tracing on so the warning also lands in the trace file checked after the block.
  SetTraceSwitchProvider([] { return true; });
  {
    // Kept in its own block so the capture has ended before the trace file is read.
    testing::CapturedWarnings captured;
    WriteWarning("TBusinessBase", "TBusinessBase", "LoadMetadata", "no metadata: 采购单");
    EXPECT_EQ(captured.Warnings(), std::vector<std::string>{"no metadata: 采购单"});
  }
  const std::string trace = testing::ReadFile(root_.Path("Bin/Log/PurchaseOrder.Log"));
  EXPECT_NE(trace.find("[Action] = LoadMetadata \r\n[Prop  ] = Warning \r\n"
                       "[Value ] = no metadata: 采购单 \r\n"),
            std::string::npos)
      << trace;
}

TEST_F(WarningsTest, WithoutAHandlerOnlyTheTraceIsWritten) {
  SetTraceSwitchProvider([] { return true; });
  // With no sink at all, WriteWarning must still write the trace and not fail.
  SetWarningSink(nullptr);
  WriteWarning("TInputPool", "TInputPool", "FromXML", "nobody listens");
  const std::string trace = testing::ReadFile(root_.Path("Bin/Log/PurchaseOrder.Log"));
  EXPECT_NE(trace.find("[Class ] = TInputPool \r\n[Code  ] = TInputPool \r\n"
                       "[Action] = FromXML \r\n[Prop  ] = Warning \r\n"
                       "[Value ] = nobody listens \r\n"),
            std::string::npos)
      << trace;
}

TEST_F(WarningsTest, AHandlerThatRaisesDoesNotStopTheWarning) {
  SetTraceSwitchProvider([] { return true; });
  // The sink throws. WriteWarning must absorb that, since an escaping exception would fail the
  // test, and still trace the warning.
  SetWarningSink([](const char*) { throw std::runtime_error("the host's handler failed"); });
  WriteWarning("TInputPool", "TInputPool", "FromXML", "raised at");
  // Cleared before anything else can warn through the throwing sink.
  SetWarningSink(nullptr);
  const std::string trace = testing::ReadFile(root_.Path("Bin/Log/PurchaseOrder.Log"));
  EXPECT_NE(trace.find("[Value ] = raised at \r\n"), std::string::npos) << trace;
}

}  // namespace
}  // namespace gateway
