// The command line of gatewayledger: which ledger command to run and its
// arguments, with the usage and help texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/ILedger.h"
#include "gatewayhost/HostOptions.h"

namespace gateway::ledger {

enum class LedgerCommandKind {
  kCreate,   // make the ledger's tables
  kScript,   // print the statements that make them
  kList,     // the latest hand-overs
  kFind,     // the hand-overs of one order
  kShow,     // one hand-over
  kOrders,   // the orders of one hand-over
  kRequest,  // the request of one hand-over
  kReissue,  // write the response of one hand-over again
  kReturn,   // give the orders of one hand-over back
  kPrune,    // remove old hand-overs
};

struct LedgerCommand {
  std::string library;
  LedgerCommandKind kind = LedgerCommandKind::kList;
  int64_t id = 0;          // show, orders, request, reissue, return
  LedgerFilter filter;     // list
  std::string tc001;       // find
  std::string tc002;
  std::string output;      // reissue: the file; empty: standard output
  host::ResponseEncoding encoding = host::ResponseEncoding::kUtf8;
  std::string reason;      // return
  std::string by;          // return; empty: the user running the command
  int32_t older_than_days = 0;  // prune
  bool help = false;
};

// Parses the arguments after the program name; options take their value as
// the next argument or after "=". Raises host::UsageError.
LedgerCommand ParseLedgerCommand(const std::vector<std::string>& arguments);

const char* LedgerUsageText();
const char* LedgerHelpText();

}  // namespace gateway::ledger
