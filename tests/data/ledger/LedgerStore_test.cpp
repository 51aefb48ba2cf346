// The hand-over ledger's store on every engine it runs on (SQLite, SQLite
// through ODBC, PostgreSQL): its tables made once, an entry with its order
// keys and its bytes kept exactly, the questions an operator asks, returns,
// pruning, and the hand-over key that only one entry may carry.
#include "data/ledger/LedgerStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/Errors.h"
#include "data/ControllerTestSupport.h"
#include "data/DataController.h"
#include "data/KvAdoConnection.h"
#include "data/TestDatabase.h"

namespace gateway {
namespace {

using testing_data::DriverKind;
using testing_data::Failure;
using testing_data::GatewayRoot;
using testing_data::TestDatabase;

// Gives `count` orders sharing one TC001. TC002 is "20230103" followed by 100000 + i, so the first
// order is "20230103100001".
std::vector<LedgerOrder> OrdersNumbered(int count, const std::string& tc001 = "3301") {
  std::vector<LedgerOrder> orders;
  for (int i = 1; i <= count; ++i) orders.push_back({tc001, "20230103" + std::to_string(100000 + i)});
  return orders;
}

NewLedgerEntry Entry(const std::string& at, std::vector<LedgerOrder> orders,
                     const std::string& key = "", const std::string& response = "<Service/>") {
  NewLedgerEntry entry;
  entry.HandedOverAt = at;
  entry.HostName = "erp-gw1";
  entry.ProcessId = 4242;
  entry.Partner = "供应商 A";
  entry.Factory = "F01";
  entry.HandOverKey = key;
  entry.Request = Pack("<Request><Factory>F01</Factory></Request>");
  entry.Response = Pack(response);
  entry.Orders = std::move(orders);
  return entry;
}

// Each test runs once for each driver kind on a fresh root and database. Members start in
// declaration order, which this relies on. `database_` reads `root_`, `controller_` holds a
// pointer to `connection_`, and `store_` is built from `controller_` in SetUp.
class LedgerStoreTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    database_.Run("create table PURTC (TC001 varchar(4), TC002 varchar(11), TC035 varchar(1))");
    connection_.SetConnectionString(database_.ConnectionString());
    store_ = std::make_unique<LedgerStore>(controller_);
    // The tables are made in a committed transaction, so every test starts with them in place.
    connection_.BeginTrans();
    store_->CreateTables();
    connection_.CommitTrans();
  }

  // Inserts in a transaction of its own, as a hand-over does.
  int64_t Insert(const NewLedgerEntry& entry) {
    connection_.BeginTrans();
    try {
      const int64_t id = store_->Insert(entry);
      connection_.CommitTrans();
      return id;
    } catch (...) {
      connection_.RollbackTrans();
      throw;
    }
  }

  GatewayRoot root_;
  TestDatabase database_{GetParam(), root_.DatabaseFile()};
  TKvADOConnection connection_{root_.Path()};
  TDataController controller_{&connection_};
  std::unique_ptr<LedgerStore> store_;
};

TEST_P(LedgerStoreTest, ItsTablesAreMadeOnce) {
  EXPECT_TRUE(store_->TablesExist());
  connection_.BeginTrans();
  EXPECT_THROW(store_->CreateTables(), EDatabaseError);
  connection_.RollbackTrans();
  EXPECT_TRUE(store_->TablesExist());
}

TEST_P(LedgerStoreTest, AnEntryKeepsItsOrdersAndBytesExactly) {
  std::string response;
  // The response mixes many repetitive rows holding Chinese text with all 256 byte values,
  // including zero bytes. std::string keeps and compares these by length, not by a terminator.
  for (int i = 0; i < 3000; ++i) response += "<Row Data=\"" + std::to_string(i) + ";应税\"/>";
  for (int b = 0; b < 256; ++b) response += static_cast<char>(b);  // bytes as they are
  // More orders than one statement takes, and a rest.
  const std::vector<LedgerOrder> orders = OrdersNumbered(2 * LedgerStore::kOrdersPerStatement + 7);
  const int64_t id = Insert(Entry("2024-03-01T08:00:00.000Z", orders, "run-1", response));
  ASSERT_GT(id, 0);

  const std::optional<LedgerEntry> entry = store_->Find(id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->HandedOverAt, "2024-03-01T08:00:00.000Z");
  EXPECT_EQ(entry->HostName, "erp-gw1");
  EXPECT_EQ(entry->ProcessId, 4242);
  EXPECT_EQ(entry->Partner, "供应商 A");
  EXPECT_EQ(entry->Factory, "F01");
  EXPECT_EQ(entry->HandOverKey, "run-1");
  EXPECT_EQ(entry->OrderCount, static_cast<int64_t>(orders.size()));
  EXPECT_EQ(entry->ResponseBytes, static_cast<int64_t>(response.size()));
  EXPECT_EQ(entry->ResponseSha256, Sha256Hex(response));
  // StoredBytes is the packed size. It is below the response size because the repeated rows
  // compress.
  EXPECT_GT(entry->StoredBytes, 0);
  EXPECT_LT(entry->StoredBytes, entry->ResponseBytes);
  EXPECT_FALSE(entry->Returned);

  EXPECT_EQ(store_->Orders(id), orders);
  EXPECT_EQ(store_->Response(id), response);
  EXPECT_EQ(store_->Request(id), "<Request><Factory>F01</Factory></Request>");
  // An unknown id gives no entry from Find, but an exception from Response.
  EXPECT_FALSE(store_->Find(id + 1));
  EXPECT_THROW(store_->Response(id + 1), Exception);
}

