// The hand-over ledger as "GetData" keeps it, in process on a demo root
// (SQLite, SQLite through ODBC, PostgreSQL): each hand-over recorded with who
// took it and what it delivered, a repeated key answered from the ledger, the
// requests refused before anything runs, a returned hand-over's orders coming
// back once, and nothing of the ledger when it is off.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "business/LedgerRoot.h"
#include "business/PurchaseOrderBusiness.h"
#include "config/GatewayConfigU.h"
#include "data/TestDatabase.h"
#include "data/ledger/LedgerStore.h"
#include "gateway/IHandOver.h"
#include "gateway/IHandOverRecord.h"
#include "gateway/ILedger.h"
#include "pools/GlobleParams.h"
#include "tools/HandOverCheck.h"

namespace gateway {
namespace {

using testing::AsSet;
using testing::LedgerRoot;
using testing::OrdersOf;
using testing_data::DriverKind;

std::string StatusOf(const std::string& response) {
  const size_t start = response.find("<Status>");
  if (start == std::string::npos) return "(none)";
  return response.substr(start + 8, response.find("</Status>") - start - 8);
}

// The orders of a response once each, in the order it delivers them.
std::vector<LedgerOrder> DeliveredOrders(const std::string& response) {
  std::vector<LedgerOrder> orders;
  std::set<std::string> seen;
  for (const std::string& order : OrdersOf(response)) {
    if (!seen.insert(order).second) continue;
    const size_t dash = order.find('-');
    orders.push_back({order.substr(0, dash), order.substr(dash + 1)});
  }
  return orders;
}

class HandOverLedgerTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    if (GetParam() == DriverKind::kPostgres && testing_data::PostgresSkipped()) {
      GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
    }
    root_ = std::make_unique<LedgerRoot>(60, GetParam());
    ASSERT_TRUE(root_->Generated()) << root_->GeneratorOutput();
    initial_marks_ = root_->Marked();
    const testing::Outcome created = root_->CreateTables();
    ASSERT_EQ(created.status, 0) << created.err;
    module_path_ = std::make_unique<testing::ScopedModulePath>(root_->Module());
    Start();
  }
  void TearDown() override {
    Stop();
    GatewayConfig() = saved_config_;
  }

  // The library and a business object, reading the configuration anew.
  void Start() {
    StartupLibrary();
    business_ = std::make_unique<TPurchaseOrderBusiness>();
    business_->Initialize("");
    get_data_ = business_->GetOperaterList()->GetItem(0);
    ASSERT_EQ(business_->QueryInterface(kIID_ILedger, reinterpret_cast<void**>(&ledger_)),
              kInterfaceOk);
    ASSERT_EQ(get_data_->QueryInterface(kIID_IHandOverRecord, reinterpret_cast<void**>(&record_)),
              kInterfaceOk);
  }
  void Stop() {
    if (record_ != nullptr) record_->Release();
    record_ = nullptr;
    business_.reset();
    ShutdownLibrary();
  }
  void Restart() {
    Stop();
    Start();
  }

  std::string Run(const std::string& request) {
    get_data_->GetInputPool()->SetXML(request);
    get_data_->Execute();
    return get_data_->GetOutputPool()->GetXML();
  }

  // Runs a request that must be refused before anything runs.
  void ExpectRefused(const std::string& request, const std::string& status,
                     const std::string& says) {
    SCOPED_TRACE(request);
    const std::set<std::string> marked = root_->Marked();
    const auto entries_now = [&] { return ledger_->TablesExist() ? ledger_->List({}).size() : 0; };
    const size_t entries = entries_now();
    const std::string response = Run(request);
    EXPECT_EQ(StatusOf(response), status) << response;
    EXPECT_NE(response.find(says), std::string::npos) << response;
    EXPECT_TRUE(OrdersOf(response).empty()) << response;
    EXPECT_EQ(root_->Marked(), marked);
    EXPECT_EQ(entries_now(), entries);
    EXPECT_EQ(record_->LastHandOverId(), 0);
    EXPECT_EQ(record_->LastOrderCount(), 0);
  }

  TGatewayConfig saved_config_ = GatewayConfig();
  std::unique_ptr<LedgerRoot> root_;
  std::set<std::string> initial_marks_;  // as the generator left them
  std::unique_ptr<testing::ScopedModulePath> module_path_;
  std::unique_ptr<TPurchaseOrderBusiness> business_;
  IOperater* get_data_ = nullptr;
  ILedger* ledger_ = nullptr;
  IHandOverRecord* record_ = nullptr;
};

