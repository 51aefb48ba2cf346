/*
 * Answers HTTP for one worker. Install binds the routes, the error texts and the logger on a
 * cpp-httplib server. RunOperator takes a request through the partner's token, the operator
 * lookup, the grant, the stopping flag, the Idempotency-Key, the encoding, the body and the
 * factory grant, and answers each refusal with one line of text before anything runs. It then runs
 * the module and turns the Exchange into a status, headers and a body. Each step writes the
 * per-request notes from CurrentRequest, and Logged reads them to write one access-log record and
 * the counts.
 */
#include "gatewayd/Service.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "gatewayd/PartnerTokens.h"
#include "gatewayd/RequestBody.h"
#include "gatewayd/ResponseOutcome.h"

namespace gateway::daemon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kText = "text/plain; charset=UTF-8";

// A refusal or failure of the daemon's own: one line of text.
void Answer(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(message + "\n", kText);
  CurrentRequest().note = message;
}

const char* Charset(host::ResponseEncoding encoding) {
  return encoding == host::ResponseEncoding::kGb2312 ? "GB2312" : "UTF-8";
}

// Keeps a response whose hand-over's outcome is unknown in the state folder,
// written to a temporary name, flushed, then renamed: the orders it holds may
// be marked, so it is never deleted. Returns where it lies, or why it could
// not be kept.
std::string KeepAside(const std::string& folder, const std::string& partner, const std::string& key,
                      const std::string& bytes) {
  if (folder.empty()) return "nowhere: no StateDir is configured";
  std::string safe;
  // Keeps only letters, digits and '-' so the key cannot leave the folder, e.g. "a/b c" becomes
  // "a_b_c".
  for (const char c : key) safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  // The time and process id keep a key that comes back unknown a second time from overwriting the
  // first file.
  const std::string name = folder + "/outcome-unknown-" + partner + "-" + safe + "-" +
                           std::to_string(::time(nullptr)) + "-" + std::to_string(::getpid()) + ".xml";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const std::string temporary = name + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
  if (fd < 0) return "nowhere: cannot write " + temporary;
  size_t done = 0;
  // Writes in a loop because write may take only part of the bytes.
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  // fsync comes before rename, so the final name only ever appears on a file whose bytes are on
  // disk.
  const bool stored = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  // On failure the temporary file stays where it is and its path is reported.
  if (!stored || ::rename(temporary.c_str(), name.c_str()) != 0) return temporary + " (incomplete)";
  return name;
}

}  // namespace

// Holds references only, so the config, objects, counters, log and flag must outlive the Service.
Service::Service(const DaemonConfig& config, GatewayObjects& objects, ServiceCounters& counters,
                 AccessLog& log, const std::atomic<bool>& stopping)
    : config_(config), objects_(objects), counters_(counters), log_(log), stopping_(stopping) {}

void Service::Install(httplib::Server& server) {
  // A larger body gets cpp-httplib's 413, which the error handler below words.
  server.set_payload_max_length(config_.max_body_bytes);
  // The two capture groups become request.matches[1] (object) and request.matches[2] (operator) in
  // RunOperator.
  server.Post("/objects/([^/]+)/operators/([^/]+)",
              [this](const httplib::Request& request, httplib::Response& response) {
                RunOperator(request, response);
              });
  server.Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
    // While stopping, the health check answers 503 so it reports the worker going down.
    if (stopping_.load()) {
      Answer(response, 503, "stopping");
    } else {
      response.set_content("ok\n", kText);
    }
  });
  server.Get("/metrics", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(counters_.PrometheusText(), "text/plain; version=0.0.4; charset=UTF-8");
  });
  // Statuses cpp-httplib sets itself (no route, a body over the limit, a
  // request that cannot be read) get a line of text too.
  server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&,
                                                                   httplib::Response& response) {
    RequestNotes& notes = CurrentRequest();
    // Answer and RunOperator set a body, so a status a route chose keeps that route's text.
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;  // a route's own
    // A request whose deadline passed is reported as 408 whatever status cpp-httplib set.
    if (notes.deadline_passed) {
      Answer(response, 408,
             "the request did not arrive within the time allowed (RequestTimeout); nothing was run");
    } else if (response.status == 413) {
      Answer(response, 413, "the body is larger than the daemon takes (MaxBodyBytes); nothing was run");
    } else if (response.status == 404) {
      Answer(response, 404, "no such address: operators are at POST /objects/OBJECT/operators/OPERATOR");
    } else {
      Answer(response, response.status,
             "the request cannot be read as HTTP (status " + std::to_string(response.status) +
                 "); nothing was run");
    }
    return httplib::Server::HandlerResponse::Handled;
  }));
  server.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    Logged(request, response);
  });
}

