#include "text/SqlFragment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gateway {
namespace {

using Kind = SqlFragmentKind;
constexpr SqlSyntax kServer = SqlSyntax::kSqlServer;
constexpr SqlSyntax kLite = SqlSyntax::kSqlite;
constexpr SqlSyntax kPg = SqlSyntax::kPostgres;

struct Case {
  const char* fragment;
  Kind kind;
  std::vector<SqlSyntax> syntaxes;  // the engines the case is read on
  const char* problem;              // empty: allowed
};

void ExpectProblems(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (const SqlSyntax syntax : c.syntaxes) {
      SCOPED_TRACE(std::string(SqlSyntaxName(syntax)) + ": " + c.fragment);
      EXPECT_EQ(SqlFragmentProblem(c.fragment, c.kind, syntax), c.problem);
    }
  }
}

const std::vector<SqlSyntax> kEvery = {kServer, kLite, kPg};
const std::vector<SqlSyntax> kBracketing = {kServer, kLite};

TEST(SqlFragment, WhatEachKindRefusesAndWhy) {
  ExpectProblems({
      // Column expressions.
      {"TC001", Kind::kColumn, kEvery, ""},
      {"Object.TC002", Kind::kColumn, kEvery, ""},
      {"SUBSTRING(TC003,1,4)", Kind::kColumn, kEvery, ""},
      {"[TC001]", Kind::kColumn, kBracketing, ""},
      {"[a'b]", Kind::kColumn, kBracketing, ""},
      {"[select]", Kind::kColumn, kBracketing, ""},
      {"$$PURMA.MA002", Kind::kColumn, kEvery, ""},
      {"TC001,TC002", Kind::kColumn, kEvery, "a comma outside parentheses"},
      {"TC001 'x'", Kind::kColumn, kEvery, "an apostrophe"},
      {"TC001 --", Kind::kColumn, kEvery, "a comment"},
      {"TC001/*", Kind::kColumn, kEvery, "a comment"},
      {"TC001;DELETE FROM PURTC", Kind::kColumn, kEvery, "a semicolon"},
      {"(select TC002 from PURTC)", Kind::kColumn, kEvery, "the word SELECT"},
      {"TC001) union (TC002", Kind::kColumn, kEvery, "a parenthesis that closes nothing"},
      {"TC001 intersect TC002", Kind::kColumn, kEvery, "the word INTERSECT"},
      {"f(TC001", Kind::kColumn, kEvery, "a parenthesis that does not close"},
      {"[TC001", Kind::kColumn, kBracketing, "a quoted name that does not end"},
      {"$a$", Kind::kColumn, kBracketing, "a dollar sign"},
      // Order lists.
      {"TC001 DESC, [TC002] asc, f(a,b)", Kind::kColumnList, kBracketing, ""},
      {"TC001,TC002 DESC; drop table PURTC", Kind::kColumnList, kEvery, "a semicolon"},
      {"TC001, [a,b]", Kind::kColumnList, kEvery, ""},
      // Restrictions.
      {"TC004 in (select MA001 from $$PURMA where MA002 <> 'a;b--')", Kind::kRestriction, kEvery,
       ""},
      {"exists(select 1 union select 2)", Kind::kRestriction, kEvery, ""},
      {"TC002 like '%[a'']%'", Kind::kRestriction, kEvery, ""},
      {"TC004='S1'; update PURTC set TC035='Y'", Kind::kRestriction, kEvery, "a semicolon"},
      {"TC004='S1' --", Kind::kRestriction, kEvery, "a comment"},
      {"(TC004='S1'", Kind::kRestriction, kEvery, "a parenthesis that does not close"},
      {"TC004='S1", Kind::kRestriction, kEvery, "a literal that does not end"},
      {"exists(delete from PURTC)", Kind::kRestriction, kEvery, "the word DELETE"},
      {"TC004 = \"a'\" union select 1", Kind::kRestriction, kEvery,
       "the word UNION outside parentheses"},
      {"pg_sleep(1) is not null", Kind::kRestriction, {kPg}, ""},
  });
  // A NUL ends the statement's text for the drivers, closing parentheses and all.
  EXPECT_EQ(SqlFragmentProblem(std::string_view("(TC001\0)", 8), Kind::kColumn, kLite),
            "a NUL character");
}

