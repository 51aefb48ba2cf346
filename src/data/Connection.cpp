/*
 * Splits a connection string into items, picks the provider from them and opens the matching
 * driver on demand. It tracks the queries attached to the connection and the one transaction it
 * allows. The invariant in_transaction_ implies driver_ holds: Open and Close clear the flag
 * whenever the driver is replaced or dropped, so CommitTrans and RollbackTrans can use driver_
 * directly.
 */
#include "data/Connection.h"

#include <algorithm>

#include "config/Errors.h"
#include "data/ConnectionItems.h"
#include "data/OdbcConnectionString.h"
#include "data/Query.h"
#include "data/odbc/OdbcDriver.h"
#include "data/sqlite/SqliteDriver.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

// SQL Server connects through ODBC too; it differs only in how its items are mapped.
enum class Provider { kSqlite, kOdbc, kSqlServer };

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// SQLite must match exactly (ignoring case); the others match by prefix, so "SQLNCLI11" or
// "MSOLEDBSQL19" give kSqlServer and "MSDASQL.1" gives kOdbc. Without a Provider item,
// "Driver={FreeTDS};Server=x" gives kOdbc.
Provider ProviderOf(const std::vector<ConnectionItem>& items) {
  const std::string provider = FindConnectionItem(items, "Provider");
  if (provider.empty()) {
    if (HasConnectionItem(items, "Driver") || HasConnectionItem(items, "DSN")) return Provider::kOdbc;
    throw EDatabaseError(
        "The connection string names no provider: give Provider=SQLite with a Data Source, an "
        "ODBC Driver or DSN item, or a SQL Server provider");
  }
  if (SameTextAscii(provider, "SQLite") || SameTextAscii(provider, "SQLite3")) {
    return Provider::kSqlite;
  }
  if (StartsWithNoCase(provider, "MSDASQL")) return Provider::kOdbc;
  if (StartsWithNoCase(provider, "SQLOLEDB") || StartsWithNoCase(provider, "SQLNCLI") ||
      StartsWithNoCase(provider, "MSOLEDBSQL")) {
    return Provider::kSqlServer;
  }
  throw EDatabaseError("The provider '" + provider +
                       "' is not supported: use SQLite, MSDASQL (ODBC), SQLOLEDB, SQLNCLI or "
                       "MSOLEDBSQL");
}

// Only a leading '/' makes the path absolute. Base "/srv/gw" with source "data/a.db" gives
// "/srv/gw/data/a.db"; a base that already ends in '/' gets no second slash.
std::string SqliteFile(const std::vector<ConnectionItem>& items, const std::string& base) {
  const std::string source = FindConnectionItem(items, "Data Source");
  if (source.empty()) {
    throw EDatabaseError("The SQLite connection string has no Data Source (the database file)");
  }
  if (source.front() == '/') return source;
  if (base.empty()) {
    throw EDatabaseError("The SQLite Data Source '" + source +
                         "' is a relative path, and no base directory was given to resolve it");
  }
  return base.back() == '/' ? base + source : base + "/" + source;
}

// An empty list gives empty text; values are quoted where they need it.
std::string JoinItems(const std::vector<ConnectionItem>& items) {
  std::string text;
  for (const ConnectionItem& item : items) {
    if (!text.empty()) text += ';';
    text += item.Name + "=" + QuoteConnectionValue(item.Value);
  }
  return text;
}

}  // namespace

// The provider is checked even though only the item list is built, so an unsupported provider
// raises here too. Items from an explicit "Extended Properties" item come after all the others.
std::string ExtendedPropertiesOf(std::string_view connection_string) {
  const std::vector<ConnectionItem> items = SplitConnectionItems(connection_string);
  const Provider provider = ProviderOf(items);
  std::vector<ConnectionItem> extended;
  for (const ConnectionItem& item : items) {
    if (SameTextAscii(item.Name, "Provider") || SameTextAscii(item.Name, "Connect Timeout") ||
        SameTextAscii(item.Name, "Persist Security Info") ||
        SameTextAscii(item.Name, "Extended Properties")) {
      continue;
    }
    if (provider == Provider::kSqlite && SameTextAscii(item.Name, "Data Source")) continue;
    if (provider == Provider::kSqlServer && IsSqlServerProviderItem(item.Name)) continue;
    extended.push_back(item);
  }
  for (ConnectionItem& item : ExplicitExtendedItems(items)) extended.push_back(std::move(item));
  return JoinItems(extended);
}

std::string OdbcConnectionStringOf(std::string_view connection_string) {
  const std::vector<ConnectionItem> items = SplitConnectionItems(connection_string);
  switch (ProviderOf(items)) {
    case Provider::kOdbc:
      return OdbcStringOfOdbcProvider(items);
    case Provider::kSqlServer:
      return OdbcStringOfSqlServerProvider(items);
    default:
      return {};
  }
}

Connection::Connection(std::string base_directory) : base_directory_(std::move(base_directory)) {}

