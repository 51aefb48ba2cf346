// Every order handed over exactly once, end to end: gatewayhost processes on
// demo gateway roots run at once, are killed, wait on a locked database and
// get outputs that cannot take their response; the factory database is
// checked afterwards with SQLite itself.
#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "data/CuttingProxy.h"
#include "data/DataTestSupport.h"
#include "data/PgTestServer.h"
#include "data/TestDatabase.h"
#include "demo/DemoGeneratorPath.h"
#include "gatewayhost/HostDryRun.h"
#include "gatewayhost/HostResponse.h"
#include "text/ListText.h"
#include "text/TextCase.h"
#include "tools/HandOverCheck.h"
#include "tools/HostProgram.h"

namespace gateway::host {
namespace {

namespace fs = std::filesystem;
using gateway::testing::AsSet;
using gateway::testing::kDemoGenerator;
using gateway::testing::OrdersOf;
using gateway::testing::SqliteColumn;
using gateway::testing::ReadFile;
using gateway::testing::TempFolder;
using gateway::testing::WriteFile;
using gateway::testing_data::DriverKind;

// Factory F01's orders not handed over yet, one row per order line; `also`:
// further condition items.
std::string Request(const std::string& columns, const std::string& also = "") {
  const std::string condition = "<Condition Type=\"and\"><Property Name=\"TC035\" Type=\"=\" "
                                "Value=\"N\"/>" + also + "</Condition>";
  return "<Request><Seperator>;</Seperator><DateFormat>yyyy-mm-dd hh:nn:ss</DateFormat>"
         "<Factory>F01</Factory><PropertyList>" +
         columns + "</PropertyList>" + condition +
         "<OrderList>TC001;TC002;TD003</OrderList></Request>";
}
const std::string kNarrow = "TC001;TC002;TD003";
// Twenty columns: at 2,000 orders of 5 lines a response of about 1.1 MB.
const std::string kWide =
    "TC001;TC002;TC003;TC004;MA002;TC005;MF002;TC018C;TD003;TD004;TD005;TD006;TD008;TD009;"
    "TD010;TD011;TD012;MC002;TC035;CREATE_DATE";

// The items of a list text joined by ";".
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> items;
  SplitToList(text, ";", items);
  return items;
}

std::string StatusOf(const std::string& response) {
  static const std::regex status("<Status>([^<]*)</Status>");
  std::smatch match;
  return std::regex_search(response, match, status) ? match[1].str() : "(none)";
}

// A demo gateway root of `orders` orders of 5 lines, reached through the
// given driver, with the built module and tracing off. On the PostgreSQL test
// server the data are written into a database of the root's own.
class HandOverRoot {
 public:
  HandOverRoot(int orders, DriverKind driver, const std::string& connection_extra = "") {
    std::string odbc;
    if (driver == DriverKind::kPostgres) {
      server_ = std::make_unique<gateway::testing_data::PgScratchDatabase>();
      odbc = server_->OdbcString();
    }
    const std::string command = std::string(kDemoGenerator) + " --root " + Root() + " --orders " +
                                std::to_string(orders) + " --lines-per-order 5 --seed 1 --module " +
                                GATEWAY_MODULE_PATH + (odbc.empty() ? "" : " --odbc '" + odbc + "'") +
                                " >" + folder_.Path("generator.out") + " 2>&1";
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("the demo generator failed: " + ReadFile(Path("generator.out")));
    }
    // The hosts run as the module's own login, which may read and mark, no more.
    if (server_) server_->GrantGateway();
    const std::string provider =
        driver == DriverKind::kSqlite     ? "Provider=SQLite;Data Source=erp.db"
        : driver == DriverKind::kPostgres ? "Provider=MSDASQL;" + server_->GatewayOdbcString()
                                          : gateway::testing_data::ConnectionStringFor(
                                                driver, Root() + "/erp.db");
    WriteFile(Root() + "/GatewayConfig.ini",
              "[Options]\nKeepLog=0\n[Connection]\nProvider=" + provider + connection_extra + "\n");
    WriteFile(folder_.Path("narrow.xml"), Request(kNarrow));
    WriteFile(folder_.Path("wide.xml"), Request(kWide));
    marked_before_ = Marked();
    if (driver != DriverKind::kSqlite) {
      // unixODBC keeps caches it never frees; unloaded with the module at the
      // host's end, a sanitizer build's leak check reports them and fails the
      // host. The hosts of this root skip that check (the same runs through
      // the SQLite driver keep it).
      const char* options = std::getenv("ASAN_OPTIONS");
      sanitizer_ = std::make_unique<gateway::testing::ScopedEnv>(
          "ASAN_OPTIONS", std::string(options != nullptr ? options : "") + ":detect_leaks=0");
    }
  }

  std::string Root() const { return folder_.Path("root"); }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::string Factory() const { return Root() + "/ERP_F01.db"; }

  std::vector<std::string> Arguments(const std::string& request,
                                     const std::string& output = "") const {
    std::vector<std::string> arguments{"--library", Root() + "/Bin/PurchaseOrder.so"};
    if (!output.empty()) arguments.insert(arguments.end(), {"--output", output});
    arguments.push_back(Path(request));
    return arguments;
  }

  // The orders marked as the root was made (the demo data hands some over).
  const std::set<std::string>& MarkedBefore() const { return marked_before_; }

  // The orders the factory's database holds marked, read through a
  // connection of the test's own.
  std::set<std::string> Marked() const {
    if (!server_) {
      return AsSet(
          SqliteColumn(Factory(), "select TC001 || '-' || TC002 from PURTC where TC035 = 'Y'"));
    }
    return AsSet(gateway::testing_data::ConnectionColumn(
        "Provider=MSDASQL;" + server_->OdbcString(),
        "select TC001 || '-' || TC002 from ERP_F01.PURTC where TC035 = 'Y'"));
  }

  // Runs the host with `arguments` to the end.
  Outcome Run(const std::vector<std::string>& arguments) const {
    return RunHostProgram(folder_, arguments);
  }

  // Runs one request to the end into `output`; the response. The host exits
  // with `status`: 0, or 3 for a response that reports a failure.
  std::string RunToEnd(const std::string& request, const std::string& output,
                       int status = 0) const {
    const Outcome outcome = RunHostProgram(folder_, Arguments(request, output));
    EXPECT_EQ(outcome.status, status) << outcome.err;
    return ReadFile(output);
  }

