// TLedger: the hand-over ledger as a business object offers it to an
// operator's tool (ILedger): asking it, issuing a past response again,
// returning a hand-over, pruning, and making its tables. It works on the data
// controller's connection, the one the hand-overs use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/ILedger.h"

namespace gateway {

class TLedger final : public ILedger {
 public:
  // `owner` answers every other interface; the ledger lives as long as it.
  explicit TLedger(IInterface& owner) : owner_(owner) {}

  int32_t QueryInterface(const Guid& iid, void** object) override;
  // The business object's counting is switched off, and so is this.
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }

  bool Enabled() override;
  bool TablesExist() override;
  std::string CreateTables() override;
  std::string CreateTablesScript() override;
  std::vector<LedgerEntry> List(const LedgerFilter& filter) override;
  std::vector<LedgerEntry> FindOrder(const std::string& tc001, const std::string& tc002) override;
  LedgerEntry Show(int64_t id) override;
  std::vector<LedgerOrder> Orders(int64_t id) override;
  std::string Request(int64_t id) override;
  std::string Response(int64_t id) override;
  int64_t Return(int64_t id, const std::string& returned_by, const std::string& reason) override;
  int64_t Prune(int32_t older_than_days) override;

 private:
  IInterface& owner_;
};

// The refusal of a command or request that needs the ledger's tables where
// they do not exist: it names the command that makes them.
std::string MissingLedgerTablesMessage();

// Removes the entries handed over more than `days` days ago, in a
// transaction of its own (never inside a hand-over); returns how many went.
int64_t PruneLedger(int days);

}  // namespace gateway
