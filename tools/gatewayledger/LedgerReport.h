// The ledger's answers as a person reads them: hand-overs as a table, one
// hand-over in full, and the orders of one.
#pragma once

#include <string>
#include <vector>

#include "gateway/ILedger.h"

namespace gateway::ledger {

// One line per hand-over under a header, columns lined up; "no hand-overs"
// for none.
std::string RenderEntries(const std::vector<LedgerEntry>& entries);

// Every recorded fact of one hand-over, one per line.
std::string RenderEntry(const LedgerEntry& entry);

// One order per line: TC001, a tab, TC002.
std::string RenderOrders(const std::vector<LedgerOrder>& orders);

}  // namespace gateway::ledger
