// A small SQL tokenizer for the statements this library writes and the request
// fragments it pastes into them. It reads a text as one engine's lexer reads
// it (SqlSyntax): where a string literal, a quoted name or a comment begins
// and ends, which is all a check of a fragment needs to know. It also knows
// the database prefix marker "$$" of this library. It only splits text: it
// never refuses anything, and the tokens joined again give the text back byte
// for byte.
//
// Free functions; they keep no state and may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gateway {

// The lexical rules of one database engine.
//  - SQL Server: literals '...' ('' stays inside; a backslash is a character),
//    quoted names "..." ("" inside) and [...] (]] inside), comments -- and
//    /* */ (nested).
//  - SQLite: literals '...', quoted names "...", `...` (a doubled quote stays
//    inside) and [...] (ends at the first ]), comments -- and /* */ (not
//    nested).
//  - PostgreSQL, with standard_conforming_strings on (the module keeps it on):
//    literals '...' (a backslash is a character), E'...' (a backslash escapes
//    the next character), U&'...', dollar quotes $tag$...$tag$; quoted names
//    "..." and U&"..."; comments -- and /* */ (nested). Brackets are no quotes
//    (ARRAY[...]), and a number ends where its digits end (1E'x' is the number
//    1 and the literal E'x').
enum class SqlSyntax { kSqlServer, kSqlite, kPostgres };

// "SQL Server", "SQLite", "PostgreSQL".
const char* SqlSyntaxName(SqlSyntax syntax);

// An SQL string literal of `text`: between apostrophes, its own apostrophes
// doubled. Every engine reads it back as exactly `text` (PostgreSQL with
// standard_conforming_strings on, as the module keeps it).
std::string SqlLiteral(std::string_view text);

enum class SqlTokenKind {
  kBlank,         // blanks and control characters
  kWord,          // a name, keyword or number
  kLiteral,       // '...'; on PostgreSQL also E'...' (the token holds its E)
  kQuotedName,    // "...", and by the engine [...] or `...`
  kComment,       // -- ... or /* ... */
  kPrefix,        // "$$", the company database prefix marker
  kDollar,        // a "$" that begins no word and is no marker
  kDollarQuoted,  // PostgreSQL's $tag$...$tag$ (the tag is not empty: "$$" is the marker)
  kOpen,          // (
  kClose,         // )
  kSeparator,     // ;
  kComma,         // ,
  kSymbol,        // any other character (operators, dots, braces, ...)
};

struct SqlToken {
  SqlTokenKind kind;
  std::string_view text;
  // For literals, quoted names, dollar quotes and block comments: false when
  // the text ends before the closing quote, bracket, tag or "*/".
  bool closed = true;
};

// The tokens of `sql` as `syntax` reads it, in order; views into `sql`.
std::vector<SqlToken> TokenizeSql(std::string_view sql, SqlSyntax syntax);

// `sql` with every "$$" marker token replaced by `prefix`; a "$$" inside a
// literal, a quoted name or a comment (as `syntax` reads them) is text and
// stays as it is.
std::string ReplaceSqlPrefixMarker(std::string_view sql, std::string_view prefix, SqlSyntax syntax);

// `sql` with the line breaks of its own text made line feeds: a carriage
// return directly before a line feed, or at the very end, is taken out,
// unless it lies inside a literal, a quoted name or a dollar quote (as
// `syntax` reads them), where it is data.
std::string StatementLineBreaks(std::string_view sql, SqlSyntax syntax);

// True for a word token equal to `word` without regard to ASCII letter case.
bool IsSqlWord(const SqlToken& token, std::string_view word);

}  // namespace gateway