  // The next request hands over every order left, none of those marked
  // before or `delivered` since, and nothing is left after it.
  void ExpectTheNextRequestReturnsAll(const std::set<std::string>& delivered = {}) const {
    const std::string response = RunToEnd("narrow.xml", Path("next.xml"));
    EXPECT_EQ(StatusOf(response), "0") << response;
    const std::set<std::string> returned = AsSet(OrdersOf(response));
    EXPECT_FALSE(returned.empty());
    std::set<std::string> expected = marked_before_;
    expected.insert(delivered.begin(), delivered.end());
    for (const std::string& order : returned) EXPECT_EQ(expected.count(order), 0u) << order;
    expected.insert(returned.begin(), returned.end());
    EXPECT_EQ(Marked(), expected);
    EXPECT_TRUE(OrdersOf(RunToEnd("narrow.xml", Path("after.xml"))).empty());
  }

 private:
  TempFolder folder_;
  gateway::testing::ScopedEnv registry_{"GATEWAY_REGISTRY", folder_.Path("root/registry.ini")};
  std::unique_ptr<gateway::testing::ScopedEnv> sanitizer_;
  std::unique_ptr<gateway::testing_data::PgScratchDatabase> server_;
  std::set<std::string> marked_before_;
};

// The link to PostgreSQL cut right after the COMMIT went out, and the server
// out of reach from then on: the host cannot learn whether its orders were
// handed over. It keeps the complete response aside, never removed, says where,
// and exits with 4; the orders it holds are the ones marked.
TEST(HandOverOutcomeTest, AnUnknownCommitKeepsTheResponseAsideAndExitsWithFour) {
  if (gateway::testing_data::PostgresSkipped()) GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
  HandOverRoot root(20, DriverKind::kPostgres);
  const auto& server = gateway::testing_data::SharedPgServer();
  gateway::testing_data::CuttingProxy proxy(server.host, server.port);
  const std::string config = ReadFile(root.Root() + "/GatewayConfig.ini");
  const std::string port = "Port=" + server.port + ";";
  ASSERT_NE(config.find(port), std::string::npos) << config;
  WriteFile(root.Root() + "/GatewayConfig.ini",
            std::regex_replace(config, std::regex(port), "Port=" + proxy.Port() + ";"));
  proxy.CutAt("COMMIT", true, true);
  const std::string output = root.Path("out.xml");
  const Outcome outcome = root.Run(root.Arguments("narrow.xml", output));
  EXPECT_EQ(outcome.status, 4) << outcome.err;
  EXPECT_EQ(proxy.Cuts(), 1);
  EXPECT_NE(outcome.err.find("(code -9102); the response is kept aside, complete, in '"),
            std::string::npos)
      << outcome.err;
  EXPECT_FALSE(fs::exists(output));
  std::string kept;
  for (const auto& entry : fs::directory_iterator(root.Path(""))) {
    if (entry.path().filename().string().starts_with("out.xml.")) kept = entry.path().string();
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(outcome.err.find(kept), std::string::npos) << outcome.err;
  const std::set<std::string> delivered = AsSet(OrdersOf(ReadFile(kept)));
  EXPECT_FALSE(delivered.empty());
  // The server committed: exactly the kept orders are marked anew.
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(delivered.begin(), delivered.end());
  EXPECT_EQ(root.Marked(), expected);
}

class HandOverTest : public ::testing::TestWithParam<DriverKind> {};

// Hosts at once, through every driver and on a database server too.
class HandOverAtOnceTest : public HandOverTest {};

TEST_P(HandOverAtOnceTest, HostsRunningAtOnceHandEveryOrderOverExactlyOnce) {
  const HandOverRoot root(400, GetParam());
  constexpr int kHosts = 4;
  std::vector<std::unique_ptr<HostProcess>> hosts;
  for (int i = 0; i < kHosts; ++i) {
    const std::string n = std::to_string(i);
    hosts.push_back(
        std::make_unique<HostProcess>(root.Arguments("narrow.xml", root.Path("r" + n + ".xml")),
                                      HostProcess::Output{}, root.Path("err" + n)));
  }
  std::map<std::string, int> responses_per_order;
  for (int i = 0; i < kHosts; ++i) {
    const std::string n = std::to_string(i);
    const int status = hosts[static_cast<size_t>(i)]->Wait();
    const std::string response = ReadFile(root.Path("r" + n + ".xml"));
    // Each got the lock in time, or says clearly that it did not (and exits
    // with 3, for a response that reports a failure).
    if (StatusOf(response) == "0") {
      EXPECT_EQ(status, 0) << ReadFile(root.Path("err" + n));
    } else {
      EXPECT_EQ(status, 3) << ReadFile(root.Path("err" + n));
      EXPECT_NE(response.find("locked"), std::string::npos) << response;
      EXPECT_TRUE(OrdersOf(response).empty()) << response;
    }
    for (const std::string& order : AsSet(OrdersOf(response))) ++responses_per_order[order];
  }
  ASSERT_FALSE(responses_per_order.empty());
  std::set<std::string> returned;
  for (const auto& [order, responses] : responses_per_order) {
    EXPECT_EQ(responses, 1) << order << " is in " << responses << " responses";
    EXPECT_EQ(root.MarkedBefore().count(order), 0u) << order;
    returned.insert(order);
  }
  // Every order in a response is marked, and every order marked is in one.
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(returned.begin(), returned.end());
  EXPECT_EQ(root.Marked(), expected);
  // Nothing eligible was left behind.
  EXPECT_TRUE(OrdersOf(root.RunToEnd("narrow.xml", root.Path("after.xml"))).empty());
}

TEST_P(HandOverTest, ALockHeldTooLongIsAClearErrorAndMarksNothing) {
  const HandOverRoot root(40, GetParam(), ";Connect Timeout=1");
  // Another program holds the factory database's write lock.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open_v2(root.Factory().c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string response = root.RunToEnd("narrow.xml", root.Path("locked.xml"), 3);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);

  EXPECT_NE(response.find("<Error>Cannot begin the hand-over"), std::string::npos) << response;
  EXPECT_NE(response.find("ERP_F01.db"), std::string::npos) << response;
  EXPECT_NE(response.find("locked"), std::string::npos) << response;
  EXPECT_EQ(StatusOf(response), "-1");
  EXPECT_TRUE(OrdersOf(response).empty()) << response;
  EXPECT_EQ(root.Marked(), root.MarkedBefore());
  root.ExpectTheNextRequestReturnsAll();
}

INSTANTIATE_TEST_SUITE_P(Drivers, HandOverAtOnceTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc,
                                           DriverKind::kPostgres),
                         [](const ::testing::TestParamInfo<DriverKind>& param) {
                           return gateway::testing_data::DriverName(param.param);
                         });
