// The check of a request fragment before it is pasted into a statement: a
// column expression, an order list or a restriction must stay one expression
// of the statement it goes into. The fragment is read by the lexical rules of
// the engine the statement runs on (SqlSyntax, text/SqlTokens.h): a bracket is
// a quote on SQL Server and SQLite and none on PostgreSQL, a backslash escapes
// only inside PostgreSQL's E'...', and so on. Read by another engine's rules,
// a quote the check took for part of a name could open a literal for the
// database, and the text after it would run as SQL.
//
// A free function; it keeps no state and may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "text/SqlTokens.h"

namespace gateway {

enum class SqlFragmentKind {
  // One column expression: a name, a quoted or qualified name, or a function
  // call over columns and numbers. No literal, no sub-query, no comma outside
  // parentheses.
  kColumn,
  // Column expressions joined by commas, each optionally followed by ASC or
  // DESC (an order list).
  kColumnList,
  // A condition: literals and parenthesised sub-queries are allowed, a set
  // operator (UNION, INTERSECT, EXCEPT) only inside parentheses.
  kRestriction,
};

// Why `fragment` cannot go into a statement as a `kind` on an engine of
// `syntax`, in a few words ("a comment", "the word UNION outside
// parentheses"); empty when it can. Every fragment, read by `syntax`, has
// parentheses that never close more than they opened and all close by its
// end, and holds no NUL, no statement separator, no comment, no unclosed quote, no
// dollar sign or dollar quote but the marker "$$" before a table name, no
// brace (an ODBC escape such as {call ...}, which drivers turn into a
// statement of its own), no colon outside quotes (a parameter marker), no
// statement word and no function that changes the
// session or runs statements of its own (set_config, OPENROWSET, ...).
std::string SqlFragmentProblem(std::string_view fragment, SqlFragmentKind kind, SqlSyntax syntax);

}  // namespace gateway
