#include "business/OrderPiece.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "business/ErpTables.h"
#include "business/KeyOnlyRoot.h"
#include "business/PurchaseOrderBusiness.h"
#include "config/ConfigTestSupport.h"
#include "config/Errors.h"
#include "data/DataController.h"
#include "data/DataTestSupport.h"
#include "data/Dialect.h"
#include "data/TestDatabase.h"
#include "data/sqlite/SqliteTypes.h"
#include "pools/GlobleParams.h"

namespace gateway {
namespace {

using testing_data::DriverKind;
using testing_data::TestDatabase;
using Orders = std::set<std::string>;

// One order of a backlog: its number (TC002; TC001 is 3301) and its lines,
// each with the warehouse (TD007) it is sorted by in the mixed sort order.
struct BacklogOrder {
  std::string number;
  std::vector<std::string> warehouses;
};

// The ERP tables with `orders`, all of type 3301 from a supplier that may be
// handed over, none marked.
std::string BacklogScript(const std::vector<BacklogOrder>& orders) {
  std::string script = "begin;" + testing::ErpTablesScript();
  for (const BacklogOrder& order : orders) {
    const std::string keys = "'3301', '" + order.number + "'";
    script += "insert into PURTC values (" + keys +
              ", '2024-01-05 09:30:00', 'S1', 'RMB', 'P1', 'E1', '1', 'note', 'T1', 'N');";
    for (size_t line = 0; line < order.warehouses.size(); ++line) {
      const std::string number = std::to_string(line + 1);
      script += "insert into PURTD (TD001, TD002, TD003, TD007, TD018) values (" + keys + ", '" +
                std::string(4 - number.size(), '0') + number + "', '" + order.warehouses[line] +
                "', 'Y');";
    }
  }
  return script + "commit;";
}

// `count` orders N01, N02, ..., each with `lines` lines in warehouse W1.
std::vector<BacklogOrder> PlainBacklog(int count, int lines = 1) {
  std::vector<BacklogOrder> orders;
  for (int i = 1; i <= count; ++i) {
    orders.push_back({std::string(i < 10 ? "N0" : "N") + std::to_string(i),
                      std::vector<std::string>(static_cast<size_t>(lines), "W1")});
  }
  return orders;
}

// The unmarked orders' keys and lines (and warehouses), in `order` if given,
// at most `max_orders` orders when given, with `count` as CountRemaining when
// given.
std::string PieceRequest(const std::string& max_orders, const std::string& order = "",
                         const std::string& count = "") {
  return "<Service><Seperator>;</Seperator><PropertyList>TC001;TC002;TD003;TD007</PropertyList>"
         "<Condition><Group Type=\"and\"><Property Name=\"TC035\" Type=\"NOTEQUAL\" Value=\"Y\"/>"
         "</Group></Condition>" +
         (order.empty() ? "" : "<OrderList>" + order + "</OrderList>") +
         (max_orders.empty() ? "" : "<MaxOrders>" + max_orders + "</MaxOrders>") +
         (count.empty() ? "" : "<CountRemaining>" + count + "</CountRemaining>") + "</Service>";
}

// What a piece's response holds: its rows ("TC002/TD003/TD007"), its orders
// in the order their first rows come, its Remaining and OrdersRemain (""
// when absent) and Status, and whether it holds an Error.
struct Piece {
  std::vector<std::string> rows;
  std::vector<std::string> orders;
  std::string remaining;
  std::string orders_remain;
  std::string status;
  bool error = false;
};

std::string ElementText(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t from = xml.find(open);
  if (from == std::string::npos) return "";
  const size_t to = xml.find("</" + name + ">", from);
  return xml.substr(from + open.size(), to - from - open.size());
}

Piece ReadPiece(const std::string& response) {
  Piece piece;
  piece.remaining = ElementText(response, "Remaining");
  piece.orders_remain = ElementText(response, "OrdersRemain");
  piece.status = ElementText(response, "Status");
  piece.error = response.find("<Error>") != std::string::npos;
  const std::string row = "<Row Data=\"3301;";
  for (size_t at = response.find(row); at != std::string::npos; at = response.find(row, at + 1)) {
    const size_t begin = at + row.size();
    std::string data = response.substr(begin, response.find('"', begin) - begin);
    const std::string order = data.substr(0, data.find(';'));
    if (piece.orders.empty() || piece.orders.back() != order) piece.orders.push_back(order);
    for (char& c : data) {
      if (c == ';') c = '/';
    }
    piece.rows.push_back(data);
  }
  return piece;
}

// A gateway root whose database (SQLite through its driver or ODBC, or a
// database on the PostgreSQL test server) holds the backlog a case fills in.
class OrderPieceTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    if (GetParam() == DriverKind::kPostgres && testing_data::PostgresSkipped()) {
      GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
    }
    database_ = std::make_unique<TestDatabase>(GetParam(), root_.Path("erp.db"));
    testing::WriteKeyOnlyRootFiles(root_);
  }
  void TearDown() override {
    if (business_ == nullptr) return;
    business_.reset();
    ShutdownLibrary();
  }

