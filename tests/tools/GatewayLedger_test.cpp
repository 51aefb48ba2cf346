// The hand-over ledger end to end: gatewayhost processes hand orders over on
// demo roots with the ledger on (SQLite and the PostgreSQL test server), are
// killed at random moments, run at once and retry a hand-over whose response
// never reached its place; gatewayledger asks the ledger, issues responses
// again and returns hand-overs. The database is checked afterwards from
// outside.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "business/LedgerRoot.h"
#include "data/ledger/PackedBytes.h"
#include "data/TestDatabase.h"
#include "tools/HandOverCheck.h"
#include "tools/HostProgram.h"

namespace gateway::host {
namespace {

namespace fs = std::filesystem;
using gateway::testing::AsSet;
using gateway::testing::LedgerRoot;
using gateway::testing::OrdersOf;
using gateway::testing::ReadFile;
using gateway::testing::WriteFile;
using gateway::testing_data::DriverKind;
using gateway::Sha256Hex;

// The host's arguments for one request file into one output file.
std::vector<std::string> HostArguments(const LedgerRoot& root, const std::string& request,
                                       const std::string& output) {
  return {"--library", root.Module(), "--output", output, request};
}

// Waits until `done` holds, for at most ten seconds.
template <class Condition>
bool WaitFor(Condition done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class LedgerHostTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    if (GetParam() == DriverKind::kPostgres && gateway::testing_data::PostgresSkipped()) {
      GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
    }
  }

  // A root of `orders` orders with the ledger's tables made by the tool.
  std::unique_ptr<LedgerRoot> MakeRoot(int orders) {
    auto root = std::make_unique<LedgerRoot>(orders, GetParam());
    EXPECT_TRUE(root->Generated()) << root->GeneratorOutput();
    if (GetParam() == DriverKind::kPostgres) {
      // The module's own login may not make them: the database's owner does.
      const Outcome refused = root->Ledger({"create"});
      EXPECT_EQ(refused.status, 1);
      EXPECT_NE(refused.err.find("permission denied"), std::string::npos) << refused.err;
    }
    const Outcome created = root->CreateTables();
    EXPECT_EQ(created.status, 0) << created.err;
    return root;
  }

