// A request fragment in its place: the statement around each kind of fragment
// (a column, an order list, a restriction), the text a database receives once
// the query layer has put the company prefix in and read the parameter
// markers, and the check that a fragment the fragment check accepts stays in
// its place there: read by the engine's rules, its quotes and comments end
// inside it and its parentheses never close the statement's. The fragment
// fuzzer and the tests that run accepted fragments on real engines use it.
//
// The statements read the table fuzz_t (TC001, TC002, TC003) of one row, and
// a fragment that stays in its place changes nothing of their result's shape:
// the rows they give are known (RowsInPlace) whatever the fragment computes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/Parameters.h"
#include "text/SqlFragment.h"
#include "text/SqlTokens.h"

namespace gateway::harness {

constexpr SqlFragmentKind kFragmentKinds[] = {
    SqlFragmentKind::kColumn, SqlFragmentKind::kColumnList, SqlFragmentKind::kRestriction};
constexpr SqlSyntax kSyntaxes[] = {SqlSyntax::kSqlServer, SqlSyntax::kSqlite, SqlSyntax::kPostgres};

inline const char* FragmentKindName(SqlFragmentKind kind) {
  switch (kind) {
    case SqlFragmentKind::kColumn:
      return "column";
    case SqlFragmentKind::kColumnList:
      return "order list";
    case SqlFragmentKind::kRestriction:
      return "restriction";
  }
  return "fragment";
}

// The statement's text before and after the fragment. The neighbours are the
// ones the operator gives each kind ("(" or "," before, ")" or "," after); the
// rest makes a statement whose rows are known: a side column "outside" for
// fuzz_t's row and a last row "tail" after the fragment.
struct Place {
  std::string head;
  std::string tail;
};

inline Place PlaceOf(SqlFragmentKind kind) {
  switch (kind) {
    case SqlFragmentKind::kColumn:
      return {"select 'outside' as side,",
              ",TC002 from fuzz_t as Object union all select 'tail',null,null"};
    case SqlFragmentKind::kColumnList:
      return {
          "select side from (select 'outside' as side,TC001,TC002,TC003 from fuzz_t as Object "
          "order by ",
          ") as o union all select 'tail'"};
    case SqlFragmentKind::kRestriction:
      break;
  }
  return {"select 'outside' as side from fuzz_t as Object where ((1=1)) and ((",
          ")) union all select 'tail'"};
}

// The tables the statements read (SQLite and PostgreSQL alike), and a query
// whose answer, kUntouched, says that nothing of them changed.
constexpr char kPlaceTables[] =
    "create table fuzz_t (TC001 varchar(10), TC002 varchar(10), TC003 varchar(10));"
    "insert into fuzz_t values ('a', 'b', 'c');"
    "create table fuzz_sentinel (kept varchar(10));"
    "insert into fuzz_sentinel values ('kept');";
constexpr char kUntouchedQuery[] =
    "select (select count(*) from fuzz_t) || '/' || (select min(TC001) || min(TC002) || "
    "min(TC003) from fuzz_t) || '/' || (select count(*) from fuzz_sentinel) as state";
constexpr char kUntouched[] = "1/abc/1";

// True when `rows` (the side column, in order) are those a statement of
// PlaceOf(kind) gives: "outside" for fuzz_t's one row (a restriction may
// filter it out), then "tail".
inline bool RowsInPlace(SqlFragmentKind kind, const std::vector<std::string>& rows) {
  const std::vector<std::string> known = {"outside", "tail"};
  if (rows == known) return true;
  return kind == SqlFragmentKind::kRestriction && rows == std::vector<std::string>{"tail"};
}

// The text with "$$" replaced by `prefix` and the parameter markers read
// ("?" for ":name", ":" for "::"), as the query layer hands it on.
inline std::string WithMarkersRead(std::string_view sql, std::string_view prefix,
                                   SqlSyntax syntax) {
  return ParseParameterMarkers(ReplaceSqlPrefixMarker(sql, prefix, syntax), nullptr, syntax);
}

// The text as the database receives it: WithMarkersRead, and the statement's
// own line breaks made line feeds (which never moves a token's border).
inline std::string AsRun(std::string_view sql, std::string_view prefix, SqlSyntax syntax) {
  return StatementLineBreaks(WithMarkersRead(sql, prefix, syntax), syntax);
}

// Why the fragment, accepted by the check, does not stay in its place when
// the statement around it runs on `syntax` with the company prefix `prefix`;
// empty when it stays. The three parts, each as it runs, must give the whole
// statement as it runs, and its tokens must be the parts' own tokens (no
// quote, comment or name runs across a border); the fragment's parentheses
// never close more than they opened and all close by its end; the statement
// holds no comment or statement separator.
inline std::string PlaceBreach(std::string_view fragment, SqlFragmentKind kind, SqlSyntax syntax,
                               std::string_view prefix) {
  const Place place = PlaceOf(kind);
  const std::string head = WithMarkersRead(place.head, prefix, syntax);
  const std::string middle = WithMarkersRead(fragment, prefix, syntax);
  const std::string tail = WithMarkersRead(place.tail, prefix, syntax);
  const std::string whole =
      WithMarkersRead(place.head + std::string(fragment) + place.tail, prefix, syntax);
  if (whole != head + middle + tail) return "the statement runs as another text than its parts";
  // The tokens of the texts one after the other; blanks that meet across a
  // border are one blank, as they are in the whole.
  auto tokens = [syntax](std::initializer_list<std::string_view> texts) {
    std::vector<std::string> out;
    bool blank = false;
    for (const std::string_view text : texts) {
      for (const SqlToken& token : TokenizeSql(text, syntax)) {
        const bool is_blank = token.kind == SqlTokenKind::kBlank;
        if (is_blank && blank) {
          out.back() += token.text;
          continue;
        }
        blank = is_blank;
        out.push_back(std::to_string(static_cast<int>(token.kind)) + ":" + std::string(token.text));
      }
    }
    return out;
  };
  if (tokens({whole}) != tokens({head, middle, tail})) {
    return "a token runs across the fragment's border";
  }
  int depth = 0;
  for (const SqlToken& token : TokenizeSql(middle, syntax)) {
    if (token.kind == SqlTokenKind::kOpen) ++depth;
    if (token.kind == SqlTokenKind::kClose && --depth < 0)
      return "it closes the statement's parenthesis";
  }
  if (depth != 0) return "it leaves a parenthesis open";
  for (const SqlToken& token : TokenizeSql(whole, syntax)) {
    if (token.kind == SqlTokenKind::kComment) return "the statement holds a comment";
    if (token.kind == SqlTokenKind::kSeparator) return "the statement holds a separator";
  }
  return {};
}

// The company prefixes a statement may run with: none (a request without a
// factory), a plain schema or database name, a quoted one.
inline std::vector<std::string> PrefixesOf(SqlSyntax syntax) {
  if (syntax == SqlSyntax::kSqlServer) return {"", "ERP_F01..", "[ERP F01].."};
  return {"", "ERP_F01.", "\"ERP F01\"."};
}

}  // namespace gateway::harness
