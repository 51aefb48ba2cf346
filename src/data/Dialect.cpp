#include "data/Dialect.h"

#include "text/TextCase.h"

namespace gateway {

Dialect::~Dialect() = default;

std::string Dialect::TransactionStatusQuery(std::string_view) const { return {}; }

namespace {

std::string QuoteIdentifier(std::string_view name) {
  return "\"" + ReplaceAll(name, "\"", "\"\"") + "\"";
}

bool IsPlainName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

// "DB." for a plain name; any other name quoted. A plain name is folded by
// the engine like the table names written after it, so a schema made as
// "create schema FAC1" is found as FAC1.PURTC on every engine.
std::string SchemaPrefix(std::string_view database) {
  return (IsPlainName(database) ? std::string(database) : QuoteIdentifier(database)) + ".";
}

// SQL Server's column definitions of a temporary table, for an engine that
// rejects the comma after the last one.
std::string WithoutTrailingComma(std::string_view column_definitions) {
  std::string definitions = TrimRight(column_definitions);
  if (!definitions.empty() && definitions.back() == ',') definitions.pop_back();
  return definitions;
}

class SqlServer final : public Dialect {
 public:
  const char* Name() const override { return "SQL Server"; }
  SqlSyntax Syntax() const override { return SqlSyntax::kSqlServer; }
  // The company database as a quoted name, trimmed (an nchar MB003 comes
  // padded), so that any name the server allows (a "-", a blank, a leading
  // digit) reads as one: "[ERP-F01]..PURTC".
  std::string CompanyPrefix(std::string_view database) const override {
    return "[" + ReplaceAll(Trim(database), "]", "]]") + "]..";
  }
  // A "##" table would be global: every connection of the server sees it, so
  // two hosts that name theirs in the same millisecond would share one. The
  // table is made local to the session ("#"), which no other connection sees.
  std::string TempTableName(std::string_view name) const override {
    return name.substr(0, 2) == "##" ? std::string(name.substr(1)) : std::string(name);
  }
  std::string CreateTempTable(std::string_view name,
                              std::string_view column_definitions) const override {
    // SQL Server accepts the trailing comma after the last definition.
    return "create table " + TempTableName(name) + "(" + std::string(column_definitions) + ")";
  }
  std::string CreateTempTableAs(std::string_view name, std::string_view select) const override {
    return "select * into " + TempTableName(name) + " from (" + std::string(select) + ") as source";
  }
  std::string DropTempTable(std::string_view name) const override {
    return "drop table " + TempTableName(name);
  }
  // An application lock of the company database, owned by the transaction:
  // the second hand-over waits in sp_getapplock until the first one's
  // transaction ends, and its SELECT then reads the committed marks. A lock
  // not granted in time (or a deadlock victim) raises an error, so the
  // hand-over fails before it has read anything. Called with the database
  // prefix ("FAC1..sp_getapplock"), the system procedure runs in that
  // database, where the orders are.
  HandOverStatements HandOver(std::string_view database_prefix,
                              int timeout_seconds) const override {
    const std::string wait =
        timeout_seconds > 0 ? std::to_string(static_cast<long long>(timeout_seconds) * 1000) : "-1";
    std::string lock = "DECLARE @granted int; EXEC @granted = " + std::string(database_prefix);
    lock += "sp_getapplock @Resource = N'gateway hand-over', @LockMode = N'Exclusive', ";
    lock += "@LockOwner = N'Transaction', @LockTimeout = " + wait + "; ";
    lock += "IF @granted < 0 RAISERROR(N'Another hand-over held the hand-over lock for the whole ";
    lock += "wait (sp_getapplock returned %d)', 16, 1, @granted)";
    return {"", lock};
  }
  // TOP is allowed in a derived table, and with it the ORDER BY that a
  // derived table may not have otherwise.
  FirstRowsClause FirstRows(long long count) const override {
    return {"top (" + std::to_string(count) + ") ", ""};
  }
};

// The engines where a company database is a schema and temporary tables are
// made with "create temp table" under a quoted name (SQLite, PostgreSQL).
class SchemaDialect : public Dialect {
 public:
  std::string CompanyPrefix(std::string_view database) const override {
    return SchemaPrefix(database);
  }
  std::string CreateTempTableAs(std::string_view name, std::string_view select) const override {
    return "create temp table " + QuoteIdentifier(name) + " as " + std::string(select);
  }
  std::string DropTempTable(std::string_view name) const override {
    return "drop table " + TempTableName(name);
  }
};

class Sqlite final : public SchemaDialect {
 public:
  const char* Name() const override { return "SQLite"; }
  SqlSyntax Syntax() const override { return SqlSyntax::kSqlite; }
  std::string TempTableName(std::string_view name) const override {
    return "temp." + QuoteIdentifier(name);
  }
  std::string CreateTempTable(std::string_view name,
                              std::string_view column_definitions) const override {
    return "create temp table " + QuoteIdentifier(name) + "(" +
           WithoutTrailingComma(column_definitions) + ")";
  }
  // BEGIN IMMEDIATE takes the write lock at once, on the main database and
  // every attached one (so the company database must be attached before):
  // the second hand-over waits there, for the connection's busy timeout,
  // until the first one commits or rolls back. Plain readers are not kept
  // out, and no reader can see the marks before the commit.
  HandOverStatements HandOver(std::string_view, int) const override {
    return {"BEGIN IMMEDIATE", ""};
  }
  FirstRowsClause FirstRows(long long count) const override {
    return {"", " limit " + std::to_string(count)};
  }
};

// A factory's database is a schema of the server's database.
class Postgres final : public SchemaDialect {
 public:
  const char* Name() const override { return "PostgreSQL"; }
  // The number stays known to the server after the session ends, and
  // txid_status reads whether it committed.
  std::string TransactionIdQuery() const override { return "select txid_current() as id"; }
  std::string TransactionStatusQuery(std::string_view id) const override {
    return "select txid_status(cast(" + SqlLiteral(id) + " as bigint)) as status";
  }
  SqlSyntax Syntax() const override { return SqlSyntax::kPostgres; }
  // Literals are written with doubled apostrophes only, and the fragment
  // check reads a backslash in '...' as a character: both hold with standard
  // conforming strings alone. (A request could turn them off for the session
  // with set_config; the check refuses that, and this puts them back besides.)
  std::string SessionSetUp() const override { return "SET standard_conforming_strings = on"; }
  // Temporary tables live in the session's own schema, which is searched first.
  std::string TempTableName(std::string_view name) const override {
    return QuoteIdentifier(name);
  }
  std::string CreateTempTable(std::string_view name,
                              std::string_view column_definitions) const override {
    // SQL Server's datetime and image are timestamp and bytea here; every
    // definition is still followed by its comma.
    std::string definitions = ReplaceAll(column_definitions, " datetime,", " timestamp,");
    definitions = WithoutTrailingComma(ReplaceAll(definitions, " image,", " bytea,"));
    return "create temp table " + QuoteIdentifier(name) + "(" + definitions + ")";
  }
  // A hand-over takes an advisory lock of the company schema, owned by its
  // transaction, before it reads anything. A serializable transaction with a
  // bounded retry would also keep two hand-overs from returning the same
  // order, but the one that loses would fail after reading a possibly large
  // result and read it again; with the lock, the second hand-over simply
  // waits until the first commits or rolls back, and its SELECT (read
  // committed: each statement sees what was committed before it began) then
  // reads the first one's marks. Plain readers and the ERP's own writers are
  // not kept out: the lock is advisory, as SQL Server's application lock is.
  // lock_timeout bounds the wait; a lock not granted in time, or a deadlock
  // with another writer while marking, raises an error, and the hand-over
  // rolls back with nothing marked. The key is the schema's identity (its
  // OID), not its spelling: the schema that holds the PURTC the hand-over
  // marks, as the server resolves the prefix (or, without one, the search
  // path), so a company row that names the default schema and a request
  // without a factory take the same lock. Where no PURTC is found, nothing
  // can be marked, and the key falls back to the schema the prefix names.
  HandOverStatements HandOver(std::string_view database_prefix,
                              int timeout_seconds) const override {
    const std::string prefix(database_prefix);
    const std::string schema =
        prefix.empty()
            ? std::string("(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = current_schema())")
            : "to_regnamespace(" + SqlLiteral(prefix.substr(0, prefix.size() - 1)) + ")::oid";
    const std::string schema_oid =
        "coalesce((SELECT relnamespace FROM pg_catalog.pg_class WHERE oid = to_regclass(" +
        SqlLiteral(prefix + "PURTC") + ")), " + schema + ", 0::oid)";
    const std::string wait =
        timeout_seconds > 0 ? "'" + std::to_string(timeout_seconds) + "s'" : std::string("0");
    // The two-key form: the first key says whose lock it is, the second is
    // the OID (an unsigned 32-bit number) moved into the signed range.
    return {"", "SET LOCAL lock_timeout = " + wait +
                    "; DO $lock$ BEGIN PERFORM pg_advisory_xact_lock(hashtext('gateway hand-over'), "
                    "(" + schema_oid + "::bigint - 2147483648)::integer); "
                    "EXCEPTION WHEN lock_not_available THEN RAISE EXCEPTION "
                    "'Another hand-over kept the orders locked for the whole wait'; END $lock$"};
  }
  // The standard's form, which PostgreSQL reads as its LIMIT.
  FirstRowsClause FirstRows(long long count) const override {
    return {"", " fetch first " + std::to_string(count) + " rows only"};
  }
};

}  // namespace

const Dialect& SqlServerDialect() {
  static const SqlServer dialect;
  return dialect;
}

const Dialect& SqliteDialect() {
  static const Sqlite dialect;
  return dialect;
}

const Dialect& PostgresDialect() {
  static const Postgres dialect;
  return dialect;
}

}  // namespace gateway