INSTANTIATE_TEST_SUITE_P(Drivers, HandOverTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc),
                         [](const ::testing::TestParamInfo<DriverKind>& param) {
                           return gateway::testing_data::DriverName(param.param);
                         });

class HostFailureTest : public ::testing::Test {};

// Waits until `done` holds, for at most ten seconds.
template <class Condition>
bool WaitFor(Condition done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(HostFailureTest, AHostKilledInTheMiddleHandsNothingOver) {
  struct Case {
    const char* name;
    bool while_marking;  // else: while it writes the response
  };
  for (const Case c : {Case{"while marking", true}, Case{"while writing the response", false}}) {
    SCOPED_TRACE(c.name);
    const HandOverRoot root(2000, DriverKind::kSqlite);
    const std::string journal = root.Factory() + "-journal";
    std::unique_ptr<HostProcess> host;
    if (c.while_marking) {
      // Every marking statement now takes a while: the host is still marking
      // when the journal of its first change appears.
      gateway::testing_data::RunSqlite(
          root.Factory(),
          "create table Slow (x integer);"
          "insert into Slow with recursive n(x) as (select 1 union all select x + 1 from n"
          " where x < 200) select x from n;"
          "create trigger SlowMarking after update of TC035 on PURTC begin"
          " select count(*) from Slow a, Slow b, Slow c where a.x + b.x + c.x < 0; end;");
      host = std::make_unique<HostProcess>(root.Arguments("narrow.xml", root.Path("out.xml")),
                                           HostProcess::Output{}, root.Path("host.err"));
      ASSERT_TRUE(WaitFor([&] { return fs::exists(journal); }));
    } else {
      // The response (over 200 KB) fills the pipe nobody reads: the host has
      // marked everything and waits in its write, before any commit.
      std::vector<std::string> arguments = root.Arguments("narrow.xml");
      arguments.insert(arguments.begin(), "--hand-over-to-stream");
      host = std::make_unique<HostProcess>(arguments, HostProcess::Output{"", true},
                                           root.Path("host.err"));
      char first[64];
      ASSERT_GT(::read(host->Pipe(), first, sizeof first), 0);
    }
    host->Kill();
    EXPECT_EQ(host->Wait(), -1);
    host.reset();
    EXPECT_EQ(root.Marked(), root.MarkedBefore());
    // What a crash before the commit leaves: no response, at most its
    // unfinished temporary file and the lock file of its claim.
    EXPECT_FALSE(fs::exists(root.Path("out.xml")));
    for (const auto& entry : fs::directory_iterator(root.Path(""))) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("out.xml.", 0) == 0 && name != "out.xml.lock") {
        EXPECT_TRUE(name.ends_with(".tmp")) << name;
        EXPECT_EQ(fs::file_size(entry.path()), 0u) << name;
      }
    }
    if (c.while_marking)
      gateway::testing_data::RunSqlite(root.Factory(), "drop trigger SlowMarking");
    root.ExpectTheNextRequestReturnsAll();
  }
}

TEST_F(HostFailureTest, AResponseThatCannotBeStoredHandsNothingOverAndKeepsTheOldOne) {
  // The sizes below hold for the demo root of 2,000 orders of 5 lines (seed
  // 1) and the twenty-column request: its response is about 1.1 MB; marking
  // it writes a rollback journal of under 0.6 MB; the factory database is
  // 3.5 MB, and the commit writes pages beyond 2 MB of it.
  struct Case {
    const char* name;
    bool to_file;      // --output FILE, else standard output
    std::string file;  // --output, when not the root's own file
    rlim_t file_size;
    bool pipe_closed;  // standard output is a pipe whose reader has gone
    const char* message;
    int status = 1;
  };
  const Case cases[] = {
      {"a full device", true, "/dev/full", RLIM_INFINITY, false,
       "cannot write '/dev/full': No space left on device"},
      {"a file size limit below the response", true, "", 850 * 1024, false, "File too large"},
      // The commit fails, and so does the look afterwards: rolling the
      // journal back writes past the limit too. Whether the orders are marked
      // is not known in the host, so the response is kept aside, whole; the
      // next process rolls the journal back (nothing marked).
      {"a file size limit that fails the commit", true, "", 2048 * 1024, false,
       "wide.xml': The hand-over's commit failed and whether it took effect could not be learnt",
       4},
      {"a pipe nobody reads", false, "", RLIM_INFINITY, true,
       "cannot write standard output: Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HandOverRoot root(2000, DriverKind::kSqlite);
    const std::string previous = root.Path("out/response.xml");
    WriteFile(previous, "<Service>the previous response</Service>");
    const std::string output = !c.to_file ? "" : c.file.empty() ? previous : c.file;
    // A device or a pipe takes the orders only when asked to.
    std::vector<std::string> arguments = root.Arguments("wide.xml", output);
    arguments.insert(arguments.begin(), "--hand-over-to-stream");
    HostProcess host(arguments, HostProcess::Output{"", !c.to_file, c.file_size},
                     root.Path("host.err"));
    if (c.pipe_closed) host.ClosePipe();
    EXPECT_EQ(host.Wait(), c.status);
    const std::string error = ReadFile(root.Path("host.err"));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // The old response is whole; no temporary file is left beside it, but
    // the one kept aside when the outcome is unknown, complete.
    EXPECT_EQ(ReadFile(previous), "<Service>the previous response</Service>");
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(root.Path("out"))) {
      ++files;
      if (entry.path() == fs::path(previous)) continue;
      EXPECT_EQ(c.status, 4) << entry.path();
      EXPECT_NE(error.find(entry.path().string()), std::string::npos) << error;
      EXPECT_NE(ReadFile(entry.path().string()).find("</DataSet></Data><Status>0</Status>"),
                std::string::npos);
    }
    EXPECT_EQ(files, c.status == 4 ? 2u : 1u);
    EXPECT_EQ(root.Marked(), root.MarkedBefore());
    root.ExpectTheNextRequestReturnsAll();
  }
}

