#include "text/SqlTokens.h"

#include <algorithm>

#include "text/TextCase.h"

namespace gateway {

namespace {

bool IsLetterByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes that continue a name. SQL Server's names also hold @ and # (@x, #t);
// on PostgreSQL they are operator characters, so that "#E'..'" is an operator
// and an E'...' literal there.
bool IsWordByte(char c, SqlSyntax syntax) {
  if (IsLetterByte(c) || IsDigit(c)) return true;
  return syntax != SqlSyntax::kPostgres && (c == '@' || c == '#');
}

bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

// The end of a quoted span opened at `start` and closed by `close`; a doubled
// `close` stays inside when `doubling` is set, and with `escapes` (PostgreSQL's
// E'...') a backslash takes the character after it into the span. `closed`
// tells whether it ended.
size_t QuotedEnd(std::string_view sql, size_t start, char close, bool doubling, bool escapes,
                 bool& closed) {
  size_t i = start + 1;
  while (i < sql.size()) {
    if (escapes && sql[i] == '\\') {
      i += 2;
      continue;
    }
    if (sql[i] == close) {
      if (doubling && i + 1 < sql.size() && sql[i + 1] == close) {
        i += 2;
        continue;
      }
      closed = true;
      return i + 1;
    }
    ++i;
  }
  closed = false;
  return sql.size();
}

// A comment from "--" to the end of its line. SQLite ends it at a line feed
// only; SQL Server and PostgreSQL at a carriage return as well. The line
// break belongs to the comment.
size_t LineCommentEnd(std::string_view sql, size_t start, SqlSyntax syntax) {
  const size_t end =
      syntax == SqlSyntax::kSqlite ? sql.find('\n', start) : sql.find_first_of("\r\n", start);
  return end == std::string_view::npos ? sql.size() : end + 1;
}

// A comment from "/*" to its "*/"; SQL Server and PostgreSQL nest them.
size_t BlockCommentEnd(std::string_view sql, size_t start, SqlSyntax syntax, bool& closed) {
  const bool nests = syntax != SqlSyntax::kSqlite;
  int depth = 1;
  size_t i = start + 2;
  while (i + 1 < sql.size()) {
    if (sql[i] == '*' && sql[i + 1] == '/') {
      i += 2;
      if (--depth == 0) {
        closed = true;
        return i;
      }
    } else if (nests && sql[i] == '/' && sql[i + 1] == '*') {
      i += 2;
      ++depth;
    } else {
      ++i;
    }
  }
  closed = false;
  return sql.size();
}

// The length of PostgreSQL's dollar-quote delimiter "$tag$" at `start` (the
// tag a name without "$"), or 0 when none begins there. An empty tag is no
// delimiter here: "$$" is this library's prefix marker.
size_t DollarTagLength(std::string_view sql, size_t start) {
  size_t i = start + 1;
  if (i >= sql.size() || !IsLetterByte(sql[i])) return 0;
  while (i < sql.size() && (IsLetterByte(sql[i]) || IsDigit(sql[i]))) ++i;
  return i < sql.size() && sql[i] == '$' ? i + 1 - start : 0;
}

// PostgreSQL's number at `start` (a digit, or a "." before a digit): digits,
// a fraction, an exponent with digits. What follows is another token (an "e"
// without digits is thrown back: 1e'x' is the number 1 and the literal e'x').
size_t PostgresNumberEnd(std::string_view sql, size_t start) {
  auto digits = [&sql](size_t i) {
    while (i < sql.size() && IsDigit(sql[i])) ++i;
    return i;
  };
  size_t i = sql[start] == '.' ? digits(start + 1) : digits(start);
  if (sql[start] != '.' && i < sql.size() && sql[i] == '.' &&
      !(i + 1 < sql.size() && sql[i + 1] == '.')) {
    i = digits(i + 1);
  }
  if (i < sql.size() && (sql[i] == 'e' || sql[i] == 'E')) {
    size_t exponent = i + 1;
    if (exponent < sql.size() && (sql[exponent] == '+' || sql[exponent] == '-')) ++exponent;
    if (exponent < sql.size() && IsDigit(sql[exponent])) i = digits(exponent);
  }
  return i;
}

// A name: word bytes; a single "$" belongs to it (a$b), "$$" is always the marker.
size_t WordEnd(std::string_view sql, size_t start, SqlSyntax syntax) {
  size_t end = start + 1;
  while (end < sql.size() &&
         (IsWordByte(sql[end], syntax) ||
          (sql[end] == '$' && (end + 1 >= sql.size() || sql[end + 1] != '$')))) {
    ++end;
  }
  return end;
}

}  // namespace

std::string SqlLiteral(std::string_view text) { return "'" + ReplaceAll(text, "'", "''") + "'"; }

const char* SqlSyntaxName(SqlSyntax syntax) {
  switch (syntax) {
    case SqlSyntax::kSqlServer:
      return "SQL Server";
    case SqlSyntax::kSqlite:
      return "SQLite";
    case SqlSyntax::kPostgres:
      return "PostgreSQL";
  }
  return "SQL";
}

std::vector<SqlToken> TokenizeSql(std::string_view sql, SqlSyntax syntax) {
  const bool postgres = syntax == SqlSyntax::kPostgres;
  std::vector<SqlToken> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    SqlTokenKind kind = SqlTokenKind::kSymbol;
    size_t end = i + 1;
    bool closed = true;
    if (IsBlankByte(c)) {
      kind = SqlTokenKind::kBlank;
      while (end < sql.size() && IsBlankByte(sql[end])) ++end;
    } else if (c == '\'') {
      kind = SqlTokenKind::kLiteral;
      end = QuotedEnd(sql, i, '\'', true, false, closed);
    } else if (c == '"' || (c == '`' && syntax == SqlSyntax::kSqlite)) {
      kind = SqlTokenKind::kQuotedName;
      end = QuotedEnd(sql, i, c, true, false, closed);
    } else if (c == '[' && !postgres) {
      kind = SqlTokenKind::kQuotedName;
      end = QuotedEnd(sql, i, ']', syntax == SqlSyntax::kSqlServer, false, closed);
    } else if (c == '-' && next == '-') {
      kind = SqlTokenKind::kComment;
      end = LineCommentEnd(sql, i, syntax);
    } else if (c == '/' && next == '*') {
      kind = SqlTokenKind::kComment;
      end = BlockCommentEnd(sql, i, syntax, closed);
    } else if (c == '$') {
      if (next == '$') {
        kind = SqlTokenKind::kPrefix;
        end = i + 2;
      } else if (const size_t tag = postgres ? DollarTagLength(sql, i) : 0; tag > 0) {
        kind = SqlTokenKind::kDollarQuoted;
        const size_t close = sql.find(sql.substr(i, tag), i + tag);
        closed = close != std::string_view::npos;
        end = closed ? close + tag : sql.size();
      } else {
        kind = SqlTokenKind::kDollar;
      }
    } else if (postgres && (IsDigit(c) || (c == '.' && IsDigit(next)))) {
      kind = SqlTokenKind::kWord;
      end = PostgresNumberEnd(sql, i);
    } else if (IsWordByte(c, syntax)) {
      kind = SqlTokenKind::kWord;
      end = WordEnd(sql, i, syntax);
      // E'...' reads backslash escapes; only a name that is just "E" begins one.
      if (postgres && end == i + 1 && (c == 'E' || c == 'e') && next == '\'') {
        kind = SqlTokenKind::kLiteral;
        end = QuotedEnd(sql, i + 1, '\'', true, true, closed);
      }
    } else if (c == '(') {
      kind = SqlTokenKind::kOpen;
    } else if (c == ')') {
      kind = SqlTokenKind::kClose;
    } else if (c == ';') {
      kind = SqlTokenKind::kSeparator;
    } else if (c == ',') {
      kind = SqlTokenKind::kComma;
    }
    tokens.push_back({kind, sql.substr(i, end - i), closed});
    i = end;
  }
  return tokens;
}

