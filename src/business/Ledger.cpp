/*
 * Carries out the ledger commands of TLedger, each run through RunAtBoundary. Reads go through
 * ReadyStore, which fails while the ledger's tables are missing. Commands that write first refuse
 * while a hand-over of this process holds the shared connection's transaction. They then write
 * inside a LedgerTransaction, which rolls back unless Commit ran. Return gives a hand-over's
 * orders back by clearing their marks under the factory's hand-over lock. PruneLedger is shared
 * with the request-time pruning of THandOverRecord.
 */
#include "business/Ledger.h"

#include <unistd.h>

#include <optional>

#include "business/Boundary.h"
#include "business/OrderKeys.h"
#include "config/Errors.h"
#include "config/GatewayConfigU.h"
#include "config/GatewayPaths.h"
#include "data/DataController.h"
#include "data/ledger/LedgerStore.h"
#include "pools/GlobleParams.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

TDataController& Controller() { return *GlobleParams().DataController(); }

// The ledger's commands share the connection with the hand-overs of this
// process; one that waits for its host's confirm step holds the transaction.
void RequireNoOpenHandOver(const char* what) {
  // A missing connection holds no transaction, so the command may go on.
  const TKvADOConnection* connection = Controller().Connection();
  if (connection != nullptr && connection->InTransaction()) {
    throw Exception(std::string("Cannot ") + what +
                    " while a hand-over of this process waits for its host to confirm or "
                    "abandon it");
  }
}

// Ends the transaction without commit unless Commit was called.
class LedgerTransaction {
 public:
  // Begins a plain transaction, or the hand-over transaction of the
  // controller's factory database, which waits for the hand-overs on it.
  explicit LedgerTransaction(bool hand_over) : connection_(Controller().OpenConnection()) {
    if (hand_over) {
      Controller().BeginHandOver();
    } else {
      connection_.BeginTrans();
    }
  }
  ~LedgerTransaction() {
    // After a successful Commit the connection is out of its transaction and nothing happens. A
    // failed rollback is swallowed, because the destructor also runs while an exception unwinds.
    if (!connection_.InTransaction()) return;
    try {
      connection_.RollbackTrans();
    } catch (...) {
    }
  }
  LedgerTransaction(const LedgerTransaction&) = delete;
  LedgerTransaction& operator=(const LedgerTransaction&) = delete;

  void Commit() { connection_.CommitTrans(); }

 private:
  // The controller's connection, borrowed: the transaction neither owns nor closes it.
  TKvADOConnection& connection_;
};

LedgerStore Store() { return LedgerStore(Controller()); }

// The store, once its tables are known to exist.
LedgerStore ReadyStore() {
  LedgerStore store = Store();
  if (!store.TablesExist()) throw Exception(MissingLedgerTablesMessage());
  return store;
}

LedgerEntry RequireEntry(LedgerStore& store, int64_t id) {
  std::optional<LedgerEntry> entry = store.Find(id);
  // An unknown id is an error here, not an empty entry, so every caller can rely on the entry it
  // gets.
  if (!entry) throw Exception("The hand-over ledger holds no entry " + std::to_string(id));
  return *entry;
}

}  // namespace

std::string MissingLedgerTablesMessage() {
  return "The hand-over ledger is switched on in GatewayConfig.ini, but its tables do not exist "
         "in the database: make them once with the command gatewayledger --library "
         "ROOT/Bin/PurchaseOrder.so create (or have the database administrator run the "
         "statements of gatewayledger ... script), or switch the ledger off ([Ledger] Enabled=N)";
}

int32_t TLedger::QueryInterface(const Guid& iid, void** object) {
  if (object == nullptr) return kNoInterface;
  if (iid == kIID_ILedger) {
    *object = static_cast<ILedger*>(this);
    return kInterfaceOk;
  }
  return owner_.QueryInterface(iid, object);
}

bool TLedger::Enabled() {
  // The configuration file is loaded again on each call, so the answer follows the file as it is
  // now.
  return RunAtBoundary([] {
    GatewayConfig().LoadFromFile(GetGatewayConfigFile());
    return GatewayConfig().LedgerEnabled;
  });
}

bool TLedger::TablesExist() {
  return RunAtBoundary([] { return Store().TablesExist(); });
}

std::string TLedger::CreateTables() {
  return RunAtBoundary([] {
    RequireNoOpenHandOver("make the hand-over ledger's tables");
    LedgerStore store = Store();
    // Tables that exist already are never made again; the command fails with nothing changed.
    if (store.TablesExist()) {
      throw Exception("The hand-over ledger's tables exist already: nothing was made");
    }
    LedgerTransaction transaction(false);
    store.CreateTables();
    transaction.Commit();
    const LedgerSchema& schema = store.Schema();
    return "Made the hand-over ledger's tables " + schema.Entry() + ", " + schema.Orders() +
           " and " + schema.Returns() + " in " + Controller().OpenConnection().Driver().Description();
  });
}