TEST_P(LedgerStoreTest, TheQuestionsAnOperatorAsks) {
  const int64_t first = Insert(Entry("2024-03-01T08:00:00.000Z", OrdersNumbered(3), "a"));
  NewLedgerEntry other = Entry("2024-03-02T08:00:00.000Z", OrdersNumbered(2, "3302"));
  other.Partner = "B";
  other.Factory = "F02";
  const int64_t second = Insert(other);
  // The second entry's orders are 3302/20230103100001 and 3302/20230103100002.
  const int64_t third = Insert(Entry("2024-03-03T08:00:00.000Z", {{"3301", "20230103100002"}}));

  // Who got order 3301-20230103100002: the first and the third, newest first.
  const std::vector<LedgerEntry> found = store_->FindOrder("3301", "20230103100002");
  // The second entry holds the same TC002 under TC001 3302, and it is not found. A match needs
  // both keys.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Id, third);
  EXPECT_EQ(found[1].Id, first);
  EXPECT_TRUE(store_->FindOrder("3301", "nothing").empty());

  // A captureless lambda converts to this function pointer. The helper applies it to a default
  // LedgerFilter, so each case sets one field.
  const auto filter = [](void (*set)(LedgerFilter&)) {
    LedgerFilter made;
    set(made);
    return made;
  };
  struct Case {
    const char* name;
    LedgerFilter filter;
    std::vector<int64_t> ids;
  };
  // Since "2024-03-02" takes in the entry of that day, at 08:00. Until "2024-03-02" leaves it out,
  // giving only the first entry.
  const Case cases[] = {
      {"everything, newest first", {}, {third, second, first}},
      {"the newest two", filter([](LedgerFilter& f) { f.Limit = 2; }), {third, second}},
      {"since a day", filter([](LedgerFilter& f) { f.Since = "2024-03-02"; }), {third, second}},
      {"until a day", filter([](LedgerFilter& f) { f.Until = "2024-03-02"; }), {first}},
      {"one partner", filter([](LedgerFilter& f) { f.Partner = "B"; }), {second}},
      {"one factory", filter([](LedgerFilter& f) { f.Factory = "F01"; }), {third, first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> ids;
    for (const LedgerEntry& entry : store_->List(c.filter)) ids.push_back(entry.Id);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST_P(LedgerStoreTest, AHandOverKeyLeadsToItsOneEntry) {
  EXPECT_FALSE(store_->FindKey("k"));
  const NewLedgerEntry entry = Entry("2024-03-01T08:00:00.000Z", OrdersNumbered(2), "k");
  const int64_t id = Insert(entry);
  const std::optional<KeyedLedgerEntry> keyed = store_->FindKey("k");
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->Id, id);
  EXPECT_EQ(keyed->RequestSha256, entry.Request.Sha256);
  EXPECT_EQ(keyed->OrderCount, 2);
  EXPECT_FALSE(keyed->Returned);
  // Keys are compared exactly.
  EXPECT_FALSE(store_->FindKey("K"));
  EXPECT_FALSE(store_->FindKey("k "));
  // A second entry with the key is refused; entries without one are many.
  EXPECT_THROW(Insert(Entry("2024-03-02T08:00:00.000Z", OrdersNumbered(1), "k")), EDatabaseError);
  Insert(Entry("2024-03-02T08:00:00.000Z", OrdersNumbered(1)));
  Insert(Entry("2024-03-02T08:00:00.000Z", OrdersNumbered(1)));
  EXPECT_EQ(store_->List({}).size(), 3u);
}

TEST_P(LedgerStoreTest, AReturnIsRecordedAndALaterHandOverOfAnOrderIsFound) {
  const int64_t first = Insert(Entry("2024-03-01T08:00:00.000Z", OrdersNumbered(3), "k"));
  // HandedOverSince(id) is empty until a later entry holds one of this entry's orders. The second
  // entry holds order 100003 of the first. Its result names that order and the later entry's id.
  EXPECT_FALSE(store_->HandedOverSince(first));
  const int64_t second = Insert(Entry("2024-03-02T08:00:00.000Z", {{"3301", "20230103100003"}}));
  const std::optional<LaterHandOver> later = store_->HandedOverSince(first);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->Order, (LedgerOrder{"3301", "20230103100003"}));
  EXPECT_EQ(later->EntryId, second);
  EXPECT_FALSE(store_->HandedOverSince(second));

  connection_.BeginTrans();
  // InsertReturn runs inside a transaction like Insert. The return is recorded only for `second`,
  // so the first entry and the keyed one still report Returned as false.
  store_->InsertReturn({second, "2024-03-04T09:00:00.000Z", "ops@erp", "erp-gw1", 77, 1,
                        "the partner never received it"});
  connection_.CommitTrans();
  const std::optional<LedgerEntry> returned = store_->Find(second);
  ASSERT_TRUE(returned);
  EXPECT_TRUE(returned->Returned);
  EXPECT_EQ(returned->ReturnedAt, "2024-03-04T09:00:00.000Z");
  EXPECT_EQ(returned->ReturnedBy, "ops@erp");
  EXPECT_EQ(returned->ReturnReason, "the partner never received it");
  EXPECT_FALSE(store_->Find(first)->Returned);
  EXPECT_TRUE(store_->FindKey("k"));
  EXPECT_FALSE(store_->FindKey("k")->Returned);
}

TEST_P(LedgerStoreTest, PruningRemovesOldEntriesWithEverythingTheyHold) {
  // The old entry holds 600 orders. The kept entry's two orders, 100001 and 100002, are also among
  // these 600.
  const int64_t old = Insert(Entry("2024-01-01T08:00:00.000Z", OrdersNumbered(600), "old"));
  connection_.BeginTrans();
  store_->InsertReturn({old, "2024-01-02T08:00:00.000Z", "ops", "h", 1, 600, "why"});
  connection_.CommitTrans();
  const int64_t kept = Insert(Entry("2024-03-01T08:00:00.000Z", OrdersNumbered(2), "new"));

  connection_.BeginTrans();
  // Prune removes entries handed over before the given day and returns how many it removed. Here
  // only `old` goes, and its orders, return and key go with it.
  EXPECT_EQ(store_->Prune("2024-02-01"), 1);
  connection_.CommitTrans();
  EXPECT_FALSE(store_->Find(old));
  EXPECT_THROW(store_->Orders(old), Exception);
  // Its order rows went with it: an order only it held is in no entry now,
  // one the kept entry holds too is in that one alone.
  EXPECT_TRUE(store_->FindOrder("3301", OrdersNumbered(600).back().TC002).empty());
  // Order 100001 was held by both entries, so after pruning only the kept entry lists it.
  ASSERT_EQ(store_->FindOrder("3301", OrdersNumbered(1).front().TC002).size(), 1u);
  EXPECT_FALSE(store_->FindKey("old"));
  EXPECT_TRUE(store_->Find(kept));
  EXPECT_EQ(store_->Orders(kept).size(), 2u);
  // Ids are never given again.
  EXPECT_GT(Insert(Entry("2024-03-02T08:00:00.000Z", OrdersNumbered(1))), kept);
}

TEST_P(LedgerStoreTest, ADamagedResponseIsRefused) {
  const int64_t id = Insert(Entry("2024-03-01T08:00:00.000Z", OrdersNumbered(1), "", "<Service>x</Service>"));
  // The statement has no WHERE, so it changes the stored digest of every row. Response then checks
  // the unpacked bytes against that digest and throws.
  controller_.ExecuteSQL("UPDATE " + store_->Schema().Entry() +
                         " SET response_sha256 = '" + Sha256Hex("something else") + "'");
  const std::string message =
      Failure<EDatabaseError>([&] { store_->Response(id); }).Message();
  EXPECT_NE(message.find("the response of entry " + std::to_string(id) + " is damaged"),
            std::string::npos)
      << message;
}

// Each TEST_P runs three times, once for each driver, labelled by DriverLabel.
INSTANTIATE_TEST_SUITE_P(Drivers, LedgerStoreTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc,
                                           DriverKind::kPostgres),
                         testing_data::DriverLabel);

// Without its tables, the store says so rather than failing.
TEST(LedgerStore, KnowsWhenItsTablesAreMissing) {
  GatewayRoot root;
  TestDatabase database(DriverKind::kSqlite, root.DatabaseFile());
  // This database has a PURTC table but no ledger tables, so TablesExist answers false without
  // throwing.
  database.Run("create table PURTC (TC001 varchar(4))");
  TKvADOConnection connection(root.Path());
  connection.SetConnectionString(database.ConnectionString());
  TDataController controller(&connection);
  EXPECT_FALSE(LedgerStore(controller).TablesExist());
}

}  // namespace
}  // namespace gateway