// Queries are told before the driver goes, while it still exists.
Connection::~Connection() {
  for (Query* query : datasets_) query->ConnectionGone();
  datasets_.clear();
  driver_.reset();
}

// Setting the same text again is allowed while open; after a lost link Connected is false, so the
// text can change then.
void Connection::SetConnectionString(std::string connection_string) {
  if (Connected() && connection_string != connection_string_) {
    throw EDatabaseError("Cannot change the connection string of an open connection");
  }
  connection_string_ = std::move(connection_string);
}

void Connection::Open() {
  if (Connected()) return;
  // Releases the queries' statements and drops a dead driver before a new one replaces it.
  Close();  // a lost link: its statements and the connection go first
  const std::vector<ConnectionItem> items = SplitConnectionItems(connection_string_);
  switch (ProviderOf(items)) {
    case Provider::kSqlite:
      driver_ = ConnectSqlite(SqliteFile(items, base_directory_), connection_timeout_);
      break;
    case Provider::kOdbc:
    case Provider::kSqlServer: {
      const std::string odbc = OdbcConnectionStringOf(connection_string_);
      driver_ = ConnectOdbc(odbc, "ODBC data source (" + ConnectionTarget(odbc) + ")",
                            connection_timeout_);
      break;
    }
  }
  // A new link has no transaction.
  in_transaction_ = false;
}

void Connection::Close() {
  if (!driver_) return;
  // Statements are released before the driver they belong to is destroyed.
  for (Query* query : datasets_) query->ReleaseStatement();
  driver_.reset();  // an open transaction is rolled back by the driver
  in_transaction_ = false;
}

// Every caller of Driver may connect, or reconnect after a lost link.
DriverConnection& Connection::Driver() {
  Open();
  return *driver_;
}

void Connection::BeginTrans() {
  // Driver() runs before the check: reconnecting after a lost link clears the flag, so the dead
  // transaction does not block a new one.
  DriverConnection& driver = Driver();
  if (in_transaction_) throw EDatabaseError("A transaction is already active on this connection");
  driver.BeginTransaction();
  in_transaction_ = true;
}

void Connection::BeginHandOver(std::string_view database_prefix) {
  DriverConnection& driver = Driver();
  if (in_transaction_) throw EDatabaseError("A transaction is already active on this connection");
  driver.BeginHandOver(database_prefix, connection_timeout_);
  in_transaction_ = true;
}

void Connection::CommitTrans() {
  if (!in_transaction_) throw EDatabaseError("No transaction is active on this connection");
  // Cleared first, so the connection reports no transaction even when the commit throws.
  in_transaction_ = false;
  try {
    driver_->Commit();
  } catch (...) {
    // A commit that failed may leave the engine inside the transaction
    // (SQLite does when the database stays busy): end it, or the next
    // transaction could not begin and the changes would wait for a commit
    // that nobody sends.
    try {
      driver_->Rollback();
    } catch (...) {
      Close();
    }
    throw;
  }
}

void Connection::RollbackTrans() {
  if (!in_transaction_) throw EDatabaseError("No transaction is active on this connection");
  in_transaction_ = false;
  // The driver is not called on a lost link.
  if (driver_->Lost()) return;
  try {
    driver_->Rollback();
  } catch (...) {
    // Closing the connection ends the transaction without commit.
    Close();
    throw;
  }
}

int64_t Connection::Execute(std::string_view sql) {
  // The statement is freed on return or throw.
  const std::unique_ptr<DriverStatement> statement = Driver().Prepare(sql);
  Parameters none;
  return statement->Execute(none, command_timeout_);
}

int64_t Connection::ExecuteBatch(const std::vector<std::string>& statements, int timeout_seconds) {
  return Driver().ExecuteBatch(statements, timeout_seconds);
}

std::string Connection::DatabasePrefix(std::string_view database) {
  // A blank name returns without opening a connection.
  if (Trim(database).empty()) return {};
  return Driver().DatabasePrefix(database);
}

const Dialect& Connection::GetDialect() { return Driver().GetDialect(); }

std::string Connection::ExtendedProperties() const {
  return ExtendedPropertiesOf(connection_string_);
}

Query& Connection::DataSets(int index) const {
  if (index < 0 || index >= DataSetCount()) {
    throw EDatabaseError("Dataset index " + std::to_string(index) + " out of range (there are " +
                         std::to_string(DataSetCount()) + " datasets)");
  }
  return *datasets_[static_cast<size_t>(index)];
}

void Connection::RegisterClient(Query& query) {
  // A second registration is ignored, keeping the order of first attachment.
  if (std::find(datasets_.begin(), datasets_.end(), &query) == datasets_.end()) {
    datasets_.push_back(&query);
  }
}

void Connection::UnRegisterClient(Query& query) {
  // Removing a query that is not attached changes nothing.
  datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), &query), datasets_.end());
}

}  // namespace gateway
