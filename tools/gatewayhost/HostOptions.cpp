/*
 * Turns the program's arguments into a CommandLine in three passes: a scan that sorts each
 * argument into a request, a flag, or a raw string value held in one optional slot per option; a
 * block of checks on how the options combine; and a conversion of the raw strings into typed
 * HostOptions fields through the small parsers above it. Values stay unparsed until every
 * combination check has passed, so a wrong combination is reported before a malformed value. The
 * usage and help texts are kept here as well.
 */
#include "gatewayhost/HostOptions.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace gateway::host {

namespace {

// The short form printed with every UsageError; HelpText appends kExplanation to it, so both texts
// always begin with the same usage lines.
const char kUsage[] =
    "usage: gatewayhost --library ROOT/Bin/PurchaseOrder.so [--init TEXT | --init-file FILE]\n"
    "                   [--operator NAME|INDEX] [--output FILE | --output-dir DIR]\n"
    "                   [--encoding UTF-8|GB2312] [--view] [--view-rows N]\n"
    "                   [--dry-run] [--hand-over-to-stream] [--hand-over-key KEY]\n"
    "                   [--partner NAME] [--pieces N|all] REQUEST...\n"
    "       gatewayhost --version [--library ROOT/Bin/PurchaseOrder.so]\n"
    "       gatewayhost --help\n";

// Follows the usage in --help.
const char kExplanation[] =
    "\n"
    "Runs one business-object module the way a gateway does. The module is loaded,\n"
    "one business object is made and initialised, and each REQUEST is given to the\n"
    "chosen operator's input pool; the operator is executed and its output pool's\n"
    "XML is written. Several requests run in order through the same business object\n"
    "and operator.\n"
    "\n"
    "Options:\n"
    "  --library FILE    The module to load. It must lie in a subfolder (such as Bin/)\n"
    "                    of a gateway root: it finds GatewayConfig.ini and its\n"
    "                    metadata (Obj/<module name>.xml) from its own location.\n"
    "  --init TEXT       The parameter text given to the business object's Initialize\n"
    "                    (e.g. '<Params><Factory>01</Factory></Params>'). Default: empty.\n"
    "  --init-file FILE  The same, read from FILE (- for standard input).\n"
    "  --operator NAME|INDEX\n"
    "                    The operator to run: a name, matched without regard to letter\n"
    "                    case, or a 0-based index. Default: GetData.\n"
    "  --output FILE     Write the response to FILE instead of standard output.\n"
    "  --output-dir DIR  Write the response to request N as DIR/response-N.xml,\n"
    "                    N counting from 1. Required with several requests; DIR is\n"
    "                    created when missing.\n"
    "                    A response file is never replaced while it holds orders\n"
    "                    handed over, nor while another run writes it. See\n"
    "                    \"Response files\" below.\n"
    "  --encoding UTF-8|GB2312\n"
    "                    The encoding responses are written in. Default: UTF-8,\n"
    "                    as the module writes it. GB2312 rewrites the XML\n"
    "                    declaration to say encoding=\"GB2312\" and writes GB2312\n"
    "                    bytes only; a character GB2312 lacks (a traditional form\n"
    "                    such as U+88FD, an emoji, another script) is written as an\n"
    "                    XML character reference (&#x88FD;), which every XML reader\n"
    "                    turns back into it.\n"
    "  --view            Also print each response for a person on standard output:\n"
    "                    each DataSet as a table (the Field names over one line per\n"
    "                    Row, values cut at the request's Seperator, columns lined\n"
    "                    up), a Help description with its memos, methods and\n"
    "                    property table, then Error and Status. The XML is written\n"
    "                    unchanged, so it needs --output or --output-dir. The view\n"
    "                    is UTF-8.\n"
    "  --view-rows N     --view showing at most the first N rows of each table\n"
    "                    (with the number of rows it holds).\n"
    "  --dry-run         Look without handing over: every request runs in full and\n"
    "                    its response is written, rows and all, but its hand-over\n"
    "                    is abandoned (rolled back), so no order is marked. See\n"
    "                    \"Dry run\" below.\n"
    "  --hand-over-key KEY\n"
    "                    Name the hand-over of the one REQUEST: KEY is written into\n"
    "                    the request's root as <HandOverKey>KEY</HandOverKey>. With\n"
    "                    the module's hand-over ledger on, the same request sent\n"
    "                    again with the same key (a run tried again after a crash)\n"
    "                    gets the response that hand-over committed, byte for byte,\n"
    "                    and nothing more is marked; a different request under a\n"
    "                    used key is refused (Status -9101). Without the ledger the\n"
    "                    module refuses a request with a key.\n"
    "  --partner NAME    Name who takes the hand-overs; the ledger records it.\n"
    "  --hand-over-to-stream\n"
    "                    Hand orders over in a response written to a pipe, a\n"
    "                    terminal, a socket or a device (standard output, or an\n"
    "                    --output naming one). Such a stream can neither be\n"
    "                    flushed to disk nor tell whether its reader kept the\n"
    "                    response: the orders are marked once the last byte has\n"
    "                    gone into it, also when the reader then drops it\n"
    "                    (\"| head -c 100\" keeps 100 bytes; a pipe takes 64 KiB\n"
    "                    whatever its reader does). See \"Streams\" below.\n"
    "  --pieces N|all    Hand the backlog over piece after piece: the one REQUEST,\n"
    "                    which asks for at most so many orders (<MaxOrders>, or\n"
    "                    [Options] MaxOrders of the module's GatewayConfig.ini),\n"
    "                    runs again and again, each response written to\n"
    "                    DIR/response-N.xml (--output-dir, a folder without\n"
    "                    response files) and confirmed before the next piece is\n"
    "                    asked for, until the response says no order remains\n"
    "                    (<Remaining>0</Remaining>, <OrdersRemain>No</OrdersRemain>\n"
    "                    when the request has <CountRemaining>No</CountRemaining>,\n"
    "                    or neither), a piece fails, or N pieces have been handed\n"
    "                    over. A failure stops the loop; every piece written\n"
    "                    before it is handed over. For many small pieces, ask\n"
    "                    not to count: a count passes over the whole backlog.\n"
    "  --version         Print the host's version and, with --library, the module's.\n"
    "  --help            Print this text and exit.\n"
    "  --                End of options: every later argument is a REQUEST.\n"
    "Options take their value as the next argument or after '=' (--operator=Help).\n"
    "\n"
    "Requests:\n"
    "  Each REQUEST is a file, or - for standard input (at most once). Its bytes are\n"
    "  read in the encoding its XML declaration names (encoding=\"GB2312\", as legacy\n"
    "  peers send them, read as CP936), and without a declaration as UTF-8, as XML\n"
    "  has it; a byte-order mark (UTF-8, UTF-16) decides by itself and is dropped.\n"
    "  Every request and the parameter text are read before the module is loaded,\n"
    "  so a missing or empty request file, or bytes its encoding does not hold,\n"
    "  stop the run before any request has run.\n"
    "\n"
    "Warnings:\n"
    "  What the module carries on without but a person should know (no\n"
    "  GatewayConfig.ini or metadata file where it looked, a request element it does\n"
    "  not read, such as <Separator> for <Seperator>) is printed on standard error as\n"
    "  \"gatewayhost: warning: <text>\"; it changes neither the response nor the exit\n"
    "  status. The module also writes it to its trace log.\n"
    "\n"
    "Dry run:\n"
    "  With --dry-run the hand-over of each response is abandoned as soon as the\n"
    "  response has been read: nothing is marked, and the next request returns the\n"
    "  same orders. The response is written as the module gave it, then a last line\n"
    "    <?gatewayhost-dry-run nothing in this response was handed over?>\n"
    "  (a processing instruction after the Service element: readers of its elements\n"
    "  pass over it; grep or the XPath processing-instruction('gatewayhost-dry-run')\n"
    "  find it). Status stays what the module said, and for each response\n"
    "  \"gatewayhost: request 'FILE': dry run: nothing was handed over\" is printed on\n"
    "  standard error. The exit status means what it means without --dry-run: 0\n"
    "  when every response says Status 0. The operator must offer the confirm step\n"
    "  (IHandOver, as GetData does). One that does not, such as Help, is refused\n"
    "  with exit status 1 before any request runs: the host cannot keep it from\n"
    "  handing over whatever it hands over. Run it without --dry-run.\n"
    "\n"
    "Response files:\n"
    "  A response file (--output FILE, or each DIR/response-N.xml) is written to\n"
    "  FILE.<pid>.tmp beside it, flushed to disk, the hand-over confirmed, and only\n"
    "  then renamed to FILE. Before any request runs, the run claims each of its\n"
    "  files (FILE.lock beside it, locked until the response is in place, then\n"
    "  removed) and looks at the file already there: one that holds rows of orders a\n"
    "  run handed over (a Row element, and not a dry run's) is never replaced, and\n"
    "  a file another run has claimed is not written either. Either way nothing\n"
    "  is run and the exit status is 1: move the earlier response away, or write\n"
    "  elsewhere. A response without rows (Help, a failure, no orders waiting, a\n"
    "  dry run) is replaced as before.\n"
    "\n"
    "Streams:\n"
    "  Standard output, and an --output that is not a regular file (a pipe, a\n"
    "  terminal, a socket, a device such as /dev/null), cannot be flushed to disk\n"
    "  nor asked whether the reader kept what it was given. An operator that hands\n"
    "  orders over (it offers the confirm step, as GetData does) is therefore not\n"
    "  run into such a stream: the run is refused with exit status 1 before any\n"
    "  request runs, unless --dry-run (nothing is handed over) or\n"
    "  --hand-over-to-stream (the orders are handed over once every byte has been\n"
    "  written into the stream). Standard output redirected to a regular file is\n"
    "  flushed to disk before the hand-over is confirmed, as a response file is.\n"
    "  An operator without the confirm step (Help) writes to a stream as to a file.\n"
    "\n"
    "Exit status:\n"
    "  0  every request ran, its response was written and says Status 0.\n"
    "  1  a failure reached the host: the module could not be loaded, the business\n"
    "     object raised, a request could not be read, a response could not be\n"
    "     converted or written, or its hand-over not confirmed (its orders are then\n"
    "     not handed over), --dry-run named an operator without the confirm step,\n"
    "     a response file holds handed-over orders or is claimed by another run, or\n"
    "     a stream was to take orders without --hand-over-to-stream.\n"
    "     One line \"gatewayhost: <message>\" on standard error tells which;\n"
    "     responses of the requests before it are already written.\n"
    "  2  the command line is wrong; the usage is printed on standard error.\n"
    "  3  every response was written, but at least one reports a failure inside the\n"
    "     operator (a Status other than 0, or no Status at all). For each such\n"
    "     response one line \"gatewayhost: request 'FILE': Status <code>: <Error>\" is\n"
    "     printed on standard error.\n"
    "  4  a hand-over's commit failed and the module could not learn whether it took\n"
    "     effect (code -9102): its orders may be marked. The response is kept\n"
    "     aside, complete, in the temporary file the message names (never removed,\n"
    "     not put in place); find out whether its orders are marked before\n"
    "     anything else. The run stops there.\n"
    "\n"
    "Examples:\n"
    "  gatewayhost --library /srv/gw/Bin/PurchaseOrder.so --operator Help \\\n"
    "              --output help.xml --view -\n"
    "  gatewayhost --library /srv/gw/Bin/PurchaseOrder.so --init-file params.xml \\\n"
    "              --output-dir out --encoding GB2312 req1.xml req2.xml\n"
    "  gatewayhost --library /srv/gw/Bin/PurchaseOrder.so --dry-run \\\n"
    "              --output look.xml --view-rows 20 getdata.xml\n";

// Only ASCII digits pass, and an empty text fails, so a sign, a space or a "+" is rejected here,
// before from_chars could accept a leading '-' into a signed value.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Strict parse of a 0-based operator index: digits only, within int32.
std::optional<int32_t> ParseIndex(std::string_view text) {
  // Text that is not all digits is not an error: nullopt tells the caller to treat it as an
  // operator name, so "Help" gives nullopt and "3" gives 3.
  if (!AllDigits(text)) return std::nullopt;
  int32_t value = 0;
  // All-digit text that overflows int32 (for example "99999999999") sets result_out_of_range; it
  // is refused outright rather than falling back to a name.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw UsageError("operator index " + std::string(text) + " is too large");
  return value;
}

// A count of rows to show: digits only.
size_t ParseRowCount(const std::string& text) {
  // Zero is accepted as a row count; a negative, signed, empty or size_t-overflowing text reaches
  // the throw below.
  size_t value = 0;
  if (AllDigits(text)) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc() && end == text.data() + text.size()) return value;
  }
  throw UsageError("--view-rows needs a whole number of rows, not '" + text + "'");
}

