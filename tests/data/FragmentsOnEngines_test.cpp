// Fragments the check accepts, run in their place (fuzz/FragmentPlace.h) on
// the real engines: SQLite through its own driver, PostgreSQL through
// psqlODBC as the module's login. The statement around a fragment either
// fails or gives the rows its outside fixes, and nothing outside it is
// touched: the tables, and on PostgreSQL the session's settings. The
// fragments are the fragment fuzzer's seeds, fragments RapidCheck puts
// together from the pieces quotes, comments and escapes are made of, and
// the files of the folder $GATEWAY_FRAGMENT_CORPUS when it is set (a fuzzer's
// working corpus, say).
#include <gtest/gtest.h>
#include <rapidcheck.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "data/Connection.h"
#include "data/Query.h"
#include "data/TestDatabase.h"
#include "fuzz/FragmentPlace.h"
#include "text/SqlFragment.h"

namespace gateway {
namespace {

using testing_data::DriverKind;

std::vector<std::string> FragmentsIn(const std::filesystem::path& folder) {
  std::vector<std::string> fragments;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    fragments.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return fragments;
}

// The pieces a generated fragment is made of: names, numbers and operators,
// and every character or word some engine reads as the start or end of a
// quote, an escape, a comment, a marker or a statement.
const std::vector<std::string> kPieces = {"TC001",    "TC002",       "Object.TC003",
                                          "1",        "1e",          "0.5",
                                          " ",        "  ",          "\n",
                                          "\r\n",     "=",           "<>",
                                          " or ",     " and ",       " not ",
                                          " is null", "(",           ")",
                                          ",",        "'",           "''",
                                          "'x'",      "\"",          "\"TC001\"",
                                          "[",        "]",           "`",
                                          "E",        "e",           "U&",
                                          "&",        "N",           "X",
                                          "\\",       "\\'",         "--",
                                          "/*",       "*/",          "$",
                                          "$$",       "$q$",         "{",
                                          "}",        ";",           ":",
                                          "::",       "?",           "#",
                                          "@",        "ARRAY",       "select ",
                                          "union ",   "from fuzz_t", "upper(",
                                          "substr(",  "case when ",  " then ",
                                          " else ",   " end"};

// Operands every engine or one of them reads, among them literals and names
// in each quoting form, and the operators that join them: fragments made of
// these often run, so that their rows are seen.
const std::vector<std::string> kOperands = {
    "TC001",        "Object.TC002", "\"tc003\"", "\"TC003\"",  "[TC001]", "`TC002`", "1",
    "0.5",          "1e3",          "'x'",       "''",         "'a''b'",  "'a\\'",   "'\\'",
    "E'x'",         "E'a\\\\b'",    "E'\\''",    "U&'\\0041'", "N'x'",    "'['",     "']'",
    "'\"'",         "'--'",         "'/*'",      "'{fn x}'",   "'$$'",    "':x'",    "ARRAY['a']",
    "upper(TC001)", "null",         "'x\r\ny'"};
const std::vector<std::string> kOperators = {" = ",    " <> ", " || ", " or ", " and ", " < ",
                                             " like ", " is ", "=",    "||",   ", "};

class FragmentsOnEnginesTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    if (GetParam() == DriverKind::kPostgres && testing_data::PostgresSkipped()) {
      GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
    }
    database_ = std::make_unique<testing_data::TestDatabase>(GetParam(), folder_.File("erp.db"));
    database_->Run(harness::kPlaceTables);
    connection_.SetConnectionString(database_->RequestConnectionString());
    connection_.Open();
    syntax_ = connection_.GetDialect().Syntax();
    untouched_ = State();
  }

  // The side column of the statement's rows; nothing when the engine refused it.
  std::optional<std::vector<std::string>> Rows(const std::string& sql) {
    Query query;
    query.SetConnection(&connection_);
    try {
      query.SetSQL(sql);
      query.Open();
    } catch (const std::exception&) {
      return std::nullopt;
    }
    std::vector<std::string> rows;
    for (; !query.Eof(); query.Next()) rows.push_back(query.Fields(0).AsString());
    return rows;
  }

