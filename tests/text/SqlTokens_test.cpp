#include "text/SqlTokens.h"

#include <gtest/gtest.h>

#include <string>

namespace gateway {
namespace {

constexpr SqlSyntax kServer = SqlSyntax::kSqlServer;
constexpr SqlSyntax kLite = SqlSyntax::kSqlite;
constexpr SqlSyntax kPg = SqlSyntax::kPostgres;

// The tokens as "kind:text" items, for comparing a whole split at once.
std::string Split(std::string_view sql, SqlSyntax syntax) {
  static const char* const kNames[] = {"blank",  "word",   "literal", "name", "comment",
                                       "prefix", "dollar", "dollarq", "open", "close",
                                       "semi",   "comma",  "symbol"};
  std::string out;
  for (const SqlToken& token : TokenizeSql(sql, syntax)) {
    out += std::string(kNames[static_cast<int>(token.kind)]) + (token.closed ? ":" : "!:") +
           std::string(token.text) + "|";
  }
  return out;
}

TEST(SqlTokens, EveryQuotingFormEndsWhereTheEngineEndsIt) {
  struct Case {
    SqlSyntax syntax;
    const char* sql;
    const char* tokens;
  };
  const Case cases[] = {
      // What every engine reads alike.
      {kServer, "'a''b'x", "literal:'a''b'|word:x|"},
      {kPg, "'a''b'x", "literal:'a''b'|word:x|"},
      {kLite, "'a;--)", "literal!:'a;--)|"},
      {kServer, "\"a\"\"b\".c", "name:\"a\"\"b\"|symbol:.|word:c|"},
      {kPg, "a--b\nc", "word:a|comment:--b\n|word:c|"},
      {kLite, "a/*'*/b", "word:a|comment:/*'*/|word:b|"},
      {kServer, "/*x", "comment!:/*x|"},
      {kLite, "$$PURTC a$b $x", "prefix:$$|word:PURTC|blank: |word:a$b|blank: |dollar:$|word:x|"},
      {kPg, "a$$b", "word:a|prefix:$$|word:b|"},
      {kServer, "f(x,1);", "word:f|open:(|word:x|comma:,|word:1|close:)|semi:;|"},
      {kLite, "名称<>'值'", "word:名称|symbol:<|symbol:>|literal:'值'|"},
      // A backslash is a character in '...' on every engine (PostgreSQL's
      // standard conforming strings included).
      {kServer, "'a\\'b", "literal:'a\\'|word:b|"},
      {kPg, "'a\\'b", "literal:'a\\'|word:b|"},
      // Brackets: SQL Server doubles ]], SQLite ends at the first ], and
      // PostgreSQL has no such quote (ARRAY[...]).
      {kServer, "[a]]b]c", "name:[a]]b]|word:c|"},
      {kLite, "[a]]b]c", "name:[a]|symbol:]|word:b|symbol:]|word:c|"},
      {kServer, "[a']) union", "name:[a']|close:)|blank: |word:union|"},
      {kPg, "ARRAY['] x", "word:ARRAY|symbol:[|literal!:'] x|"},
      {kServer, "[a", "name!:[a|"},
      // Back quotes quote names on SQLite only.
      {kLite, "`a``b`", "name:`a``b`|"},
      {kServer, "`a'`", "symbol:`|word:a|literal!:'`|"},
      {kPg, "`a'`", "symbol:`|word:a|literal!:'`|"},
      // PostgreSQL's E'...' reads backslash escapes; only a name that is just
      // E begins one, also after an operator character or a number.
      {kPg, "E'a\\'b' x", "literal:E'a\\'b'|blank: |word:x|"},
      {kPg, "e'\\\\'x", "literal:e'\\\\'|word:x|"},
      {kPg, "#E'\\''", "symbol:#|literal:E'\\''|"},
      {kPg, "1E'\\''", "word:1|literal:E'\\''|"},
      {kPg, "1e5E'x'", "word:1e5|literal:E'x'|"},
      {kPg, "xE'\\'", "word:xE|literal:'\\'|"},
      {kServer, "#E'\\'", "word:#E|literal:'\\'|"},
      {kServer, "E'\\'", "word:E|literal:'\\'|"},
      // Dollar quotes with a tag (PostgreSQL); "$$" stays the prefix marker.
      {kPg, "$q$it's$q$x", "dollarq:$q$it's$q$|word:x|"},
      {kPg, "$q$a", "dollarq!:$q$a|"},
      {kPg, "$1", "dollar:$|word:1|"},
      {kLite, "$q$it's", "dollar:$|word:q$it|literal!:'s|"},
      // Block comments nest on SQL Server and PostgreSQL, not on SQLite.
      {kPg, "/* /* */ x */y", "comment:/* /* */ x */|word:y|"},
      {kServer, "/* /* */ x */y", "comment:/* /* */ x */|word:y|"},
      {kLite, "/* /* */ x */y",
       "comment:/* /* */|blank: |word:x|blank: |symbol:*|symbol:/|word:y|"},
      // A line comment ends at a carriage return, but on SQLite.
      {kPg, "--a\rb", "comment:--a\r|word:b|"},
      {kLite, "--a\rb", "comment:--a\rb|"},
      // Braces are plain symbols: the fragment check refuses them.
      {kServer, "{fn x}", "symbol:{|word:fn|blank: |word:x|symbol:}|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(SqlSyntaxName(c.syntax)) + ": " + c.sql);
    EXPECT_EQ(Split(c.sql, c.syntax), c.tokens);
  }
}

TEST(SqlTokens, TheTokensGiveTheTextBackOnEveryEngine) {
  const std::string sql =
      " SELECT [a'],\"b\" FROM $$T WHERE x='$$' --c\n/*d /* e */*/ ;E'\\'' $q$ $ $q$ ARRAY[1]";
  for (const SqlSyntax syntax : {kServer, kLite, kPg}) {
    std::string joined;
    for (const SqlToken& token : TokenizeSql(sql, syntax)) joined += token.text;
    EXPECT_EQ(joined, sql) << SqlSyntaxName(syntax);
  }
}

TEST(SqlTokens, ThePrefixMarkerIsReplacedOnlyInTheStatementsOwnText) {
  struct Case {
    SqlSyntax syntax;
    const char* sql;
    const char* prefix;
    const char* replaced;
  };
  const Case cases[] = {
      {kPg, "select * from $$PURTC where TC002 like '%$$%'", "ERP_F01.",
       "select * from ERP_F01.PURTC where TC002 like '%$$%'"},
      {kServer, " UPDATE $$PURTC SET TC035='Y' WHERE TC001='A$$1' AND TC002='x'", "DB1..",
       " UPDATE DB1..PURTC SET TC035='Y' WHERE TC001='A$$1' AND TC002='x'"},
      {kLite, "select [a$$b], \"c$$\", `$$` from $$T /* $$ */", "",
       "select [a$$b], \"c$$\", `$$` from T /* $$ */"},
      {kServer, "select 'it''s $$' from $$T", "S.", "select 'it''s $$' from S.T"},
      // Read as each engine reads it: a bracket hides nothing on PostgreSQL,
      // and E'\'' holds the apostrophe there.
      {kPg, "select ARRAY[$$T.a] from $$T", "S.", "select ARRAY[S.T.a] from S.T"},
      {kServer, "select [$$T.a] from $$T", "S.", "select [$$T.a] from S.T"},
      {kPg, "select E'\\'$$' from $$T", "S.", "select E'\\'$$' from S.T"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(ReplaceSqlPrefixMarker(c.sql, c.prefix, c.syntax), c.replaced);
  }
}

// Only the statement's own line breaks become line feeds; a literal's or a
// quoted name's carriage return is data.
TEST(SqlTokens, OnlyTheStatementsOwnLineBreaksChange) {
  struct Case {
    SqlSyntax syntax;
    const char* sql;
    const char* lines;
  };
  const Case cases[] = {
      {kServer, "select 1\r\nfrom T\r\n", "select 1\nfrom T\n"},
      {kServer, "a\rb\r", "a\rb"},  // a lone CR stays, one at the very end goes
      {kLite, "where x = 'L1\r\nL2'\r\nand [a\r\nb] = 1", "where x = 'L1\r\nL2'\nand [a\r\nb] = 1"},
      {kPg, "x = E'\\'\r\n' and y = $q$\r\n$q$ -- c\r\n",
       "x = E'\\'\r\n' and y = $q$\r\n$q$ -- c\n"},
      {kPg, "x = ARRAY['\r\n'] --\r\n", "x = ARRAY['\r\n'] --\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(StatementLineBreaks(c.sql, c.syntax), c.lines);
  }
}

}  // namespace
}  // namespace gateway