std::string ReplaceSqlPrefixMarker(std::string_view sql, std::string_view prefix,
                                   SqlSyntax syntax) {
  std::string replaced;
  replaced.reserve(sql.size());
  for (const SqlToken& token : TokenizeSql(sql, syntax)) {
    replaced += token.kind == SqlTokenKind::kPrefix ? prefix : token.text;
  }
  return replaced;
}

std::string StatementLineBreaks(std::string_view sql, SqlSyntax syntax) {
  std::string text;
  text.reserve(sql.size());
  for (const SqlToken& token : TokenizeSql(sql, syntax)) {
    const bool data = token.kind == SqlTokenKind::kLiteral ||
                      token.kind == SqlTokenKind::kQuotedName ||
                      token.kind == SqlTokenKind::kDollarQuoted;
    if (data) {
      text += token.text;
      continue;
    }
    // Blanks and comments: a CR goes when an LF or the end comes next.
    const size_t token_end =
        static_cast<size_t>(token.text.data() - sql.data()) + token.text.size();
    for (size_t i = 0; i < token.text.size(); ++i) {
      const char c = token.text[i];
      const bool last = i + 1 == token.text.size();
      const char next =
          !last ? token.text[i + 1] : (token_end < sql.size() ? sql[token_end] : '\0');
      if (c == '\r' && (next == '\n' || (last && token_end == sql.size()))) continue;
      text += c;
    }
  }
  return text;
}

bool IsSqlWord(const SqlToken& token, std::string_view word) {
  return token.kind == SqlTokenKind::kWord && SameTextAscii(token.text, word);
}

}  // namespace gateway