// A quote inside what one engine reads as a quoted name opens a literal for
// another: each fragment is read by the rules of the engine it runs on.
TEST(SqlFragment, EachEngineReadsItsOwnQuotes) {
  ExpectProblems({
      // Brackets quote names on SQL Server and SQLite, not on PostgreSQL.
      {"ARRAY[']", Kind::kColumn, kBracketing, ""},
      {"ARRAY[']", Kind::kColumn, {kPg}, "an apostrophe"},
      {"ARRAY['] IS NULL", Kind::kRestriction, {kPg}, "a literal that does not end"},
      {"ARRAY['a'] IS NULL", Kind::kRestriction, {kPg}, ""},
      {"exists(select 1 as [a']) ) union select name,substr(sql,1,60) from sqlite_master --')",
       Kind::kRestriction, kBracketing, "a parenthesis that closes nothing"},
      {"exists(select 1 as [a']) union select name from sqlite_master where ('1'='1",
       Kind::kRestriction, kBracketing, "the word UNION outside parentheses"},
      // SQL Server doubles ]] inside brackets; SQLite ends the name at the first ].
      {"[a]]b]", Kind::kColumn, {kServer}, ""},
      {"[a]]'b]", Kind::kColumn, {kServer}, ""},
      {"[a]]'b]", Kind::kColumn, {kLite}, "an apostrophe"},
      // Back quotes quote names on SQLite only.
      {"TC004 = `a'` except select 1", Kind::kRestriction, {kLite},
       "the word EXCEPT outside parentheses"},
      {"TC004 = `a'` except select 1", Kind::kRestriction, {kServer, kPg},
       "a literal that does not end"},
      // A backslash escapes only inside PostgreSQL's E'...'; there an escaped
      // apostrophe is refused, the literal is allowed otherwise.
      {"TC004 = 'a\\' or TC004 = 'b'", Kind::kRestriction, kEvery, ""},
      {"TC004=E'\\'' or 1=1 --'", Kind::kRestriction, {kPg}, "a backslash before an apostrophe"},
      // There the whole rest is one literal: \ is a character, '' an apostrophe.
      {"TC004=E'\\'' or 1=1 --'", Kind::kRestriction, kBracketing, ""},
      {"TC004 = 1 #E'\\'' or 1=1)", Kind::kRestriction, {kPg},
       "a backslash before an apostrophe"},
      {"TC004 = 1E'\\''", Kind::kRestriction, {kPg}, "a backslash before an apostrophe"},
      {"TC004=E'x' or TC004=E'\\\\'", Kind::kRestriction, {kPg}, ""},
      // Dollar quotes (PostgreSQL) and lone dollar signs.
      {"TC004=$a$'$a$ or 1=1 or '1'='1'", Kind::kRestriction, {kPg}, "a dollar quote"},
      {"TC004=$a$'$a$ or 1=1 or '1'='1'", Kind::kRestriction, kBracketing, "a dollar sign"},
      // PostgreSQL's U&"..." hides the name it stands for.
      {"U&\"\\0073et_config\"('a','b',false) is null", Kind::kRestriction, {kPg},
       "a quoted name with Unicode escapes"},
      {"TC004 = U&'\\0041'", Kind::kRestriction, {kPg}, ""},
  });
}

// "$$" stands for the company database prefix, which may be empty: taken away
// it must join nothing to its neighbours.
TEST(SqlFragment, ThePrefixMarkerOnlyBeginsATableName) {
  ExpectProblems({
      {"TC004 in (select MA001 from $$PURMA)", Kind::kRestriction, kEvery, ""},
      {"x UNI$$ON select 1", Kind::kRestriction, kEvery, "a $$ that does not begin a table name"},
      {"TC004=E$$'\\'' or 1=1", Kind::kRestriction, kEvery,
       "a $$ that does not begin a table name"},
      {"1=1 -$$- (\n)", Kind::kRestriction, kEvery, "a $$ that does not begin a table name"},
      {"TC004='a'$$'b'", Kind::kRestriction, kEvery, "a $$ that does not begin a table name"},
      {"TC001$$", Kind::kColumn, kEvery, "a $$ that does not begin a table name"},
  });
}

