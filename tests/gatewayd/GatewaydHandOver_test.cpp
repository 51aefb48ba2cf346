// Exactly once over the wire, end to end: partners pulling at once in pieces,
// a client killed mid-download that retries with its key, the daemon killed
// mid-request and started again, a key sent again with another body; the
// factory database is checked afterwards with SQLite itself. These need a
// module that keeps the hand-over ledger (IHandOverRecord on GetData); with
// one that does not, the daemon runs no hand-over and they are skipped.
#include <gtest/gtest.h>
#include <httplib.h>

#include <future>

#include "gatewayd/DaemonProcess.h"
#include "tools/HostProgram.h"

namespace gateway::daemon::testing {
namespace {

using gateway::testing::OrdersOf;
// The GetData operator of PurchaseOrder. Every hand-over request below posts to this path.
const std::string kGetData = "/objects/PurchaseOrder/operators/GetData";

// Builds a GetData request on F01 for orders whose TC035 is "N", the opposite of what
// DemoRoot::Marked counts. With max_orders 0 there is no MaxOrders element and the whole set comes
// back. wide asks for twenty columns instead of three to make the response large.
std::string GetDataBody(int max_orders, bool wide = false) {
  return std::string("<Request><Seperator>;</Seperator><Factory>F01</Factory><PropertyList>") +
         (wide ? "TC001;TC002;TC003;TC004;MA002;TC005;MF002;TC018C;TD003;TD004;TD005;TD006;TD008;TD009;"
                 "TD010;TD011;TD012;MC002;TC035;CREATE_DATE"
               : "TC001;TC002;TD003") +
         "</PropertyList><Condition Type=\"and\"><Property Name=\"TC035\" Type=\"=\" Value=\"N\"/>"
         "</Condition><OrderList>TC001;TC002;TD003</OrderList>" +
         (max_orders > 0 ? "<MaxOrders>" + std::to_string(max_orders) + "</MaxOrders>" : "") + "</Request>";
}

// Collapses repeated entries, so tests compare which orders came back and not how many lines named
// them.
std::set<std::string> Distinct(const std::vector<std::string>& orders) { return {orders.begin(), orders.end()}; }

class GatewaydHandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also skips the test body, so no demo root is built and no daemon is
    // started.
    if (!ModuleKeepsRecords(GATEWAY_MODULE_PATH))
      GTEST_SKIP() << "the module keeps no hand-over ledger (no IHandOverRecord on GetData), so the "
                      "daemon runs no hand-over";
  }
  // Partners p1..p4, each granted GetData on F01.
  static std::string Partners() {
    std::string text;
    for (int i = 1; i <= 4; ++i)
      text += "[Partner p" + std::to_string(i) + "]\nTokenSha256=" + DigestHex(DigestOf(Token(i))) +
              "\nOperators=GetData\nFactories=F01\n";
    return text;
  }
  // Each partner has its own token. The configuration holds only its digest.
  static std::string Token(int i) { return "partner-" + std::to_string(i) + "-token-0123456789abcdefghij"; }
  static std::string Config(const DemoRoot& root, const std::string& folder, const std::string& more = "") {
    // Every call rewrites GatewayConfig.ini with [Ledger] Enabled=Y added to DemoRoot's settings,
    // so the file carries the ledger setting whenever Config has run.
    WriteFile(root.Root() + "/GatewayConfig.ini",
              "[Options]\nKeepLog=0\n[Connection]\nProvider=Provider=SQLite;Data Source=erp.db\n"
              "[Ledger]\nEnabled=Y\n");
    // Two workers, so requests may be served by different processes. Only an http address is
    // given, so no certificate is needed.
    return "[Service]\nListen=http://127.0.0.1:0\nRoot=" + root.Root() + "\nAccessLog=" + folder +
           "/access.log\nStateDir=" + folder + "/state\nWorkers=2\n" + more +
           "[Limits]\nRequestTimeout=10\n" + Partners();
  }
  static httplib::Headers Headers(int partner, const std::string& key) {
    // Hand-overs are told apart by this key together with the partner: the same key from another
    // partner starts a separate hand-over, as the last test shows.
    return {{"Authorization", "Bearer " + Token(partner)}, {"Idempotency-Key", key}};
  }
  // A demo root of `orders` orders with the ledger on, and the daemon on it.
  struct Served {
    TempFolder folder;
    DemoRoot root;
    std::unique_ptr<DaemonProcess> daemon;
    explicit Served(int orders) : root(orders) {
      // The ledger's tables are made once, by the operator's command.
      if (root.Generated()) {
        // The returned text is dropped. The call is made for its side effect of writing the ledger
        // setting before the ledger tool reads the root.
        Config(root, folder.Path());
        // Points GATEWAY_REGISTRY at the root's registry.ini while the ledger tool creates its
        // tables.
        const gateway::testing::ScopedEnv registry("GATEWAY_REGISTRY", root.Root() + "/registry.ini");
        const auto created = gateway::testing::RunProgram(
            folder, GATEWAY_LEDGER_TOOL_PATH, {"--library", root.Root() + "/Bin/PurchaseOrder.so", "create"});
        EXPECT_EQ(created.status, 0) << created.err;
      }
      Start();
    }
    void Start() {
      // Resetting first runs the old DaemonProcess's destructor, which stops that daemon before a
      // new one uses the same folder, ready file and state directory. After Kill the pid is 0, so
      // the destructor does nothing.
      daemon.reset();
      // When the demo root could not be generated, daemon stays null and Started reports false.
      if (root.Generated()) daemon = std::make_unique<DaemonProcess>(folder.Path(), Config(root, folder.Path()));
    }
    bool Started() const { return daemon && daemon->Started(); }
    std::string Url() const { return daemon->Url(); }
  };
};

