// libFuzzer target for the fragment check: arbitrary bytes are a request
// fragment (a column, an order list, a restriction), read by each engine's
// rules. A fragment the check accepts must stay in its place in the
// statement around it (FragmentPlace.h): by the tokenizer's reading on every
// engine and with every kind of company prefix, and on a real SQLite engine,
// in process: the statement either fails or gives the rows its outside
// fixes, one statement it is, and the tables are as they were. Any breach,
// crash or sanitizer report is a finding.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FragmentPlace.h"
#include "text/SqlFragment.h"
#include "text/SqlTokens.h"

namespace {

using gateway::SqlFragmentKind;
using gateway::SqlSyntax;

[[noreturn]] void Finding(std::string_view what, std::string_view fragment, SqlFragmentKind kind,
                          SqlSyntax syntax) {
  std::fprintf(stderr, "fragment fuzzer: %.*s\n  %s %s: [%.*s]\n", static_cast<int>(what.size()),
               what.data(), gateway::SqlSyntaxName(syntax),
               gateway::harness::FragmentKindName(kind), static_cast<int>(fragment.size()),
               fragment.data());
  __builtin_trap();
}

// An SQLite database in memory holding the tables of FragmentPlace.h. A
// statement may run for a bounded number of steps and make bounded values.
class SqliteEngine {
 public:
  SqliteEngine() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK ||
        sqlite3_exec(db_, gateway::harness::kPlaceTables, nullptr, nullptr, nullptr) != SQLITE_OK) {
      __builtin_trap();
    }
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_progress_handler(
        db_, 1000, [](void* steps) { return ++*static_cast<int*>(steps) > 1000 ? 1 : 0; }, &steps_);
  }
  ~SqliteEngine() { sqlite3_close(db_); }
  SqliteEngine(const SqliteEngine&) = delete;
  SqliteEngine& operator=(const SqliteEngine&) = delete;

  // The first column of the statement's rows; nothing when SQLite refused or
  // stopped it. `rest` receives what follows the first statement, when it
  // could be prepared.
  std::optional<std::vector<std::string>> Rows(const std::string& sql, std::string& rest) {
    steps_ = 0;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int prepared =
        sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, &tail);
    if (prepared != SQLITE_OK || statement == nullptr) {
      sqlite3_finalize(statement);
      return std::nullopt;
    }
    rest = tail != nullptr ? std::string(tail) : std::string();
    std::vector<std::string> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(statement, 0);
      rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "(null)");
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) return std::nullopt;
    return rows;
  }

  std::string State() {
    std::string rest;
    const auto rows = Rows(gateway::harness::kUntouchedQuery, rest);
    return rows && rows->size() == 1 ? rows->front() : "(unreadable)";
  }

 private:
  sqlite3* db_ = nullptr;
  int steps_ = 0;
};

void RunOnSqlite(std::string_view fragment, SqlFragmentKind kind) {
  static SqliteEngine engine;
  const gateway::harness::Place place = gateway::harness::PlaceOf(kind);
  const std::string sql = gateway::harness::AsRun(place.head + std::string(fragment) + place.tail,
                                                  "", SqlSyntax::kSqlite);
  std::string rest;  // stays empty when the statement could not be prepared
  const auto rows = engine.Rows(sql, rest);
  if (rest.find_first_not_of(" \t\r\n") != std::string::npos) {
    Finding("SQLite read more than one statement", fragment, kind, SqlSyntax::kSqlite);
  }
  if (rows && !gateway::harness::RowsInPlace(kind, *rows)) {
    Finding("SQLite gave rows the statement's outside does not give", fragment, kind,
            SqlSyntax::kSqlite);
  }
  if (engine.State() != gateway::harness::kUntouched) {
    Finding("the statement changed the tables", fragment, kind, SqlSyntax::kSqlite);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view fragment(reinterpret_cast<const char*>(data), size);
  for (const SqlSyntax syntax : gateway::harness::kSyntaxes) {
    std::string joined;
    for (const gateway::SqlToken& token : gateway::TokenizeSql(fragment, syntax)) {
      joined += token.text;
    }
    if (joined != fragment)
      Finding("the tokens do not give the text back", fragment, SqlFragmentKind::kColumn, syntax);
    for (const SqlFragmentKind kind : gateway::harness::kFragmentKinds) {
      if (!gateway::SqlFragmentProblem(fragment, kind, syntax).empty()) continue;
      for (const std::string& prefix : gateway::harness::PrefixesOf(syntax)) {
        const std::string breach = gateway::harness::PlaceBreach(fragment, kind, syntax, prefix);
        if (!breach.empty()) Finding(breach, fragment, kind, syntax);
      }
      if (syntax == SqlSyntax::kSqlite) RunOnSqlite(fragment, kind);
    }
  }
  return 0;
}