std::string TLedger::CreateTablesScript() {
  return RunAtBoundary([] {
    std::string script;
    // Each statement ends with ";" and a line break. The script is built without the tables check,
    // so it can be asked for before the tables exist.
    for (const std::string& statement : Store().Schema().CreateStatements()) {
      script += statement + ";\n";
    }
    return script;
  });
}

std::vector<LedgerEntry> TLedger::List(const LedgerFilter& filter) {
  return RunAtBoundary([&] { return ReadyStore().List(filter); });
}

std::vector<LedgerEntry> TLedger::FindOrder(const std::string& tc001, const std::string& tc002) {
  return RunAtBoundary([&] { return ReadyStore().FindOrder(tc001, tc002); });
}

LedgerEntry TLedger::Show(int64_t id) {
  return RunAtBoundary([&] {
    LedgerStore store = ReadyStore();
    return RequireEntry(store, id);
  });
}

std::vector<LedgerOrder> TLedger::Orders(int64_t id) {
  return RunAtBoundary([&] {
    LedgerStore store = ReadyStore();
    // Checked first, so an unknown id raises instead of giving an empty order list.
    RequireEntry(store, id);
    return store.Orders(id);
  });
}

std::string TLedger::Request(int64_t id) {
  // The tables check only: what an unknown id gives is left to the store, here and in Response.
  return RunAtBoundary([&] { return ReadyStore().Request(id); });
}

std::string TLedger::Response(int64_t id) {
  return RunAtBoundary([&] { return ReadyStore().Response(id); });
}

int64_t TLedger::Return(int64_t id, const std::string& returned_by, const std::string& reason) {
  return RunAtBoundary([&] {
    RequireNoOpenHandOver("return a hand-over");
    // A reason or a name made only of blanks counts as missing.
    if (Trim(reason).empty()) {
      throw Exception("A hand-over is returned with a reason: say why its orders come back");
    }
    if (Trim(returned_by).empty()) {
      throw Exception("A hand-over is returned by somebody: say who returns it");
    }
    LedgerStore store = ReadyStore();
    // This first read only learns the entry's factory, which decides which lock the transaction
    // takes.
    const LedgerEntry entry = RequireEntry(store, id);
    // The orders are given back under the hand-over lock of their factory,
    // so that no hand-over reads them half given back; everything below is
    // checked again inside it.
    GlobleParams().SetFactory(entry.Factory);
    LedgerTransaction transaction(true);
    // Read again under the lock: another process may have returned the entry, or handed its orders
    // over again, after the first read.
    const LedgerEntry locked = RequireEntry(store, id);
    if (locked.Returned) {
      throw Exception("Hand-over " + std::to_string(id) + " was returned already, on " +
                      locked.ReturnedAt + " by " + locked.ReturnedBy + ": " +
                      locked.ReturnReason);
    }
    // An order handed over again since cannot have its mark cleared without undoing that later
    // hand-over as well, so the whole return is refused.
    if (const std::optional<LaterHandOver> later = store.HandedOverSince(id)) {
      throw Exception("Hand-over " + std::to_string(id) + " cannot be returned: its order " +
                      later->Order.TC001 + "-" + later->Order.TC002 +
                      " was handed over again since, in hand-over " +
                      std::to_string(later->EntryId) + "; nothing was given back");
    }
    const std::vector<LedgerOrder> orders = store.Orders(id);
    for (const LedgerOrder& order : orders) {
      // An order that is gone from the database (or whose keys changed)
      // cannot come back; the whole return is refused rather than done in part.
      if (Controller().ExecuteSQL(OrderMarkStatement(order.TC001, order.TC002, 'N')) != 1) {
        throw Exception("Hand-over " + std::to_string(id) + " cannot be returned: its order " +
                        order.TC001 + "-" + order.TC002 + " is not in the factory's database " +
                        "any more; nothing was given back");
      }
    }
    // The return is written in the same transaction as the cleared marks, so there are no cleared
    // marks without a return record, and no return record without its cleared marks.
    store.InsertReturn({id, LedgerTime(), returned_by, LedgerHostName(),
                        static_cast<int64_t>(::getpid()), static_cast<int64_t>(orders.size()),
                        reason});
    transaction.Commit();
    // The count of orders given back: an entry with 3 orders gives 3.
    return static_cast<int64_t>(orders.size());
  });
}

int64_t TLedger::Prune(int32_t older_than_days) {
  return RunAtBoundary([&] {
    RequireNoOpenHandOver("prune the hand-over ledger");
    // 0 and negative days are refused here; PruneWhenDue skips them on its own.
    if (older_than_days < 1) {
      throw Exception("The hand-over ledger is pruned of entries at least one day old");
    }
    return PruneLedger(older_than_days);
  });
}

int64_t PruneLedger(int days) {
  LedgerStore store = ReadyStore();
  LedgerTransaction transaction(false);
  // Removes the entries older than the cutoff LedgerTimeDaysAgo(days) and returns how many went;
  // it is committed only when Prune does not raise.
  const int64_t removed = store.Prune(LedgerTimeDaysAgo(days));
  transaction.Commit();
  return removed;
}

}  // namespace gateway
