#include "text/SqlFragment.h"

#include <array>
#include <vector>

#include "text/TextCase.h"

namespace gateway {

namespace {

// Words that begin, join or end statements, or change the session. A column
// expression holds none of them; a restriction may hold SELECT (a sub-query)
// and, inside parentheses, the set operators.
constexpr std::array<std::string_view, 36> kStatementWords = {
    "SELECT", "UNION",  "INTERSECT", "EXCEPT", "INSERT",  "UPDATE",   "DELETE",    "DROP", "ALTER",
    "CREATE", "EXEC",   "EXECUTE",   "INTO",   "DECLARE", "MERGE",    "TRUNCATE",  "SET",  "RESET",
    "GRANT",  "REVOKE", "DENY",      "BEGIN",  "COMMIT",  "ROLLBACK", "SAVEPOINT", "CALL", "COPY",
    "DO",     "PRAGMA", "ATTACH",    "DETACH", "USE",     "WAITFOR",  "SHUTDOWN",  "KILL", "DBCC"};

// Functions an expression may call that change the session (so that later
// requests would be read otherwise: set_config('standard_conforming_strings',
// ...)), change data or locks beyond the statement, or run statement text of
// their own, which no check of the fragment can see into. Per engine; a name
// ending in "*" stands for every name it begins.
constexpr std::string_view kSqlServerFunctions[] = {"OPENROWSET", "OPENQUERY", "OPENDATASOURCE"};
constexpr std::string_view kSqliteFunctions[] = {"load_extension", "readfile", "writefile",
                                                 "fts3_tokenizer"};
constexpr std::string_view kPostgresFunctions[] = {
    "set_config",        "query_to_xml*",  "cursor_to_xml*", "ts_stat",
    "dblink*",           "lo_*",           "pg_advisory_*",  "pg_try_advisory_*",
    "nextval",           "setval",         "pg_notify",      "pg_terminate_backend",
    "pg_cancel_backend", "pg_reload_conf", "pg_read_file",   "pg_read_binary_file",
    "pg_ls_dir",         "pg_stat_file"};

bool IsSetOperator(const SqlToken& token) {
  return IsSqlWord(token, "UNION") || IsSqlWord(token, "INTERSECT") || IsSqlWord(token, "EXCEPT");
}

std::string_view StatementWord(const SqlToken& token) {
  if (token.kind != SqlTokenKind::kWord) return {};
  for (std::string_view word : kStatementWords) {
    if (SameTextAscii(token.text, word)) return word;
  }
  return {};
}

bool MatchesFunction(std::string_view name, std::string_view pattern) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return name.size() >= pattern.size() && SameTextAscii(name.substr(0, pattern.size()), pattern);
  }
  return SameTextAscii(name, pattern);
}

bool IsRefusedFunction(std::string_view name, SqlSyntax syntax) {
  auto search = [name](const auto& list) {
    for (std::string_view pattern : list) {
      if (MatchesFunction(name, pattern)) return true;
    }
    return false;
  };
  return syntax == SqlSyntax::kSqlServer ? search(kSqlServerFunctions)
         : syntax == SqlSyntax::kSqlite  ? search(kSqliteFunctions)
                                         : search(kPostgresFunctions);
}

// The session-changing function `token` names on `syntax`, as a word or as a
// quoted name (without its quotes, a doubled closing quote read once); empty
// for none.
std::string RefusedFunction(const SqlToken& token, SqlSyntax syntax) {
  if (token.kind == SqlTokenKind::kWord) {
    return IsRefusedFunction(token.text, syntax) ? std::string(token.text) : std::string();
  }
  if (token.kind != SqlTokenKind::kQuotedName || token.text.size() < 2 || !token.closed) return {};
  const char close = token.text.front() == '[' ? ']' : token.text.front();
  const std::string name = ReplaceAll(token.text.substr(1, token.text.size() - 2),
                                      std::string(2, close), std::string(1, close));
  return IsRefusedFunction(name, syntax) ? name : std::string();
}

// True when a backslash in PostgreSQL's E'...' escapes an apostrophe: the
// literal then ends elsewhere than where an engine without backslash escapes
// (or the same engine with other settings) ends it.
bool EscapesApostrophe(std::string_view literal) {
  for (size_t i = 2; i + 1 < literal.size(); ++i) {
    if (literal[i] != '\\') continue;
    if (literal[i + 1] == '\'') return true;
    ++i;  // the escaped character
  }
  return false;
}