// A dry run through every driver and on a database server too.
class DryRunTest : public HandOverTest {};

TEST_P(DryRunTest, WritesTheRowsAndMarksNothing) {
  const HandOverRoot root(40, GetParam());
  const std::string dry_line =
      "gatewayhost: request '" + root.Path("narrow.xml") + "': dry run: nothing was handed over\n";
  const std::string mark = std::string(kDryRunMark) + "\n";

  // One request, its response on standard output.
  std::vector<std::string> arguments = root.Arguments("narrow.xml");
  arguments.insert(arguments.begin(), "--dry-run");
  const Outcome alone = root.Run(arguments);
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.err, dry_line);
  const std::vector<std::string> shown = OrdersOf(alone.out);
  ASSERT_FALSE(shown.empty()) << alone.out;
  EXPECT_TRUE(alone.out.ends_with("</Service>\n" + mark)) << alone.out;
  // The mark is no element: a reader of the response finds what it always did.
  const ResponseContent content = ReadResponse(alone.out, ";");
  EXPECT_TRUE(content.Succeeded());
  ASSERT_EQ(content.parts.size(), 1u);
  EXPECT_EQ(content.parts[0].table.rows.size(), shown.size());
  EXPECT_EQ(root.Marked(), root.MarkedBefore());

  // Several requests through one operator into a folder: each abandoned
  // hand-over leaves the same orders for the next request.
  const Outcome several =
      root.Run({"--library", root.Root() + "/Bin/PurchaseOrder.so", "--dry-run", "--output-dir",
                root.Path("out"), root.Path("narrow.xml"), root.Path("narrow.xml")});
  EXPECT_EQ(several.status, 0) << several.err;
  EXPECT_EQ(several.err, dry_line + dry_line);
  for (const char* name : {"out/response-1.xml", "out/response-2.xml"}) {
    const std::string response = ReadFile(root.Path(name));
    EXPECT_EQ(OrdersOf(response), shown) << name;
    EXPECT_TRUE(response.ends_with(mark)) << name;
  }
  EXPECT_EQ(root.Marked(), root.MarkedBefore());

  // Without --dry-run the same orders are handed over, and the response is
  // not marked as a dry run.
  const std::string handed_over = root.RunToEnd("narrow.xml", root.Path("real.xml"));
  EXPECT_EQ(OrdersOf(handed_over), shown);
  EXPECT_EQ(handed_over.find(kDryRunMark), std::string::npos);
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(shown.begin(), shown.end());
  EXPECT_EQ(root.Marked(), expected);
}

