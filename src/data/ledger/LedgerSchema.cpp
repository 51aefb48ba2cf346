#include "data/ledger/LedgerSchema.h"

namespace gateway {

namespace {

enum class Engine { kSqlite, kPostgres, kSqlServer };

Engine EngineOf(const Dialect& dialect) {
  if (&dialect == &SqliteDialect()) return Engine::kSqlite;
  if (&dialect == &PostgresDialect()) return Engine::kPostgres;
  return Engine::kSqlServer;
}

// The columns an insert names, in the order of their markers.
constexpr const char* kEntryColumns =
    "handed_over_at, host_name, process_id, partner, factory, hand_over_key, order_count, "
    "orders_bytes, orders_sha256, orders_zstd, request_bytes, request_sha256, request_zstd, "
    "response_bytes, response_sha256, response_zstd";
constexpr const char* kEntryMarkers =
    ":at, :host, :pid, :partner, :factory, :key, :orders, :orders_bytes, :orders_sha256, "
    ":orders_zstd, :request_bytes, :request_sha256, :request_zstd, :response_bytes, "
    ":response_sha256, :response_zstd";

// The column types of one engine.
struct Types {
  const char* id;      // the entry's id, given by the database
  const char* integer;
  const char* time;    // UTC as ISO 8601 text
  const char* name;    // host, partner, who returned
  const char* code;    // factory, order keys
  const char* key;     // the hand-over key: compared byte for byte
  const char* digest;  // SHA-256 in hexadecimal
  const char* bytes;   // a zstd frame
  const char* text;    // a reason
};

Types TypesOf(Engine engine) {
  switch (engine) {
    case Engine::kSqlite:
      return {"INTEGER PRIMARY KEY AUTOINCREMENT", "INTEGER", "TEXT", "TEXT", "TEXT", "TEXT",
              "TEXT", "BLOB", "TEXT"};
    case Engine::kPostgres:
      return {"bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY", "bigint", "varchar(30)",
              "varchar(255)", "varchar(64)", "varchar(200)", "char(64)", "bytea", "text"};
    case Engine::kSqlServer:
      break;
  }
  // A binary collation: SQL Server's default ones ignore letter case, and a
  // key must match exactly.
  return {"bigint IDENTITY(1,1) PRIMARY KEY", "bigint", "varchar(30)", "nvarchar(255)",
          "nvarchar(64)", "nvarchar(200) COLLATE Latin1_General_BIN2", "char(64)",
          "varbinary(max)", "nvarchar(max)"};
}

}  // namespace

LedgerSchema::LedgerSchema(const Dialect& dialect) : dialect_(dialect) {
  const bool sqlite = EngineOf(dialect) == Engine::kSqlite;
  const std::string prefix = sqlite ? "main.handover_ledger_" : "handover_ledger.";
  entry_ = prefix + "entry";
  orders_ = prefix + (sqlite ? "order" : "entry_order");
  returns_ = prefix + (sqlite ? "return" : "entry_return");
}

std::vector<std::string> LedgerSchema::CreateStatements() const {
  const Engine engine = EngineOf(dialect_);
  const Types t = TypesOf(engine);
  const std::string integer = t.integer;
  std::vector<std::string> statements;
  if (engine != Engine::kSqlite) statements.emplace_back("CREATE SCHEMA handover_ledger");
  // The key is unique where it is given; SQLite and PostgreSQL let any number
  // of NULLs pass a unique constraint, SQL Server only a filtered index.
  const std::string key_column =
      std::string("hand_over_key ") + t.key + (engine == Engine::kSqlServer ? " NULL" : " UNIQUE");
  // Beside its facts an entry keeps three packed texts: its order keys in the
  // order the response delivered them, the request and the response.
  std::string packed;
  for (const char* text : {"orders", "request", "response"}) {
    packed += std::string(", ") + text + "_bytes " + integer + " NOT NULL, " + text + "_sha256 " +
              t.digest + " NOT NULL, " + text + "_zstd " + t.bytes + " NOT NULL";
  }
  statements.push_back("CREATE TABLE " + entry_ + " (id " + t.id + ", handed_over_at " + t.time +
                       " NOT NULL, host_name " + t.name + " NOT NULL, process_id " + integer +
                       " NOT NULL, partner " + t.name + " NOT NULL, factory " + t.code +
                       " NOT NULL, " + key_column + ", order_count " + integer + " NOT NULL" +
                       packed + ")");
  // Index names: SQLite's live beside the tables in one name space (and take
  // the schema before the index name), the servers' in the table's schema.
  const std::string index = engine == Engine::kSqlite ? "main.handover_ledger_" : "";
  // SQLite names the table after ON and REFERENCES without its schema.
  const auto unqualified = [&](const std::string& qualified) {
    return engine == Engine::kSqlite ? qualified.substr(std::string("main.").size()) : qualified;
  };
  if (engine == Engine::kSqlServer) {
    statements.push_back("CREATE UNIQUE INDEX entry_key ON " + entry_ +
                         " (hand_over_key) WHERE hand_over_key IS NOT NULL");
  }
  statements.push_back("CREATE INDEX " + index + "entry_time ON " + unqualified(entry_) +
                       " (handed_over_at)");
  // One row per order of an entry, keyed by the order first: "who got order
  // X" reads one stretch of one tree, and writing a hand-over's orders writes
  // that tree alone (on SQLite the rows live in it, WITHOUT ROWID); an
  // entry's own orders are read from the entry. No foreign key to the entry:
  // an entry and its orders are written in one transaction and pruned
  // together (orders first), and a key check per row would make a hand-over
  // of 13,000 orders write its orders a third slower on a server.
  statements.push_back("CREATE TABLE " + orders_ + " (tc001 " + t.code + " NOT NULL, tc002 " +
                       t.code + " NOT NULL, entry_id " + integer +
                       " NOT NULL, PRIMARY KEY (tc001, tc002, entry_id))" +
                       (engine == Engine::kSqlite ? " WITHOUT ROWID" : ""));
  statements.push_back("CREATE TABLE " + returns_ + " (entry_id " + integer +
                       " NOT NULL PRIMARY KEY REFERENCES " + unqualified(entry_) +
                       " (id), returned_at " + t.time + " NOT NULL, returned_by " + t.name +
                       " NOT NULL, host_name " + t.name + " NOT NULL, process_id " + integer +
                       " NOT NULL, order_count " + integer + " NOT NULL, reason " + t.text +
                       " NOT NULL)");
  return statements;
}

std::string LedgerSchema::CountTablesStatement() const {
  if (EngineOf(dialect_) == Engine::kSqlite) {
    return "SELECT count(*) AS tables FROM main.sqlite_master WHERE type = 'table' AND name IN "
           "('handover_ledger_entry', 'handover_ledger_order', 'handover_ledger_return')";
  }
  return "SELECT count(*) AS tables FROM information_schema.tables WHERE table_schema = "
         "'handover_ledger' AND table_name IN ('entry', 'entry_order', 'entry_return')";
}

std::string LedgerSchema::InsertEntryStatement() const {
  const std::string columns = std::string(" (") + kEntryColumns + ")";
  const std::string values = std::string(" VALUES (") + kEntryMarkers + ")";
  switch (EngineOf(dialect_)) {
    case Engine::kPostgres:
      return "INSERT INTO " + entry_ + columns + values + " RETURNING id";
    case Engine::kSqlServer:
      return "INSERT INTO " + entry_ + columns + " OUTPUT INSERTED.id" + values;
    case Engine::kSqlite:
      break;
  }
  return "INSERT INTO " + entry_ + columns + values;
}

bool LedgerSchema::InsertReturnsId() const { return EngineOf(dialect_) != Engine::kSqlite; }

std::string LedgerSchema::Limited(const std::string& select, int64_t limit) const {
  if (limit <= 0) return select;
  if (EngineOf(dialect_) == Engine::kSqlServer) {
    return "SELECT TOP " + std::to_string(limit) + select.substr(std::string("SELECT").size());
  }
  return select + " LIMIT " + std::to_string(limit);
}

std::string LedgerSchema::LastIdStatement() const { return "SELECT last_insert_rowid() AS id"; }

}  // namespace gateway
