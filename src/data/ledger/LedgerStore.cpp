/*
 * Records hand-overs in the ledger and reads them back, running each statement on a pooled query
 * of the data controller. Table names and engine-specific SQL come from LedgerSchema. Insert
 * writes the entry row with three packed texts (the order keys joined by NULs, the request and the
 * response), then writes the order rows in batches through ForEachBatch. Reads join each entry to
 * its optional return row. The order keys are kept twice: packed in the entry, which Orders
 * unpacks, and as rows keyed by order first, which FindOrder, HandedOverSince and Prune search.
 */
#include "data/ledger/LedgerStore.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>

#include "config/Errors.h"
#include "data/DataController.h"

namespace gateway {

namespace {

// The columns List, Find and FindOrder read, over the entry as "e" and its
// return as "r".
constexpr const char* kEntryFields =
    "e.id, e.handed_over_at, e.host_name, e.process_id, e.partner, e.factory, e.hand_over_key, "
    "e.order_count, e.request_bytes, e.response_bytes, e.response_sha256, "
    "r.returned_at, r.returned_by, r.reason";

// A LEFT JOIN, so an entry with no return still yields a row, with every r column NULL.
std::string EntrySelect(const LedgerSchema& schema) {
  return std::string("SELECT ") + kEntryFields + " FROM " + schema.Entry() + " e LEFT JOIN " +
         schema.Returns() + " r ON r.entry_id = e.id";
}

// The stored size of an entry's packed texts, read apart from the frames
// themselves.
std::string StoredBytesSelect(const LedgerSchema& schema, const Dialect& dialect) {
  // The dialect is told by its address, as LedgerSchema does. SQL Server names its byte-length
  // function datalength, while the other engines take length.
  const char* length = &dialect == &SqlServerDialect() ? "datalength" : "length";
  return std::string("SELECT ") + length + "(orders_zstd) + " + length + "(request_zstd) + " +
         length + "(response_zstd) AS stored FROM " + schema.Entry() + " WHERE id = :id";
}

// Reads the row the query stands on. Returned rests on returned_at being NULL, which the LEFT JOIN
// of EntrySelect gives for an entry without a return.
LedgerEntry ReadEntry(TMyAdoQuery& row) {
  LedgerEntry entry;
  entry.Id = row.FieldByName("id").AsLargeInt();
  entry.HandedOverAt = row.FieldByName("handed_over_at").AsString();
  entry.HostName = row.FieldByName("host_name").AsString();
  entry.ProcessId = row.FieldByName("process_id").AsLargeInt();
  entry.Partner = row.FieldByName("partner").AsString();
  entry.Factory = row.FieldByName("factory").AsString();
  entry.HandOverKey = row.FieldByName("hand_over_key").AsString();
  entry.OrderCount = row.FieldByName("order_count").AsLargeInt();
  entry.RequestBytes = row.FieldByName("request_bytes").AsLargeInt();
  entry.ResponseBytes = row.FieldByName("response_bytes").AsLargeInt();
  entry.ResponseSha256 = row.FieldByName("response_sha256").AsString();
  entry.Returned = !row.FieldByName("returned_at").IsNull();
  entry.ReturnedAt = row.FieldByName("returned_at").AsString();
  entry.ReturnedBy = row.FieldByName("returned_by").AsString();
  entry.ReturnReason = row.FieldByName("reason").AsString();
  return entry;
}

// Open already stands on the first row, so this reads from there to the end. An empty result gives
// an empty vector.
std::vector<LedgerEntry> ReadEntries(TMyAdoQuery& rows) {
  std::vector<LedgerEntry> entries;
  for (; !rows.Eof(); rows.Next()) entries.push_back(ReadEntry(rows));
  return entries;
}

// An entry's order keys as it keeps them: TC001 and TC002 of each order in
// turn, each followed by a NUL, which no key a response delivers can hold (a
// response cannot carry a control character).
std::string JoinedOrders(const std::vector<LedgerOrder>& orders) {
  // Example: orders {A,1} and {B,2} give "A\0" "1\0" "B\0" "2\0". Every key ends in a NUL, so
  // SplitOrders can cut on them.
  std::string text;
  for (const LedgerOrder& order : orders) {
    text += order.TC001;
    text += '\0';
    text += order.TC002;
    text += '\0';
  }
  return text;
}

// Trace of "A\01\0": start 0 gives first 1 and second 3, which pushes {"A","1"}, then start
// becomes 4 and the loop ends. Empty text gives no orders. Text whose last pair lacks its second
// NUL throws.
std::vector<LedgerOrder> SplitOrders(const std::string& text) {
  std::vector<LedgerOrder> orders;
  size_t start = 0;
  while (start < text.size()) {
    const size_t first = text.find('\0', start);
    const size_t second = first == std::string::npos ? first : text.find('\0', first + 1);
    if (second == std::string::npos) {
      throw EDatabaseError("The hand-over ledger's list of orders of an entry is cut short");
    }
    orders.push_back({text.substr(start, first - start), text.substr(first + 1, second - first - 1)});
    start = second + 1;
  }
  return orders;
}

// Cuts the time to milliseconds and prints it at fixed width. For 1,700,000,000,123 ms since the
// epoch, the seconds are 1,700,000,000 and the fraction is .123. The fixed width makes text order
// match time order, which List and Prune rely on when they compare handed_over_at with < and >=.
std::string FormatUtc(std::chrono::system_clock::time_point time) {
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(milliseconds % 1000));
  return text;
}

}  // namespace