// The most pieces of a loop: "all" or a whole number from 1.
std::optional<size_t> ParsePieceCount(const std::string& text) {
  // "all" is matched case-sensitively and means no limit (nullopt), so "ALL" fails the digit test
  // and is refused.
  if (text == "all") return std::nullopt;
  size_t value = 0;
  if (AllDigits(text)) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // value > 0 refuses "0": a loop must be allowed at least one piece.
    if (error == std::errc() && end == text.data() + text.size() && value > 0) return value;
  }
  throw UsageError("--pieces needs 'all' or a whole number of pieces from 1, not '" + text + "'");
}

// ASCII comparison without regard to case: the encoding names are ASCII.
bool SameName(std::string_view a, std::string_view b) {
  // The four-iterator std::equal also compares lengths, so "UTF-8" does not match "UTF-8X"; only A
  // to Z are folded, which is enough for ASCII names.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Case is ignored and the hyphen is optional for UTF-8, so "utf8", "Utf-8" and "gb2312" are all
// accepted.
ResponseEncoding ParseEncoding(const std::string& text) {
  if (SameName(text, "UTF-8") || SameName(text, "UTF8")) return ResponseEncoding::kUtf8;
  if (SameName(text, "GB2312")) return ResponseEncoding::kGb2312;
  throw UsageError("unknown encoding '" + text + "' (use UTF-8 or GB2312)");
}

// Stores an option's value, refusing a second occurrence and, for the options
// that name something, an empty value.
void SetOnce(std::optional<std::string>& slot, const std::string& option, const std::string& value,
             bool may_be_empty) {
  // A second occurrence is refused even when it repeats the same value.
  if (slot) throw UsageError(option + " given more than once");
  // Only --init sets may_be_empty, so "--init=" gives an empty parameter text, while "--output="
  // is refused.
  if (value.empty() && !may_be_empty) throw UsageError(option + " needs a non-empty value");
  slot = value;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  // An optional is used for each option so that "not given" stays distinct from "given empty"
  // (--init=).
  std::optional<std::string> library, init_text, init_file, operater, output, output_dir, encoding,
      view_rows, hand_over_key, partner, pieces;
  std::vector<std::string> requests;
  // other_than_library records whether any option besides --library was seen; only the --version
  // check after the loop reads it.
  bool view = false, dry_run = false, hand_over_to_stream = false, version = false,
       other_than_library = false;

  bool options_ended = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A bare "-" (standard input) and any argument not starting with '-' are requests, and so is
    // every argument after "--". A single-dash argument other than "-h" falls through and ends as
    // an unknown option.
    if (options_ended || argument == "-" || argument.rfind("-", 0) != 0) {
      requests.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // --help returns at once: later arguments are never looked at, though an earlier one may
    // already have raised UsageError.
    if (argument == "--help" || argument == "-h") return CommandLine{true, false, {}};
    // --version is only recorded here; whether the rest of the line allows it is checked after the
    // loop.
    if (argument == "--version") {
      version = true;
      continue;
    }
    if (argument == "--view") {
      view = other_than_library = true;
      continue;
    }
    if (argument == "--dry-run") {
      dry_run = other_than_library = true;
      continue;
    }
    if (argument == "--hand-over-to-stream") {
      hand_over_to_stream = other_than_library = true;
      continue;
    }

    // Without '=', the whole argument is the option name and its value comes from the next
    // argument.
    std::string name = argument;
    std::optional<std::string> value;
    // The split is at the first '=', and only for "--" options, so "--init=<a b='1'/>" gives the
    // name "--init" and the value "<a b='1'/>". "--view=x" gets the name "--view", which is not in
    // the table, so it is reported as unknown.
    if (const size_t equals = argument.find('=');
        argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }

    struct Slot {
      const char* name;
      std::optional<std::string>* value;
      bool may_be_empty;
    };
    // The table is rebuilt on every pass; its pointers refer to the local slots above, which live
    // for the whole function.
    const Slot slots[] = {
        {"--library", &library, false},     {"--init", &init_text, true},
        {"--init-file", &init_file, false}, {"--operator", &operater, false},
        {"--output", &output, false},       {"--output-dir", &output_dir, false},
        {"--encoding", &encoding, false},   {"--view-rows", &view_rows, false},
        {"--hand-over-key", &hand_over_key, false}, {"--partner", &partner, false},
        {"--pieces", &pieces, false},
    };
    const Slot* slot = nullptr;
    // Names must match exactly; abbreviations such as "--lib" are not recognised.
    for (const Slot& candidate : slots)
      if (name == candidate.name) slot = &candidate;
    if (slot == nullptr) throw UsageError("unknown option " + name);
    if (!value) {
      // The next argument is taken as the value whatever it looks like: "--init-file -" gives "-"
      // (standard input), and "--output --view" would store "--view" as the file name.
      if (i + 1 >= arguments.size()) throw UsageError(name + " needs a value");
      value = arguments[++i];
    }
    SetOnce(*slot->value, name, *value, slot->may_be_empty);
    // Giving --library, even more than once (which SetOnce refuses anyway), does not count against
    // --version.
    if (slot->value != &library) other_than_library = true;
  }

  // --version accepts only --library, with no requests; an empty library string tells the caller
  // that no module is named.
  if (version) {
    if (other_than_library || !requests.empty())
      throw UsageError("--version takes no option but --library, and no REQUEST");
    CommandLine result;
    result.version = true;
    result.options.library = library.value_or("");
    return result;
  }
  // These checks run in this order, so a line with several faults reports the first one listed
  // here.
  if (!library) throw UsageError("--library is required");
  if (init_text && init_file) throw UsageError("--init and --init-file exclude each other");
  if (output && output_dir) throw UsageError("--output and --output-dir exclude each other");
  if (requests.empty()) throw UsageError("no REQUEST given");
  // With one request, --output or standard output is used; with more, each needs its own numbered
  // file.
  if (requests.size() > 1 && !output_dir) throw UsageError("several requests need --output-dir");
  if (hand_over_key && requests.size() > 1)
    throw UsageError("--hand-over-key names the hand-over of one REQUEST; give one");
  // The piece loop needs exactly one request, an output folder for response-1.xml onward, and
  // neither a fixed key nor a dry run.
  if (pieces && (!output_dir || requests.size() > 1 || hand_over_key || dry_run))
    throw UsageError(
        "--pieces runs one REQUEST into numbered files: give one REQUEST and --output-dir, "
        "without --hand-over-key (each piece is a hand-over of its own) or --dry-run (nothing "
        "would shrink)");
  // --view-rows counts as --view here and below, so it too requires a file or folder for the XML.
  if ((view || view_rows) && !output && !output_dir)
    throw UsageError(
        "--view prints on standard output: give --output FILE or --output-dir DIR "
        "for the XML");
  // Standard input can feed only one thing: the requests "- -", or "--init-file -" together with
  // the request "-", both count 2 and are refused.
  const bool init_from_stdin = init_file && *init_file == "-";
  if (std::count(requests.begin(), requests.end(), "-") + (init_from_stdin ? 1 : 0) > 1)
    throw UsageError("standard input (-) can be read only once");

  CommandLine result;
  HostOptions& options = result.options;
  options.library = *library;
  options.init_text = init_text;
  options.init_file = init_file;
  if (operater) {
    // An all-digit value selects by index and clears the default name "GetData" to empty; any
    // other value selects by name with no index. "--operator 2" gives index 2 and name "", while
    // "--operator help" gives name "help". Without --operator, the OperaterChoice defaults stay.
    options.operater.index = ParseIndex(*operater);
    options.operater.name = options.operater.index ? std::string() : *operater;
  }
  options.output = output.value_or("");
  options.output_dir = output_dir.value_or("");
  // Without --encoding the HostOptions default, kUtf8, stays.
  if (encoding) options.encoding = ParseEncoding(*encoding);
  options.view = view || view_rows;
  // The row count is parsed only here, after every combination check, so "--view-rows x" with no
  // output is reported as a missing output first.
  if (view_rows) options.view_rows = ParseRowCount(*view_rows);
  options.dry_run = dry_run;
  options.hand_over_key = hand_over_key;
  options.partner = partner;
  options.hand_over_to_stream = hand_over_to_stream;
  if (pieces) {
    options.pieces = true;
    // piece_count stays nullopt for "all", meaning the loop is limited only by the responses.
    options.piece_count = ParsePieceCount(*pieces);
  }
  // The requests keep their command-line order, each "-" included, and the run handles them in
  // that order.
  options.requests = std::move(requests);
  return result;
}

// Returns the static kUsage array, which stays valid for the whole run.
const char* UsageText() { return kUsage; }

const char* HelpText() {
  // The joined text is built once, on the first call (function-local static initialisation is
  // thread-safe), and the pointer returned stays valid until the program ends.
  static const std::string help = std::string(kUsage) + kExplanation;
  return help.c_str();
}

}  // namespace gateway::host