  // The backlog `orders`, and the module started with `options` added to
  // the configuration's [Options].
  void Start(const std::vector<BacklogOrder>& orders, const std::string& options = "") {
    database_->Run(BacklogScript(orders));
    testing::WriteFile(root_.Path("GatewayConfig.ini"),
                       "[Options]\nKeepLog=0\n" + options +
                           "[Connection]\nProvider=" + database_->RequestConnectionString() + "\n");
    StartupLibrary();
    business_ = std::make_unique<TPurchaseOrderBusiness>();
    business_->Initialize("");
    get_data_ = business_->GetOperaterList()->GetItem(0);
  }

  // The response to `request`, as the host reads it.
  std::string Response(const std::string& request) {
    get_data_->GetInputPool()->SetXML(request);
    get_data_->Execute();
    return get_data_->GetOutputPool()->GetXML();
  }
  Piece Run(const std::string& request) { return ReadPiece(Response(request)); }

  std::string Sql() {
    auto* query = dynamic_cast<TMyAdoQuery*>(
        static_cast<TPurchaseOrderGetData*>(get_data_->GetObject())->GetDataSet());
    return query != nullptr ? query->SQLText() : "";
  }

  // The orders marked as handed over, as committed.
  Orders Marked() const {
    const std::vector<std::string> marked =
        database_->Column("select TC002 from PURTC where TC035 = 'Y'");
    return Orders(marked.begin(), marked.end());
  }

  testing::TempFolder root_;
  std::unique_ptr<TestDatabase> database_;
  testing::ScopedModulePath module_{root_.Path("Bin/PurchaseOrder.so")};
  testing::ScopedEnv registry_{"GATEWAY_REGISTRY", root_.Path("registry.ini")};
  std::unique_ptr<TPurchaseOrderBusiness> business_;
  IOperater* get_data_ = nullptr;
};

TEST_P(OrderPieceTest, APieceHoldsAtMostNWholeOrdersAndSaysHowManyRemain) {
  // N is 3, over backlogs of 1, N-1, N and N+1 orders (the later orders of
  // the four marked before). Order N01 has five lines: a cap on rows would
  // split it.
  // Each backlog twice: counting the orders that remain, and only saying
  // whether any do (the statement then stops one order beyond the piece).
  struct Case {
    int backlog;
    std::vector<std::string> piece;
    const char* remaining;
    const char* orders_remain;
  };
  const Case cases[] = {
      {1, {"N01"}, "0", "No"},
      {2, {"N01", "N02"}, "0", "No"},
      {3, {"N01", "N02", "N03"}, "0", "No"},
      {4, {"N01", "N02", "N03"}, "1", "Yes"},
  };
  std::vector<BacklogOrder> orders = PlainBacklog(4, 2);
  orders[0].warehouses.resize(5, "W1");
  Start(orders);
  for (const Case& c : cases) {
    for (const bool counted : {true, false}) {
      SCOPED_TRACE(std::to_string(c.backlog) + " orders in the backlog, " +
                   (counted ? "counted" : "not counted"));
      const std::string last = "N0" + std::to_string(c.backlog);
      database_->Run("update PURTC set TC035 = case when TC002 <= '" + last +
                     "' then 'N' else 'Y' end");
      const Piece piece = Run(PieceRequest("3", "", counted ? "" : "no"));
      EXPECT_EQ(piece.status, "0");
      EXPECT_FALSE(piece.error);
      EXPECT_EQ(piece.orders, c.piece);
      EXPECT_EQ(piece.rows.size(), 5 + (c.piece.size() - 1) * 2) << "every line of each order";
      EXPECT_EQ(piece.remaining, counted ? c.remaining : "");
      EXPECT_EQ(piece.orders_remain, counted ? "" : c.orders_remain);
      Orders marked;
      for (const BacklogOrder& order : orders) {
        if (order.number > last) marked.insert(order.number);
      }
      marked.insert(c.piece.begin(), c.piece.end());
      EXPECT_EQ(Marked(), marked) << "the piece's orders, and those marked before";
    }
  }
  // A piece of an empty backlog: no rows, nothing remains.
  database_->Run("update PURTC set TC035 = 'Y'");
  const Piece empty = Run(PieceRequest("3"));
  EXPECT_EQ(empty.status, "0");
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.remaining, "0");
  EXPECT_EQ(Run(PieceRequest("3", "", "No")).orders_remain, "No");
}

