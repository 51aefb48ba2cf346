// Which ODBC driver a connection string leads to, found the way unixODBC
// finds it (the Driver item, or the DSN's driver in odbc.ini, and its library
// in odbcinst.ini), as far as this layer has to tell drivers apart: each reads
// the values of its connection string by its own rules, and FreeTDS needs its
// own keywords for what other SQL Server drivers are told.
#pragma once

#include <string>
#include <vector>

#include "data/ConnectionItems.h"

namespace gateway {

enum class OdbcDriverKind {
  kFreeTds,  // libtdsodbc
  kSqlite,   // the SQLite ODBC driver (libsqlite3odbc, libsqliteodbc)
  kPsqlOdbc, // PostgreSQL's driver (psqlodbca, psqlodbcw): ODBC's own grammar
  kOther,    // Microsoft's drivers, ...: ODBC's own grammar
};

// The kind of the driver the items name (by Driver, else by DSN). Reads the
// ODBC configuration files; a driver that is not registered is judged by its
// name. Call from one thread at a time, as unixODBC's configuration calls are.
OdbcDriverKind KindOfOdbcDriver(const std::vector<ConnectionItem>& items);

// How that kind of driver reads a value in its connection string.
OdbcValueQuoting QuotingOfOdbcDriver(OdbcDriverKind kind);

}  // namespace gateway