TEST_F(GatewaydHandOver, FourPartnersAtOncePullEachOrderOnce) {
  // 120 orders pulled seven at a time through MaxOrders, so each partner needs several pieces and
  // the four partners compete for the same orders.
  Served served(120);
  ASSERT_TRUE(served.Started());
  const TempFolder& folder = served.folder;
  const DemoRoot& root = served.root;
  DaemonProcess& daemon = *served.daemon;
  const std::string body = GetDataBody(7);
  WriteFile(folder.Path("request.xml"), body);

  // Each partner pulls pieces until one comes back empty; p1 through curl, p2
  // through Python's http.client, p3 and p4 through cpp-httplib.
  const auto pull = [&](int partner) {
    // The programs of one partner write their output into a folder of its
    // own: partners run at once.
    const TempFolder own;
    std::vector<std::string> orders;
    // The cap of 200 keeps a misbehaving partner from looping forever. A partner stops at its
    // first failed request or its first empty piece.
    for (int piece = 0; piece < 200; ++piece) {
      // Every piece uses a new key, so each one is a new hand-over and never a replay. All
      // partners use the same keys, which stay separate because each belongs to a different
      // partner.
      const std::string key = "pull-" + std::to_string(piece);
      std::string response;
      if (partner == 1) {
        const auto curl = gateway::testing::RunProgram(
            own, "curl", {"-sS", "-f", "-H", "Authorization: Bearer " + Token(1), "-H", "Idempotency-Key: " + key,
                             "--data-binary", "@" + folder.Path("request.xml"), daemon.Url() + kGetData});
        // With -f, curl exits nonzero on an HTTP error status, which ends this partner's loop.
        if (curl.status != 0) break;
        response = curl.out;
      } else if (partner == 2) {
        const std::string script =
            "import http.client,sys\nc=http.client.HTTPConnection('127.0.0.1'," +
            daemon.Url().substr(daemon.Url().rfind(':') + 1) + ",timeout=60)\n"
            "c.request('POST','" + kGetData + "',body=open(sys.argv[1],'rb').read(),headers={"
            "'Authorization':'Bearer " + Token(2) + "','Idempotency-Key':sys.argv[2]})\n"
            "r=c.getresponse(); b=r.read(); sys.stdout.buffer.write(b); sys.exit(0 if r.status==200 else 1)\n";
        WriteFile(own.Path("pull.py"), script);
        const auto python = gateway::testing::RunProgram(own, "python3", {own.Path("pull.py"), folder.Path("request.xml"), key});
        if (python.status != 0) break;
        response = python.out;
      } else {
        httplib::Client client(daemon.Url());
        client.set_read_timeout(60);
        const auto answer = client.Post(kGetData, Headers(partner, key), body, "application/xml");
        if (!answer || answer->status != 200) break;
        response = answer->body;
      }
      const std::vector<std::string> got = OrdersOf(response);
      if (got.empty()) break;
      orders.insert(orders.end(), got.begin(), got.end());
    }
    return Distinct(orders);
  };
  std::vector<std::future<std::set<std::string>>> partners;
  // All four partners run at once, each on a thread of its own.
  for (int i = 1; i <= 4; ++i) partners.push_back(std::async(std::launch::async, pull, i));
  std::set<std::string> all;
  size_t total = 0;
  for (auto& partner : partners) {
    const std::set<std::string> orders = partner.get();
    total += orders.size();
    all.insert(orders.begin(), orders.end());
  }
  // The sum of the per-partner counts equals the size of the union only when no order reached two
  // partners; for example, {a,b}, {c} and {b} sum to 4 but their union holds 3.
  EXPECT_EQ(total, all.size()) << "an order reached two partners";
  EXPECT_FALSE(all.empty());
  // HandedOver leaves out the orders the generator had marked already. Equality therefore means
  // every delivered order was marked and no undelivered order was.
  EXPECT_EQ(all, root.HandedOver()) << "marked exactly what was delivered";
}

