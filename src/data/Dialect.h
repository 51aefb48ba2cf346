// The statement forms that differ between database engines: the library writes
// SQL Server's dialect, and a driver supplies the other engines' forms of the
// company database prefix, the temporary-table statements, the start of a
// hand-over transaction and the first rows of an ordered SELECT through this
// interface.
#pragma once

#include <string>
#include <string_view>

#include "text/SqlTokens.h"

namespace gateway {

// How a hand-over transaction starts on an engine (see Dialect::HandOver).
struct HandOverStatements {
  // Begins the transaction and takes its lock in one, run outside any
  // transaction (SQLite's "BEGIN IMMEDIATE"); empty: the driver begins an
  // ordinary transaction.
  std::string begin;
  // Run first inside the transaction, before anything is read: takes the lock
  // that keeps the other hand-overs waiting, or fails when it cannot be had in
  // time; empty: none.
  std::string lock;
};

// How an ordered SELECT keeps its first rows only (see Dialect::FirstRows):
// `after_select` goes right after the word SELECT, `after_order_by` after the
// ORDER BY clause; either is empty. Each ends or begins with a blank as needed.
struct FirstRowsClause {
  std::string after_select;
  std::string after_order_by;
};

class Dialect {
 public:
  virtual ~Dialect();
  virtual const char* Name() const = 0;
  // How the engine's lexer reads quotes, escapes and comments: the rules by
  // which a request's fragments are checked before they go into a statement,
  // and by which the prefix marker and parameter markers are found.
  virtual SqlSyntax Syntax() const = 0;
  // Settings of the session that decide how the statements the library writes
  // are read (on PostgreSQL, standard_conforming_strings: with it off, a
  // backslash in a literal escapes the apostrophe after it, and a value could
  // end its literal). Run by the driver when it connects, before a hand-over
  // begins (outside its transaction, so that a rollback keeps it) and before
  // a transaction commits (so that the commit does not keep what a request
  // set inside it): nothing a request runs changes how a later one is read.
  // Empty when the engine has none.
  virtual std::string SessionSetUp() const { return {}; }
  // The text that stands for "$$" for the company database `database` (not
  // blank): "DB.." on SQL Server (the database's default schema), "DB." where
  // a company database is a schema (an attached SQLite file, a PostgreSQL
  // schema). A name that the engine would not read as a plain identifier is
  // quoted.
  virtual std::string CompanyPrefix(std::string_view database) const = 0;
  // How the temporary table `name` (as the library names it, "##...") is
  // written inside statements.
  virtual std::string TempTableName(std::string_view name) const = 0;
  // "create table" for a temporary table; `column_definitions` is SQL Server's
  // text, each definition followed by a comma, the last one included.
  virtual std::string CreateTempTable(std::string_view name,
                                      std::string_view column_definitions) const = 0;
  // A temporary table made from the result of a SELECT.
  virtual std::string CreateTempTableAs(std::string_view name, std::string_view select) const = 0;
  virtual std::string DropTempTable(std::string_view name) const = 0;

  // A hand-over reads rows and marks them as delivered in one transaction. Two
  // hand-overs on the same database must never both read a row that one of
  // them will mark: the second waits until the first has committed or rolled
  // back, then reads what the first left. This is each engine's way of making
  // them wait, taken before anything is read. `database_prefix` is the text
  // standing for "$$" (the company database; empty for the connection's own),
  // `timeout_seconds` bounds the wait (0: no limit); a hand-over that cannot
  // start in time fails with nothing read or marked.
  virtual HandOverStatements HandOver(std::string_view database_prefix,
                                      int timeout_seconds) const = 0;

  // The first `count` (at least 1) rows of a SELECT in the order of its ORDER
  // BY: SQL Server's "TOP (N)", PostgreSQL's "FETCH FIRST N ROWS ONLY",
  // SQLite's "LIMIT N". A statement written with both parts reads the same
  // on every engine.
  virtual FirstRowsClause FirstRows(long long count) const = 0;

  // A commit whose answer never arrived (the link lost on the way) may have
  // taken effect or not. Where the engine can say so exactly, the hand-over
  // takes its transaction's number inside the transaction (a query of one
  // row, column "id"; empty: the engine cannot) and asks after the number on
  // a new session (column "status": "committed", "aborted", or anything else
  // when the engine does not know).
  virtual std::string TransactionIdQuery() const { return {}; }
  virtual std::string TransactionStatusQuery(std::string_view id) const;
};

// SQL Server: the company database as "[name].."; the library's "##..."
// temporary tables written as tables of the session ("#...").
const Dialect& SqlServerDialect();
// SQLite: temporary tables in the "temp" schema, names quoted.
const Dialect& SqliteDialect();
// PostgreSQL: a factory's database is a schema of the server's database;
// temporary tables live in the session's own schema, names quoted.
const Dialect& PostgresDialect();

}  // namespace gateway