  // The id of the entry of hand-over key `key`; empty when none.
  std::string EntryOfKey(const LedgerRoot& root, const std::string& key) {
    const std::vector<std::string> ids =
        root.Column("select cast(id as varchar(20)) from " + root.EntryTable() +
                    " where hand_over_key = '" + key + "'");
    EXPECT_LE(ids.size(), 1u);
    return ids.empty() ? std::string() : ids.front();
  }
};

TEST_P(LedgerHostTest, HostsKilledAtRandomMomentsLeaveTheLedgerAndTheMarksInAgreement) {
  const std::unique_ptr<LedgerRoot> root = MakeRoot(400);
  const std::set<std::string> marked_before = root->Marked();
  // How long one hand-over takes, end to end, sets the span of the kills.
  WriteFile(root->Path("first.xml"), LedgerRoot::Request("03", "day-03"));
  const auto start = std::chrono::steady_clock::now();
  const Outcome first = RunHostProgram(gateway::testing::TempFolder(),
                                       HostArguments(*root, root->Path("first.xml"),
                                                     root->Path("first-out.xml")));
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(first.status, 0) << first.err;
  root->ExpectLedgerAgreesWithMarks(marked_before);

  std::mt19937 random(20240301);  // fixed: a failure can be run again
  int committed = 0;  // kills that came after the commit
  std::uniform_int_distribution<int64_t> moment(0, span.count() * 5 / 4);
  for (int day = 4; day <= 18; ++day) {
    const std::string piece = (day < 10 ? "0" : "") + std::to_string(day);
    SCOPED_TRACE("day " + piece);
    const std::string key = "day-" + piece;
    const std::string request = root->Path("request-" + piece + ".xml");
    const std::string output = root->Path("out-" + piece + ".xml");
    WriteFile(request, LedgerRoot::Request(piece, key));
    {
      HostProcess host(HostArguments(*root, request, output), HostProcess::Output{},
                       root->Path("killed.err"));
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      host.Kill();
      host.Wait();
    }
    root->ExpectLedgerAgreesWithMarks(marked_before);
    const std::string stored = EntryOfKey(*root, key);
    if (!stored.empty()) ++committed;

    // The scheduled run is tried again with its key: it hands over what the
    // killed run did not, or gives back what the killed run committed, byte
    // for byte, marking nothing more.
    const std::set<std::string> marked = root->Marked();
    const Outcome retry = RunHostProgram(gateway::testing::TempFolder(),
                                         HostArguments(*root, request, output));
    EXPECT_EQ(retry.status, 0) << retry.err;
    const std::string response = ReadFile(output);
    ASSERT_FALSE(OrdersOf(response).empty()) << response;
    const std::string id = EntryOfKey(*root, key);
    ASSERT_FALSE(id.empty());
    if (!stored.empty()) {
      EXPECT_EQ(id, stored);
      EXPECT_EQ(root->Marked(), marked);
    }
    const Outcome reissued = root->Ledger({"reissue", id});
    EXPECT_EQ(reissued.status, 0) << reissued.err;
    EXPECT_EQ(reissued.out, response);
    root->ExpectLedgerAgreesWithMarks(marked_before);
  }
  // Where the kills fell, for whoever reads the test's report.
  RecordProperty("kills_after_the_commit", committed);
}

TEST_P(LedgerHostTest, FourHostsAtOnceEachOrderInOneEntryAndOneResponse) {
  const std::unique_ptr<LedgerRoot> root = MakeRoot(400);
  const std::set<std::string> marked_before = root->Marked();
  // Each host sends the same four requests (a few days each), one after the
  // other; the hosts race for every one of them.
  std::vector<std::string> requests;
  for (const char* piece : {"0", "1", "05", "06"}) {
    requests.push_back(root->Path(std::string("piece-") + piece + ".xml"));
    WriteFile(requests.back(), LedgerRoot::Request(piece));
  }
  constexpr int kHosts = 4;
  std::vector<std::unique_ptr<HostProcess>> hosts;
  for (int i = 0; i < kHosts; ++i) {
    std::vector<std::string> arguments{"--library", root->Module(), "--output-dir",
                                       root->Path("host" + std::to_string(i))};
    arguments.insert(arguments.end(), requests.begin(), requests.end());
    hosts.push_back(std::make_unique<HostProcess>(arguments, HostProcess::Output{},
                                                  root->Path("err" + std::to_string(i))));
  }
  std::map<std::string, int> responses_per_order;
  std::set<std::string> response_digests;
  for (int i = 0; i < kHosts; ++i) {
    EXPECT_EQ(hosts[static_cast<size_t>(i)]->Wait(), 0) << ReadFile(root->Path("err" + std::to_string(i)));
    for (size_t n = 1; n <= requests.size(); ++n) {
      const std::string response = ReadFile(root->Path("host" + std::to_string(i) +
                                                       "/response-" + std::to_string(n) + ".xml"));
      if (OrdersOf(response).empty()) continue;
      response_digests.insert(Sha256Hex(response));
      for (const std::string& order : AsSet(OrdersOf(response))) ++responses_per_order[order];
    }
  }
  ASSERT_FALSE(responses_per_order.empty());
  for (const auto& [order, responses] : responses_per_order) {
    EXPECT_EQ(responses, 1) << order << " is in " << responses << " responses";
  }
  root->ExpectLedgerAgreesWithMarks(marked_before);
  std::set<std::string> recorded;
  for (const auto& [order, entries] : root->EntriesPerOrder()) recorded.insert(order);
  std::set<std::string> delivered;
  for (const auto& [order, responses] : responses_per_order) delivered.insert(order);
  EXPECT_EQ(recorded, delivered);
  // Each response that holds orders is an entry's, byte for byte.
  EXPECT_EQ(AsSet(root->Column("select response_sha256 from " + root->EntryTable())),
            response_digests);

  // A hand-over given back: its orders come in the next request, once.
  const std::string id = root->Column("select cast(min(id) as varchar(20)) from " +
                                      root->EntryTable()).front();
  const Outcome orders = root->Ledger({"orders", id});
  ASSERT_EQ(orders.status, 0) << orders.err;
  std::set<std::string> given_back;
  for (size_t start = 0; start < orders.out.size();) {
    const size_t end = orders.out.find('\n', start);
    std::string line = orders.out.substr(start, end - start);
    line[line.find('\t')] = '-';
    given_back.insert(line);
    start = end + 1;
  }
  const Outcome returned =
      root->Ledger({"return", id, "--reason", "the partner's import failed", "--by", "ops"});
  EXPECT_EQ(returned.status, 0) << returned.err;
  EXPECT_EQ(returned.out, "hand-over " + id + " returned: " + std::to_string(given_back.size()) +
                              " orders given back\n");
  WriteFile(root->Path("all.xml"), LedgerRoot::Request(""));
  const Outcome next = RunHostProgram(gateway::testing::TempFolder(),
                                      HostArguments(*root, root->Path("all.xml"),
                                                    root->Path("next.xml")));
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(AsSet(OrdersOf(ReadFile(root->Path("next.xml")))), given_back);
  const Outcome after = RunHostProgram(gateway::testing::TempFolder(),
                                       HostArguments(*root, root->Path("all.xml"),
                                                     root->Path("after.xml")));
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_TRUE(OrdersOf(ReadFile(root->Path("after.xml"))).empty());
  root->ExpectLedgerAgreesWithMarks(marked_before);
}

TEST_P(LedgerHostTest, ARetryAfterTheCommitAndBeforeTheRenameGetsTheSameBytesAndMarksNothing) {
  const std::unique_ptr<LedgerRoot> root = MakeRoot(200);
  const std::set<std::string> marked_before = root->Marked();
  const std::string request = root->Path("request.xml");
  const std::string output = root->Path("out/response.xml");
  fs::create_directories(root->Path("out"));
  // A scheduled run names its hand-over on the command line.
  WriteFile(request, LedgerRoot::Request("0"));
  std::vector<std::string> arguments = HostArguments(*root, request, output);
  arguments.insert(arguments.begin(), {"--hand-over-key", "nightly 2024-03-01"});
  std::string temporary;
  {
    HostProcess host(arguments, HostProcess::Output{}, root->Path("host.err"));
    // The host makes its temporary file before the request runs; once it is
    // there, the response's place is taken by a folder, so the rename after
    // the commit fails, as if the host had died between the two.
    ASSERT_TRUE(WaitFor([&] {
      for (const auto& entry : fs::directory_iterator(root->Path("out"))) {
        if (entry.path().extension() == ".tmp") temporary = entry.path().string();
      }
      return !temporary.empty();
    }));
    fs::create_directories(output + "/blocked");
    EXPECT_EQ(host.Wait(), 1);
  }
  const std::string err = ReadFile(root->Path("host.err"));
  EXPECT_NE(err.find("it is complete in '" + temporary + "'"), std::string::npos) << err;
  const std::string kept = ReadFile(temporary);
  ASSERT_FALSE(OrdersOf(kept).empty()) << kept;
  const std::set<std::string> marked = root->Marked();
  EXPECT_GT(marked.size(), marked_before.size());
  root->ExpectLedgerAgreesWithMarks(marked_before);

  fs::remove_all(output);
  const Outcome retry = RunHostProgram(gateway::testing::TempFolder(), arguments);
  EXPECT_EQ(retry.status, 0) << retry.err;
  EXPECT_NE(retry.err.find("given again for its HandOverKey: nothing was handed over anew"),
            std::string::npos)
      << retry.err;
  EXPECT_EQ(ReadFile(output), kept);
  EXPECT_EQ(root->Marked(), marked);
  EXPECT_EQ(root->Column("select count(*) from " + root->EntryTable()),
            std::vector<std::string>{"1"});
}

// A response file holding handed-over orders is replaced only by the same
// bytes: the retry of its own hand-over writes it again; another hand-over,
// keyed or not, is refused with nothing marked and the file unchanged.
TEST_P(LedgerHostTest, AFileHoldingOrdersTakesOnlyTheSameResponseAgain) {
  const std::unique_ptr<LedgerRoot> root = MakeRoot(200);
  const std::set<std::string> marked_before = root->Marked();
  const std::string output = root->Path("out.xml");
  WriteFile(root->Path("first.xml"), LedgerRoot::Request("0", "first"));
  const Outcome first = RunHostProgram(gateway::testing::TempFolder(),
                                       HostArguments(*root, root->Path("first.xml"), output));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string held = ReadFile(output);
  ASSERT_FALSE(OrdersOf(held).empty()) << held;
  const std::set<std::string> marked = root->Marked();

  const Outcome again = RunHostProgram(gateway::testing::TempFolder(),
                                       HostArguments(*root, root->Path("first.xml"), output));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(output), held);
  EXPECT_EQ(root->Marked(), marked);

