#include "gatewayhost/HostRun.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "gateway/Exception.h"
#include "gateway/IHandOverRecord.h"
#include "gatewayhost/HostClaim.h"
#include "gatewayhost/HostDryRun.h"
#include "gatewayhost/HostFiles.h"
#include "gatewayhost/HostHandOverKey.h"
#include "gatewayhost/HostMessages.h"
#include "gatewayhost/HostPieces.h"
#include "gatewayhost/HostReport.h"
#include "hostkit/HostEncoding.h"
#include "hostkit/HostHandOver.h"
#include "hostkit/HostModule.h"

namespace gateway::host {

namespace {

// Runs one step and turns its failure into the host's own exception, with
// `context` in front of the message, so that the one line the host prints says
// which step and which file failed. The exception a module raised is ended
// here, while the module that made it (and may hold its code) is still loaded.
template <class Step>
auto InContext(const std::string& context, Step&& step) -> decltype(step()) {
  const std::string prefix = context.empty() ? std::string() : context + ": ";
  try {
    return step();
  } catch (const OutcomeUnknown&) {
    throw;
  } catch (const Exception& error) {
    std::string message = prefix + error.Message();
    if (error.HelpContext() != 0) message += " (code " + std::to_string(error.HelpContext()) + ")";
    throw std::runtime_error(message);
  } catch (const std::exception& error) {
    throw std::runtime_error(prefix + error.what());
  } catch (...) {
    throw std::runtime_error(prefix +
                             "the module raised a failure that is not an exception the host knows");
  }
}

// Lets the host keep `descriptors` more files open than it needs for itself
// and the module, as far as the system's hard limit allows; a run of very
// many requests would otherwise fail to claim its response files.
void RaiseOpenFileLimit(size_t descriptors) {
  constexpr rlim_t kOwnUse = 256;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(descriptors) + kOwnUse;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

std::string InputName(const std::string& what, const std::string& path) {
  return path == "-" ? what + " from standard input" : what + " '" + path + "'";
}

// The input file's bytes as UTF-8 text.
std::string ReadText(const std::string& path, const std::string& what) {
  const std::string bytes = ReadInput(path, what);
  return InContext(InputName(what, path), [&] { return DecodeRequestBytes(bytes); });
}

// Where each request's response goes, and the claims on the response files
// among them, taken before anything runs.
struct Outputs {
  std::vector<ResponsePlace> places;  // one per request; with --pieces one per piece so far
  std::vector<std::unique_ptr<ResponseClaim>> claims;  // one per place; none for a stream
};

// Adds `place` to `outputs` with its claim (none for a stream). A request
// that names its hand-over may go into a file that holds handed-over orders,
// since a retry with its key gives back the same bytes; it replaces the file
// only with them (ResponseClaim::CheckReplacement).
void Claim(Outputs& outputs, const ResponsePlace& place, const std::string& request) {
  outputs.claims.push_back(place.kind == ResponsePlace::Kind::kFile
                               ? std::make_unique<ResponseClaim>(place.path, place.name,
                                                                 NamesHandOverKey(request))
                               : nullptr);
  outputs.places.push_back(place);
}

Outputs ClaimOutputs(const HostOptions& options, const std::vector<std::string>& requests) {
  Outputs outputs;
  std::vector<ResponsePlace> places;
  for (size_t i = 0; i < options.requests.size(); ++i) {
    places.push_back(!options.output_dir.empty()
                         ? PathPlace(ResponsePath(options.output_dir, i + 1))
                     : !options.output.empty() ? PathPlace(options.output)
                                               : StandardOutputPlace());
  }
  // One descriptor per claim is held until its response is in place.
  RaiseOpenFileLimit(places.size());
  for (size_t i = 0; i < places.size(); ++i) Claim(outputs, places[i], requests[i]);
  return outputs;
}

// Refuses, before any request runs, a run whose orders would be handed over
// into a stream, unless asked to: a pipe, a terminal or a device takes the
// bytes whether or not its reader keeps them, and none can be flushed to disk.
void CheckStreams(const Outputs& outputs, const HostOptions& options, const HandOverStep& hand_over,
                  const std::string& name) {
  if (options.dry_run || options.hand_over_to_stream || !hand_over.Offered()) return;
  for (const ResponsePlace& place : outputs.places) {
    if (place.stream.empty()) continue;
    throw std::runtime_error(
        place.stream + ", which cannot tell whether its reader kept the response, so the operator " +
        name + " was not run: it would mark the orders of its response as handed over once they "
               "are written into it. Write the response to a file (--output FILE, or standard "
               "output redirected to a file), look without handing over (--dry-run), or hand over "
               "into it all the same (--hand-over-to-stream)");
  }
}

// Makes the business object and runs every request through the chosen
// operator; the business object ends (FreeBusiness) when this returns or fails.
// Returns false when a response reports a failure.
bool RunRequests(Module& module, const HostOptions& options, const std::string& init,
                 const std::vector<std::string>& requests, Outputs& outputs) {
  Business business = InContext("GetOperaters", [&] { return module.NewBusiness(); });
  InContext("Initialize", [&] { business->Initialize(init); });
  IOperater& operater = PickOperater(*business, options.operater);
  const std::string name = InContext("operator", [&] { return operater.GetName(); });
  IPool* input = InContext(name, [&] { return operater.GetInputPool(); });
  IPool* output = InContext(name, [&] { return operater.GetOutputPool(); });
  if (input == nullptr || output == nullptr)
    throw std::runtime_error("operator " + name + " has no input or output pool");

  // What the operator records of its hand-overs: the partner goes in, and a
  // response given again for its key is said so.
  IHandOverRecord* record = nullptr;
  if (operater.QueryInterface(kIID_IHandOverRecord, reinterpret_cast<void**>(&record)) !=
      kInterfaceOk) {
    record = nullptr;
  }
  const std::unique_ptr<IHandOverRecord, void (*)(IHandOverRecord*)> record_reference(
      record, [](IHandOverRecord* held) {
        if (held != nullptr) held->Release();
      });
  if (options.partner) {
    if (record == nullptr) {
      throw std::runtime_error("--partner: the operator " + name +
                               " records no taker of its hand-overs (IHandOverRecord), so no "
                               "request was run");
    }
    InContext("--partner", [&] { record->SetTaker(*options.partner); });
  }

  bool succeeded = true;
  // With the confirm step, the orders of a response are handed over only
  // once the response is stored (see Deliver below).
  HandOverStep hand_over(operater);
  if (options.dry_run && !hand_over.Offered()) {
    // Without the confirm step the host could not stop a hand-over: a dry
    // run must never mark what it shows.
    throw std::runtime_error("--dry-run: the operator " + name +
                             " offers no confirm step (IHandOver) through which its hand-over "
                             "could be abandoned, so no request was run; run it without "
                             "--dry-run");
  }
  CheckStreams(outputs, options, hand_over, name);
  // With --pieces the one request runs again for each piece, response i
  // being piece i + 1, its file claimed just before the piece is asked for.
  PieceLoop loop(options.piece_count);
  const size_t runs = options.pieces ? SIZE_MAX : requests.size();
  for (size_t i = 0; i < runs && loop.Allows(i + 1); ++i) {
    const size_t r = options.pieces ? 0 : i;
    if (i == outputs.places.size()) {
      Claim(outputs, PathPlace(ResponsePath(options.output_dir, i + 1)), requests[r]);
    }
    // Made before the request runs: an output that cannot be written is
    // found before "GetData" marks the orders it returns as handed over.
    ResponseTarget target(outputs.places[i]);
    std::string context = InputName("request", options.requests[r]);
    if (options.pieces) context += " piece " + std::to_string(i + 1);
    // The module's text is the one copy of the response the host holds: it
    // is written as it stands (or converted piece by piece) and read in one
    // pass for its Status and Error.
    std::string xml;
    try {
      InContext(context, [&] {
        input->SetXML(requests[r]);
        operater.Execute();
        xml = output->GetXML();
        // Rolled back as soon as the response has been read: the text
        // already read stays as it is, and the database's lock is not held
        // while the response is written.
        if (options.dry_run) hand_over.Abandon();
        EncodeResponse(xml, options.encoding, [&](std::string_view bytes) { target.Append(bytes); });
      });
      if (options.dry_run) target.Append(DryRunEnding(xml));
      target.Store();
    } catch (...) {
      hand_over.Abandon();  // a response that is not stored hands nothing over
      throw;
    }
    // A file that held handed-over orders is replaced only by the same bytes:
    // the response a retry with the hand-over's key gives back.
    if (outputs.claims[i]) {
      try {
        outputs.claims[i]->CheckReplacement(target.TemporaryPath());
      } catch (...) {
        hand_over.Abandon();
        throw;
      }
    }
    // Stored and on disk: now the hand-over is committed, then the response
    // takes its place. A failed commit removes the stored response again.
    if (!options.dry_run) {
      InContext(context + ": the response was not delivered", [&] {
        try {
          hand_over.Confirm();
        } catch (const Exception& error) {
          if (error.HelpContext() != kHandOverOutcomeUnknown) throw;
          // The orders may be marked: the response is all that tells which
          // orders they are, so it is kept where it is, never removed.
          const std::string kept = target.KeepAside();
          throw OutcomeUnknown(
              context + ": " + error.Message() + " (code " +
              std::to_string(kHandOverOutcomeUnknown) + "); the response is kept " +
              (kept.empty() ? std::string("as written to ") + target.Name()
                            : "aside, complete, in '" + kept + "'"));
        }
      });
    }
    target.Deliver();
    if (outputs.claims[i]) outputs.claims[i]->Release();
    if (record != nullptr && InContext(context, [&] { return record->LastWasReplay(); })) {
      PrintMessage(context + ": the response of hand-over " +
                   std::to_string(record->LastHandOverId()) +
                   ", given again for its HandOverKey: nothing was handed over anew");
    }
    const bool more = options.pieces && InContext(context, [&] { return loop.After(xml); });
    if (!ReportResponse({std::move(xml), requests[r], context, target.Name()}, options))
      succeeded = false;
    // A failed piece ends the loop; the pieces before it are handed over.
    if (options.pieces && (!succeeded || !more)) break;
  }
  return succeeded;
}

}  // namespace

IOperater& PickOperater(IBusiness& business, const OperaterChoice& choice) {
  IOperaterList* list = business.GetOperaterList();
  if (list == nullptr) throw std::runtime_error("the business object has no operator list");
  const int32_t count = list->GetCount();
  IOperater* operater = nullptr;
  if (choice.index) {
    if (*choice.index < count) operater = list->GetItem(*choice.index);
  } else {
    operater = list->FindOperater(choice.name);
  }
  if (operater != nullptr) return *operater;

  std::string names;
  for (int32_t i = 0; i < count; ++i) {
    IOperater* item = list->GetItem(i);
    names += (i == 0 ? "" : ", ") + std::to_string(i) + " " + (item ? item->GetName() : "?");
  }
  const std::string wanted =
      choice.index ? "index " + std::to_string(*choice.index) : "named '" + choice.name + "'";
  throw std::runtime_error("the business object has no operator " + wanted +
                           " (operators: " + (names.empty() ? "none" : names) + ")");
}

std::string ResponsePath(const std::string& directory, size_t number) {
  return (std::filesystem::path(directory) / ("response-" + std::to_string(number) + ".xml"))
      .string();
}

bool RunHost(const HostOptions& options) {
  // A response that cannot be written (a closed pipe, a file size limit) is a
  // failure to report and abandon, not a signal that ends the host.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  // Every input is read before the module is loaded: a missing or unreadable
  // file stops the run before any request has run.
  std::string init;
  if (options.init_file) {
    init = ReadText(*options.init_file, "init file");
  } else if (options.init_text) {
    init = InContext("--init text", [&] { return DecodeRequestBytes(*options.init_text); });
  }
  std::vector<std::string> requests;
  for (const std::string& path : options.requests) {
    requests.push_back(ReadText(path, "request"));
    // The module would read an empty text as a request without conditions,
    // which hands over every order: an empty file is far likelier a request
    // that went missing on its way here.
    if (requests.back().empty())
      throw std::runtime_error(InputName("request", path) +
                               " is empty: it holds no request, so nothing was run");
    if (options.hand_over_key) {
      requests.back() = InContext(InputName("request", path),
                                  [&] { return WithHandOverKey(requests.back(), *options.hand_over_key); });
    }
  }

  if (options.pieces) CheckPieceFolder(options.output_dir);
  if (!options.output_dir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.output_dir, error);
    if (error)
      throw std::runtime_error("cannot create output folder '" + options.output_dir +
                               "': " + error.message());
  }

  // Every response file is claimed before the module is loaded: a file that
  // another run is writing, or that holds orders an earlier run handed over,
  // stops the run before any request has run.
  Outputs outputs = ClaimOutputs(options, requests);

  Module module(options.library, PrintModuleWarning);
  return InContext("", [&] { return RunRequests(module, options, init, requests, outputs); });
}

}  // namespace gateway::host
