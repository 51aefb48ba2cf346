/*
 * Turns gatewayledger's arguments into one LedgerCommand in two passes: first every valued option
 * goes into a map by name and every other argument into a list of words, then the first word picks
 * the command, which takes out of the map just the options it accepts and checks its own words.
 * Anything left in the map afterwards does not go with that command and is refused. Every fault is
 * a UsageError whose message names the argument, while --help returns at once with only help set.
 * The two text functions give the short usage and the full help.
 */
#include "gatewayledger/LedgerOptions.h"

#include <cerrno>
#include <cstdlib>
#include <map>

namespace gateway::ledger {

namespace {

using host::UsageError;

// Built once on the first call; the lookup is exact, so "List" or a shortened word is an unknown
// command.
const std::map<std::string, LedgerCommandKind>& Commands() {
  static const std::map<std::string, LedgerCommandKind> commands = {
      {"create", LedgerCommandKind::kCreate},   {"script", LedgerCommandKind::kScript},
      {"list", LedgerCommandKind::kList},       {"find", LedgerCommandKind::kFind},
      {"show", LedgerCommandKind::kShow},       {"orders", LedgerCommandKind::kOrders},
      {"request", LedgerCommandKind::kRequest}, {"reissue", LedgerCommandKind::kReissue},
      {"return", LedgerCommandKind::kReturn},   {"prune", LedgerCommandKind::kPrune},
  };
  return commands;
}

// Accepts only a decimal integer above zero, else throws a UsageError naming `what`: "12" gives
// 12, while "0", "-3", "+5", "12x" and a number past long long (errno ERANGE) are refused.
int64_t PositiveNumber(const std::string& text, const std::string& what) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // An empty text leaves end at its start, on the terminating NUL, so without the empty test it
  // would pass the end check; strtoll itself takes a leading '+', hence the separate test for it.
  if (text.empty() || *end != '\0' || errno != 0 || value <= 0 || text[0] == '+') {
    throw UsageError(what + " must be a positive whole number, not '" + text + "'");
  }
  return value;
}

// The arguments of one command: its options (with their values) and its
// positional words, in order.
struct Split {
  // Each option's name with its value, at most one per name; the command erases the ones it takes.
  std::map<std::string, std::string> options;
  std::vector<std::string> words;
};

}  // namespace

LedgerCommand ParseLedgerCommand(const std::vector<std::string>& arguments) {
  // Options that take a value; none of gatewayledger's options is a switch
  // but --help.
  static const char* const kValued[] = {"--library", "--since",  "--until",    "--partner",
                                        "--factory", "--limit",  "--output",   "--encoding",
                                        "--reason",  "--by",     "--older-than"};
  LedgerCommand command;
  Split split;
  bool options_end = false;
  // An argument is a word once "--" was seen, when it is shorter than two characters, or when it
  // does not begin with "--": so "-x" and "-" are words. Words and options may come in any order.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (options_end || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      split.words.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    // Only arguments before --help have been checked by now, so an unknown option before it still
    // throws, while anything after it is never looked at.
    if (argument == "--help") {
      command.help = true;
      return command;
    }
    // "--limit=5" splits at the first '=', so a value may itself hold '='; "--limit 5" takes the
    // next argument as the value even when it begins with "--".
    const size_t equal = argument.find('=');
    const std::string name = argument.substr(0, equal);
    bool known = false;
    for (const char* valued : kValued) known = known || name == valued;
    if (!known) throw UsageError("unknown option '" + name + "'");
    std::string value;
    if (equal != std::string::npos) {
      value = argument.substr(equal + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      throw UsageError("option '" + name + "' needs a value");
    }
    // A second value for the same name is an error rather than replacing the first.
    if (!split.options.emplace(name, value).second) {
      throw UsageError("option '" + name + "' is given twice");
    }
  }
  // Erasing what is read is how the final check finds unused options; an absent option reads as
  // empty text, so "--partner=" and no --partner at all look the same.
  const auto take = [&](const char* name) -> std::string {
    const auto found = split.options.find(name);
    if (found == split.options.end()) return {};
    std::string value = found->second;
    split.options.erase(found);
    return value;
  };

  command.library = take("--library");
  // Every command needs --library, and it is checked before the command word.
  if (command.library.empty()) throw UsageError("--library names the module (ROOT/Bin/PurchaseOrder.so)");
  if (split.words.empty()) throw UsageError("no command given");
  const auto kind = Commands().find(split.words[0]);
  if (kind == Commands().end()) throw UsageError("unknown command '" + split.words[0] + "'");
  command.kind = kind->second;
  const std::vector<std::string> words(split.words.begin() + 1, split.words.end());
  const auto expect_words = [&](size_t count, const char* what) {
    if (words.size() != count) {
      throw UsageError(split.words[0] + " takes " + what);
    }
  };
  // Exactly one word must follow the command, and it must be a positive number.
  const auto id = [&] {
    expect_words(1, "the id of one hand-over");
    return PositiveNumber(words[0], "a hand-over's id");
  };

  switch (command.kind) {
    case LedgerCommandKind::kCreate:
    case LedgerCommandKind::kScript:
      expect_words(0, "no arguments");
      break;
    case LedgerCommandKind::kList: {
      expect_words(0, "options only");
      command.filter.Since = take("--since");
      command.filter.Until = take("--until");
      command.filter.Partner = take("--partner");
      command.filter.Factory = take("--factory");
      const std::string limit = take("--limit");
      if (!limit.empty()) command.filter.Limit = PositiveNumber(limit, "--limit");
      break;
    }
    case LedgerCommandKind::kFind:
      if (words.size() == 2) {
        command.tc001 = words[0];
        command.tc002 = words[1];
      } else if (words.size() == 1 && words[0].find('-') != std::string::npos) {
        // "3301-20230103005", as orders are written: split at the first "-".
        command.tc001 = words[0].substr(0, words[0].find('-'));
        // Only the first "-" splits: "A-B-C" gives TC001 "A" and TC002 "B-C".
        command.tc002 = words[0].substr(words[0].find('-') + 1);
      } else {
        throw UsageError("find takes an order as TC001 TC002, or as TC001-TC002");
      }
      // "-5" or "5-" leaves one half empty and is refused with the same message as a wrong count.
      if (command.tc001.empty() || command.tc002.empty()) {
        throw UsageError("find takes an order as TC001 TC002, or as TC001-TC002");
      }
      break;
    case LedgerCommandKind::kShow:
    case LedgerCommandKind::kOrders:
    case LedgerCommandKind::kRequest:
      command.id = id();
      break;
    case LedgerCommandKind::kReissue: {
      command.id = id();
      command.output = take("--output");
      const std::string encoding = take("--encoding");
      // Only the exact spellings "GB2312" and "UTF-8" are taken; an absent --encoding leaves
      // command.encoding as LedgerCommand sets it.
      if (encoding == "GB2312") {
        command.encoding = host::ResponseEncoding::kGb2312;
      } else if (!encoding.empty() && encoding != "UTF-8") {
        throw UsageError("--encoding is UTF-8 or GB2312, not '" + encoding + "'");
      }
      break;
    }
    case LedgerCommandKind::kReturn:
      command.id = id();
      command.reason = take("--reason");
      command.by = take("--by");
      if (command.reason.empty()) throw UsageError("return needs --reason: say why the orders come back");
      break;
    case LedgerCommandKind::kPrune: {
      expect_words(0, "options only");
      const std::string days = take("--older-than");
      if (days.empty()) throw UsageError("prune needs --older-than DAYS");
      const int64_t value = PositiveNumber(days, "--older-than");
      // The upper bound keeps the value within int32_t for the cast below.
      if (value > 1000000) throw UsageError("--older-than is at most 1000000 days");
      command.older_than_days = static_cast<int32_t>(value);
      break;
    }
  }
  // Whatever option is left was never taken by this command; std::map orders by name, so the error
  // names the alphabetically first of them.
  if (!split.options.empty()) {
    throw UsageError("option '" + split.options.begin()->first + "' does not go with " +
                     split.words[0]);
  }
  return command;
}