TEST_P(OrderPieceTest, RemainingStandsAfterTheDataAndBeforeTheStatus) {
  Start(PlainBacklog(3));
  const std::string response = Response(PieceRequest("2"));
  EXPECT_NE(response.find("<Row Data=\"3301;N02;0001;W1\"/></DataSet></Data>"
                          "<Remaining>1</Remaining><Status>0</Status></Service>"),
            std::string::npos)
      << response;
  // After the key list an agent restriction brings, too.
  std::string restricted = PieceRequest("1");
  restricted.insert(restricted.rfind("</Service>"), "<AgentOption>TC004='S1'</AgentOption>");
  const std::string with_key = Response(restricted);
  EXPECT_NE(with_key.find("</DataSet></Data><Key>TC001;TC002</Key><Remaining>0</Remaining>"
                          "<Status>0</Status></Service>"),
            std::string::npos)
      << with_key;
}

TEST_P(OrderPieceTest, PieceAfterPieceHandsEveryOrderOverOnce) {
  Start(PlainBacklog(10, 3));
  Orders seen;
  std::vector<std::string> remaining;
  for (int i = 0; i < 6; ++i) {
    const Piece piece = Run(PieceRequest("4"));
    ASSERT_EQ(piece.status, "0");
    for (const std::string& order : piece.orders) {
      EXPECT_TRUE(seen.insert(order).second) << order << " came twice";
    }
    remaining.push_back(piece.remaining);
    if (piece.rows.empty()) break;
  }
  EXPECT_EQ(remaining, (std::vector<std::string>{"6", "2", "0", "0"}));
  EXPECT_EQ(seen.size(), 10u);
  EXPECT_EQ(Marked(), seen);

  // Not counted: a loop that stops when none remain takes every order too.
  database_->Run("update PURTC set TC035 = 'N'");
  seen.clear();
  std::vector<std::string> any_remain;
  for (int i = 0; i < 6 && (any_remain.empty() || any_remain.back() == "Yes"); ++i) {
    const Piece piece = Run(PieceRequest("4", "", "No"));
    ASSERT_EQ(piece.status, "0");
    for (const std::string& order : piece.orders) {
      EXPECT_TRUE(seen.insert(order).second) << order << " came twice";
    }
    any_remain.push_back(piece.orders_remain);
  }
  EXPECT_EQ(any_remain, (std::vector<std::string>{"Yes", "Yes", "No"}));
  EXPECT_EQ(Marked(), seen);
  EXPECT_EQ(seen.size(), 10u);
  // The last piece went on after the one before (N09, N10), too few for a
  // whole piece and the one beyond, and stood: no order before it was left.
  EXPECT_NE(Sql().find("TC002 > 'N08'"), std::string::npos) << Sql();
}

