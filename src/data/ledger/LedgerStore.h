// LedgerStore: the statements of the hand-over ledger, run through the data
// controller on its connection, so that an entry joins the transaction of the
// hand-over it records. It reads and writes rows only; when a statement runs
// (inside which transaction, under which lock) is the caller's to decide.
// Every statement is logged as the controller logs its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/ledger/LedgerSchema.h"
#include "data/ledger/PackedBytes.h"
#include "gateway/ILedger.h"

namespace gateway {

class TDataController;

// A hand-over about to be recorded.
struct NewLedgerEntry {
  std::string HandedOverAt;  // UTC, see LedgerTime
  std::string HostName;
  int64_t ProcessId = 0;
  std::string Partner;
  std::string Factory;
  std::string HandOverKey;  // empty: none (stored as NULL)
  PackedBytes Request;
  PackedBytes Response;
  std::vector<LedgerOrder> Orders;
};

// What a hand-over key leads to.
struct KeyedLedgerEntry {
  int64_t Id = 0;
  std::string RequestSha256;
  int64_t OrderCount = 0;
  bool Returned = false;
};

// The return of a hand-over about to be recorded.
struct LedgerReturn {
  int64_t EntryId = 0;
  std::string ReturnedAt;
  std::string ReturnedBy;
  std::string HostName;
  int64_t ProcessId = 0;
  int64_t OrderCount = 0;
  std::string Reason;
};

// An order of an entry that a later entry holds too.
struct LaterHandOver {
  LedgerOrder Order;
  int64_t EntryId = 0;
};

class LedgerStore {
 public:
  // Connects the controller when needed, to learn the engine.
  explicit LedgerStore(TDataController& controller);

  const LedgerSchema& Schema() const { return schema_; }

  // True when all of the ledger's tables exist.
  bool TablesExist();
  // Runs the schema's create statements, each on its own, inside the
  // caller's transaction.
  void CreateTables();

  // Records a hand-over with its order keys; returns its id.
  int64_t Insert(const NewLedgerEntry& entry);
  void InsertReturn(const LedgerReturn& record);

  std::optional<KeyedLedgerEntry> FindKey(const std::string& key);
  std::optional<LedgerEntry> Find(int64_t id);
  std::vector<LedgerEntry> List(const LedgerFilter& filter);
  std::vector<LedgerEntry> FindOrder(const std::string& tc001, const std::string& tc002);
  std::vector<LedgerOrder> Orders(int64_t id);
  // The stored request or response of an entry, unpacked and checked; raises
  // when the entry does not exist or its bytes are damaged.
  std::string Request(int64_t id);
  std::string Response(int64_t id);
  // The first order of entry `id` that an entry after it holds too.
  std::optional<LaterHandOver> HandedOverSince(int64_t id);
  // Deletes the entries handed over before `before` (a UTC time text) with
  // their orders and returns; returns how many entries went.
  int64_t Prune(const std::string& before);

  // Order keys go in (and are looked up) by this many per statement: few
  // round trips to a server, and within every engine's limit of markers per
  // statement (SQL Server's 2,100 is the lowest; three markers an order).
  static constexpr int kOrdersPerStatement = 500;

 private:
  class Statement;
  std::string Unpacked(int64_t id, const char* column, const char* what);
  void InsertOrders(int64_t id, const std::vector<LedgerOrder>& orders);
  // Runs the statements of `statement_for` over `orders` in batches of
  // kOrdersPerStatement (the one for a full batch prepared once).
  void ForEachBatch(const std::vector<LedgerOrder>& orders,
                    const std::function<std::string(size_t rows)>& statement_for,
                    const std::function<void(Statement&, size_t first, size_t rows)>& run);
  static std::string OrderTerms(size_t rows, const char* comparison);
  static void SetOrderTerms(Statement& statement, const std::vector<LedgerOrder>& orders,
                            size_t first, size_t rows, int64_t id);

  TDataController& controller_;
  LedgerSchema schema_;
};

// The current time in UTC as the ledger writes it: "YYYY-MM-DDThh:mm:ss.zzzZ".
std::string LedgerTime();
// The time `days` days before now, in the same form.
std::string LedgerTimeDaysAgo(int days);
// The name of this machine as the ledger records who took or returned a
// hand-over.
std::string LedgerHostName();

}  // namespace gateway
