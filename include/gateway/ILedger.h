// ILedger: the hand-over ledger of a business object, as an operator's tool
// asks and tends it. With the ledger switched on (GatewayConfig.ini,
// [Ledger] Enabled=Y), every committed hand-over is recorded in the same
// database transaction as its marks: when, who took it (host name, process
// id, the partner a host named with IHandOverRecord::SetTaker), the factory,
// the request, the order keys and the response, compressed with a SHA-256 of
// its bytes. The ledger's tables live in the connection's own database and
// are made only by CreateTables, never behind a database administrator's back.
//
// A host obtains it from the business object with IBusiness::QueryInterface
// and kIID_ILedger; a module without it answers kNoInterface. The interface
// lives as long as its business object (AddRef and Release return -1 and
// never end it). Threads: one call at a time, from the thread that drives the
// business object; not while one of the process's hand-overs waits for its
// confirm step (the database connection is shared): Return and CreateTables
// raise then. Every failure is a gateway::Exception whose message says what
// happened; nothing is changed by a call that fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/Interface.h"

namespace gateway {

// {D2D8D99A-E80F-47B4-ACCB-228DA8AB2F00}
inline constexpr Guid kIID_ILedger = {
    0xD2D8D99A, 0xE80F, 0x47B4, {0xAC, 0xCB, 0x22, 0x8D, 0xA8, 0xAB, 0x2F, 0x00}};

// One recorded hand-over. Times are UTC, "YYYY-MM-DDThh:mm:ss.zzzZ", so that
// their text sorts as the times do.
struct LedgerEntry {
  int64_t Id = 0;  // grows with every hand-over; never used again after pruning
  std::string HandedOverAt;
  std::string HostName;
  int64_t ProcessId = 0;
  std::string Partner;      // empty: the host named nobody
  std::string Factory;      // the request's Factory; empty: the connection's own database
  std::string HandOverKey;  // empty: the request carried none
  int64_t OrderCount = 0;
  int64_t RequestBytes = 0;
  int64_t ResponseBytes = 0;
  // What the ledger holds of the order list, the request and the response,
  // compressed.
  int64_t StoredBytes = 0;
  // SHA-256 of the response's bytes as the module gave them (UTF-8), in
  // lower-case hexadecimal: what `sha256sum` prints for a response file
  // written in UTF-8.
  std::string ResponseSha256;
  // Set once the hand-over was returned (its orders given back).
  bool Returned = false;
  std::string ReturnedAt;
  std::string ReturnedBy;
  std::string ReturnReason;
};

// An order key as the response delivered it.
struct LedgerOrder {
  std::string TC001;
  std::string TC002;

  friend bool operator==(const LedgerOrder&, const LedgerOrder&) = default;
};

// Which entries List returns, newest first. Empty texts match every entry.
struct LedgerFilter {
  // Entries at or after Since and before Until, compared as text with
  // HandedOverAt: "2024-03-01" is that day's start (UTC).
  std::string Since;
  std::string Until;
  std::string Partner;
  std::string Factory;
  int64_t Limit = 50;  // 0: every entry
};

class ILedger : public IInterface {
 public:
  // True when GatewayConfig.ini switches the ledger on (read anew on each call).
  virtual bool Enabled() = 0;
  // True when the ledger's tables exist in the connection's database.
  virtual bool TablesExist() = 0;
  // Makes the ledger's tables (and on a database server its schema) in the
  // connection's own database, in one transaction where the engine allows;
  // raises when they exist already. Returns what was made, for the operator.
  virtual std::string CreateTables() = 0;
  // The statements CreateTables runs, one per line, for a database
  // administrator who makes the tables by hand.
  virtual std::string CreateTablesScript() = 0;

  virtual std::vector<LedgerEntry> List(const LedgerFilter& filter) = 0;
  // Every entry that holds the order (TC001, TC002), newest first; empty when
  // no hand-over in the ledger holds it.
  virtual std::vector<LedgerEntry> FindOrder(const std::string& tc001,
                                             const std::string& tc002) = 0;
  // One entry; raises when the ledger holds no entry of that id.
  virtual LedgerEntry Show(int64_t id) = 0;
  // The orders of one entry, in the order the response delivered them.
  virtual std::vector<LedgerOrder> Orders(int64_t id) = 0;
  // The request text and the response bytes of one entry, exactly as they
  // were; each checked against its SHA-256 first, and refused when the
  // stored bytes are damaged.
  virtual std::string Request(int64_t id) = 0;
  virtual std::string Response(int64_t id) = 0;

  // Gives the orders of one hand-over back: TC035 returns to 'N' for each
  // order, and the ledger records who (`returned_by`), when and why
  // (`reason`, required), all in one transaction under the hand-over lock of
  // the entry's factory, so the next request returns them. Refused, with
  // nothing changed, for an entry returned already and when an order of it
  // was handed over again since (a later entry holds it). Returns the number
  // of orders given back.
  virtual int64_t Return(int64_t id, const std::string& returned_by,
                         const std::string& reason) = 0;
  // Removes the entries handed over more than `older_than_days` days ago
  // (at least 1), with their orders and returns; returns how many entries
  // went. A key of a removed entry is no longer known: a request that
  // repeats it runs anew.
  virtual int64_t Prune(int32_t older_than_days) = 0;

 protected:
  ~ILedger() = default;
};

}  // namespace gateway