// One ledger statement on a pooled query of the controller, set and logged as
// the controller sets its own; the query goes back to the pool at the end.
class LedgerStore::Statement {
 public:
  // Takes a query from the controller's pool. If the query's SQL is still empty after SetQuerySQL,
  // that counts as a failure, and the query's LastError is raised.
  Statement(TDataController& controller, const std::string& sql)
      : query_(*controller.GetQuery()) {
    controller.SetQuerySQL(query_, sql);
    if (query_.SQL().empty()) throw EDatabaseError(query_.LastError());
  }
  // Closes and unprepares the query so it leaves no open rows or compiled statement behind.
  // Exceptions are swallowed because a destructor must not throw, least of all during unwinding.
  ~Statement() {
    try {
      query_.Close();
      query_.SetPrepared(false);
    } catch (...) {
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Returns *this so that calls chain, as in Insert.
  Statement& Set(const char* name, const DataValue& value) {
    query_.Params().ParamByName(name).SetValue(value);
    return *this;
  }
  // The value of the marker at `index` (from 0) alone. A statement of many
  // markers is filled this way: setting by name looks every name up and
  // copies the value to each marker of that name, which for a statement of
  // thousands of markers costs more than running it.
  void SetAt(int index, const DataValue& value) {
    // Markers count from 0 in the order they appear in the SQL. In the batched order statements,
    // row i owns markers 3i, 3i+1 and 3i+2.
    query_.Params().Items(index).Parameter::SetValue(value);
  }
  // Keeps the statement compiled between runs.
  void Prepare() { query_.SetPrepared(true); }
  int64_t Run() { return query_.ExecuteStatement(); }
  // Runs a statement that yields rows; the query stands on the first.
  TMyAdoQuery& Open() {
    query_.Open();
    query_.First();
    return query_;
  }

 private:
  TMyAdoQuery& query_;
};

std::string LedgerTime() { return FormatUtc(std::chrono::system_clock::now()); }

std::string LedgerTimeDaysAgo(int days) {
  // days times 24 hours, so 30 days is 720 hours. Being UTC, the result is not shifted by daylight
  // saving.
  return FormatUtc(std::chrono::system_clock::now() - std::chrono::hours(24) * days);
}

std::string LedgerHostName() {
  char name[256] = {};
  // Passing one byte less than the buffer keeps its last byte zero, so even a cut-off name stays
  // terminated. A failed call yields "unknown".
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

LedgerStore::LedgerStore(TDataController& controller)
    : controller_(controller), schema_(controller.GetDialect()) {}

bool LedgerStore::TablesExist() {
  Statement count(controller_, schema_.CountTablesStatement());
  // 3 is the number of tables CountTablesStatement asks about.
  return count.Open().FieldByName("tables").AsLargeInt() == 3;
}

void LedgerStore::CreateTables() {
  for (const std::string& statement : schema_.CreateStatements()) controller_.ExecuteSQL(statement);
}

int64_t LedgerStore::Insert(const NewLedgerEntry& entry) {
  // The orders are packed before the statement is taken. HandOverKey goes in as NULL when it is
  // empty, so many keyless entries pass the key's unique constraint.
  const PackedBytes orders = Pack(JoinedOrders(entry.Orders));
  Statement insert(controller_, schema_.InsertEntryStatement());
  insert.Set("at", entry.HandedOverAt)
      .Set("host", entry.HostName)
      .Set("pid", entry.ProcessId)
      .Set("partner", entry.Partner)
      .Set("factory", entry.Factory)
      .Set("key", entry.HandOverKey.empty() ? DataValue() : DataValue(entry.HandOverKey))
      .Set("orders", static_cast<int64_t>(entry.Orders.size()))
      .Set("orders_bytes", orders.Size)
      .Set("orders_sha256", orders.Sha256)
      .Set("orders_zstd", DataValue::Bytes(orders.Frame))
      .Set("request_bytes", entry.Request.Size)
      .Set("request_sha256", entry.Request.Sha256)
      .Set("request_zstd", DataValue::Bytes(entry.Request.Frame))
      .Set("response_bytes", entry.Response.Size)
      .Set("response_sha256", entry.Response.Sha256)
      .Set("response_zstd", DataValue::Bytes(entry.Response.Frame));
  int64_t id = 0;
  // On SQLite the id comes from last_insert_rowid, which reads the last insert on this connection.
  // It must therefore run right after the insert, before any other insert.
  if (schema_.InsertReturnsId()) {
    id = insert.Open().FieldByName("id").AsLargeInt();
  } else {
    insert.Run();
    Statement last(controller_, schema_.LastIdStatement());
    id = last.Open().FieldByName("id").AsLargeInt();
  }
  // An id of 0 or less is treated as a failed insert.
  if (id <= 0) throw EDatabaseError("The hand-over ledger gave the new entry no id");
  // The order rows come after the entry because each one carries the entry's id.
  InsertOrders(id, entry.Orders);
  return id;
}

void LedgerStore::InsertOrders(int64_t id, const std::vector<LedgerOrder>& orders) {
  // One statement of kOrdersPerStatement rows, prepared once and run for each
  // full batch; the rest goes in a statement of its own size. Each row has
  // three markers of its own: TC001, TC002, the entry.
  const auto statement_for = [&](size_t rows) {
    // For 2 rows this builds "INSERT INTO <orders> (tc001, tc002, entry_id) VALUES (:a0, :b0,
    // :e0), (:a1, :b1, :e1)".
    std::string sql = "INSERT INTO " + schema_.Orders() + " (tc001, tc002, entry_id) VALUES ";
    for (size_t i = 0; i < rows; ++i) {
      const std::string n = std::to_string(i);
      sql += (i == 0 ? "(:a" : ", (:a") + n + ", :b" + n + ", :e" + n + ")";
    }
    return sql;
  };
  ForEachBatch(orders, statement_for, [&](Statement& insert, size_t first, size_t rows) {
    for (size_t i = 0; i < rows; ++i) {
      // The marker layout must match statement_for: row i's markers start at 3i.
      const int marker = static_cast<int>(3 * i);
      insert.SetAt(marker, orders[first + i].TC001);
      insert.SetAt(marker + 1, orders[first + i].TC002);
      insert.SetAt(marker + 2, id);
    }
    insert.Run();
  });
}

void LedgerStore::ForEachBatch(const std::vector<LedgerOrder>& orders,
                               const std::function<std::string(size_t rows)>& statement_for,
                               const std::function<void(Statement&, size_t first, size_t rows)>& run) {
  // Trace of 1,234 orders: the full 500-row statement is prepared once and run at 0 and at 500,
  // leaving done at 1,000. Then a 234-row statement runs once at 1,000. With fewer than 500 orders
  // only the rest statement runs, and with none no statement is made.
  const size_t batch = kOrdersPerStatement;
  size_t done = 0;
  if (orders.size() >= batch) {
    Statement full(controller_, statement_for(batch));
    full.Prepare();
    for (; orders.size() - done >= batch; done += batch) run(full, done, batch);
  }
  if (done < orders.size()) {
    Statement rest(controller_, statement_for(orders.size() - done));
    run(rest, done, orders.size() - done);
  }
}

// "(tc001 = :aN AND tc002 = :bN AND entry_id <comparison> :eN)" for `rows`
// orders, joined by OR: each term reads one stretch of the orders' key.
std::string LedgerStore::OrderTerms(size_t rows, const char* comparison) {
  // For 2 rows with ">": "(tc001 = :a0 AND tc002 = :b0 AND entry_id > :e0) OR (tc001 = :a1 AND
  // tc002 = :b1 AND entry_id > :e1)".
  std::string terms;
  for (size_t i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    terms += (i == 0 ? "(tc001 = :a" : " OR (tc001 = :a") + n + " AND tc002 = :b" + n +
             " AND entry_id " + comparison + " :e" + n + ")";
  }
  return terms;
}

void LedgerStore::SetOrderTerms(Statement& statement, const std::vector<LedgerOrder>& orders,
                                size_t first, size_t rows, int64_t id) {
  for (size_t i = 0; i < rows; ++i) {
    // The layout matches OrderTerms: the entry id is repeated in every :eN.
    const int marker = static_cast<int>(3 * i);
    statement.SetAt(marker, orders[first + i].TC001);
    statement.SetAt(marker + 1, orders[first + i].TC002);
    statement.SetAt(marker + 2, id);
  }
}

void LedgerStore::InsertReturn(const LedgerReturn& record) {
  // The return table keys on entry_id, so a second return of the same entry breaks that primary
  // key.
  Statement insert(controller_,
                   "INSERT INTO " + schema_.Returns() +
                       " (entry_id, returned_at, returned_by, host_name, process_id, order_count, "
                       "reason) VALUES (:id, :at, :by, :host, :pid, :orders, :reason)");
  insert.Set("id", record.EntryId)
      .Set("at", record.ReturnedAt)
      .Set("by", record.ReturnedBy)
      .Set("host", record.HostName)
      .Set("pid", record.ProcessId)
      .Set("orders", record.OrderCount)
      .Set("reason", record.Reason);
  insert.Run();
}

std::optional<KeyedLedgerEntry> LedgerStore::FindKey(const std::string& key) {
  // The return's entry_id is aliased as returned. It is non-NULL exactly when the entry has a
  // return.
  Statement find(controller_, "SELECT e.id, e.request_sha256, e.order_count, r.entry_id AS returned"
                              " FROM " + schema_.Entry() + " e LEFT JOIN " + schema_.Returns() +
                                  " r ON r.entry_id = e.id WHERE e.hand_over_key = :key");
  TMyAdoQuery& row = find.Set("key", key).Open();
  // No entry with that key gives nullopt.
  if (row.Eof()) return std::nullopt;
  return KeyedLedgerEntry{row.FieldByName("id").AsLargeInt(),
                          row.FieldByName("request_sha256").AsString(),
                          row.FieldByName("order_count").AsLargeInt(),
                          !row.FieldByName("returned").IsNull()};
}

std::optional<LedgerEntry> LedgerStore::Find(int64_t id) {
  std::optional<LedgerEntry> entry;
  {
    Statement find(controller_, EntrySelect(schema_) + " WHERE e.id = :id");
    TMyAdoQuery& row = find.Set("id", id).Open();
    if (row.Eof()) return std::nullopt;
    entry = ReadEntry(row);
  }
  Statement stored(controller_, StoredBytesSelect(schema_, controller_.GetDialect()));
  // StoredBytes is the sum of the three frames' stored lengths, as StoredBytesSelect computes it.
  entry->StoredBytes = stored.Set("id", id).Open().FieldByName("stored").AsLargeInt();
  return entry;
}

std::vector<LedgerEntry> LedgerStore::List(const LedgerFilter& filter) {
  std::string where;
  const auto add = [&](const std::string& condition) {
    where += (where.empty() ? " WHERE " : " AND ") + condition;
  };
  // Each marker is set further down only under the same test that added it here, so the two lists
  // must change together.
  if (!filter.Since.empty()) add("e.handed_over_at >= :since");
  if (!filter.Until.empty()) add("e.handed_over_at < :until");
  if (!filter.Partner.empty()) add("e.partner = :partner");
  if (!filter.Factory.empty()) add("e.factory = :factory");
  // Newest first by id. Limited cuts the list only when Limit is above 0.
  Statement list(controller_, schema_.Limited(EntrySelect(schema_) + where + " ORDER BY e.id DESC",
                                              filter.Limit));
  if (!filter.Since.empty()) list.Set("since", filter.Since);
  if (!filter.Until.empty()) list.Set("until", filter.Until);
  if (!filter.Partner.empty()) list.Set("partner", filter.Partner);
  if (!filter.Factory.empty()) list.Set("factory", filter.Factory);
  return ReadEntries(list.Open());
}

std::vector<LedgerEntry> LedgerStore::FindOrder(const std::string& tc001, const std::string& tc002) {
  // The subquery reads the order table, whose key starts with tc001 and tc002.
  Statement find(controller_, EntrySelect(schema_) + " WHERE e.id IN (SELECT entry_id FROM " +
                                  schema_.Orders() +
                                  " WHERE tc001 = :tc001 AND tc002 = :tc002) ORDER BY e.id DESC");
  return ReadEntries(find.Set("tc001", tc001).Set("tc002", tc002).Open());
}

std::vector<LedgerOrder> LedgerStore::Orders(int64_t id) {
  return SplitOrders(Unpacked(id, "orders", "the orders"));
}

std::string LedgerStore::Unpacked(int64_t id, const char* column, const char* what) {
  const std::string name(column);
  // column names a prefix shared by three columns: its size, its SHA-256 and its zstd frame.
  Statement read(controller_, "SELECT " + name + "_bytes AS size, " + name + "_sha256 AS sha256, " +
                                  name + "_zstd AS frame FROM " + schema_.Entry() +
                                  " WHERE id = :id");
  TMyAdoQuery& row = read.Set("id", id).Open();
  if (row.Eof()) {
    throw Exception("The hand-over ledger holds no entry " + std::to_string(id));
  }
  // Unpack receives the frame, its recorded size and digest, and a label naming the text and
  // entry.
  return Unpack(row.FieldByName("frame").AsString(), row.FieldByName("size").AsLargeInt(),
                row.FieldByName("sha256").AsString(),
                std::string(what) + " of entry " + std::to_string(id));
}

std::string LedgerStore::Request(int64_t id) { return Unpacked(id, "request", "the request"); }

std::string LedgerStore::Response(int64_t id) { return Unpacked(id, "response", "the response"); }

std::optional<LaterHandOver> LedgerStore::HandedOverSince(int64_t id) {
  // The entry's own orders come from its packed list, in the order the response delivered them.
  const std::vector<LedgerOrder> orders = Orders(id);
  std::optional<LaterHandOver> later;
  // The first order, in the order the response delivered them, that a later
  // entry holds.
  ForEachBatch(
      orders,
      [&](size_t rows) {
        return "SELECT tc001, tc002, entry_id FROM " + schema_.Orders() + " WHERE " +
               OrderTerms(rows, ">");
      },
      [&](Statement& select, size_t first, size_t rows) {
        // Once an order is found, the remaining batches are skipped. They only hold orders that
        // come later in the list.
        if (later) return;
        SetOrderTerms(select, orders, first, rows, id);
        TMyAdoQuery& found = select.Open();
        // earliest is the lowest batch index matched so far. Each row is compared only against
        // orders before it, so a row for an earlier order replaces the find. Example: with batch
        // [X,Y,Z] and rows for Z then X, earliest goes 2 then 0, and later ends on X. The entry id
        // kept is the one from the row that matched.
        size_t earliest = rows;
        for (; !found.Eof(); found.Next()) {
          const LedgerOrder order{found.FieldByName("tc001").AsString(),
                                  found.FieldByName("tc002").AsString()};
          for (size_t i = 0; i < earliest; ++i) {
            if (orders[first + i] == order) {
              earliest = i;
              later = LaterHandOver{order, found.FieldByName("entry_id").AsLargeInt()};
              break;
            }
          }
        }
        // The query is closed so the prepared full-batch statement can be opened again for the
        // next batch.
        found.Close();
      });
  return later;
}

int64_t LedgerStore::Prune(const std::string& before) {
  std::vector<int64_t> ids;
  {
    Statement old(controller_, "SELECT id FROM " + schema_.Entry() + " WHERE handed_over_at < :before");
    TMyAdoQuery& rows = old.Set("before", before).Open();
    for (; !rows.Eof(); rows.Next()) ids.push_back(rows.FieldByName("id").AsLargeInt());
  }
  // Each entry's order rows by their key, the entry's own list telling which.
  for (const int64_t id : ids) {
    // The order rows are removed by their keys, read from the entry's packed list, using equality
    // on entry_id.
    const std::vector<LedgerOrder> orders = Orders(id);
    ForEachBatch(
        orders,
        [&](size_t rows) { return "DELETE FROM " + schema_.Orders() + " WHERE " + OrderTerms(rows, "="); },
        [&](Statement& remove, size_t first, size_t rows) {
          SetOrderTerms(remove, orders, first, rows, id);
          remove.Run();
        });
    // The return goes before the entry because its entry_id REFERENCES the entry's id.
    Statement returned(controller_, "DELETE FROM " + schema_.Returns() + " WHERE entry_id = :id");
    returned.Set("id", id).Run();
    Statement entry(controller_, "DELETE FROM " + schema_.Entry() + " WHERE id = :id");
    entry.Set("id", id).Run();
  }
  // The count of entries found older than `before`.
  return static_cast<int64_t>(ids.size());
}

}  // namespace gateway