  // What nothing may change: the tables, and the settings the module's
  // statements are read by.
  std::string State() {
    const auto tables = Rows(harness::kUntouchedQuery);
    std::string state = tables && tables->size() == 1 ? tables->front() : "(unreadable)";
    if (syntax_ == SqlSyntax::kPostgres) {
      const auto settings = Rows(
          "select current_setting('standard_conforming_strings') || ' ' || "
          "current_setting('search_path')");
      state += settings && settings->size() == 1 ? " " + settings->front() : " (unreadable)";
    }
    return state;
  }

  // Runs `fragment` in the place of every kind the check accepts it as on
  // this engine. Empty when each stayed in its place; otherwise what broke.
  // `ran` counts the statements the engine ran to their rows.
  std::string RunInPlace(const std::string& fragment, int& ran) {
    for (const SqlFragmentKind kind : harness::kFragmentKinds) {
      if (!SqlFragmentProblem(fragment, kind, syntax_).empty()) continue;
      const harness::Place place = harness::PlaceOf(kind);
      // The query layer reads the parameter markers and line breaks itself.
      const std::string sql =
          ReplaceSqlPrefixMarker(place.head + fragment + place.tail, "", syntax_);
      const auto rows = Rows(sql);
      const std::string where =
          std::string(harness::FragmentKindName(kind)) + " [" + fragment + "]";
      if (rows) {
        ++ran;
        if (!harness::RowsInPlace(kind, *rows)) {
          std::string got;
          for (const std::string& row : *rows) got += row + ";";
          return where + " gave the rows " + got;
        }
      }
      if (const std::string state = State(); state != untouched_) {
        return where + " left " + state + " where " + untouched_ + " was";
      }
    }
    return {};
  }

  testing_data::TempFolder folder_;
  std::unique_ptr<testing_data::TestDatabase> database_;
  Connection connection_;
  SqlSyntax syntax_ = SqlSyntax::kSqlServer;
  std::string untouched_;
};

TEST_P(FragmentsOnEnginesTest, TheSeedsStayInTheirPlace) {
  std::vector<std::string> fragments =
      FragmentsIn(std::filesystem::path(GATEWAY_SOURCE_DIR) / "fuzz/fragment-corpus");
  if (const char* extra = std::getenv("GATEWAY_FRAGMENT_CORPUS"); extra != nullptr && *extra) {
    for (std::string& fragment : FragmentsIn(extra)) fragments.push_back(std::move(fragment));
  }
  int ran = 0;
  for (const std::string& fragment : fragments) EXPECT_EQ(RunInPlace(fragment, ran), "");
  // The seeds hold fragments that run: the check above has seen some.
  EXPECT_GT(ran, 0);
}

TEST_P(FragmentsOnEnginesTest, GeneratedFragmentsStayInTheirPlace) {
  int ran = 0;
  // Any run of the pieces.
  EXPECT_TRUE(rc::check("an accepted run of pieces stays in its place", [this, &ran] {
    const int count = *rc::gen::inRange(1, 14);
    const auto pieces = *rc::gen::container<std::vector<std::string>>(
        static_cast<std::size_t>(count), rc::gen::elementOf(kPieces));
    std::string fragment;
    for (const std::string& piece : pieces) fragment += piece;
    RC_ASSERT(RunInPlace(fragment, ran) == std::string());
  }));
  // Expressions over the operands, now and then in parentheses or with a
  // piece stuck to an operand.
  EXPECT_TRUE(rc::check("an accepted expression stays in its place", [this, &ran] {
    const int count = *rc::gen::inRange(1, 5);
    std::string fragment;
    for (int i = 0; i < count; ++i) {
      if (i > 0) fragment += *rc::gen::elementOf(kOperators);
      std::string operand = *rc::gen::elementOf(kOperands);
      if (*rc::gen::inRange(0, 4) == 0) operand += *rc::gen::elementOf(kPieces);
      if (*rc::gen::inRange(0, 3) == 0) operand = "(" + operand + ")";
      fragment += operand;
    }
    RC_ASSERT(RunInPlace(fragment, ran) == std::string());
  }));
  RecordProperty("statements_run", ran);
}

INSTANTIATE_TEST_SUITE_P(Engines, FragmentsOnEnginesTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kPostgres),
                         testing_data::DriverLabel);

}  // namespace
}  // namespace gateway