  struct Case {
    const char* what;
    std::string request;
  };
  for (const Case& other : {Case{"another key", LedgerRoot::Request("1", "second")},
                            Case{"no key", LedgerRoot::Request("1")}}) {
    SCOPED_TRACE(other.what);
    WriteFile(root->Path("other.xml"), other.request);
    const Outcome refused = RunHostProgram(gateway::testing::TempFolder(),
                                           HostArguments(*root, root->Path("other.xml"), output));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("holds orders an earlier run handed over"), std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(output), held);
    EXPECT_EQ(root->Marked(), marked);
    EXPECT_FALSE(fs::exists(output + ".lock"));
  }
  root->ExpectLedgerAgreesWithMarks(marked_before);
}

// gatewayhost names the hand-over and its taker from its command line.
TEST(GatewayLedgerTool, TheHostNamesTheKeyAndThePartner) {
  LedgerRoot root(60, DriverKind::kSqlite);
  ASSERT_TRUE(root.Generated()) << root.GeneratorOutput();
  ASSERT_EQ(root.Ledger({"create"}).status, 0);
  WriteFile(root.Path("request.xml"), LedgerRoot::Request("0300"));
  WriteFile(root.Path("other.xml"), LedgerRoot::Request("0301"));
  const auto host = [&](const std::string& request, const std::string& output) {
    return RunHostProgram(gateway::testing::TempFolder(),
                          {"--library", root.Module(), "--hand-over-key", "run 7", "--partner",
                           "ACME 采购", "--output", root.Path(output), root.Path(request)});
  };
  const Outcome first = host("request.xml", "first.xml");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string response = ReadFile(root.Path("first.xml"));
  ASSERT_FALSE(OrdersOf(response).empty());
  const Outcome show = root.Ledger({"show", "1"});
  EXPECT_NE(show.out.find("partner         ACME 采购"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("key             run 7"), std::string::npos) << show.out;
  EXPECT_NE(root.Ledger({"request", "1"}).out.find("<HandOverKey>run 7</HandOverKey>"),
            std::string::npos);

  const std::set<std::string> marked = root.Marked();
  const Outcome again = host("request.xml", "again.xml");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadFile(root.Path("again.xml")), response);
  EXPECT_NE(again.err.find("the response of hand-over 1, given again"), std::string::npos)
      << again.err;
  const Outcome other = host("other.xml", "other-out.xml");
  EXPECT_EQ(other.status, 3) << other.err;
  EXPECT_NE(other.err.find("Status -9101"), std::string::npos) << other.err;
  EXPECT_EQ(root.Marked(), marked);

  root.WriteConfig(false);
  const Outcome off = host("other.xml", "off.xml");
  EXPECT_EQ(off.status, 3) << off.err;
  EXPECT_NE(off.err.find("the hand-over ledger is switched off"), std::string::npos) << off.err;
  EXPECT_EQ(root.Marked(), marked);
}