TEST_P(DryRunTest, HoldsNoLockWhileItWritesTheResponse) {
  // A dry run piped into a pager nobody scrolls must not keep the real
  // hand-overs waiting: its hand-over ends as soon as the response is read.
  const HandOverRoot root(200, GetParam());
  std::vector<std::string> arguments = root.Arguments("wide.xml");
  arguments.push_back("--dry-run");
  // The response (over 100 KB) fills the pipe: the host waits in its write.
  HostProcess dry_run(arguments, HostProcess::Output{"", true}, root.Path("dry.err"));
  std::string shown(64, '\0');
  const ssize_t first = ::read(dry_run.Pipe(), shown.data(), shown.size());
  ASSERT_GT(first, 0);
  shown.resize(static_cast<size_t>(first));

  // Meanwhile a real hand-over gets the lock and the orders the dry run shows.
  const std::string handed_over = root.RunToEnd("narrow.xml", root.Path("real.xml"));

  char buffer[65536];
  for (ssize_t count; (count = ::read(dry_run.Pipe(), buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<size_t>(count));
  EXPECT_EQ(dry_run.Wait(), 0) << ReadFile(root.Path("dry.err"));
  EXPECT_TRUE(shown.ends_with(std::string(kDryRunMark) + "\n"));
  const std::set<std::string> returned = AsSet(OrdersOf(handed_over));
  EXPECT_GT(returned.size(), 50u) << handed_over;
  EXPECT_EQ(AsSet(OrdersOf(shown)), returned);
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(returned.begin(), returned.end());
  EXPECT_EQ(root.Marked(), expected);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DryRunTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc,
                                           DriverKind::kPostgres),
                         [](const ::testing::TestParamInfo<DriverKind>& param) {
                           return gateway::testing_data::DriverName(param.param);
                         });

// A request of factory F01 with the given PropertyList and further elements.
std::string RequestWith(const std::string& columns, const std::string& elements) {
  std::string request = Request(columns);
  request.insert(request.rfind("</Request>"), elements);
  return request;
}

// Runs `request`, which must be refused with an Error holding `message`, no
// rows and nothing marked.
void ExpectRefused(const HandOverRoot& root, const std::string& request,
                   const std::string& message) {
  SCOPED_TRACE(request);
  WriteFile(root.Path("request.xml"), request);
  const std::string response = root.RunToEnd("request.xml", root.Path("refused.xml"), 3);
  EXPECT_NE(response.find("<Error>"), std::string::npos) << response;
  EXPECT_NE(response.find(message), std::string::npos) << response;
  EXPECT_EQ(StatusOf(response), "-1") << response;
  EXPECT_EQ(response.find("<Row"), std::string::npos) << response;
  EXPECT_EQ(root.Marked(), root.MarkedBefore());
}

// What a response delivers is exactly what is marked: a request that could
// deliver rows without their true order keys, or whose fragments could leave
// their place in the statement, is refused and marks nothing.
class DeliveryTest : public HostFailureTest {};
// The same through every driver and on a database server too.
class DeliveryOnEveryDriverTest : public HandOverTest {};

TEST_P(DeliveryOnEveryDriverTest, ARequestThatCannotDeliverTheTrueOrderKeysIsRefused) {
  const HandOverRoot root(40, GetParam());
  struct Case {
    const char* columns;
    const char* message;
  };
  const Case cases[] = {
      {"Object.TC001;Object.TC002;TD003", "order key TC001"},
      {"TC001;TC002+3 AS TC002;TD003", "order key TC002"},
      {"[TC001];TC002;TD003", "order key TC001"},
      {"TC001;TD003", "order key TC002"},
      {"TC001;TC001 AS TC002;TC002;TD003", "Another column of the response is named as the order "
                                           "key TC002"},
      {"TC001;TC001 tc002;TC002;TD003", "Another column of the response is named as the order key "
                                        "TC002"},
      {"TC001;TC002;Object.*", "columns for its 3 items"},
  };
  for (const Case& c : cases) {
    // Unordered: PostgreSQL would refuse to order by a name two columns bear.
    std::string request = Request(c.columns);
    const size_t order = request.find("<OrderList>");
    request.erase(order, request.find("</OrderList>") + 12 - order);
    ExpectRefused(root, request, c.message);
  }
  root.ExpectTheNextRequestReturnsAll();
}

TEST_P(DeliveryOnEveryDriverTest, ARequestForSomeOrdersMarksThoseAndNoOthers) {
  const HandOverRoot root(40, GetParam());
  // The orders whose number ends in 1: some of each order type, beside
  // orders of the same type that the request leaves out.
  WriteFile(root.Path("some.xml"),
            Request(kNarrow, "<Property Name=\"TC002\" Type=\"like\" Value=\"%1\"/>"));
  const std::string response = root.RunToEnd("some.xml", root.Path("some-response.xml"));
  const std::set<std::string> delivered = AsSet(OrdersOf(response));
  ASSERT_FALSE(delivered.empty()) << response;
  for (const std::string& order : delivered) EXPECT_TRUE(order.ends_with("1")) << order;
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(delivered.begin(), delivered.end());
  EXPECT_EQ(root.Marked(), expected);
  // The orders it left out are still there, all of them, for the next request.
  root.ExpectTheNextRequestReturnsAll(delivered);
}

TEST_P(DeliveryOnEveryDriverTest, AnAliasedOrComputedColumnDeliversItsValues) {
  const HandOverRoot root(40, GetParam());
  // Each aliased or computed item stands beside the plain column it is made
  // of, so that every row shows whether it carries that column's values.
  WriteFile(root.Path("computed.xml"),
            Request("TC001;TC002;TD003;TC003;TC003 AS X;TC009;TC009 X2;TC004;upper(TC004);"
                    "substr(TC003,1,6)"));
  const std::string response = root.RunToEnd("computed.xml", root.Path("computed-response.xml"));
  EXPECT_EQ(StatusOf(response), "0") << response;
  static const std::regex field("<DataSet Field=\"([^\"]*)\"");
  std::smatch names;
  ASSERT_TRUE(std::regex_search(response, names, field)) << response;
  const std::vector<std::string> columns = Split(names[1].str());
  ASSERT_EQ(columns.size(), 10u) << response;
  // The alias as the database gives it (PostgreSQL folds it to lower case).
  EXPECT_EQ(UpperCaseAscii(columns[4]), "X");
  EXPECT_EQ(UpperCaseAscii(columns[6]), "X2");
  static const std::regex row("<Row Data=\"([^\"]*)\"");
  int rows = 0;
  for (auto it = std::sregex_iterator(response.begin(), response.end(), row);
       it != std::sregex_iterator(); ++it, ++rows) {
    const std::vector<std::string> values = Split((*it)[1].str());
    ASSERT_EQ(values.size(), 10u) << (*it)[1].str();
    EXPECT_FALSE(values[3].empty()) << (*it)[1].str();
    EXPECT_FALSE(values[7].empty()) << (*it)[1].str();
    EXPECT_EQ(values[4], values[3]);
    EXPECT_EQ(values[6], values[5]);
    EXPECT_EQ(values[8], UpperCaseAscii(values[7]));
    EXPECT_EQ(values[9], values[3].substr(0, 6));
  }
  EXPECT_GT(rows, 0) << response;
  std::set<std::string> expected = root.MarkedBefore();
  const std::set<std::string> delivered = AsSet(OrdersOf(response));
  expected.insert(delivered.begin(), delivered.end());
  EXPECT_EQ(root.Marked(), expected);
}

TEST_F(DeliveryTest, AnAgentRestrictionStaysInsideItsParentheses) {
  const HandOverRoot root(40, DriverKind::kSqlite);
  for (const char* agent :
       {"exists(select 1 as [a']) ) union select name,substr(sql,1,60) from sqlite_master --')",
        "exists(select 1 as [a']) union select name, sql from sqlite_master where ('1'='1",
        "TC004 = \"a'\" union select name, sql from sqlite_master"}) {
    ExpectRefused(root,
                  RequestWith("TC001;TC002", std::string("<AgentOption>") + agent + "</AgentOption>"),
                  "The request's AgentOption");
  }
  // A restriction with a sub-query, a bracketed name and literals works, and
  // hands over what it returns.
  WriteFile(root.Path("agent.xml"),
            RequestWith("TC001;TC002;TD003",
                        "<AgentOption>TC004 in (select MA001 from $$PURMA where [MA001] &lt;&gt; "
                        "'x'')' union select MA001 from $$PURMA where MA001 = '[a''')</AgentOption>"));
  const std::string response = root.RunToEnd("agent.xml", root.Path("agent-response.xml"));
  const std::set<std::string> returned = AsSet(OrdersOf(response));
  EXPECT_FALSE(returned.empty()) << response;
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(returned.begin(), returned.end());
  EXPECT_EQ(root.Marked(), expected);
}

TEST_F(DeliveryTest, ThePrefixMarkerInsideALiteralIsData) {
  const HandOverRoot root(40, DriverKind::kSqlite);
  // Every order number now holds "$$", as a legacy numbering might.
  gateway::testing_data::RunSqlite(root.Factory(),
                                   "update PURTD set TD002 = 'A$$' || TD002;"
                                   "update PURTC set TC002 = 'A$$' || TC002;");
  const std::set<std::string> marked_before = root.Marked();  // under their new numbers
  WriteFile(root.Path("dollars.xml"),
            Request(kNarrow, "<Property Name=\"TC002\" Type=\"like\" Value=\"A$$%\"/>"));
  const std::string response = root.RunToEnd("dollars.xml", root.Path("dollars-response.xml"));
  const std::set<std::string> returned = AsSet(OrdersOf(response));
  EXPECT_FALSE(returned.empty()) << response;
  for (const std::string& order : returned) EXPECT_NE(order.find("-A$$"), std::string::npos);
  std::set<std::string> expected = marked_before;
  expected.insert(returned.begin(), returned.end());
  EXPECT_EQ(root.Marked(), expected);
  // Marked as delivered: no request returns them again.
  EXPECT_TRUE(OrdersOf(root.RunToEnd("narrow.xml", root.Path("after.xml"))).empty());
}

TEST_F(DeliveryTest, AFailedStatementSaysWhatTheDatabaseSaid) {
  const HandOverRoot root(40, DriverKind::kSqlite, ";Connect Timeout=1;Command Timeout=1");
  // A column that does not exist.
  ExpectRefused(root, Request("TC001;TC002;NOPE"),
                "<Error>Cannot perform this operation on a closed dataset: ");
  ExpectRefused(root, Request("TC001;TC002;NOPE"), "no such column: NOPE");
  // A statement that runs longer than the command timeout.
  ExpectRefused(root,
                RequestWith("TC001;TC002", "<AgentOption>(select count(*) from $$PURTD a, $$PURTD b, "
                                           "$$PURTD c, $$PURTD d) &gt; 0</AgentOption>"),
                "command timeout of 1 seconds");
  // The company database locked by another program: the message names that
  // file, not the main one.
  {
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(root.Factory().c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ExpectRefused(root, Request("TC001;TC002"),
                  "the SQLite database file '" + root.Factory() + "' is locked by another");
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    const std::string response = ReadFile(root.Path("refused.xml"));
    EXPECT_EQ(response.find("erp.db"), std::string::npos) << response;
  }
  // The company database file gone.
  fs::rename(root.Factory(), root.Path("away.db"));
  const std::string missing = root.RunToEnd("narrow.xml", root.Path("missing.xml"), 3);
  fs::rename(root.Path("away.db"), root.Factory());
  EXPECT_NE(missing.find("the file '" + root.Factory() + "' does not exist"), std::string::npos)
      << missing;
  EXPECT_EQ(StatusOf(missing), "-1");
  EXPECT_EQ(root.Marked(), root.MarkedBefore());
  root.ExpectTheNextRequestReturnsAll();
}

TEST_F(DeliveryTest, AValueAResponseCannotCarryNamesItsOrderAndColumn) {
  const HandOverRoot root(40, DriverKind::kSqlite);
  // The first line of the first order the request returns.
  const std::string first_line =
      "(select PURTD.rowid from PURTD join PURTC on TC001 = TD001 and TC002 = TD002"
      " join PURMA on TC004 = MA001 where MA069 = 'Y' and TD018 = 'Y' and TC035 = 'N'"
      " order by TD001, TD002, TD003 limit 1)";
  const std::vector<std::string> order = SqliteColumn(
      root.Factory(),
      "select TD001 || '|' || TD002 || '|' || TD003 from PURTD where rowid = " + first_line);
  ASSERT_EQ(order.size(), 1u);
  const std::string tc001 = order[0].substr(0, order[0].find('|'));
  const std::string tc002 = order[0].substr(tc001.size() + 1, order[0].rfind('|') - tc001.size() - 1);
  const std::string td003 = order[0].substr(order[0].rfind('|') + 1);
  struct Case {
    const char* name;
    const char* value;  // SQL for the bad value of TD004
    const char* what;
  };
  const Case cases[] = {
      {"a control character", "'box' || char(1)", "a control character"},
      // GB2312 bytes of a legacy code page, not UTF-8.
      {"bytes that are not UTF-8", "cast(x'B2E2CAD4' as text)", "not UTF-8"},
      // The marker that stands for a separator inside a value: read back, the
      // value would change.
      {"the separator marker", "'box&stdd;lid'",
       "holds the text &amp;stdd; at byte 4, which a response cannot carry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway::testing_data::RunSqlite(root.Factory(), std::string("update PURTD set TD004 = ") +
                                                          c.value + " where rowid = " + first_line);
    ExpectRefused(root, Request("TC001;TC002;TD003;TD004"), c.what);
    const std::string response = ReadFile(root.Path("refused.xml"));
    for (const std::string& part :
         {"TC001 '" + tc001 + "'", "TC002 '" + tc002 + "'", "TD003 '" + td003 + "'",
          std::string("column TD004")}) {
      EXPECT_NE(response.find(part), std::string::npos) << part << "\n" << response;
    }
  }
  gateway::testing_data::RunSqlite(root.Factory(),
                                   "update PURTD set TD004 = 'repaired' where rowid = " + first_line);
  // The character in a key the failure names the row by: the key is shown
  // with the character's byte written out, so that the failure can be said.
  gateway::testing_data::RunSqlite(root.Factory(), "update PURTD set TD003 = TD003 || char(1) "
                                                   "where rowid = " + first_line);
  ExpectRefused(root, Request("TC001;TC002;TD003;TD004"),
                "The column TD003 of order TC001 '" + tc001 + "', TC002 '" + tc002 +
                    "', line TD003 '" + td003 + "\\x01' holds a control character (01)");
  gateway::testing_data::RunSqlite(root.Factory(), "update PURTD set TD003 = '" + td003 +
                                                   "' where rowid = " + first_line);
  root.ExpectTheNextRequestReturnsAll();
}

// A binary column (a picture, bytes holding 00) is delivered in hexadecimal
// and its orders handed over, never refused for being binary.
TEST_F(DeliveryTest, ABinaryColumnIsDeliveredInHexadecimal) {
  const HandOverRoot root(40, DriverKind::kSqlite);
  gateway::testing_data::RunSqlite(
      root.Factory(), "alter table PURTC add column PICTURE blob; update PURTC set PICTURE = x'0089FF00'");
  WriteFile(root.Path("pictures.xml"), Request("TC001;TC002;TD003;PICTURE"));
  const std::string response = root.RunToEnd("pictures.xml", root.Path("pictures-response.xml"));
  EXPECT_EQ(StatusOf(response), "0") << response;
  const std::set<std::string> delivered = AsSet(OrdersOf(response));
  ASSERT_FALSE(delivered.empty()) << response;
  const std::regex row("<Row Data=\"[^\"]*\"/>");
  size_t rows = 0;
  for (auto it = std::sregex_iterator(response.begin(), response.end(), row);
       it != std::sregex_iterator(); ++it, ++rows) {
    EXPECT_TRUE(it->str().ends_with(";0089FF00\"/>")) << it->str();
  }
  EXPECT_GT(rows, 0u);
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(delivered.begin(), delivered.end());
  EXPECT_EQ(root.Marked(), expected);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DeliveryOnEveryDriverTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc,
                                           DriverKind::kPostgres),
                         [](const ::testing::TestParamInfo<DriverKind>& param) {
                           return gateway::testing_data::DriverName(param.param);
                         });

// Loops handing the backlog over in pieces (--pieces): the request asks for
// at most `max_orders` orders, and not to count those that remain unless
// `counted`.
std::string PieceRequest(int max_orders, const std::string& columns = kNarrow,
                         bool counted = true) {
  std::string request = Request(columns);
  request.insert(request.rfind("</Request>"),
                 "<MaxOrders>" + std::to_string(max_orders) + "</MaxOrders>" +
                     (counted ? "" : "<CountRemaining>No</CountRemaining>"));
  return request;
}

// The numbered responses a loop wrote into `folder`, by number.
std::map<int, std::string> PieceFiles(const std::string& folder) {
  std::map<int, std::string> pieces;
  if (!fs::exists(folder)) return pieces;
  static const std::regex name("response-([0-9]+)\\.xml");
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::smatch match;
    const std::string file = entry.path().filename().string();
    if (std::regex_match(file, match, name)) {
      pieces[std::stoi(match[1].str())] = ReadFile(entry.path());
    }
  }
  return pieces;
}