const char* LedgerUsageText() {
  return "usage: gatewayledger --library ROOT/Bin/PurchaseOrder.so COMMAND [ARGUMENTS]\n"
         "commands: create | script | list [--since T] [--until T] [--partner P] [--factory F]\n"
         "          [--limit N] | find TC001 TC002 | show ID | orders ID | request ID |\n"
         "          reissue ID [--output FILE] [--encoding UTF-8|GB2312] |\n"
         "          return ID --reason TEXT [--by NAME] | prune --older-than DAYS\n";
}

const char* LedgerHelpText() {
  return "usage: gatewayledger --library ROOT/Bin/PurchaseOrder.so COMMAND [ARGUMENTS]\n"
         "\n"
         "Asks and tends the hand-over ledger of a gateway root: with [Ledger] Enabled=Y in\n"
         "GatewayConfig.ini every committed hand-over is recorded with its orders and its\n"
         "response. Times are UTC, written YYYY-MM-DDThh:mm:ss.zzzZ.\n"
         "\n"
         "  create            make the ledger's tables in the connection's database (once)\n"
         "  script            print the statements create runs, for a database administrator\n"
         "  list              the latest hand-overs, newest first (50 unless --limit N);\n"
         "                    --since T and --until T (e.g. 2024-03-01), --partner P and\n"
         "                    --factory F narrow it\n"
         "  find TC001 TC002  the hand-overs that hold one order (also TC001-TC002)\n"
         "  show ID           one hand-over: when, who, its key, sizes, whether it was returned\n"
         "  orders ID         the orders of one hand-over, TC001 and TC002 per line\n"
         "  request ID        the request of one hand-over, as it was sent\n"
         "  reissue ID        writes the response of one hand-over again, byte for byte, to\n"
         "                    --output FILE (written beside it first, flushed to disk, then\n"
         "                    renamed into place) or standard output; --encoding GB2312 as\n"
         "                    gatewayhost writes it; nothing is marked\n"
         "  return ID         gives the orders of one hand-over back (TC035 = 'N'), so that the\n"
         "                    next request returns them; --reason TEXT is required, --by NAME\n"
         "                    names who returns it (default: the user running the command).\n"
         "                    Refused when an order of it was handed over again since\n"
         "  prune             removes the hand-overs older than --older-than DAYS\n"
         "\n"
         "Exit status: 0 done; 1 a failure (message on standard error); 2 a wrong command\n"
         "line; 3 find found the order in no hand-over.\n";
}

}  // namespace gateway::ledger