// What an operator types, on one root: every command answers as documented.
TEST(GatewayLedgerTool, TheOperatorsCommands) {
  const LedgerRoot root(60, DriverKind::kSqlite);
  ASSERT_TRUE(root.Generated()) << root.GeneratorOutput();
  // Before the tables are made, asking says how to make them.
  const Outcome early = root.Ledger({"list"});
  EXPECT_EQ(early.status, 1);
  EXPECT_NE(early.err.find("gatewayledger: The hand-over ledger is switched on"), std::string::npos)
      << early.err;
  const Outcome script = root.Ledger({"script"});
  EXPECT_EQ(script.status, 0) << script.err;
  EXPECT_NE(script.out.find("CREATE TABLE main.handover_ledger_entry ("), std::string::npos);
  const Outcome created = root.Ledger({"create"});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.out.find("Made the hand-over ledger's tables"), std::string::npos);
  EXPECT_EQ(root.Ledger({"create"}).status, 1);

  WriteFile(root.Path("request.xml"), LedgerRoot::Request("0300", "k-1"));
  const Outcome host = RunHostProgram(gateway::testing::TempFolder(),
                                      HostArguments(root, root.Path("request.xml"),
                                                    root.Path("response.xml")));
  ASSERT_EQ(host.status, 0) << host.err;
  const std::string response = ReadFile(root.Path("response.xml"));
  const std::vector<std::string> orders = OrdersOf(response);
  ASSERT_FALSE(orders.empty());

  const Outcome list = root.Ledger({"list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("k-1"), std::string::npos) << list.out;
  EXPECT_EQ(root.Ledger({"list", "--partner", "nobody"}).out, "no hand-overs\n");
  const Outcome show = root.Ledger({"show", "1"});
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_NE(show.out.find("SHA-256 " + Sha256Hex(response)), std::string::npos) << show.out;
  EXPECT_NE(show.out.find("key             k-1"), std::string::npos) << show.out;
  EXPECT_EQ(root.Ledger({"request", "1"}).out, ReadFile(root.Path("request.xml")));
  const Outcome found = root.Ledger({"find", orders.front()});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("order " + orders.front() + " was handed over in:"), std::string::npos);
  EXPECT_EQ(root.Ledger({"find", "3301", "nothing"}).status, 3);
  EXPECT_EQ(root.Ledger({"show", "2"}).status, 1);

  // Issued again into a file, durably, in either encoding.
  const Outcome reissued = root.Ledger({"reissue", "1", "--output", root.Path("again.xml")});
  EXPECT_EQ(reissued.status, 0) << reissued.err;
  EXPECT_EQ(ReadFile(root.Path("again.xml")), response);
  const Outcome gb2312 = root.Ledger({"reissue", "1", "--encoding", "GB2312"});
  EXPECT_EQ(gb2312.status, 0) << gb2312.err;
  EXPECT_NE(gb2312.out.find("encoding=\"GB2312\""), std::string::npos);

  EXPECT_EQ(root.Ledger({"prune", "--older-than", "1"}).out,
            "0 hand-overs older than 1 days removed\n");
  EXPECT_EQ(root.Ledger({"list"}).status, 0);
  EXPECT_EQ(root.Ledger({"frobnicate"}).status, 2);
}

INSTANTIATE_TEST_SUITE_P(Drivers, LedgerHostTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kPostgres),
                         gateway::testing_data::DriverLabel);

}  // namespace
}  // namespace gateway::host
