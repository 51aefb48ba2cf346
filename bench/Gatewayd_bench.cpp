// gatewayd against gatewayhost started once per request (what a scheduled job
// does today), on demo gateway roots made with the demo generator:
//   - small hand-overs of 10 orders each with 1, 4 and 16 clients at once:
//     hand-overs per second and latency percentiles;
//   - one hand-over of every order of a 100,000-line root: wall time.
// Each small request names its own 10 orders (TC001 and a TC002 IN list read
// from the factory database beforehand), so every request hands over exactly
// 10 orders and no two requests compete for the same ones.
//
// With a module that keeps no hand-over ledger the daemon runs no hand-over
// (501); the program then measures "Help" the same way (the daemon's and the
// process start's cost per request without the database) and says so.
//
//   build/bench/Gatewayd_bench [--requests N] [--workers N] [--big-lines N]
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gatewayd/PartnerTokens.h"

// Passed to every posix_spawn so each started program inherits this process's environment,
// including the GATEWAY_REGISTRY that main sets before anything is spawned.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using gateway::daemon::DigestHex;
using gateway::daemon::DigestOf;

// The bearer token every request sends; the daemon's configuration holds only its digest, written
// by Daemon under TokenSha256.
const std::string kToken = "bench-token-0123456789abcdefghijklmnopqrstu";
// The twenty semicolon-separated columns each request asks for, joined into PropertyList by
// Root::Request.
const std::string kColumns =
    "TC001;TC002;TC003;TC004;MA002;TC005;MF002;TC018C;TD003;TD004;TD005;TD006;TD008;TD009;"
    "TD010;TD011;TD012;MC002;TC035;CREATE_DATE";