TEST_P(HandOverLedgerTest, EachHandOverIsRecordedWithWhoTookItAndWhatItDelivered) {
  record_->SetTaker("供应商 A");
  const std::string request = LedgerRoot::Request("0300");
  const std::string response = Run(request);
  const std::vector<LedgerOrder> delivered = DeliveredOrders(response);
  ASSERT_FALSE(delivered.empty()) << response;
  const int64_t id = record_->LastHandOverId();
  ASSERT_GT(id, 0);
  EXPECT_EQ(record_->LastOrderCount(), static_cast<int64_t>(delivered.size()));
  EXPECT_FALSE(record_->LastWasReplay());

  const LedgerEntry entry = ledger_->Show(id);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(entry.HostName, host);
  EXPECT_EQ(entry.ProcessId, ::getpid());
  EXPECT_EQ(entry.Partner, "供应商 A");
  EXPECT_EQ(entry.Factory, "F01");
  EXPECT_EQ(entry.HandOverKey, "");
  EXPECT_EQ(entry.OrderCount, static_cast<int64_t>(delivered.size()));
  EXPECT_EQ(entry.ResponseBytes, static_cast<int64_t>(response.size()));
  EXPECT_EQ(entry.HandedOverAt.size(), 24u) << entry.HandedOverAt;
  EXPECT_EQ(ledger_->Orders(id), delivered);
  EXPECT_EQ(ledger_->Response(id), response);
  EXPECT_EQ(ledger_->Request(id), request);
  root_->ExpectLedgerAgreesWithMarks(initial_marks_);

  // A request that finds nothing hands nothing over and records nothing.
  EXPECT_TRUE(OrdersOf(Run(request)).empty());
  EXPECT_EQ(record_->LastHandOverId(), 0);
  EXPECT_EQ(record_->LastOrderCount(), 0);
  EXPECT_EQ(ledger_->List({}).size(), 1u);
}

TEST_P(HandOverLedgerTest, ARepeatedKeyIsAnsweredWithTheStoredResponseAndNothingRuns) {
  const std::string request = LedgerRoot::Request("0301", "run 2024-03-01 #1");
  const std::string first = Run(request);
  ASSERT_FALSE(OrdersOf(first).empty()) << first;
  const int64_t id = record_->LastHandOverId();
  const int64_t orders = record_->LastOrderCount();
  const std::set<std::string> marked = root_->Marked();

  // Again through this business object, and through a new one of a new
  // library start (another process would be the same).
  for (bool restarted : {false, true}) {
    SCOPED_TRACE(restarted ? "after a restart" : "the same object");
    if (restarted) Restart();
    EXPECT_EQ(Run(request), first);
    EXPECT_TRUE(record_->LastWasReplay());
    EXPECT_EQ(record_->LastHandOverId(), id);
    EXPECT_EQ(record_->LastOrderCount(), orders);
    EXPECT_EQ(root_->Marked(), marked);
    EXPECT_EQ(ledger_->List({}).size(), 1u);
  }
  // A host holding the confirm step has nothing to confirm: nothing is open.
  IHandOver* hand_over = nullptr;
  ASSERT_EQ(get_data_->QueryInterface(kIID_IHandOver, reinterpret_cast<void**>(&hand_over)),
            kInterfaceOk);
  EXPECT_EQ(Run(request), first);
  EXPECT_FALSE(hand_over->Pending());
  hand_over->Confirm();
  hand_over->Release();
  // The same conditions under another key are another request: nothing is
  // left to hand over.
  EXPECT_TRUE(OrdersOf(Run(LedgerRoot::Request("0301", "run 2024-03-01 #2"))).empty());
}

