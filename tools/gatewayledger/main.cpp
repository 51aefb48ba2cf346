// gatewayledger: the operator's commands for the hand-over ledger of a gateway
// root (see LedgerHelpText in LedgerOptions.cpp for the commands and the exit
// statuses). It loads the module and works through its ILedger interface, as
// any host would; a database is reached only through the module.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/ILedger.h"
#include "hostkit/HostEncoding.h"
#include "gatewayhost/HostClaim.h"
#include "gatewayhost/HostFiles.h"
#include "gatewayhost/HostMessages.h"
#include "hostkit/HostModule.h"
#include "gatewayhost/HostRun.h"
#include "gatewayledger/LedgerOptions.h"
#include "gatewayledger/LedgerReport.h"

namespace {

using namespace gateway;
using namespace gateway::ledger;

constexpr int kExitNotFound = 3;

// Who runs the command, for the record of a return.
std::string CurrentUser() {
  if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_name != nullptr) {
    return user->pw_name;
  }
  const char* name = std::getenv("USER");
  return name != nullptr && *name != '\0' ? name : "uid " + std::to_string(::geteuid());
}

bool Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int RunWithLedger(ILedger& ledger, const LedgerCommand& command);

int Run(const LedgerCommand& command) {
  host::Module module(command.library, host::PrintModuleWarning);
  const host::Business business = module.NewBusiness();
  ILedger* ledger = nullptr;
  if (business->QueryInterface(kIID_ILedger, reinterpret_cast<void**>(&ledger)) != kInterfaceOk ||
      ledger == nullptr) {
    throw std::runtime_error("the module '" + command.library + "' keeps no hand-over ledger");
  }
  // A failure the module raised is read while the module is still loaded:
  // its text (and the exception's type) live in the module.
  try {
    return RunWithLedger(*ledger, command);
  } catch (const std::exception& error) {
    throw std::runtime_error(error.what());
  }
}

int RunWithLedger(ILedger& ledger_interface, const LedgerCommand& command) {
  ILedger* ledger = &ledger_interface;
  const bool reads = command.kind != LedgerCommandKind::kCreate &&
                     command.kind != LedgerCommandKind::kScript;
  if (reads && !ledger->Enabled()) {
    host::PrintMessage(
        "note: the ledger is switched off in GatewayConfig.ini ([Ledger] Enabled=N): hand-overs "
        "are not being recorded");
  }
  bool written = true;
  switch (command.kind) {
    case LedgerCommandKind::kCreate:
      written = Print(ledger->CreateTables() + "\n");
      if (!ledger->Enabled()) {
        host::PrintMessage(
            "note: the ledger records hand-overs once GatewayConfig.ini switches it on: "
            "[Ledger] Enabled=Y");
      }
      break;
    case LedgerCommandKind::kScript:
      written = Print(ledger->CreateTablesScript());
      break;
    case LedgerCommandKind::kList:
      written = Print(RenderEntries(ledger->List(command.filter)));
      break;
    case LedgerCommandKind::kFind: {
      const std::vector<LedgerEntry> entries = ledger->FindOrder(command.tc001, command.tc002);
      const std::string order = command.tc001 + "-" + command.tc002;
      if (entries.empty()) {
        written = Print("order " + order + " is in no hand-over of the ledger\n");
        return written ? kExitNotFound : host::kExitFailure;
      }
      written = Print("order " + order + " was handed over in:\n" + RenderEntries(entries));
      break;
    }
    case LedgerCommandKind::kShow:
      written = Print(RenderEntry(ledger->Show(command.id)));
      break;
    case LedgerCommandKind::kOrders:
      written = Print(RenderOrders(ledger->Orders(command.id)));
      break;
    case LedgerCommandKind::kRequest:
      written = Print(ledger->Request(command.id));
      break;
    case LedgerCommandKind::kReissue: {
      // Written as gatewayhost writes a response: the file claimed (never
      // replacing another run's response, nor one holding handed-over orders
      // by other bytes),
      // written in full beside its place, flushed to disk, then renamed into
      // place. Standard output is written directly: nothing is handed over.
      const host::ResponsePlace place = command.output.empty()
                                            ? host::StandardOutputPlace()
                                            : host::PathPlace(command.output);
      std::unique_ptr<host::ResponseClaim> claim;
      if (place.kind == host::ResponsePlace::Kind::kFile)
        claim = std::make_unique<host::ResponseClaim>(place.path, place.name, true);
      host::ResponseTarget target(place);
      host::EncodeResponse(ledger->Response(command.id), command.encoding,
                           [&](std::string_view bytes) { target.Append(bytes); });
      target.Store();
      if (claim) claim->CheckReplacement(target.TemporaryPath());
      target.Deliver();
      if (claim) claim->Release();
      break;
    }
    case LedgerCommandKind::kReturn: {
      const int64_t orders = ledger->Return(
          command.id, command.by.empty() ? CurrentUser() : command.by, command.reason);
      written = Print("hand-over " + std::to_string(command.id) + " returned: " +
                      std::to_string(orders) + " orders given back\n");
      break;
    }
    case LedgerCommandKind::kPrune:
      written = Print(std::to_string(ledger->Prune(command.older_than_days)) +
                      " hand-overs older than " + std::to_string(command.older_than_days) +
                      " days removed\n");
      break;
  }
  if (!written) throw std::runtime_error("cannot write standard output");
  return host::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  host::SetProgramName("gatewayledger");
  LedgerCommand command;
  try {
    command = ParseLedgerCommand(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const host::UsageError& error) {
    host::PrintMessage(error.what());
    std::fputs(LedgerUsageText(), stderr);
    std::fputs("Try 'gatewayledger --help' for more information.\n", stderr);
    return host::kExitUsage;
  }
  if (command.help) {
    std::fputs(LedgerHelpText(), stdout);
    return std::fflush(stdout) == 0 ? host::kExitSuccess : host::kExitFailure;
  }
  try {
    return Run(command);
  } catch (const std::exception& error) {
    host::PrintMessage(error.what());
    return host::kExitFailure;
  } catch (...) {
    host::PrintMessage("the module raised a failure that is not an exception the tool knows");
    return host::kExitFailure;
  }
}