// Creates or truncates the file; binary mode keeps the newlines exactly as written.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Runs a program and waits for it: stdout replaces `out`, stderr is appended to `err`, so many
// runs can share one error log. Returns the exit code, or -1 when the program did not exit
// normally; throws only when the spawn itself fails.
int Run(const std::vector<std::string>& arguments, const std::string& out = "/dev/null",
        const std::string& err = "/dev/null") {
  // A copy, because posix_spawn wants non-const char pointers.
  std::vector<std::string> all = arguments;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so argv[0] must be a path to the program.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A demo root with the ledger on, and its orders grouped ten by ten.
struct Root {
  std::string folder;
  std::vector<std::string> requests;  // each for 10 orders of one TC001
  // Removes any earlier root at this path, generates `orders` orders of `lines` lines each,
  // switches the ledger on, makes its tables, then groups the open orders into requests.
  Root(const std::string& at, int orders, int lines) : folder(at) {
    fs::remove_all(folder);
    if (Run({GATEWAY_DEMO_GENERATOR, "--root", folder, "--orders", std::to_string(orders), "--lines-per-order",
             std::to_string(lines), "--seed", "1", "--module", GATEWAY_MODULE_PATH}) != 0)
      throw std::runtime_error("the demo generator failed");
    // Replaces the generated configuration: log off, the SQLite provider over erp.db, and the
    // ledger enabled.
    Write(folder + "/GatewayConfig.ini",
          "[Options]\nKeepLog=0\n[Connection]\nProvider=Provider=SQLite;Data Source=erp.db\n[Ledger]\nEnabled=Y\n");
    // The ledger's tables are made by the operator's command, as in use.
    if (Run({GATEWAY_LEDGER_TOOL_PATH, "--library", Module(), "create"}) != 0)
      throw std::runtime_error("gatewayledger create failed");
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/ERP_F01.db").c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    // Sorting by TC001 then TC002 keeps each TC001's orders adjacent, which the grouping below
    // relies on.
    sqlite3_prepare_v2(db, "select TC001, TC002 from PURTC where TC035 = 'N' order by TC001, TC002", -1,
                       &statement, nullptr);
    std::string type, list;
    int count = 0;
    // Emits a request only for a full group of ten and drops a shorter remainder. Example: a TC001
    // with 23 open orders yields two requests, and its last three orders go into none.
    const auto flush = [&] {
      if (count == 10)
        requests.push_back(Request("<Condition Type=\"and\"><Property Name=\"TC001\" Type=\"=\" Value=\"" + type +
                                   "\"/><Property Name=\"TC002\" Type=\"IN\" Value=\"" + list + "\"/></Condition>"));
      list.clear();
      count = 0;
    };
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const std::string tc001 = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      const std::string tc002 = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
      // A new TC001 closes the previous one's group before the type changes.
      if (tc001 != type) {
        flush();
        type = tc001;
      }
      // Example: three orders give "A;B;C"; the semicolon matches the Seperator element of the
      // request.
      list += (count == 0 ? "" : ";") + tc002;
      // The tenth order emits the request at once and starts a fresh group of the same TC001.
      if (++count == 10) flush();
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  // Wraps a condition into a whole request body; also used for the probe and the large hand-over
  // in main.
  static std::string Request(const std::string& condition) {
    return "<Request><Seperator>;</Seperator><DateFormat>yyyy-mm-dd hh:nn:ss</DateFormat><Factory>F01</Factory>"
           "<PropertyList>" + kColumns + "</PropertyList>" + condition +
           "<OrderList>TC001;TC002;TD003</OrderList></Request>";
  }
  // The module inside the root, loaded by the ledger tool and by gatewayhost.
  std::string Module() const { return folder + "/Bin/PurchaseOrder.so"; }
};

// Writes gatewayd.conf and the ready file into `folder`, so main keeps at most one Daemon alive at
// a time; the URL is read from the ready file.
struct Daemon {
  pid_t pid = 0;
  std::string url;
  Daemon(const std::string& folder, const Root& root, int workers) {
    Write(folder + "/gatewayd.conf",
          "[Service]\nListen=http://127.0.0.1:0\nRoot=" + root.folder + "\nWorkers=" + std::to_string(workers) +
              "\nThreadsPerWorker=8\nAccessLog=" + folder + "/access.log\n[Limits]\nMaxBodyBytes=10485760\n"
              "[Partner bench]\nTokenSha256=" + DigestHex(DigestOf(kToken)) + "\nOperators=*\nFactories=*\n");
    const std::string ready = folder + "/ready";
    // Without this a previous daemon's URL could be read before the new daemon writes its own.
    fs::remove(ready);
    std::vector<std::string> all{GATEWAYD_PATH, "--config", folder + "/gatewayd.conf", "--ready-file", ready};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    // Polls every 50 ms, up to 600 times (about 30 s), until the file yields a non-empty first
    // word.
    for (int i = 0; i < 600 && url.empty(); ++i) {
      std::ifstream(ready) >> url;
      if (url.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (url.empty()) throw std::runtime_error("gatewayd did not start");
  }
  // Waits after SIGTERM so the next Daemon does not start while this one still runs.
  ~Daemon() {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
};

struct Result {
  double seconds = 0;
  // One entry per request, failed ones included.
  std::vector<double> latencies;  // ms
  int failures = 0;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

void Report(const std::string& what, int clients, const Result& result) {
  // The rate counts every request, failed ones too, over the whole level's wall time.
  const double rate = static_cast<double>(result.latencies.size()) / result.seconds;
  std::printf("| %s | %d | %zu | %.1f | %.1f | %.1f | %.1f | %.1f | %d |\n", what.c_str(), clients,
              result.latencies.size(), rate, Percentile(result.latencies, 0.5), Percentile(result.latencies, 0.9),
              Percentile(result.latencies, 0.99), Percentile(result.latencies, 1.0), result.failures);
  std::fflush(stdout);
}

// Runs `requests` (taken in turn by `clients` threads) through `one`.
template <class One>
Result Drive(int clients, const std::vector<std::string>& requests, One one) {
  // Threads claim indexes from a shared atomic counter, so each request runs exactly once and no
  // thread idles while requests remain; the mutex guards only the result. The clock starts before
  // the threads are created.
  Result result;
  std::mutex mutex;
  std::atomic<size_t> next{0};
  const auto begun = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c)
    threads.emplace_back([&, c] {
      while (true) {
        const size_t i = next++;
        if (i >= requests.size()) return;
        const auto start = Clock::now();
        const bool ok = one(c, i, requests[i]);
        // Measured before taking the lock, so waiting for the mutex adds nothing to the latency.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard<std::mutex> lock(mutex);
        result.latencies.push_back(ms);
        if (!ok) ++result.failures;
      }
    });
  for (std::thread& t : threads) t.join();
  result.seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int per_level = 160;
  int workers = 2;
  int big_lines = 100000;
  // Options are read in pairs: an unknown option's value is skipped and a last option without a
  // value is ignored; atoi makes a non-number 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--requests") per_level = std::atoi(argv[i + 1]);
    if (option == "--workers") workers = std::atoi(argv[i + 1]);
    if (option == "--big-lines") big_lines = std::atoi(argv[i + 1]);
  }
  // A folder per process id, so concurrent runs do not share files.
  const std::string base = (fs::temp_directory_path() / ("gatewayd-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(base);
  // Set before anything is spawned, so the generator, ledger tool, daemon and gatewayhost all
  // inherit it.
  setenv("GATEWAY_REGISTRY", (base + "/no-registry.ini").c_str(), 1);
  try {
    // Enough orders for every level, each request 10 of its own.
    const int levels = 3;
    // Some generated orders are handed over already, and each TC001 leaves a
    // remainder of fewer than ten: half as many again, and some.
    Root root(base + "/small", per_level * levels * 2 * 15 + 500, 5);
    // Three levels, run once through the daemon and once through gatewayhost, need per_level·6
    // requests: 960 by default, from a root of 14,900 five-line orders.
    if (root.requests.size() < static_cast<size_t>(per_level * levels * 2))
      throw std::runtime_error("the root holds too few orders for the requests");
    std::string operater = "GetData";
    {
      // A one-worker daemon answers one request; a 501, or no answer at all, switches the
      // measurement to Help.
      Daemon probe(base, root, 1);
      httplib::Client client(probe.url);
      const auto answer = client.Post("/objects/PurchaseOrder/operators/GetData",
                                      {{"Authorization", "Bearer " + kToken}, {"Idempotency-Key", "probe"}},
                                      Root::Request("<Condition><Property Name=\"TC001\" Type=\"=\" Value=\"none\"/></Condition>"),
                                      "application/xml");
      if (!answer || answer->status == 501) {
        operater = "Help";
        std::printf("The module keeps no hand-over ledger: the daemon runs no hand-over, so \"Help\" is "
                    "measured instead (per-request cost without the database).\n\n");
      }
    }
    const std::string path = "/objects/PurchaseOrder/operators/" + operater;
    std::printf("| what | clients | requests | per second | p50 ms | p90 ms | p99 ms | max ms | failed |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    // Advanced by per_level at each of the six levels, so every level takes its own slice of
    // root.requests; the check above guarantees enough.
    size_t used = 0;
    for (const int clients : {1, 4, 16}) {
      std::vector<std::string> slice(root.requests.begin() + static_cast<long>(used),
                                     root.requests.begin() + static_cast<long>(used + static_cast<size_t>(per_level)));
      used += static_cast<size_t>(per_level);
      Daemon daemon(base, root, workers);
      // One keep-alive client per thread, indexed by the thread number Drive passes, so no
      // connection is shared.
      std::vector<std::unique_ptr<httplib::Client>> connections;
      for (int c = 0; c < clients; ++c) {
        connections.push_back(std::make_unique<httplib::Client>(daemon.url));
        connections.back()->set_read_timeout(120);
        connections.back()->set_keep_alive(true);
        connections.back()->set_tcp_nodelay(true);
      }
      // The key joins `used`, already advanced for this level, with the index: the first level
      // sends k-160-0 to k-160-159, never repeated at later levels.
      const Result result = Drive(clients, slice, [&](int c, size_t i, const std::string& body) {
        const auto answer = connections[static_cast<size_t>(c)]->Post(
            path, {{"Authorization", "Bearer " + kToken}, {"Idempotency-Key", "k-" + std::to_string(used) + "-" + std::to_string(i)}},
            body, "application/xml");
        // Any status other than 200 counts as a failure and is logged with the status or httplib's
        // error.
        if (!answer || answer->status != 200)
          std::fprintf(stderr, "failed: %s\n",
                       answer ? std::to_string(answer->status).c_str() : httplib::to_string(answer.error()).c_str());
        return answer && answer->status == 200;
      });
      Report("gatewayd " + operater + " (" + std::to_string(workers) + " workers)", clients, result);
    }
    for (const int clients : {1, 4, 16}) {
      std::vector<std::string> slice(root.requests.begin() + static_cast<long>(used),
                                     root.requests.begin() + static_cast<long>(used + static_cast<size_t>(per_level)));
      used += static_cast<size_t>(per_level);
      // Files are named by position in the slice and rewritten for each level before Drive starts.
      for (size_t i = 0; i < slice.size(); ++i) Write(base + "/request-" + std::to_string(i) + ".xml", slice[i]);
      // A response file of its own per request: gatewayhost never replaces a
      // response whose orders it handed over, as a scheduled job's are.
      const Result result = Drive(clients, slice, [&](int, size_t i, const std::string&) {
        // Example output name: response-4-17.xml for the fourth level's... client count 4, index
        // 17; the names never repeat across levels. Every run appends its stderr to one
        // gatewayhost.err.
        return Run({GATEWAY_HOST_PATH, "--library", root.Module(), "--operator", operater, "--output",
                    base + "/response-" + std::to_string(clients) + "-" + std::to_string(i) + ".xml",
                    base + "/request-" + std::to_string(i) + ".xml"},
                   "/dev/null", base + "/gatewayhost.err") == 0;
      });
      Report("gatewayhost per request " + operater, clients, result);
    }

    // One large hand-over: every order of a root of big_lines lines.
    if (operater == "GetData") {
      std::printf("\n| one hand-over of | response | gatewayd | gatewayhost |\n|---|---|---|---|\n");
      // TC035 = N selects every order not yet handed over, which on a fresh root is all of them.
      const std::string all = Root::Request("<Condition><Property Name=\"TC035\" Type=\"=\" Value=\"N\"/></Condition>");
      double daemon_ms = 0, host_ms = 0;
      size_t bytes = 0;
      {
        // big_lines/5 orders of five lines: 20,000 orders for the default 100,000 lines.
        Root big(base + "/big", big_lines / 5, 5);
        Daemon daemon(base, big, workers);
        httplib::Client client(daemon.url);
        client.set_read_timeout(600);
        // The timer covers only the POST, not generating the root or starting the daemon.
        const auto start = Clock::now();
        const auto answer = client.Post(path, {{"Authorization", "Bearer " + kToken}, {"Idempotency-Key", "big"}}, all,
                                        "application/xml");
        daemon_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Zero when the request got no answer.
        bytes = answer ? answer->body.size() : 0;
      }
      {
        // Root's constructor removes the folder first, so gatewayhost gets a root whose orders the
        // daemon run has not handed over.
        Root big(base + "/big", big_lines / 5, 5);
        Write(base + "/all.xml", all);
        const auto start = Clock::now();
        // Timed from spawn to exit, process start included; the exit code is not checked and no
        // operator option is passed.
        Run({GATEWAY_HOST_PATH, "--library", big.Module(), "--output", base + "/big.xml", base + "/all.xml"});
        host_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      std::printf("| %d lines | %.1f MB | %.0f ms | %.0f ms |\n", big_lines, static_cast<double>(bytes) / 1e6, daemon_ms,
                  host_ms);
    }
  } catch (const std::exception& error) {
    // Any exception removes the temporary folder and ends with 1.
    std::fprintf(stderr, "Gatewayd_bench: %s\n", error.what());
    fs::remove_all(base);
    return 1;
  }
  // Setting GATEWAYD_BENCH_KEEP keeps the folder, with its responses and logs, after a successful
  // run.
  if (std::getenv("GATEWAYD_BENCH_KEEP") == nullptr) fs::remove_all(base);
  return 0;
}