TEST_P(HandOverLedgerTest, RequestsTheLedgerCannotHonourAreRefusedBeforeAnythingRuns) {
  Run(LedgerRoot::Request("0302", "used"));
  ASSERT_GT(record_->LastHandOverId(), 0);
  const int64_t used = record_->LastHandOverId();
  Run(LedgerRoot::Request("0400", "given back"));
  ASSERT_EQ(ledger_->Return(record_->LastHandOverId(), "ops", "the partner lost it"),
            record_->LastOrderCount());
  const std::string reused = std::to_string(kHandOverKeyReused);
  struct Case {
    const char* name;
    std::string request;
    std::string status;
    std::string says;
  };
  const Case cases[] = {
      {"a key used by another request", LedgerRoot::Request("0401", "used"), reused,
       "belongs to hand-over " + std::to_string(used) + ", which answered another request"},
      {"the key of a returned hand-over", LedgerRoot::Request("0400", "given back"), reused,
       "which was returned"},
      {"an empty key", LedgerRoot::Request("0401", " "), "-1", "HandOverKey is empty"},
      {"a key of 201 characters", LedgerRoot::Request("0401", std::string(201, 'k')), "-1",
       "longer than 200 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(c.request, c.status, c.says);
  }
  // 200 characters (Chinese ones too) are a key.
  std::string longest;
  for (int i = 0; i < 200; ++i) longest += "键";
  EXPECT_EQ(StatusOf(Run(LedgerRoot::Request("0401", longest))), "0");
  EXPECT_EQ(ledger_->Show(record_->LastHandOverId()).HandOverKey, longest);
}

TEST_P(HandOverLedgerTest, WithoutItsTablesOrSwitchedOffTheLedgerRefusesWhatNeedsIt) {
  // A key cannot be honoured without the ledger.
  root_->WriteConfig(false);
  Restart();
  ExpectRefused(LedgerRoot::Request("0402", "k"), "-1", "the hand-over ledger is switched off");
  // Without a key the hand-over runs and nothing of the ledger does.
  EXPECT_FALSE(OrdersOf(Run(LedgerRoot::Request("0402"))).empty());
  EXPECT_GT(record_->LastOrderCount(), 0);
  EXPECT_EQ(record_->LastHandOverId(), 0);
  EXPECT_TRUE(ledger_->List({}).empty());

  // Switched on in a database without its tables, every request is refused
  // and names the command that makes them.
  auto other = std::make_unique<LedgerRoot>(20, GetParam());
  ASSERT_TRUE(other->Generated()) << other->GeneratorOutput();
  Stop();
  std::swap(root_, other);
  module_path_.reset();  // its end clears the module's path
  module_path_ = std::make_unique<testing::ScopedModulePath>(root_->Module());
  Start();
  EXPECT_FALSE(ledger_->TablesExist());
  ExpectRefused(LedgerRoot::Request("0300"), "-1", "gatewayledger --library");
  EXPECT_THROW(ledger_->List({}), Exception);
}

TEST_P(HandOverLedgerTest, AnAbandonedHandOverLeavesNoEntry) {
  IHandOver* hand_over = nullptr;
  ASSERT_EQ(get_data_->QueryInterface(kIID_IHandOver, reinterpret_cast<void**>(&hand_over)),
            kInterfaceOk);
  const std::string response = Run(LedgerRoot::Request("0500", "abandoned"));
  ASSERT_FALSE(OrdersOf(response).empty());
  EXPECT_GT(record_->LastHandOverId(), 0);
  hand_over->Abandon();
  hand_over->Release();
  EXPECT_EQ(record_->LastHandOverId(), 0);
  EXPECT_EQ(record_->LastOrderCount(), 0);
  EXPECT_TRUE(ledger_->List({}).empty());
  root_->ExpectLedgerAgreesWithMarks(initial_marks_);
  // The key was not used: the request runs again and hands the orders over.
  EXPECT_EQ(AsSet(OrdersOf(Run(LedgerRoot::Request("0500", "abandoned")))),
            AsSet(OrdersOf(response)));
  EXPECT_FALSE(record_->LastWasReplay());
}

TEST_P(HandOverLedgerTest, AReturnedHandOversOrdersComeBackOnce) {
  const std::set<std::string> marked_before = initial_marks_;
  const std::string first = Run(LedgerRoot::Request("0501"));
  const int64_t id = record_->LastHandOverId();
  ASSERT_GT(id, 0);
  EXPECT_THROW(ledger_->Return(id, "ops", " "), Exception);  // a reason is required
  EXPECT_EQ(ledger_->Return(id, "ops", "the partner's import failed"),
            static_cast<int64_t>(DeliveredOrders(first).size()));
  EXPECT_EQ(root_->Marked(), marked_before);
  const LedgerEntry returned = ledger_->Show(id);
  EXPECT_TRUE(returned.Returned);
  EXPECT_EQ(returned.ReturnedBy, "ops");
  EXPECT_EQ(returned.ReturnReason, "the partner's import failed");
  EXPECT_THROW(ledger_->Return(id, "ops", "again"), Exception);

  const std::string again = Run(LedgerRoot::Request("0501"));
  EXPECT_EQ(OrdersOf(again), OrdersOf(first));
  EXPECT_TRUE(OrdersOf(Run(LedgerRoot::Request("0501"))).empty());
  root_->ExpectLedgerAgreesWithMarks(marked_before);
  // Every entry that holds an order, newest first.
  const LedgerOrder order = DeliveredOrders(first).front();
  const std::vector<LedgerEntry> found = ledger_->FindOrder(order.TC001, order.TC002);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_GT(found[0].Id, id);
  EXPECT_FALSE(found[0].Returned);
  EXPECT_EQ(found[1].Id, id);
  EXPECT_TRUE(found[1].Returned);
}

TEST_P(HandOverLedgerTest, AHandOverWhoseOrderWentOutAgainCannotBeReturned) {
  const std::string first = Run(LedgerRoot::Request("0302"));
  const int64_t id = record_->LastHandOverId();
  const LedgerOrder order = DeliveredOrders(first).front();
  // A request that does not ask for orders not handed over yet delivers the
  // order again.
  const std::string again = Run(
      "<Request><Seperator>;</Seperator><Factory>F01</Factory><PropertyList>TC001;TC002;TD003"
      "</PropertyList><Condition Type=\"and\"><Property Name=\"TC002\" Type=\"=\" Value=\"" +
      order.TC002 + "\"/></Condition></Request>");
  ASSERT_EQ(AsSet(OrdersOf(again)), std::set<std::string>{order.TC001 + "-" + order.TC002});
  const int64_t later = record_->LastHandOverId();
  const std::set<std::string> marked = root_->Marked();
  try {
    ledger_->Return(id, "ops", "why");
    ADD_FAILURE() << "the return went through";
  } catch (const Exception& refused) {
    EXPECT_NE(std::string(refused.what())
                  .find(order.TC001 + "-" + order.TC002 + " was handed over again since, in "
                        "hand-over " + std::to_string(later)),
              std::string::npos)
        << refused.what();
  }
  EXPECT_EQ(root_->Marked(), marked);
  EXPECT_FALSE(ledger_->Show(id).Returned);
}

TEST_P(HandOverLedgerTest, EntriesOlderThanTheRetentionGoBeforeAHandOver) {
  Run(LedgerRoot::Request("0300", "old"));
  const int64_t old = record_->LastHandOverId();
  Run(LedgerRoot::Request("0301", "recent"));
  const int64_t recent = record_->LastHandOverId();
  // One entry made 40 days old, the other 20.
  const auto age = [&](int64_t id, const std::string& at) {
    root_->Execute("UPDATE " + root_->EntryTable() + " SET handed_over_at = '" + at +
                  "' WHERE id = " + std::to_string(id));
  };
  age(old, LedgerTimeDaysAgo(40));
  age(recent, LedgerTimeDaysAgo(20));
  root_->WriteConfig(true, "RetentionDays=30\n");
  Restart();
  Run(LedgerRoot::Request("0302"));
  EXPECT_THROW(ledger_->Show(old), Exception);
  EXPECT_TRUE(ledger_->Orders(recent).size() > 0);
  EXPECT_TRUE(root_->EntriesPerOrder(true).size() > 0);
  // The key of the removed entry is no longer known: its request runs anew
  // and finds nothing left to hand over.
  EXPECT_TRUE(OrdersOf(Run(LedgerRoot::Request("0300", "old"))).empty());
  EXPECT_FALSE(record_->LastWasReplay());
  EXPECT_EQ(ledger_->Prune(10), 1);  // the one of 20 days
  EXPECT_THROW(ledger_->Prune(0), Exception);
}

TEST_P(HandOverLedgerTest, EachPieceOfABacklogIsAHandOverOfItsOwn) {
  // The orders of day 03 in pieces of at most 2: each piece its own entry,
  // its orders and its response (with what remained) recorded.
  const auto piece_request = [](const std::string& key) {
    std::string request = LedgerRoot::Request("03", key);
    request.insert(request.rfind("</Request>"), "<MaxOrders>2</MaxOrders>");
    return request;
  };
  std::vector<int64_t> ids;
  std::set<std::string> handed_over;
  std::string keyed;
  for (int piece = 1; piece <= 50; ++piece) {
    const std::string response = Run(piece_request(piece == 2 ? "piece two" : ""));
    ASSERT_EQ(StatusOf(response), "0") << response;
    if (OrdersOf(response).empty()) break;
    if (piece == 2) keyed = response;
    const std::vector<LedgerOrder> delivered = DeliveredOrders(response);
    EXPECT_LE(delivered.size(), 2u);
    ids.push_back(record_->LastHandOverId());
    EXPECT_EQ(ledger_->Orders(ids.back()), delivered);
    EXPECT_EQ(ledger_->Response(ids.back()), response);
    for (const std::string& order : AsSet(OrdersOf(response))) {
      EXPECT_TRUE(handed_over.insert(order).second) << order << " is in two pieces";
    }
    EXPECT_NE(response.find("<Remaining>"), std::string::npos) << response;
  }
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ledger_->List({}).size(), ids.size());
  root_->ExpectLedgerAgreesWithMarks(initial_marks_);
  // The keyed piece asked again: its response as it was, what remained then
  // included, and nothing more handed over.
  const std::set<std::string> marked = root_->Marked();
  EXPECT_EQ(Run(piece_request("piece two")), keyed);
  EXPECT_TRUE(record_->LastWasReplay());
  EXPECT_EQ(root_->Marked(), marked);
}

INSTANTIATE_TEST_SUITE_P(Drivers, HandOverLedgerTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc,
                                           DriverKind::kPostgres),
                         testing_data::DriverLabel);

}  // namespace
}  // namespace gateway