// A loop of at most `count` pieces ("all": until none remain) of the root's
// `request` (piece.xml) into `folder`.
std::vector<std::string> LoopArguments(const HandOverRoot& root, const std::string& folder,
                                       const std::string& count = "all",
                                       const std::string& request = "piece.xml") {
  return {"--library",
          root.Root() + "/Bin/PurchaseOrder.so",
          "--output-dir",
          root.Path(folder),
          "--pieces",
          count,
          root.Path(request)};
}

// Adds the orders of every piece to `pieces_per_order` and checks each piece:
// Status 0, at most `max_orders` whole orders (the lines of an order follow
// one another), numbered from 1 without a gap.
void CountPieces(const std::map<int, std::string>& pieces, int max_orders,
                 std::map<std::string, int>& pieces_per_order) {
  int expected_number = 1;
  for (const auto& [number, response] : pieces) {
    SCOPED_TRACE("piece " + std::to_string(number));
    EXPECT_EQ(number, expected_number++);
    EXPECT_EQ(StatusOf(response), "0") << response.substr(0, 400);
    const std::set<std::string> orders = AsSet(OrdersOf(response));
    EXPECT_LE(orders.size(), static_cast<size_t>(max_orders));
    for (const std::string& order : orders) ++pieces_per_order[order];
  }
}