bool IsEscapedLiteral(const SqlToken& token) {
  return token.kind == SqlTokenKind::kLiteral && !token.text.empty() && token.text.front() != '\'';
}

// True for the word "U" directly before "&" directly before the token at
// `index`: PostgreSQL's U&"...", whose Unicode escapes hide the name it stands for.
bool HasUnicodePrefix(const std::vector<SqlToken>& tokens, size_t index) {
  return index >= 2 && tokens[index - 1].text == "&" && IsSqlWord(tokens[index - 2], "U");
}

// "$$" stands for the company database prefix ("DB.", "DB..", or nothing at
// all): it must begin a table name, so that taken away or replaced it joins
// nothing to what stands before or after it (UPD$$ATE, E$$'\'', -$$-).
bool BeginsTableName(const std::vector<SqlToken>& tokens, size_t index) {
  if (index + 1 >= tokens.size() || tokens[index + 1].kind != SqlTokenKind::kWord) return false;
  if (index == 0) return true;
  switch (tokens[index - 1].kind) {
    case SqlTokenKind::kWord:
    case SqlTokenKind::kLiteral:
    case SqlTokenKind::kQuotedName:
    case SqlTokenKind::kPrefix:
    case SqlTokenKind::kDollar:
    case SqlTokenKind::kDollarQuoted:
      return false;
    default:
      return true;
  }
}

}  // namespace

std::string SqlFragmentProblem(std::string_view fragment, SqlFragmentKind kind, SqlSyntax syntax) {
  // The drivers take a statement's text up to its first NUL: the rest of the
  // statement, its closing parentheses among it, would not run.
  if (fragment.find('\0') != std::string_view::npos) return "a NUL character";
  const std::vector<SqlToken> tokens = TokenizeSql(fragment, syntax);
  int depth = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const SqlToken& token = tokens[i];
    switch (token.kind) {
      case SqlTokenKind::kSeparator:
        return "a semicolon";
      case SqlTokenKind::kComment:
        return "a comment";
      case SqlTokenKind::kDollar:
        return "a dollar sign";
      case SqlTokenKind::kDollarQuoted:
        return "a dollar quote";
      case SqlTokenKind::kPrefix:
        if (!BeginsTableName(tokens, i)) return "a $$ that does not begin a table name";
        break;
      case SqlTokenKind::kOpen:
        ++depth;
        break;
      case SqlTokenKind::kClose:
        if (--depth < 0) return "a parenthesis that closes nothing";
        break;
      case SqlTokenKind::kQuotedName:
        if (!token.closed) return "a quoted name that does not end";
        if (syntax == SqlSyntax::kPostgres && HasUnicodePrefix(tokens, i)) {
          return "a quoted name with Unicode escapes";
        }
        break;
      case SqlTokenKind::kLiteral:
        if (kind != SqlFragmentKind::kRestriction) return "an apostrophe";
        if (!token.closed) return "a literal that does not end";
        if (IsEscapedLiteral(token) && EscapesApostrophe(token.text)) {
          return "a backslash before an apostrophe";
        }
        break;
      case SqlTokenKind::kComma:
        if (kind == SqlFragmentKind::kColumn && depth == 0) return "a comma outside parentheses";
        break;
      case SqlTokenKind::kSymbol:
        // ODBC escape sequences: drivers rewrite {call p} into a statement of
        // its own, and {fn ...} into text of their choosing.
        if (token.text == "{" || token.text == "}") return "a brace (an ODBC escape sequence)";
        // The query layer reads ":name" as a parameter marker up to a blank
        // or one of ",;)" and puts "?" in its place, "(" and all, and "::" as
        // ":"; the statement would then not be the text checked. No request
        // binds parameters, so no fragment has a use for it.
        if (token.text == ":") return "a colon (a parameter marker)";
        break;
      default:
        break;
    }
    if (const std::string function = RefusedFunction(token, syntax); !function.empty()) {
      return "the function " + function + " (it changes the session or runs statements of its own)";
    }
    const std::string_view word = StatementWord(token);
    if (word.empty()) continue;
    if (kind != SqlFragmentKind::kRestriction) return "the word " + std::string(word);
    if (IsSetOperator(token)) {
      if (depth == 0) return "the word " + std::string(word) + " outside parentheses";
    } else if (word != "SELECT") {
      return "the word " + std::string(word);
    }
  }
  if (depth != 0) return "a parenthesis that does not close";
  return {};
}

}  // namespace gateway