// Drivers rewrite ODBC escape sequences into statements of their own, and
// some functions change the session or run statement text no check can see.
TEST(SqlFragment, EscapesAndSessionChangesAreRefused) {
  ExpectProblems({
      {"TC001 {call sp_executesql [UPDATE FAC01..PURTC SET TC035='N' WHERE TC035='Y']}",
       Kind::kColumnList, kEvery, "a brace (an ODBC escape sequence)"},
      {"{fn UCASE(TC001)}", Kind::kColumn, kEvery, "a brace (an ODBC escape sequence)"},
      {"TC004 = '{fn x}' and [a{]=1", Kind::kRestriction, kBracketing, ""},
      {"set_config('standard_conforming_strings','off',false)='off'", Kind::kRestriction, {kPg},
       "the function set_config (it changes the session or runs statements of its own)"},
      {"pg_catalog.\"set_config\"('a','b',false) is null", Kind::kRestriction, {kPg},
       "the function set_config (it changes the session or runs statements of its own)"},
      {"query_to_xml('select 1',true,false,'') is not null", Kind::kRestriction, {kPg},
       "the function query_to_xml (it changes the session or runs statements of its own)"},
      {"pg_advisory_lock(1) is null", Kind::kRestriction, {kPg},
       "the function pg_advisory_lock (it changes the session or runs statements of its own)"},
      {"exists(select 1 from OPENROWSET('SQLNCLI','x','exec y'))", Kind::kRestriction, {kServer},
       "the function OPENROWSET (it changes the session or runs statements of its own)"},
      {"load_extension('x') is null", Kind::kRestriction, {kLite},
       "the function load_extension (it changes the session or runs statements of its own)"},
      {"exists(select 1 set x = 1)", Kind::kRestriction, kEvery, "the word SET"},
      // The query layer would read ":a(" as a marker and take the "(" with it.
      {"TC004 = :a( or 1=1)", Kind::kRestriction, kEvery, "a colon (a parameter marker)"},
      {"TC003::date", Kind::kColumn, {kPg}, "a colon (a parameter marker)"},
      {"TC004 = ':a(' and [x:y] = 1", Kind::kRestriction, kBracketing, ""},
  });
}

// Each statement word is refused on its own account, on every engine: the
// fragments below hold nothing else a check could stop them for.
TEST(SqlFragment, EveryStatementWordIsAReasonOfItsOwn) {
  for (const SqlSyntax syntax : kEvery) {
    SCOPED_TRACE(SqlSyntaxName(syntax));
    // Never in a restriction, at any depth.
    for (const char* word :
         {"INSERT", "UPDATE",  "DELETE", "DROP",  "ALTER",    "CREATE",    "EXEC",   "EXECUTE",
          "INTO",   "DECLARE", "MERGE",  "TRUNCATE", "SET",   "RESET",     "GRANT",  "REVOKE",
          "DENY",   "BEGIN",   "COMMIT", "ROLLBACK", "SAVEPOINT", "CALL",  "COPY",   "DO",
          "PRAGMA", "ATTACH",  "DETACH", "USE",   "WAITFOR",  "SHUTDOWN",  "KILL",   "DBCC"}) {
      SCOPED_TRACE(word);
      const std::string lower = [&] {
        std::string text(word);
        for (char& c : text) c = static_cast<char>(c - 'A' + 'a');
        return text;
      }();
      const std::string problem = std::string("the word ") + word;
      EXPECT_EQ(SqlFragmentProblem("exists(" + lower + " PURTC x)", Kind::kRestriction, syntax),
                problem);
      EXPECT_EQ(
          SqlFragmentProblem("TC001 " + std::string(word) + " x", Kind::kRestriction, syntax),
          problem);
      EXPECT_EQ(SqlFragmentProblem("TC001 " + lower + " x", Kind::kColumn, syntax), problem);
      EXPECT_EQ(SqlFragmentProblem("TC001, TC002 " + lower, Kind::kColumnList, syntax), problem);
      // As a quoted name it is a name.
      EXPECT_EQ(SqlFragmentProblem("\"" + lower + "\"", Kind::kColumn, syntax), "");
    }
    // A sub-query and, inside parentheses, the set operators belong in a
    // restriction; never in a column.
    for (const char* word : {"SELECT", "UNION", "INTERSECT", "EXCEPT"}) {
      SCOPED_TRACE(word);
      const std::string problem = std::string("the word ") + word;
      EXPECT_EQ(SqlFragmentProblem("TC001 " + std::string(word) + " x", Kind::kColumn, syntax),
                problem);
      EXPECT_EQ(
          SqlFragmentProblem("f(TC001 " + std::string(word) + " x)", Kind::kColumnList, syntax),
          problem);
      EXPECT_EQ(SqlFragmentProblem("exists(select 1 " + std::string(word) + " select 2)",
                                   Kind::kRestriction, syntax),
                "");
    }
  }
}

}  // namespace
}  // namespace gateway
