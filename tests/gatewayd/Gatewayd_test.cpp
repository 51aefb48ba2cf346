// gatewayd end to end, at its door: real daemon processes on loopback, called
// by curl, by Python's http.client and by cpp-httplib's client; every refusal
// checked for its status, its access-log line and a database left unmarked;
// slow clients, a flood of connections, a worker that dies and a stop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <regex>

#include "gatewayd/DaemonProcess.h"
#include "tools/HostProgram.h"

namespace gateway::daemon::testing {
namespace {

using Clock = std::chrono::steady_clock;
// GetData is the hand-over operator: the refusal cases below show it needs an Idempotency-Key
// header, while Help is answered without one.
const std::string kHelp = "/objects/PurchaseOrder/operators/Help";
const std::string kGetData = "/objects/PurchaseOrder/operators/GetData";

// An empty factory leaves the Factory element out entirely, which the refusal table uses for a
// partner not granted requests without a Factory; HelpBody("F01") instead ends in
// "<Factory>F01</Factory></Request>".
std::string HelpBody(const std::string& factory = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request><Seperator>|</Seperator>" +
         (factory.empty() ? std::string() : "<Factory>" + factory + "</Factory>") + "</Request>";
}

// Only this Bearer scheme is accepted: a refusal case sends the same token under Basic and expects
// 401.
httplib::Headers Bearer(const std::string& token) {
  return {{"Authorization", "Bearer " + token}};
}

int PortOf(const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

// A test's folder with a certificate, a demo root of `orders` orders and a
// daemon started on it.
struct DaemonSetup {
  TempFolder folder;
  DemoRoot root;
  // Whether MakeCertificate succeeded; each test asserts it together with root.Generated() before
  // starting a daemon, since the HTTPS listener and curl's --cacert both use cert.pem in this
  // folder.
  bool certificate;
  // folder is declared before certificate, so its path already exists when MakeCertificate is
  // called from this initialiser list.
  DaemonSetup(int orders) : root(orders), certificate(MakeCertificate(folder.Path())) {}
  // service_keys and limits are raw configuration lines handed through unchanged, for example
  // "Workers=1\n" or "RequestTimeout=2\n".
  std::string Config(const std::string& service_keys = "", const std::string& limits = "") const {
    return DaemonConfigText(root, folder.Path(), service_keys, limits);
  }
};

TEST(GatewaydDoor, CurlAndPythonPartnersGetTheResponseInTheirEncoding) {
  DaemonSetup setup(10);
  ASSERT_TRUE(setup.root.Generated() && setup.certificate);
  // Snapshot taken before any request; the test ends by comparing against it, showing that Help in
  // either encoding left the database unmarked.
  const std::set<std::string> marked = setup.root.Marked();
  DaemonProcess daemon(setup.folder.Path(), setup.Config());
  ASSERT_TRUE(daemon.Started());
  // Url(1) is asserted to be the HTTPS listener on loopback, while Url(0) serves plain HTTP to
  // Python and cpp-httplib below.
  const std::string https = daemon.Url(1);
  ASSERT_EQ(https.rfind("https://127.0.0.1:", 0), 0u) << https;
  WriteFile(setup.folder.Path("help.xml"), HelpBody("F01"));

  // curl over HTTPS, checking the certificate.
  const gateway::testing::Outcome curl = gateway::testing::RunProgram(
      setup.folder, "curl",
      {"-sS", "--cacert", setup.folder.Path("cert.pem"), "-H", std::string("Authorization: Bearer ") + kAcmeToken,
       "--data-binary", "@" + setup.folder.Path("help.xml"), "-o", setup.folder.Path("curl.xml"), "-w",
       "%{http_code} %{content_type}", https + kHelp});
  EXPECT_EQ(curl.status, 0) << curl.err;
  // curl's -w output carries no trailing newline, so the whole standard output must equal this
  // string exactly.
  EXPECT_EQ(curl.out, "200 application/xml; charset=UTF-8");
  const std::string utf8 = ReadFile(setup.folder.Path("curl.xml"));
  EXPECT_NE(utf8.find("<Status>0</Status>"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("采购单"), std::string::npos);

  // Python's http.client over plain HTTP, as partner gamma, answered in GB2312.
  const std::string script =
      "import http.client,sys\n"
      "c=http.client.HTTPConnection('127.0.0.1'," + std::to_string(PortOf(daemon.Url(0))) + ",timeout=30)\n"
      "c.request('POST','" + kHelp + "',body=open(sys.argv[1],'rb').read(),"
      "headers={'Authorization':'Bearer " + kGammaToken + "','Content-Type':'application/xml'})\n"
      "r=c.getresponse(); b=r.read()\n"
      "print(r.status, r.getheader('Content-Type'))\n"
      "open(sys.argv[2],'wb').write(b)\n";
  WriteFile(setup.folder.Path("client.py"), script);
  const gateway::testing::Outcome python = gateway::testing::RunProgram(
      setup.folder, "python3",
      {setup.folder.Path("client.py"), setup.folder.Path("help.xml"), setup.folder.Path("python.xml")});
  EXPECT_EQ(python.status, 0) << python.err;
  // Python's print adds the newline that curl's -w output above lacks.
  EXPECT_EQ(python.out, "200 application/xml; charset=GB2312\n");
  const std::string gb2312 = ReadFile(setup.folder.Path("python.xml"));
  EXPECT_NE(gb2312.find("encoding=\"GB2312\""), std::string::npos);
  EXPECT_NE(gb2312.find("\xB2\xC9\xB9\xBA\xB5\xA5"), std::string::npos) << "采购单 in GB2312";

  // The same partner may ask for the other encoding per request; requests
  // one after the other on one connection (so through one worker's operator)
  // get the same response, never one that carries the ones before.
  httplib::Client client(daemon.Url(0));
  // Keep-alive holds the three requests on one connection, so one worker answers them in turn;
  // identical bytes each time show that no earlier response's content leaks into a later one.
  client.set_keep_alive(true);
  for (int i = 0; i < 3; ++i) {
    const auto asked = client.Post(kHelp + "?encoding=UTF-8", Bearer(kGammaToken), HelpBody("F01"),
                                   "application/xml");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->get_header_value("Content-Type"), "application/xml; charset=UTF-8");
    // Size is compared on its own line so a failure reports a length difference without dumping
    // both bodies.
    EXPECT_EQ(asked->body.size(), utf8.size()) << "request " << i;
    EXPECT_TRUE(asked->body == utf8) << "request " << i;
  }
  EXPECT_EQ(setup.root.Marked(), marked);
}

TEST(GatewaydDoor, RefusesBadInputBeforeAnythingRuns) {
  DaemonSetup setup(20);
  ASSERT_TRUE(setup.root.Generated() && setup.certificate);
  const std::set<std::string> marked = setup.root.Marked();
  DaemonProcess daemon(setup.folder.Path(), setup.Config());
  ASSERT_TRUE(daemon.Started());
  const std::string getdata =
      "<Request><Seperator>;</Seperator><Factory>F01</Factory><PropertyList>TC001;TC002</PropertyList></Request>";
  // Each case names what is wrong, the request to send, and the status plus a fragment of the
  // message the daemon must answer with.
  struct Case {
    const char* what;
    httplib::Headers headers;
    std::string path;
    std::string body;
    int status;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"no token", {}, kHelp, HelpBody("F01"), 401, "needs the header Authorization"},
      {"a wrong token", Bearer("not-a-token"), kHelp, HelpBody("F01"), 401, "not one of a partner"},
      {"another scheme", {{"Authorization", std::string("Basic ") + kAcmeToken}}, kHelp, HelpBody("F01"), 401,
       "not one of a partner"},
      {"an unknown object", Bearer(kAcmeToken), "/objects/Invoice/operators/Help", HelpBody("F01"), 404,
       "no operator 'Help' of an object 'Invoice'"},
      {"an unknown operator", Bearer(kAcmeToken), "/objects/PurchaseOrder/operators/Delete",
       HelpBody("F01"), 404, "no operator 'Delete'"},
      {"an unknown address", Bearer(kAcmeToken), "/PurchaseOrder", HelpBody("F01"), 404, "no such address"},
      {"an operator not granted", Bearer(kBetaToken), kGetData, getdata, 403,
       "beta is not granted the operator PurchaseOrder/GetData"},
      {"another partner's factory", Bearer(kBetaToken), kHelp, HelpBody("F01"), 403,
       "beta is not granted the factory 'F01'"},
      {"no factory without that grant", Bearer(kBetaToken), kHelp, HelpBody(), 403,
       "not granted requests without a Factory"},
      {"a malformed body", Bearer(kAcmeToken), kHelp, "<Request><Factory>F01</Request>", 400,
       "not well-formed XML (line 1"},
      {"an empty body", Bearer(kAcmeToken), kHelp, "", 400, "the body is empty"},
      {"bytes not in their encoding", Bearer(kAcmeToken), kHelp, "<Request>\xC0</Request>", 400,
       "not valid UTF-8"},
      {"a body over the limit", Bearer(kAcmeToken), kHelp,
       "<Request>" + std::string(70000, ' ') + "</Request>", 413, "larger than the daemon takes"},
      {"a hand-over without a key", Bearer(kAcmeToken), kGetData, getdata, 400,
       "needs an Idempotency-Key header"},
      {"an unknown encoding", Bearer(kAcmeToken), kHelp + "?encoding=latin1", HelpBody("F01"), 400,
       "encoding is UTF-8 or GB2312"},
  };
  httplib::Client client(daemon.Url(0));
  client.set_read_timeout(30);
  // The cases run in order on one client; ASSERT stops the test at the first case that gets no
  // HTTP response at all.
  for (const Case& c : cases) {
    const auto response = client.Post(c.path, c.headers, c.body, "application/xml");
    ASSERT_TRUE(response) << c.what;
    EXPECT_EQ(response->status, c.status) << c.what << ": " << response->body;
    EXPECT_NE(response->body.find(c.says), std::string::npos) << c.what << ": " << response->body.substr(0, 300);
    // Every 401 must also carry the challenge header naming the Bearer scheme and the gatewayd
    // realm.
    if (c.status == 401) {
      EXPECT_EQ(response->get_header_value("WWW-Authenticate"), "Bearer realm=\"gatewayd\"");
    }
  }
  EXPECT_EQ(setup.root.Marked(), marked);
  // Beta's GetData refusal is logged with key=- because that request carries no Idempotency-Key;
  // matching the whole line shows the refused partner is still named.
  const std::string refused_factory =
      "partner=beta method=POST path=/objects/PurchaseOrder/operators/GetData key=- status=403";
  std::vector<std::string> lines{refused_factory};
  // Each fragment has a space on both sides, so " status=40 " could never match a status=401 line;
  // all fragments go to AccessLogHolding and are then looked for in the text it returns.
  for (const Case& c : cases) lines.push_back(" status=" + std::to_string(c.status) + " ");
  const std::string log = AccessLogHolding(setup.folder.Path("access.log"), lines);
  for (const Case& c : cases)
    EXPECT_NE(log.find(" status=" + std::to_string(c.status) + " "), std::string::npos) << c.what;
  EXPECT_NE(log.find(refused_factory), std::string::npos) << log;
}

// Opens a TCP connection to the port, or -1.
int Connect(int port) {
  // A blocking socket, so connect returns only once the connection is made or refused; while the
  // daemon is stopping, a refusal here yields -1.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Counts the entries of /proc/<pid>/fd; any error, such as the process having gone, ends the count
// early, so a vanished worker reads as whatever was counted so far.
size_t OpenDescriptors(pid_t pid) {
  std::error_code error;
  size_t count = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

TEST(GatewaydDoor, SlowClientsAndFloodsHoldNoWorker) {
  DaemonSetup setup(10);
  ASSERT_TRUE(setup.root.Generated() && setup.certificate);
  // One worker with two threads: what a slow client holds, nobody else has.
  DaemonProcess daemon(setup.folder.Path(),
                       setup.Config("Workers=1\nThreadsPerWorker=2\n", "RequestTimeout=2\nListenBacklog=16\n"));
  ASSERT_TRUE(daemon.Started());
  const int port = PortOf(daemon.Url(0));
  ASSERT_EQ(daemon.Workers().size(), 1u);
  const pid_t worker = daemon.Workers()[0];
  const std::set<std::string> marked = setup.root.Marked();

  // Two clients sending one byte a second: each is cut off at the request
  // timeout, long before it could finish, and the others are answered.
  const std::string request = "POST " + kHelp + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                              kAcmeToken + "\r\nContent-Length: 40\r\n\r\n" + HelpBody("F01");
  std::vector<std::future<size_t>> slow;
  for (int i = 0; i < 2; ++i)
    slow.push_back(std::async(std::launch::async, [&] {
      const int fd = Connect(port);
      size_t sent = 0;
      while (fd >= 0 && sent < request.size()) {
        if (::send(fd, request.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
        ++sent;
        pollfd item{fd, POLLIN, 0};
        if (::poll(&item, 1, 1000) > 0) {
          char byte;
          if (::recv(fd, &byte, 1, MSG_PEEK) <= 0) break;  // closed by the daemon
        }
      }
      ::close(fd);
      return sent;
    }));
  // Half a second lets both slow clients connect and take both threads before the ordinary request
  // below is made.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  httplib::Client client(daemon.Url(0));
  client.set_read_timeout(30);
  const auto answered = client.Post(kHelp, Bearer(kAcmeToken), HelpBody("F01"), "application/xml");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  // get() blocks until each slow client has stopped, so this also waits for both to be cut off.
  for (auto& each : slow) EXPECT_LT(each.get(), 10u) << "a slow client was let go on sending";
  // A TLS client that never finishes its handshake is cut off the same way.
  {
    const int fd = Connect(PortOf(daemon.Url(1)));
    ASSERT_GE(fd, 0);
    // Sends only the start of a TLS record and nothing more, so the handshake can never complete.
    ASSERT_EQ(::send(fd, "\x16\x03\x01", 3, MSG_NOSIGNAL), 3);
    pollfd item{fd, POLLIN, 0};
    // Up to 15 s for the socket to become readable; recv then giving 0 or an error shows the
    // daemon closed it instead of answering.
    EXPECT_EQ(::poll(&item, 1, 15000), 1) << "the half handshake was not cut off";
    char byte;
    EXPECT_LE(::recv(fd, &byte, 1, 0), 0);
    ::close(fd);
  }
  // What the worker holds once its modules have opened their databases.
  const size_t descriptors = OpenDescriptors(worker);

  // A flood of connections that send nothing: the worker takes no more than
  // its threads can serve, each is closed at the request timeout, and a
  // request after the flood is answered.
  std::vector<int> flood;
  // 300 non-blocking connects, far beyond the backlog of 16; their results are ignored because
  // many are still in progress when connect returns.
  for (int i = 0; i < 300; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    flood.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Allowing four descriptors over the baseline shows the worker accepted only what its two
  // threads can serve, leaving the rest of the flood outside the process.
  EXPECT_LE(OpenDescriptors(worker), descriptors + 4) << "the worker holds only what its threads serve";
  for (const int fd : flood) ::close(fd);
  // A longer connection timeout, since the listen queue may still be draining the closed flood
  // connections.
  client.set_connection_timeout(30);
  const auto after = client.Get("/healthz");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
  const auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  // The counter's first digit must be 2 to 9, counting at least the two slow clients; a value such
  // as 10 would not match this pattern.
  EXPECT_TRUE(std::regex_search(metrics->body, std::regex("gatewayd_slow_clients_total [2-9]")))
      << metrics->body;
  // The 408 answers given to the cut-off clients must show up in the access log.
  EXPECT_NE(AccessLogHolding(setup.folder.Path("access.log"), {"status=408"}).find("status=408"),
            std::string::npos);
  EXPECT_EQ(setup.root.Marked(), marked);
}

TEST(GatewaydProcesses, AWorkerThatDiesIsStartedAgain) {
  DaemonSetup setup(10);
  ASSERT_TRUE(setup.root.Generated() && setup.certificate);
  DaemonProcess daemon(setup.folder.Path(), setup.Config("Workers=2\n"));
  ASSERT_TRUE(daemon.Started());
  std::vector<pid_t> workers = daemon.Workers();
  ASSERT_EQ(workers.size(), 2u);
  ::kill(workers[0], SIGKILL);
  httplib::Client client(daemon.Url(0));
  std::string metrics;
  // Polls for up to about 10 s (100 × 100 ms) until the restart is counted and two workers appear
  // both in the metrics and to the helper; a failed request just keeps the last body seen.
  for (int i = 0; i < 100; ++i) {
    const auto response = client.Get("/metrics");
    if (response) metrics = response->body;
    if (metrics.find("gatewayd_worker_restarts_total 1\n") != std::string::npos &&
        metrics.find("gatewayd_workers 2\n") != std::string::npos && daemon.Workers().size() == 2)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(metrics.find("gatewayd_worker_restarts_total 1\n"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("gatewayd_workers 2\n"), std::string::npos) << metrics;
  EXPECT_NE(daemon.Log().find("worker " + std::to_string(workers[0]) + " ended (signal"), std::string::npos);
  // After the restart, six Help requests in a row must all be answered with 200.
  for (int i = 0; i < 6; ++i) {
    const auto response = client.Post(kHelp, Bearer(kAcmeToken), HelpBody("F01"), "application/xml");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
  }
  EXPECT_EQ(daemon.Stop(), 0);
}

TEST(GatewaydProcesses, SigtermLetsARunningRequestFinishAndRefusesNewOnes) {
  DaemonSetup setup(10);
  ASSERT_TRUE(setup.root.Generated() && setup.certificate);
  DaemonProcess daemon(setup.folder.Path(), setup.Config("Workers=1\n"));
  ASSERT_TRUE(daemon.Started());
  const int port = PortOf(daemon.Url(0));

  // The test holds the main database's lock, so a request that looks its
  // factory up waits inside the module.
  sqlite3* db = nullptr;
  // While this exclusive transaction is open, the module's factory lookup on erp.db waits until
  // the COMMIT below.
  ASSERT_EQ(sqlite3_open((setup.root.Root() + "/erp.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  auto running = std::async(std::launch::async, [&] {
    httplib::Client client(daemon.Url(0));
    client.set_read_timeout(60);
    const auto response = client.Post(kHelp, Bearer(kAcmeToken), HelpBody("F01"), "application/xml");
    return response ? response->status : -1;
  });
  // Stopped once the request is inside the module.
  httplib::Client probe(daemon.Url(0));
  // Waits up to 20 s (400 × 50 ms) until the metrics report exactly one request in flight.
  for (int i = 0; i < 400; ++i) {
    const auto metrics = probe.Get("/metrics");
    if (metrics && metrics->body.find("gatewayd_requests_in_flight 1\n") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Stop runs on its own thread because it waits for the held request, and that request cannot end
  // until this thread commits below.
  auto stopped = std::async(std::launch::async, [&] { return daemon.Stop(std::chrono::seconds(60)); });
  bool refused = false;
  // Tries a new connection every 20 ms for up to about 2 s; a single failed connect shows the
  // listener has closed.
  for (int i = 0; i < 100 && !refused; ++i) {
    const int fd = Connect(port);
    refused = fd < 0;
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(refused) << "new connections are refused while stopping";
  // A zero wait checks that the held request is still unfinished, so the stop is still waiting on
  // it.
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  // The lock is released only after new connections were seen refused, so the request completes
  // during the stop.
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(running.get(), 200) << "the running request finished";
  EXPECT_EQ(stopped.get(), 0);
}

TEST(GatewaydProgram, CommandLine) {
  DaemonSetup setup(5);
  ASSERT_TRUE(setup.root.Generated() && setup.certificate);
  // The token file is fed to --hash-token on standard input; the expected digest is that of
  // "some-token", so the trailing newline is not hashed.
  WriteFile(setup.folder.Path("token"), "some-token\n");
  WriteFile(setup.folder.Path("good.conf"), setup.Config());
  // A second [Partner acme] section appended to a valid configuration must make --check fail, with
  // a message that begins with the file's name.
  WriteFile(setup.folder.Path("bad.conf"), setup.Config() + "[Partner acme]\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string input;
    int status;
    std::string says;  // on standard output, or standard error when the status is not 0
  };
  // Exit status 1 is expected for configuration problems, 2 for an unknown argument and 0
  // otherwise.
  const Case cases[] = {
      {{"--hash-token"}, setup.folder.Path("token"), 0, "TokenSha256=" + DigestHex(DigestOf("some-token")) + "\n"},
      {{"--new-token"}, "/dev/null", 0, "TokenSha256="},
      {{"--check", "--config", setup.folder.Path("good.conf")}, "/dev/null", 0,
       "the daemon can start: 1 object(s), 3 partner(s)"},
      {{"--check", "--config", setup.folder.Path("bad.conf")}, "/dev/null", 1, "bad.conf:"},
      {{"--config", setup.folder.Path("missing.conf")}, "/dev/null", 1, "cannot read the configuration file"},
      {{"--frobnicate"}, "/dev/null", 2, "unknown argument '--frobnicate'"},
      {{"--version"}, "/dev/null", 0, "gatewayd "},
  };
  for (const Case& c : cases) {
    const gateway::testing::Outcome outcome =
        gateway::testing::RunProgram(setup.folder, GATEWAYD_PATH, c.arguments, c.input);
    EXPECT_EQ(outcome.status, c.status) << c.arguments[0] << ": " << outcome.err;
    // The expected text is looked for on standard output when the status is 0, and on standard
    // error otherwise.
    EXPECT_NE((c.status == 0 ? outcome.out : outcome.err).find(c.says), std::string::npos)
        << c.arguments[0] << ": " << outcome.out << outcome.err;
  }
}

}  // namespace
}  // namespace gateway::daemon::testing