class PieceLoopTest : public HandOverTest {};

TEST_P(PieceLoopTest, FourHostsLoopingAtOnceHandEveryOrderOverInExactlyOnePiece) {
  const HandOverRoot root(300, GetParam());
  constexpr int kHosts = 4;
  constexpr int kMaxOrders = 15;
  // Hosts 0 and 1 count the orders that remain, 2 and 3 ask only whether any do.
  const auto counted = [](int host) { return host < 2; };
  WriteFile(root.Path("piece.xml"), PieceRequest(kMaxOrders));
  WriteFile(root.Path("uncounted.xml"), PieceRequest(kMaxOrders, kNarrow, false));
  std::vector<std::unique_ptr<HostProcess>> hosts;
  for (int i = 0; i < kHosts; ++i) {
    const std::string n = std::to_string(i);
    hosts.push_back(std::make_unique<HostProcess>(
        LoopArguments(root, "loop" + n, "all", counted(i) ? "piece.xml" : "uncounted.xml"),
        HostProcess::Output{}, root.Path("err" + n)));
  }
  std::map<std::string, int> pieces_per_order;
  size_t piece_count = 0;
  for (int i = 0; i < kHosts; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(hosts[static_cast<size_t>(i)]->Wait(), 0) << ReadFile(root.Path("err" + n));
    const std::map<int, std::string> pieces = PieceFiles(root.Path("loop" + n));
    piece_count += pieces.size();
    CountPieces(pieces, kMaxOrders, pieces_per_order);
    // The loop ended on the piece after which nothing remained.
    ASSERT_FALSE(pieces.empty());
    EXPECT_NE(pieces.rbegin()->second.find(counted(i) ? "<Remaining>0</Remaining>"
                                                      : "<OrdersRemain>No</OrdersRemain>"),
              std::string::npos);
  }
  std::set<std::string> handed_over;
  for (const auto& [order, pieces] : pieces_per_order) {
    EXPECT_EQ(pieces, 1) << order << " is in " << pieces << " pieces";
    EXPECT_EQ(root.MarkedBefore().count(order), 0u) << order;
    handed_over.insert(order);
  }
  EXPECT_GE(piece_count, handed_over.size() / kMaxOrders);
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(handed_over.begin(), handed_over.end());
  EXPECT_EQ(root.Marked(), expected);
  // None lost: nothing eligible is left.
  EXPECT_TRUE(OrdersOf(root.RunToEnd("narrow.xml", root.Path("after.xml"))).empty());
}

TEST_P(PieceLoopTest, ALoopStopsAtItsCountAndAPieceHoldsEveryLineOfItsOrders) {
  const HandOverRoot root(60, GetParam());
  WriteFile(root.Path("piece.xml"), PieceRequest(7));
  // Every line of each order, as a request without a piece size returns them.
  const Outcome look = root.Run({"--library", root.Root() + "/Bin/PurchaseOrder.so", "--dry-run",
                                 "--output", root.Path("all.xml"), root.Path("narrow.xml")});
  ASSERT_EQ(look.status, 0) << look.err;
  std::map<std::string, size_t> lines;
  for (const std::string& order : OrdersOf(ReadFile(root.Path("all.xml")))) ++lines[order];

  const Outcome loop = root.Run(LoopArguments(root, "loop", "3"));
  EXPECT_EQ(loop.status, 0) << loop.err;
  const std::map<int, std::string> pieces = PieceFiles(root.Path("loop"));
  ASSERT_EQ(pieces.size(), 3u);
  std::set<std::string> handed_over;
  for (const auto& [number, response] : pieces) {
    const std::vector<std::string> rows = OrdersOf(response);
    EXPECT_EQ(AsSet(rows).size(), 7u);
    std::map<std::string, size_t> piece_lines;
    for (const std::string& order : rows) ++piece_lines[order];
    for (const auto& [order, count] : piece_lines) EXPECT_EQ(count, lines[order]) << order;
    handed_over.insert(rows.begin(), rows.end());
  }
  std::set<std::string> expected = root.MarkedBefore();
  expected.insert(handed_over.begin(), handed_over.end());
  EXPECT_EQ(root.Marked(), expected);

  // A folder that holds a loop's responses is not written into again.
  const Outcome again = root.Run(LoopArguments(root, "loop"));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already holds response-"), std::string::npos) << again.err;
  EXPECT_EQ(root.Marked(), expected);
}

