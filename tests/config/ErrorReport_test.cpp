/*
 * Checks what WriteErrorReport appends to the day's alert log: a title line, lines chosen by the
 * exception's kind with a count, and the programmer's note. The fixture points GATEWAY_REGISTRY at
 * a missing file and TMPDIR at a fresh folder, and it fixes the clock, so the log lands at a known
 * path with a known stamp. A report that cannot be written leaves nothing behind to turn up in a
 * later one.
 */
#include "config/ErrorReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "ConfigTestSupport.h"
#include "config/Clock.h"
#include "config/Errors.h"

namespace gateway {
namespace {

// Reports go to TMPDIR/Log (no registry file), at a fixed time.
class ErrorReportTest : public ::testing::Test {
 protected:
  // The members are built in declaration order, not in the order of this list, so folder_ exists
  // before its Path is used here.
  ErrorReportTest()
      : registry_("GATEWAY_REGISTRY", folder_.Path("absent.ini")),
        tmpdir_("TMPDIR", folder_.Path()),
        clock_(DateTime{2024, 1, 5, 9, 30, 0, 0}) {}

  // The report, with the stamp every entry starts with written as "@ ".
  std::string Report() const {
    // The name carries the fixed clock's date, 20240105.
    const std::string text =
        testing::ReadFile(folder_.Path("Log/Alert_OrvexGenerator_20240105.log"));
    return ReplaceStamps(text);
  }

  static std::string ReplaceStamps(std::string text) {
    // The stamp prints month, day and hour without leading zeros.
    const std::string stamp = "[2024/1/5 9:30:00] ";
    // The search restarts at the replaced spot; "@ " cannot begin a new stamp, so no text is
    // skipped or replaced twice.
    for (size_t at = text.find(stamp); at != std::string::npos; at = text.find(stamp, at)) {
      text.replace(at, stamp.size(), "@ ");
    }
    return text;
  }

  testing::TempFolder folder_;
  testing::ScopedEnv registry_;
  testing::ScopedEnv tmpdir_;
  ScopedClockForTesting clock_;
};

// A title line has 34 hyphens on each side of the title.
const std::string kHyphens(34, '-');

// One report per case: its title line, the exception's lines by kind, their
// count, and the programmer's note.
TEST_F(ErrorReportTest, EachKindOfFailureHasItsLines) {
  const EDatabaseError database("login failed",
                                {{18456, "Login failed"}, {4060, "Cannot open"}, {-1, "x"}});
  const EDatabaseError no_entries("no entries");
  const EOSError os("Permission denied", 13);
  const EInOutError io("Disk full", 28);
  const std::runtime_error other("100% %s %d failed");
  // A blank or empty title leaves only the two hyphen runs joined together.
  const std::string untitled = "@ " + kHyphens + kHyphens + "\n";
  struct Case {
    const char* name;
    const std::exception* error;
    const char* title;
    const char* note;
    std::string report;
  };
  // A blank note adds no "Programer Message" line, and the percent signs of the last message come
  // out as written rather than read as format directives.
  const Case cases[] = {
      {"no exception, a blank note", nullptr, "Load", "  ",
       "@ " + kHyphens + " Load on " + kHyphens + "\n"},
      {"database entries are numbered", &database, " ", "",
       untitled +
           "@ 讯息信息:\n"
           "@ EDBEngineError Error 01: Code: 18456, Message: Login failed\n"
           "@ EDBEngineError Error 02: Code: 4060, Message: Cannot open\n"
           "@ EDBEngineError Error 03: Code: -1, Message: x\n"
           "@ ErrorMessage Count: 3\n"},
      {"a database error without entries", &no_entries, "", "",
       untitled + "@ 讯息信息:\n@ ErrorMessage Count: 0\n"},
      {"a system error", &os, "", "",
       untitled +
           "@ 讯息信息:\n"
           "@ EWin32Error Error 01: Code: 13, Message: Permission denied\n"
           "@ ErrorMessage Count: 1\n"},
      {"a file error", &io, "", "",
       untitled +
           "@ 讯息信息:\n"
           "@ EInOutError Error 01: Code: 28, Message: Disk full\n"
           "@ ErrorMessage Count: 1\n"},
      {"any other exception keeps its message intact", &other, "Decode password",
       "The stored password is not valid hex",
       "@ " + kHyphens + " Decode password on " + kHyphens +
           "\n"
           "@ 讯息信息:\n"
           "@ Exception is runtime_error\r\nMessage 01: 100% %s %d failed\n"
           "@ ErrorMessage Count: 1\n"
           "@ Programer Message: The stored password is not valid hex\n"},
  };
  // Each report is appended after the ones before.
  std::string log;
  // The log file is never emptied, so each expected report is appended to the text of the ones
  // before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteErrorReport(c.error, c.title, c.note);
    log += c.report;
    EXPECT_EQ(Report(), log);
  }
}

TEST_F(ErrorReportTest, AReportThatCannotBeWrittenIsLostAndTheNextIsWhole) {
  const std::string obstacle = "a file where the folder should be";
  // A plain file named Log stands where the Log folder has to be created.
  testing::WriteFile(folder_.Path("Log"), obstacle);
  const Exception error("x");
  WriteErrorReport(&error, "t", "p");
  // The file that blocked the folder is left as it was.
  EXPECT_EQ(testing::ReadFile(folder_.Path("Log")), obstacle);

  // Nothing of the lost report is kept back for later.
  std::filesystem::remove(folder_.Path("Log"));
  // After the blocker is gone, the file holds only this report, with no part of the lost one.
  WriteErrorReport(nullptr, "Load", "");
  EXPECT_EQ(Report(), "@ " + kHyphens + " Load on " + kHyphens + "\n");
}

}  // namespace
}  // namespace gateway