TEST_P(OrderPieceTest, AnUncountedPieceGoesOnAfterThePieceBeforeAndEndsFromTheStart) {
  Start(PlainBacklog(10));
  const std::string request = PieceRequest("3", "", "No");
  const std::string after_n03 = "TC001 >= '3301' and (TC001 > '3301' or TC002 > 'N03')";
  const auto goes_on = [this] { return Sql().find(" >= '3301' and (") != std::string::npos; };

  Piece piece = Run(request);
  EXPECT_EQ(piece.orders, (std::vector<std::string>{"N01", "N02", "N03"}));
  EXPECT_FALSE(goes_on()) << Sql();
  piece = Run(request);
  EXPECT_EQ(piece.orders, (std::vector<std::string>{"N04", "N05", "N06"}));
  EXPECT_NE(Sql().find(after_n03), std::string::npos) << Sql();

  // An order given back behind the loop waits for the piece from the start.
  database_->Run("update PURTC set TC035 = 'N' where TC002 = 'N02'");
  piece = Run(request);
  EXPECT_EQ(piece.orders, (std::vector<std::string>{"N07", "N08", "N09"}));
  EXPECT_EQ(piece.orders_remain, "Yes");
  EXPECT_TRUE(goes_on()) << Sql();
  // After N09 only N10: too few for a piece and the one beyond, so the piece
  // is chosen from the start, and says what remains as that one does.
  piece = Run(request);
  EXPECT_EQ(piece.orders, (std::vector<std::string>{"N02", "N10"}));
  EXPECT_EQ(piece.orders_remain, "No");
  EXPECT_FALSE(goes_on()) << Sql();
  EXPECT_EQ(Marked().size(), 10u);

  // Only after a piece of the same request that was handed over: another
  // request, a counted one, or a piece whose last order is not marked (as
  // after a rollback) starts from the start.
  const std::string pair = PieceRequest("2", "", "No");
  struct Case {
    const char* name;
    std::string next;
    const char* unmark;  // the last piece's order given back before the next
    std::vector<std::string> orders;
  };
  const Case cases[] = {
      {"the same request", pair, nullptr, {"N04", "N05"}},
      {"another request", PieceRequest("2", "TC001;TC002", "No"), nullptr, {"N01", "N04"}},
      {"a counted request", PieceRequest("2"), nullptr, {"N01", "N04"}},
      {"its last order not marked", pair, "N03", {"N01", "N03"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eligible N02 to N06: after the piece N02, N03 three remain, a whole
    // piece and the one beyond.
    database_->Run("update PURTC set TC035 = case when TC002 between 'N02' and 'N06' then 'N' "
                   "else 'Y' end");
    ASSERT_EQ(Run(pair).orders, (std::vector<std::string>{"N02", "N03"}));
    database_->Run("update PURTC set TC035 = 'N' where TC002 = 'N01'");
    if (c.unmark != nullptr) {
      database_->Run(std::string("update PURTC set TC035 = 'N' where TC002 = '") + c.unmark + "'");
    }
    EXPECT_EQ(Run(c.next).orders, c.orders);
  }
}

TEST_P(OrderPieceTest, OrdersAreRankedByTheirFirstLineInTheSortOrder) {
  // The warehouses of the lines mix the orders: sorted by warehouse, the
  // lines go A:N03, B:N01, C:N02, D:N03, E:N01, F:N02.
  const std::vector<BacklogOrder> orders = {
      {"N01", {"E", "B"}}, {"N02", {"F", "C"}}, {"N03", {"A", "D"}}};
  Start(orders);
  struct Case {
    const char* order;
    std::vector<std::string> piece;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      // By warehouse: N03 comes first (A), then N01 (B); the lines in the
      // request's sort order, as ever.
      {"TD007", {"N03", "N01"}, {"N03/0001/A", "N01/0002/B", "N03/0002/D", "N01/0001/E"}},
      // Descending: N02 (F), then N01 (E).
      {"TD007 DESC", {"N02", "N01"}, {"N02/0001/F", "N01/0001/E", "N02/0002/C", "N01/0002/B"}},
      // Led by the keys: the lines of an order lie together.
      {"TC001;TC002 DESC;TD003",
       {"N03", "N02"},
       {"N03/0001/A", "N03/0002/D", "N02/0001/F", "N02/0002/C"}},
      // None: by the keys.
      {"", {"N01", "N02"}, {"N01/0001/E", "N01/0002/B", "N02/0001/F", "N02/0002/C"}},
  };
  // The statement that does not count the remaining orders ranks them the
  // same way: it takes the same piece, and knows the third order remains.
  for (const Case& c : cases) {
    for (const char* count : {"", "No"}) {
      SCOPED_TRACE(std::string(c.order) + (*count ? ", not counted" : ""));
      database_->Run("update PURTC set TC035 = 'N'");
      const Piece piece = Run(PieceRequest("2", c.order, count));
      ASSERT_EQ(piece.status, "0");
      EXPECT_EQ(piece.rows, c.rows);
      EXPECT_EQ(*count ? piece.orders_remain : piece.remaining, *count ? "Yes" : "1");
      EXPECT_EQ(Marked(), Orders(c.piece.begin(), c.piece.end()));
    }
  }
  // Orders whose first lines tie go by their keys.
  database_->Run("update PURTC set TC035 = 'N'; update PURTD set TD007 = 'A'");
  EXPECT_EQ(Run(PieceRequest("1", "TD007")).orders, std::vector<std::string>{"N01"});
}

TEST_P(OrderPieceTest, TheConfigurationGivesTheDefaultAndTheRequestItsOwn) {
  Start(PlainBacklog(5), "MaxOrders=2\n");
  const Piece by_default = Run(PieceRequest(""));
  EXPECT_EQ(by_default.orders, (std::vector<std::string>{"N01", "N02"}));
  EXPECT_EQ(by_default.remaining, "3");
  const Piece own = Run(PieceRequest(" 3 "));
  EXPECT_EQ(own.orders, (std::vector<std::string>{"N03", "N04", "N05"}));
  EXPECT_EQ(own.remaining, "0");
}

TEST_P(OrderPieceTest, AWrongSizeOrASortByPositionIsRefusedAndRunsNothing) {
  Start(PlainBacklog(2));
  const struct {
    std::string request;
    const char* error_part;
  } cases[] = {
      {PieceRequest("0"), "The request's MaxOrders \"0\" is not a whole number from 1 to"},
      {PieceRequest("-1"), "MaxOrders \"-1\""},
      {PieceRequest("2x"), "MaxOrders \"2x\""},
      {PieceRequest(""), nullptr},  // no element: everything, as ever
      {PieceRequest("2147483648"), "MaxOrders \"2147483648\""},
      {"<Service><Seperator>;</Seperator><PropertyList>TC001;TC002</PropertyList>"
       "<maxorders></maxorders></Service>",
       "MaxOrders \"\""},
      {PieceRequest("1", "2"), "The request's OrderList item \"2\" is a column's position"},
      {PieceRequest("1", "", "maybe"), "The request's CountRemaining \"maybe\" is neither Yes nor"},
      {PieceRequest("", "", "No"), "CountRemaining applies to a piece, and the request asks for none"},
  };
  for (const auto& c : cases) {
    if (c.error_part == nullptr) continue;
    SCOPED_TRACE(c.request);
    const std::string response = Response(c.request);
    EXPECT_NE(response.find("<Error>"), std::string::npos) << response;
    EXPECT_NE(response.find(c.error_part), std::string::npos) << response;
    EXPECT_EQ(response.find("<Data"), std::string::npos) << response;
    EXPECT_EQ(response.find("<Remaining"), std::string::npos) << response;
    EXPECT_EQ(response.find("<OrdersRemain"), std::string::npos) << response;
    EXPECT_EQ(Marked(), Orders{});
  }
}

TEST_P(OrderPieceTest, AWrongDefaultIsRefusedRatherThanHandingEverythingOver) {
  Start(PlainBacklog(2), "MaxOrders=many\n");
  const std::string response = Response(PieceRequest(""));
  EXPECT_NE(response.find("<Error>[Options] MaxOrders=many of GatewayConfig.ini is not a whole "
                          "number"),
            std::string::npos)
      << response;
  EXPECT_EQ(Marked(), Orders{});
  // The request's own size still serves.
  EXPECT_EQ(Run(PieceRequest("1")).orders, std::vector<std::string>{"N01"});
}

TEST_P(OrderPieceTest, APieceThatIsNotHandedOverSaysNothingRemains) {
  // A value a response cannot carry fails the piece after its rows were read.
  Start(PlainBacklog(3));
  database_->Run("update PURTD set TD007 = 'bell\x07' where TD002 = 'N02'");
  for (const char* count : {"", "No"}) {
    const std::string response = Response(PieceRequest("2", "", count));
    EXPECT_NE(response.find("<Error>"), std::string::npos) << response;
    EXPECT_EQ(response.find("<Remaining"), std::string::npos) << response;
    EXPECT_EQ(response.find("<OrdersRemain"), std::string::npos) << response;
    EXPECT_EQ(Marked(), Orders{});
  }
}

TEST_P(OrderPieceTest, WithoutASizeTheStatementIsTheOneItAlwaysWas) {
  Start(PlainBacklog(2));
  Run(PieceRequest("", "TC002"));
  const std::string plain = Sql();
  EXPECT_EQ(plain.rfind("select distinct TC001,TC002,TD003,TD007 from ( SELECT PURTC.*,", 0), 0u)
      << plain;
  EXPECT_NE(plain.find(") as Object where (((TC035 <> 'Y'))) and ((1=1)) order by TC002"),
            std::string::npos)
      << plain;
  EXPECT_EQ(plain.find("PIECE"), std::string::npos) << plain;
  database_->Run("update PURTC set TC035 = 'N'");
  Run(PieceRequest("1", "TC002"));
  const std::string piece = Sql();
  const std::string first_rows =
      GetParam() == DriverKind::kPostgres ? " fetch first 1 rows only" : " limit 1";
  EXPECT_NE(piece.find(first_rows + ") as Piece on"), std::string::npos) << piece;
}

INSTANTIATE_TEST_SUITE_P(Drivers, OrderPieceTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc,
                                           DriverKind::kPostgres),
                         testing_data::DriverLabel);

// The statement's shape on SQL Server, which the tests cannot run: TOP in the
// choice of the orders, the same shape otherwise.
TEST(OrderPieceStatementTest, EveryEngineGetsTheSameShape) {
  TOuterStatement parts;
  parts.select_list = "TC001,TC002";
  parts.inner = "SELECT 1\r\n";
  parts.where = "where ((1=1))";
  parts.order = "TD007";
  const std::string server = OrderPieceStatement(parts, {5, true}, SqlServerDialect());
  const std::string sqlite = OrderPieceStatement(parts, {5, true}, SqliteDialect());
  EXPECT_NE(server.find("(select top (5) TC001 as PIECE_TC001"), std::string::npos) << server;
  EXPECT_EQ(server.find("limit"), std::string::npos) << server;
  std::string expected = server;
  expected.replace(expected.find("top (5) "), 8, "");
  expected.insert(expected.find(") as Piece on"), " limit 5");
  EXPECT_EQ(sqlite, expected);

  // Not counted: one order beyond the piece, the piece's lines by number.
  const std::string server_uncounted = OrderPieceStatement(parts, {5, false}, SqlServerDialect());
  const std::string sqlite_uncounted = OrderPieceStatement(parts, {5, false}, SqliteDialect());
  EXPECT_NE(server_uncounted.find("(select top (6) TC001, TC002, min(PIECE_RANK) as PIECE_PLACE"),
            std::string::npos)
      << server_uncounted;
  EXPECT_NE(server_uncounted.find(" and Piece.PIECE_NUMBER <= 5) as Object"), std::string::npos)
      << server_uncounted;
  expected = server_uncounted;
  expected.replace(expected.find("top (6) "), 8, "");
  expected.insert(expected.find(") as PieceChoice"), " limit 6");
  EXPECT_EQ(sqlite_uncounted, expected);

  // After an order: from its keys on, every engine able to start there.
  parts.order = "";
  const std::string after =
      OrderPieceStatementAfter(parts, {5, false}, SqlServerDialect(), {"3301", "O'1"});
  EXPECT_NE(after.find("(select top (6) TC001, TC002 from (SELECT 1\r\n) as Object where ((1=1)) "
                       "and TC001 >= '3301' and (TC001 > '3301' or TC002 > 'O''1') group by"),
            std::string::npos)
      << after;
}

}  // namespace
}  // namespace gateway