TEST_F(GatewaydHandOver, AClientKilledMidDownloadGetsTheSameBytesAgain) {
  // 1500 orders with the wide columns give a response too large for curl to finish in one second
  // at 20 kB a second.
  Served served(1500);
  ASSERT_TRUE(served.Started());
  const TempFolder& folder = served.folder;
  const DemoRoot& root = served.root;
  DaemonProcess& daemon = *served.daemon;
  const std::string body = GetDataBody(0, true);
  WriteFile(folder.Path("request.xml"), body);
  // curl reading 20 kB a second, killed after a second.
  const std::string command = "timeout -s KILL 1 curl -sS --limit-rate 20k -H 'Authorization: Bearer " +
                              Token(1) + "' -H 'Idempotency-Key: big-1' --data-binary @" +
                              folder.Path("request.xml") + " -o " + folder.Path("partial.xml") + " " +
                              daemon.Url() + kGetData + " 2>/dev/null";
  // The exit status is ignored: the point is the partial file the killed curl leaves behind.
  std::system(command.c_str());
  const std::string partial = ReadFile(folder.Path("partial.xml"));

  httplib::Client client(daemon.Url());
  client.set_read_timeout(60);
  const auto first = client.Post(kGetData, Headers(1, "big-1"), body, "application/xml");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body.substr(0, 500);
  // The first request already stored a response under big-1, so this one is answered from it and
  // not run again.
  EXPECT_EQ(first->get_header_value("Gateway-Replay"), "yes");
  // The kill cuts the download off unless the kernel's socket buffers took
  // the whole response before it came.
  EXPECT_LE(partial.size(), first->body.size());
  // compare gives 0 only when the body starts with exactly the bytes curl saved. An empty partial
  // file passes trivially.
  EXPECT_EQ(first->body.compare(0, partial.size(), partial), 0) << "the retry's bytes begin as the lost ones";
  const auto again = client.Post(kGetData, Headers(1, "big-1"), body, "application/xml");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, first->body);
  EXPECT_EQ(Distinct(OrdersOf(first->body)), root.HandedOver()) << "nothing more was marked";
  // The Gateway-Orders header counts the delivered orders. It must equal the number marked since
  // the root was made.
  EXPECT_EQ(first->get_header_value("Gateway-Orders"), std::to_string(root.HandedOver().size()));
}

TEST_F(GatewaydHandOver, TheDaemonKilledMidRequestThenTheRetryDeliversEachOrderOnce) {
  // 3000 wide orders keep the request running when the kill comes 400 ms later.
  Served served(3000);
  ASSERT_TRUE(served.Started());
  const std::string body = GetDataBody(0, true);
  auto lost = std::async(std::launch::async, [&] {
    httplib::Client client(served.Url());
    client.set_read_timeout(60);
    // The outcome is dropped. Only the request's ending matters, which get() below waits for.
    return static_cast<bool>(client.Post(kGetData, Headers(2, "crash-1"), body, "application/xml"));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // SIGKILL hits the master and every worker together, so the daemon gets no chance to finish the
  // request or clean up.
  served.daemon->Kill();
  lost.get();
  // The new daemon uses the same folder and state directory, so it sees whatever the killed one
  // left there.
  served.Start();
  ASSERT_TRUE(served.Started());
  const DemoRoot& root = served.root;
  httplib::Client client(served.Url());
  client.set_read_timeout(60);
  const auto retry = client.Post(kGetData, Headers(2, "crash-1"), body, "application/xml");
  ASSERT_TRUE(retry);
  ASSERT_EQ(retry->status, 200) << retry->body.substr(0, 500);
  const std::set<std::string> delivered = Distinct(OrdersOf(retry->body));
  EXPECT_EQ(delivered, root.HandedOver());
  // A new key with the same body asks for every order still "N". An empty answer means the retry
  // under crash-1 had already handed all of them over.
  const auto next = client.Post(kGetData, Headers(2, "crash-2"), body, "application/xml");
  ASSERT_TRUE(next);
  EXPECT_TRUE(OrdersOf(next->body).empty()) << "every order went out in the retried response";
}

TEST_F(GatewaydHandOver, AKeySentAgainWithAnotherBodyIsRefused) {
  Served served(30);
  ASSERT_TRUE(served.Started());
  const DemoRoot& root = served.root;
  httplib::Client client(served.Url());
  // MaxOrders 5 here and 6 below make the two bodies differ under the same key.
  const auto first = client.Post(kGetData, Headers(3, "k"), GetDataBody(5), "application/xml");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200);
  const std::set<std::string> marked = root.Marked();
  const auto other = client.Post(kGetData, Headers(3, "k"), GetDataBody(6), "application/xml");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 422) << other->body;
  // The refused request marked nothing.
  EXPECT_EQ(root.Marked(), marked);
  // Another partner's equal key is another hand-over, never p3's response.
  const auto foreign = client.Post(kGetData, Headers(4, "k"), GetDataBody(5), "application/xml");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 200);
  // p3's orders are marked already, so p4's hand-over under the same key returns other orders.
  EXPECT_NE(foreign->body, first->body);
}

}  // namespace
}  // namespace gateway::daemon::testing
