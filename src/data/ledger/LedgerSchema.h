// Where the hand-over ledger's tables lie on each database engine and how
// they are made: SQLite keeps them in the main database file (tables named
// handover_ledger_...), PostgreSQL and SQL Server in a schema of their own,
// handover_ledger, of the connection's database. Every statement of the
// ledger names its tables through this class, so the engines differ here
// only.
#pragma once

#include <string>
#include <vector>

#include "data/Dialect.h"

namespace gateway {

class LedgerSchema {
 public:
  explicit LedgerSchema(const Dialect& dialect);

  // The tables as statements name them: one row per hand-over; its order
  // keys; the return of a hand-over.
  const std::string& Entry() const { return entry_; }
  const std::string& Orders() const { return orders_; }
  const std::string& Returns() const { return returns_; }

  // The statements that make the tables and their indexes, in order; each is
  // run on its own (SQL Server takes CREATE SCHEMA only alone).
  std::vector<std::string> CreateStatements() const;
  // A statement whose one row's first column counts the ledger's tables that
  // exist (3 when all do).
  std::string CountTablesStatement() const;
  // Inserts an entry (the markers of LedgerStore::Insert); on engines that
  // can, it also returns the new id as its one row.
  std::string InsertEntryStatement() const;
  // True when InsertEntryStatement returns the new id; otherwise
  // LastIdStatement reads it afterwards on the same connection.
  bool InsertReturnsId() const;
  std::string LastIdStatement() const;
  // `select` (a SELECT with its ORDER BY) cut after its first `limit` rows;
  // unchanged for a limit of 0.
  std::string Limited(const std::string& select, int64_t limit) const;

 private:
  const Dialect& dialect_;
  std::string entry_;
  std::string orders_;
  std::string returns_;
};

}  // namespace gateway