INSTANTIATE_TEST_SUITE_P(Drivers, PieceLoopTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc,
                                           DriverKind::kPostgres),
                         [](const ::testing::TestParamInfo<DriverKind>& param) {
                           return gateway::testing_data::DriverName(param.param);
                         });

TEST_F(HostFailureTest, ALoopKilledBetweenPiecesKeepsEveryPieceItWrote) {
  const HandOverRoot root(2000, DriverKind::kSqlite);
  WriteFile(root.Path("piece.xml"), PieceRequest(40));
  const std::vector<std::string> arguments = LoopArguments(root, "loop");
  {
    HostProcess host(arguments, HostProcess::Output{}, root.Path("host.err"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(root.Path("loop/response-3.xml")); }));
    host.Kill();
    EXPECT_EQ(host.Wait(), -1);
  }
  // Every piece in place is whole, handed over, and in no other piece.
  const std::map<int, std::string> pieces = PieceFiles(root.Path("loop"));
  ASSERT_GE(pieces.size(), 3u);
  std::map<std::string, int> pieces_per_order;
  CountPieces(pieces, 40, pieces_per_order);
  std::set<std::string> in_pieces;
  for (const auto& [order, count] : pieces_per_order) {
    EXPECT_EQ(count, 1) << order;
    in_pieces.insert(order);
  }
  // Marked beyond them: at most the piece the kill caught after its commit,
  // whose response is the temporary file beside its place.
  std::set<std::string> caught;
  for (const auto& entry : fs::directory_iterator(root.Path("loop"))) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tmp")) {
      const std::string response = ReadFile(entry.path());
      if (response.find("</Service>") != std::string::npos) {
        for (const std::string& order : OrdersOf(response)) caught.insert(order);
      }
    }
  }
  std::set<std::string> marked = root.Marked();
  for (const std::string& order : root.MarkedBefore()) marked.erase(order);
  for (const std::string& order : in_pieces) EXPECT_EQ(marked.erase(order), 1u) << order;
  for (const std::string& order : marked) EXPECT_EQ(caught.count(order), 1u) << order;

  // A loop of its own folder hands the rest over.
  const Outcome rest = root.Run(LoopArguments(root, "rest"));
  EXPECT_EQ(rest.status, 0) << rest.err;
  CountPieces(PieceFiles(root.Path("rest")), 40, pieces_per_order);
  for (const auto& [order, count] : pieces_per_order) EXPECT_EQ(count, 1) << order;
  EXPECT_TRUE(OrdersOf(root.RunToEnd("narrow.xml", root.Path("after.xml"))).empty());
}

TEST_F(HostFailureTest, AFailedPieceEndsTheLoopWithTheEarlierPiecesHandedOver) {
  struct Case {
    const char* name;
    const char* column;  // of the eighth order's lines, made to hold a control character
    int status;          // the host's exit status
    size_t files;        // the numbered responses written
  };
  const Case cases[] = {
      // The module reports the failure in the second piece's response.
      {"a piece whose response reports a failure", "TD004", 3, 2},
      // In a key the failure names the line by: said all the same.
      {"a piece whose response names the line by a key it cannot carry", "TD003", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HandOverRoot root(60, DriverKind::kSqlite);
    WriteFile(root.Path("piece.xml"), PieceRequest(7, kNarrow + ";TD004"));
    // The orders in the order the pieces take them.
    const Outcome look = root.Run({"--library", root.Root() + "/Bin/PurchaseOrder.so", "--dry-run",
                                   "--output", root.Path("all.xml"), root.Path("narrow.xml")});
    ASSERT_EQ(look.status, 0) << look.err;
    std::vector<std::string> orders;
    for (const std::string& order : OrdersOf(ReadFile(root.Path("all.xml")))) {
      if (orders.empty() || orders.back() != order) orders.push_back(order);
    }
    ASSERT_GT(orders.size(), 14u);
    // The eighth order is in the second piece.
    const std::string eighth = orders[7];
    const size_t dash = eighth.find('-');
    gateway::testing_data::RunSqlite(
        root.Factory(), std::string("update PURTD set ") + c.column + " = coalesce(" + c.column +
                            ", '') || char(1)" + " where TD001 = '" + eighth.substr(0, dash) +
                            "' and TD002 = '" + eighth.substr(dash + 1) + "'");

    const Outcome loop = root.Run(LoopArguments(root, "loop"));
    EXPECT_EQ(loop.status, c.status) << loop.err;
    const std::map<int, std::string> pieces = PieceFiles(root.Path("loop"));
    ASSERT_EQ(pieces.size(), c.files) << "the loop ends at the failed piece";
    EXPECT_EQ(StatusOf(pieces.at(1)), "0");
    EXPECT_EQ(AsSet(OrdersOf(pieces.at(1))),
              std::set<std::string>(orders.begin(), orders.begin() + 7));
    if (c.files == 2) {
      EXPECT_NE(StatusOf(pieces.at(2)), "0") << pieces.at(2);
      EXPECT_TRUE(OrdersOf(pieces.at(2)).empty()) << pieces.at(2);
    }
    // The first piece is handed over, nothing of the second.
    std::set<std::string> expected = root.MarkedBefore();
    expected.insert(orders.begin(), orders.begin() + 7);
    EXPECT_EQ(root.Marked(), expected);
  }
}

}  // namespace
}  // namespace gateway::host