void Service::RunOperator(const httplib::Request& request, httplib::Response& response) {
  RequestNotes& notes = CurrentRequest();
  const std::string object = request.matches[1].str();
  const std::string operater = request.matches[2].str();

  // A null partner covers both a missing header and an unknown token; the text below tells the two
  // apart.
  const Partner* partner = Authenticate(config_.partners, request.get_header_value("Authorization"));
  if (partner == nullptr) {
    response.set_header("WWW-Authenticate", "Bearer realm=\"gatewayd\"");
    Answer(response, 401,
           request.has_header("Authorization")
               ? "the bearer token is not one of a partner; nothing was run"
               : "a request needs the header Authorization: Bearer TOKEN; nothing was run");
    return;
  }
  notes.partner = partner->name;
  // From here on the operator is named by info->name, not by the path's text.
  const std::optional<GatewayObjects::OperaterInfo> info = objects_.Find(object, operater);
  if (!info) {
    Answer(response, 404, "there is no operator '" + operater + "' of an object '" + object + "'");
    return;
  }
  notes.object = object;
  notes.operater = info->name;
  if (!MayRun(*partner, object, info->name)) {
    Answer(response, 403, "the partner " + partner->name + " is not granted the operator " +
                              object + "/" + info->name + "; nothing was run");
    return;
  }
  // Stopping is checked after the authentication and grant checks, so those refusals come first
  // even while stopping; Connection: close ends the client's connection with this answer.
  if (stopping_.load()) {
    response.set_header("Connection", "close");
    Answer(response, 503, "the daemon is stopping; nothing was run: send the request again");
    return;
  }

  std::optional<std::string> key;
  // Only operators that hand orders over need a key; for the others `key` stays nullopt and the
  // body goes to the module unchanged.
  if (info->hands_over) {
    if (!request.has_header("Idempotency-Key")) {
      Answer(response, 400,
             "the operator " + info->name +
                 " hands orders over: the request needs an Idempotency-Key header, sent again "
                 "unchanged with the same body when no response arrived; nothing was run");
      return;
    }
    // Without a ledger a repeated key could not be answered from it, so the request is refused
    // before the key is read.
    if (!info->keeps_records) {
      Answer(response, 501,
             "the module of " + object +
                 " keeps no hand-over ledger, so a response lost on its way could not be sent "
                 "again: the daemon does not run its hand-overs; nothing was run");
      return;
    }
    try {
      notes.key = ReadIdempotencyKey(request.get_header_value("Idempotency-Key"));
    } catch (const BodyRefused& refused) {
      Answer(response, refused.Status(), std::string(refused.what()) + "; nothing was run");
      return;
    }
    // Keys are the partner's own: another partner sending the same key is
    // another hand-over, never this one's stored response.
    key = partner->name + "/" + notes.key;
  }

  // The partner's encoding is the default; the query parameter overrides it, but only in the
  // spellings listed, so "Utf-8" is refused.
  host::ResponseEncoding encoding = partner->encoding;
  if (request.has_param("encoding")) {
    const std::string asked = request.get_param_value("encoding");
    if (asked == "UTF-8" || asked == "utf-8") {
      encoding = host::ResponseEncoding::kUtf8;
    } else if (asked == "GB2312" || asked == "gb2312") {
      encoding = host::ResponseEncoding::kGb2312;
    } else {
      Answer(response, 400, "encoding is UTF-8 or GB2312, not '" + asked + "'; nothing was run");
      return;
    }
  }

  PreparedRequest prepared;
  try {
    // With a key, the text the module gets carries it as HandOverKey.
    prepared = PrepareRequest(request.body, key);
  } catch (const BodyRefused& refused) {
    Answer(response, refused.Status(), std::string(refused.what()) + "; nothing was run");
    return;
  }
  // A nullopt factory asks for the grant of requests that name none.
  if (!MayUseFactory(*partner, prepared.factory)) {
    Answer(response, 403,
           "the partner " + partner->name + " is not granted " +
               (prepared.factory ? "the factory '" + *prepared.factory + "'"
                                 : std::string("requests without a Factory (the connection's own "
                                               "database)")) +
               "; nothing was run");
    return;
  }

  // The in-flight gauge is raised only around the module's run, not around the checks above.
  counters_.RequestBegins();
  Exchange exchange = objects_.Run(object, info->name, partner->name, prepared.text, encoding);
  counters_.RequestEnds();
  // Copied for Logged before the switch, so the counts hold for every result.
  notes.orders = exchange.orders;
  notes.replay = exchange.replay;
  switch (exchange.result) {
    case Exchange::Result::kFailed:
      Answer(response, 500, "the module failed: " + exchange.failure);
      return;
    // The commit may have happened, so the response is kept on disk, the daemon's log says where,
    // and the client is told to resend with the same key and try again in 5 seconds.
    case Exchange::Result::kOutcomeUnknown: {
      const std::string kept = KeepAside(config_.state_dir, partner->name, notes.key, exchange.bytes);
      AccessLog::Say("the hand-over of partner " + partner->name + ", key " + notes.key +
                     " may or may not be committed (" + exchange.failure + "); its response is kept at " +
                     kept);
      response.set_header("Retry-After", "5");
      Answer(response, 503,
             "the hand-over's commit could not be confirmed (" + exchange.failure +
                 "); send the request again with the same Idempotency-Key");
      return;
    }
    // A confirm failure still has a response to read, but its status is forced to 503 below.
    case Exchange::Result::kConfirmFailed:
    case Exchange::Result::kDone:
      break;
  }
  const ResponseOutcome outcome = ReadResponseOutcome(exchange.xml);
  // E.g. Status 0 with kConfirmFailed answers 503, while Status 0 with kDone answers 200.
  response.status = exchange.result == Exchange::Result::kConfirmFailed ? 503 : HttpStatusFor(outcome);
  // Every 503 here, whether from a confirm failure or from a hand-over that could not begin, asks
  // the client to retry in 1 second.
  if (response.status == 503) response.set_header("Retry-After", "1");
  if (outcome.status) response.set_header("Gateway-Status", std::to_string(*outcome.status));
  // A negative order count gets no header.
  if (exchange.orders >= 0) response.set_header("Gateway-Orders", std::to_string(exchange.orders));
  if (info->hands_over) response.set_header("Gateway-Replay", exchange.replay ? "yes" : "no");
  // The log's note uses the response's Error, or the exchange's failure when the response has
  // none.
  if (response.status != 200) notes.note = outcome.error.empty() ? exchange.failure : outcome.error;
  // The body is the module's bytes in the chosen encoding, and the charset in Content-Type matches
  // them.
  response.body = std::move(exchange.bytes);
  response.set_header("Content-Type",
                      std::string("application/xml; charset=") + Charset(encoding));
}

void Service::Logged(const httplib::Request& request, const httplib::Response& response) {
  RequestNotes& notes = CurrentRequest();
  // A second call for the same request writes nothing, so each request gets one record and one
  // count.
  if (notes.logged) return;
  notes.logged = true;
  const double seconds = std::chrono::duration<double>(Clock::now() - notes.started).count();
  if (notes.deadline_passed) counters_.CountSlowClient();
  // Only operator paths, plus 404 and 413, are counted by series, so /healthz and /metrics add
  // nothing.
  if (request.path.rfind("/objects/", 0) == 0 || response.status == 404 || response.status == 413)
    counters_.CountRequest(notes.object, notes.operater, response.status, seconds, notes.orders,
                           notes.replay);
  AccessRecord record;
  record.remote = request.remote_addr + ":" + std::to_string(request.remote_port);
  record.partner = notes.partner;
  record.method = request.method;
  record.path = request.path;
  // The parsed key when there is one, otherwise the raw header, so a refused key is still logged
  // as sent.
  record.key = notes.key.empty() ? request.get_header_value("Idempotency-Key") : notes.key;
  record.status = response.status;
  record.orders = notes.orders;
  record.replay = notes.replay;
  record.bytes = response.body.size();
  record.seconds = seconds;
  record.note = notes.note;
  log_.Write(record);
}

// Such a connection has no partner, method or path, only its address, the 408 and the time it was
// held.
void Service::LogDropped(const RequestNotes& notes, const std::string& remote) {
  AccessRecord record;
  record.remote = remote;
  record.status = 408;
  record.seconds = std::chrono::duration<double>(Clock::now() - notes.started).count();
  record.note = "the request did not arrive within the time allowed; the connection was closed";
  log_.Write(record);
}

}  // namespace gateway::daemon
