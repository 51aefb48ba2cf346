// The purchase-order module on SQL Server through FreeTDS, shown on the wire:
// a gateway root whose connection string leads to the scripted endpoint, a
// "GetData" request run by the module in this process, and what the server
// received for it: the company database's name as a quoted name, one round
// trip per statement and one for all the marks, a statement hidden in a request never arriving, and
// what the module makes of an error, a lost link and a failed commit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "business/PurchaseOrderBusiness.h"
#include "business/KeyOnlyRoot.h"
#include "config/ConfigTestSupport.h"
#include "config/StoredPassword.h"
#include "data/DataController.h"
#include "pools/GlobleParams.h"
#include "tds/TdsEndpoint.h"

namespace gateway {
namespace {

using testing_tds::TdsEndpoint;
using testing_tds::TdsEvent;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The factory lookup, answered with `database` as the company table's MB003
// (an nchar(20) column, padded with blanks as SQL Server pads it).
std::string LookupRule(const std::string& database) {
  return R"js({"match": "from KVTMB", "results": [{"columns": [{"name": "MB003", "type": "nchar",
      "size": 20}], "rows": [[")js" + database + R"js("]]}]})js";
}

// The request's SELECT, answered with three orders, one of them with two lines.
constexpr const char* kOrdersRule = R"js({"match": "\\) as Object", "results": [{"columns": [
      {"name": "TC001", "type": "varchar", "size": 4},
      {"name": "TC002", "type": "varchar", "size": 11},
      {"name": "TD003", "type": "varchar", "size": 4}],
    "rows": [["3301", "20240105001", "0001"], ["3301", "20240105001", "0002"],
             ["3301", "20240105002", "0001"], ["3302", "O'1", "0001"]]}]})js";

// Each mark of a batch changes its order's row, as a server answers it.
constexpr const char* kMarkRule =
    R"js({"match": "UPDATE [^;]*PURTC SET TC035='Y'", "each": true, "results": [{"rowcount": 1}]})js";

constexpr const char* kRequest =
    "<Request><Seperator>;</Seperator><Factory>F01</Factory>"
    "<PropertyList>TC001;TC002;TD003</PropertyList><OrderList>TC001;TC002</OrderList></Request>";

// A gateway root whose database is the endpoint, reached through the SQL
// Server provider mapped to FreeTDS, and the module's business object on it.
class FreeTdsHandOverTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& rules, int command_timeout = 5) {
    std::string script = R"js({"rules": [)js";
    for (size_t i = 0; i < rules.size(); ++i) script += (i ? ", " : "") + rules[i];
    endpoint_ = std::make_unique<TdsEndpoint>(script + "]}");
    testing::WriteFile(root_.Path("GatewayConfig.ini"),
                       "[Options]\nKeepLog=0\n[Connection]\nProvider=Provider=SQLOLEDB.1;"
                       "Persist Security Info=True;User ID=sa;Password=" + EncodeSQLSa("abc") +
                           ";Initial Catalog=ERP;Data Source=127.0.0.1," + endpoint_->Port() +
                           ";Connect Timeout=5;Command Timeout=" + std::to_string(command_timeout) +
                           "\n");
    testing::WriteKeyOnlyRootFiles(root_);
    StartupLibrary();
    business_ = std::make_unique<TPurchaseOrderBusiness>();
    business_->Initialize("");
    get_data_ = business_->GetOperaterList()->GetItem(0);
  }
  void TearDown() override {
    business_.reset();
    ShutdownLibrary();
  }

  std::string Run(const std::string& request) {
    get_data_->GetInputPool()->SetXML(request);
    get_data_->Execute();
    return get_data_->GetOutputPool()->GetXML();
  }

  // What the server received for a hand-over, in order: the transaction
  // manager's requests by name, and the lock, the SELECT, the question for
  // its text columns' code pages and the marks.
  std::vector<std::string> Sequence() const {
    std::vector<std::string> sequence;
    for (const TdsEvent& event : endpoint_->Events()) {
      if (event.kind == "tm") sequence.push_back(event.Field("request"));
      if (event.kind != "batch") continue;
      // The question for the code pages of the SELECT's text columns holds
      // the SELECT's text.
      if (Contains(event.Sql(), "dm_exec_describe_first_result_set")) {
        sequence.push_back("describe");
        continue;
      }
      if (Contains(event.Sql(), "sp_getapplock")) sequence.push_back("lock");
      if (Contains(event.Sql(), ") as Object")) sequence.push_back("select");
      if (Contains(event.Sql(), "SET TC035='Y'")) sequence.push_back("marks");
    }
    return sequence;
  }

  // The statements that arrived holding `part`.
  std::vector<std::string> Containing(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& statement : endpoint_->Statements()) {
      if (Contains(statement, part)) found.push_back(statement);
    }
    return found;
  }

  // The statements that arrived matching `pattern`.
  std::vector<std::string> Arrived(const std::string& pattern) const {
    std::vector<std::string> found;
    const std::regex wanted(pattern, std::regex::icase);
    for (const std::string& statement : endpoint_->Statements()) {
      if (std::regex_search(statement, wanted)) found.push_back(statement);
    }
    return found;
  }

  testing::TempFolder root_;
  testing::ScopedModulePath module_{root_.Path("Bin/PurchaseOrder.so")};
  testing::ScopedEnv registry_{"GATEWAY_REGISTRY", root_.Path("registry.ini")};
  std::unique_ptr<TdsEndpoint> endpoint_;
  std::unique_ptr<TPurchaseOrderBusiness> business_;
  IOperater* get_data_ = nullptr;
};

// How often `part` occurs in the statements that arrived.
size_t Occurrences(const std::vector<std::string>& statements, const std::string& part) {
  size_t count = 0;
  for (const std::string& statement : statements) {
    for (size_t at = statement.find(part); at != std::string::npos; at = statement.find(part, at + 1)) {
      ++count;
    }
  }
  return count;
}

TEST_F(FreeTdsHandOverTest, EachStatementIsOneRoundTripAndTheOrdersAreMarkedInOneTransaction) {
  Start({LookupRule("ERP_F01"), kOrdersRule, kMarkRule});
  const std::string response = Run(kRequest);
  EXPECT_TRUE(Contains(response, "<Status>0</Status>")) << response << endpoint_->Log();
  EXPECT_TRUE(Contains(response, "<Row Data=\"3302;O'1;0001\"/>")) << response;

  // Run directly: a batch each, never prepared on the server (sp_prepare,
  // sp_execute and sp_unprepare would be three round trips each).
  EXPECT_TRUE(endpoint_->Events("rpc").empty()) << endpoint_->Log();
  // The marks in one batch, each statement as the statement log shows it.
  const std::vector<std::string> marks = Arrived("SET TC035='Y'");
  EXPECT_EQ(marks, (std::vector<std::string>{
                       " UPDATE [ERP_F01]..PURTC SET TC035='Y' WHERE TC001='3301' AND TC002='20240105001'\n"
                       ";\n"
                       " UPDATE [ERP_F01]..PURTC SET TC035='Y' WHERE TC001='3301' AND TC002='20240105002'\n"
                       ";\n"
                       " UPDATE [ERP_F01]..PURTC SET TC035='Y' WHERE TC001='3302' AND TC002='O''1'\n"}));
  // The lock, the SELECT and the marks in one transaction, committed once;
  // FreeTDS then ends the transaction it began with the commit, as the
  // connection returns to autocommit.
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"begin", "lock", "select", "marks", "commit",
                                                   "rollback"}))
      << endpoint_->Log();
  // The whole request, one round trip each: the factory lookup, then the
  // six above. Prepared, as before, each statement took three (sp_prepare,
  // sp_execute, sp_unprepare), and each mark was its own: nineteen in all.
  EXPECT_EQ(endpoint_->RoundTrips(), 7) << endpoint_->Log();
}

// The request's SELECT with a text column TD004 of a Chinese collation, its
// second order's value `hex` (the bytes the server holds).
std::string OrdersWithTextRule(const std::string& hex) {
  const std::string third = R"js(["3301", "20240105002", "0001", {"hex": ")js" + hex + "\"}]";
  return R"js({"match": "\\) as Object", "results": [{"columns": [
      {"name": "TC001", "type": "varchar", "size": 4},
      {"name": "TC002", "type": "varchar", "size": 11},
      {"name": "TD003", "type": "varchar", "size": 4},
      {"name": "TD004", "type": "varchar", "size": 20, "collation": "Chinese_PRC_CI_AS"}],
    "rows": [["3301", "20240105001", "0001", "螺丝 M3*8"], ["3301", "20240105001", "0002", "?"],
             )js" +
         third + "]}]}";
}

constexpr const char* kTextRequest =
    "<Request><Seperator>;</Seperator><Factory>F01</Factory>"
    "<PropertyList>TC001;TC002;TD003;TD004</PropertyList>"
    "<OrderList>TC001;TC002</OrderList></Request>";

TEST_F(FreeTdsHandOverTest, ChineseTextIsHandedOverExactlyAfterOneQuestionForItsCodePage) {
  Start({LookupRule("ERP_F01"), OrdersWithTextRule("B6A9B5A5"), kMarkRule});  // 订单 in CP936
  const std::string response = Run(kTextRequest);
  EXPECT_TRUE(Contains(response, "<Status>0</Status>")) << response << endpoint_->Log();
  EXPECT_TRUE(Contains(response,
                       "<Row Data=\"3301;20240105001;0001;螺丝 M3*8\"/>"
                       "<Row Data=\"3301;20240105001;0002;?\"/>"
                       "<Row Data=\"3301;20240105002;0001;订单\"/>"))
      << response;
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"begin", "lock", "select", "describe", "marks",
                                                  "commit", "rollback"}))
      << endpoint_->Log();
  EXPECT_EQ(Occurrences(Arrived("SET TC035='Y'"), "SET TC035='Y'"), 2u) << endpoint_->Log();
}

TEST_F(FreeTdsHandOverTest, TextItsColumnsCodePageCannotReadFailsNamingItsRowAndMarksNothing) {
  struct Case {
    std::string rule;
    const char* request;
    const char* error;
  };
  const Case cases[] = {
      // "订" and then a byte CP936 does not define: FreeTDS delivered "订?".
      {OrdersWithTextRule("B6A9FF"), kTextRequest,
       "The column TD004 of order TC001 '3301', TC002 '20240105002', line TD003 '0001' holds "
       "bytes that are not text in its code page CP936 (FF at byte 3), which no text can stand "
       "for: correct the value in the database"},
      // An order key: the order is named by what can be read of it.
      {R"js({"match": "\\) as Object", "results": [{"columns": [
           {"name": "TC001", "type": "varchar", "size": 4},
           {"name": "TC002", "type": "varchar", "size": 11, "collation": "Chinese_PRC_CI_AS"},
           {"name": "TD003", "type": "varchar", "size": 4}],
         "rows": [["3301", "20240105001", "0001"], ["3301", {"hex": "41FF"}, "0001"]]}]})js",
       kRequest,
       "The column TC002 of order TC001 '3301', TC002 (unreadable), line TD003 '0001' holds "
       "bytes that are not text in its code page CP936 (FF at byte 2), which no text can stand "
       "for: correct the value in the database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Start({LookupRule("ERP_F01"), c.rule, kMarkRule});
    const std::string response = Run(c.request);
    EXPECT_TRUE(Contains(response,
                         "<Error>The response could not be produced, so no order was "
                         "marked: " +
                             std::string(c.error) + "</Error><Status>-1</Status>"))
        << response;
    EXPECT_FALSE(Contains(response, "<Row ")) << response;
    EXPECT_TRUE(Arrived("SET TC035").empty()) << endpoint_->Log();
    EXPECT_EQ(Sequence(), (std::vector<std::string>{"begin", "lock", "select", "describe",
                                                    "rollback", "rollback"}))
        << endpoint_->Log();
    TearDown();
  }
}

TEST_F(FreeTdsHandOverTest, TheCompanyDatabaseIsAQuotedNameTrimmedOfItsPadding) {
  struct Case {
    const char* mb003;
    const char* prefix;
  };
  const Case cases[] = {{"ERP-F01", "[ERP-F01].."},
                        {"2024 ERP", "[2024 ERP].."},
                        {"odd]name", "[odd]]name].."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mb003);
    Start({LookupRule(c.mb003), kOrdersRule, kMarkRule});
    const std::string response = Run(kRequest);
    EXPECT_TRUE(Contains(response, "<Status>0</Status>")) << response << endpoint_->Log();
    const std::string prefix = c.prefix;
    EXPECT_EQ(Containing("EXEC @granted = " + prefix + "sp_getapplock").size(), 1u)
        << endpoint_->Log();
    EXPECT_EQ(Containing("FROM " + prefix + "PURTC AS PURTC").size(), 1u) << endpoint_->Log();
    EXPECT_EQ(Occurrences(endpoint_->Statements(), "UPDATE " + prefix + "PURTC SET TC035='Y'"), 3u)
        << endpoint_->Log();
    TearDown();
  }
}

TEST_F(FreeTdsHandOverTest, AStatementHiddenInAnOdbcEscapeNeverReachesTheServer) {
  Start({LookupRule("FAC01"), kOrdersRule, kMarkRule});
  // FreeTDS would rewrite the escape into "exec sp_executesql ..." after the
  // ORDER BY, inside the hand-over that commits it.
  const std::string response =
      Run("<Request><Seperator>;</Seperator><Factory>F01</Factory>"
          "<PropertyList>TC001;TC002;TD003</PropertyList>"
          "<OrderList>TC001 {call sp_executesql [UPDATE FAC01..PURTC SET TC035='N' WHERE "
          "TC035='Y']}</OrderList></Request>");
  EXPECT_FALSE(Contains(response, "<Status>0</Status>")) << response;
  EXPECT_TRUE(Arrived("sp_executesql|exec\\s|call\\s|TC035='N'").empty()) << endpoint_->Log();
  EXPECT_TRUE(Arrived("\\) as Object").empty()) << endpoint_->Log();
  EXPECT_TRUE(Arrived("SET TC035").empty()) << endpoint_->Log();
}

TEST_F(FreeTdsHandOverTest, TheServersErrorIsTheResponsesErrorAndNothingIsMarked) {
  Start({LookupRule("ERP_F01"),
         R"js({"match": "\\) as Object", "results": [{"error": {"number": 208, "state": 1,
             "class": 16, "message": "Invalid object name 'ERP_F01..PURTD'."}}]})js",
         kMarkRule});
  const std::string response = Run(kRequest);
  EXPECT_TRUE(Contains(response, "Cannot perform this operation on a closed dataset: ")) << response;
  EXPECT_TRUE(Contains(response, "Invalid object name 'ERP_F01..PURTD'.")) << response;
  EXPECT_TRUE(Contains(response, "<Status>-1</Status>")) << response;
  EXPECT_TRUE(Arrived("SET TC035").empty()) << endpoint_->Log();
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"begin", "lock", "select", "rollback", "rollback"}))
      << endpoint_->Log();
}

TEST_F(FreeTdsHandOverTest, AMarkFailingAmongTheMarksOfItsBatchFailsTheHandOver) {
  // SQL Server goes on with the statements after one that failed (a trigger's
  // error, say): the error among the batch's answers still fails the request,
  // and the transaction, marks before and after it alike, is rolled back.
  Start({LookupRule("ERP_F01"), kOrdersRule,
         R"js({"match": "SET TC035='Y'", "results": [{"rowcount": 1}, {"error": {"number": 50000,
             "state": 1, "class": 16, "message": "PURTC is closed for the night"}}, {"rowcount": 1}]})js"});
  const std::string response = Run(kRequest);
  EXPECT_FALSE(Contains(response, "<Status>0</Status>")) << response;
  EXPECT_TRUE(Contains(response, "PURTC is closed for the night")) << response;
  EXPECT_FALSE(Contains(response, "<Row ")) << response;
  const std::vector<std::string> sequence = Sequence();
  ASSERT_GE(sequence.size(), 5u) << endpoint_->Log();
  EXPECT_EQ(std::vector<std::string>(sequence.begin(), sequence.begin() + 5),
            (std::vector<std::string>{"begin", "lock", "select", "marks", "rollback"}))
      << endpoint_->Log();
  EXPECT_EQ(std::count(sequence.begin(), sequence.end(), "commit"), 0) << endpoint_->Log();
}

TEST_F(FreeTdsHandOverTest, AHandOverLockNotGrantedInTimeFailsBeforeAnythingIsRead) {
  Start({LookupRule("ERP_F01"),
         R"js({"match": "sp_getapplock", "results": [{"error": {"number": 50000, "state": 1,
             "class": 16, "message": "Another hand-over held the hand-over lock for the whole wait (sp_getapplock returned -1)"}}]})js",
         kOrdersRule, kMarkRule});
  const std::string response = Run(kRequest);
  EXPECT_TRUE(Contains(response, "Cannot begin the hand-over")) << response;
  EXPECT_TRUE(Contains(response, "sp_getapplock returned -1")) << response;
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"begin", "lock", "rollback", "rollback"}))
      << endpoint_->Log();
}

TEST_F(FreeTdsHandOverTest, AServerSlowerThanTheCommandTimeoutIsInterruptedAndNothingIsMarked) {
  Start({LookupRule("ERP_F01"),
         R"js({"match": "\\) as Object", "delay": 20, "results": []})js", kMarkRule},
        1);
  const std::string response = Run(kRequest);
  EXPECT_TRUE(Contains(response, "ran longer than the command timeout of 1 seconds")) << response;
  // The driver's attention reached the server, which stopped the statement.
  EXPECT_EQ(endpoint_->Events("attention").size(), 1u) << endpoint_->Log();
  EXPECT_TRUE(Arrived("SET TC035").empty()) << endpoint_->Log();
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"begin", "lock", "select", "rollback", "rollback"}))
      << endpoint_->Log();
}

TEST_F(FreeTdsHandOverTest, ALinkLostWhileMarkingMarksNothingAndTheNextRequestConnectsAgain) {
  Start({LookupRule("ERP_F01"), kOrdersRule,
         R"js({"match": "SET TC035='Y'", "times": 1, "drop": true})js", kMarkRule});
  const std::string failed = Run(kRequest);
  EXPECT_TRUE(Contains(failed, "was lost")) << failed << endpoint_->Log();
  EXPECT_FALSE(Contains(failed, "<Row ")) << failed;
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"begin", "lock", "select", "marks"}))
      << endpoint_->Log();

  const std::string again = Run(kRequest);
  EXPECT_TRUE(Contains(again, "<Status>0</Status>")) << again << endpoint_->Log();
  EXPECT_EQ(endpoint_->Events("login7").size(), 2u) << endpoint_->Log();
  EXPECT_EQ(Sequence(), (std::vector<std::string>{"begin", "lock", "select", "marks", "begin", "lock",
                                                   "select", "marks", "commit", "rollback"}))
      << endpoint_->Log();
}

TEST_F(FreeTdsHandOverTest, ALinkCutAtTheCommitIsAFailureTheHostSees) {
  Start({LookupRule("ERP_F01"), kOrdersRule, kMarkRule, R"js({"on": "commit", "drop": true})js"});
  const std::string response = Run(kRequest);
  // Whether the server committed cannot be learnt (the endpoint answers no
  // look at the marks afterwards): the host is told so, and keeps the rows,
  // which may be marked.
  EXPECT_FALSE(Contains(response, "<Status>0</Status>")) << response << endpoint_->Log();
  EXPECT_TRUE(Contains(response, "<Row Data=\"3302;O'1;0001\"/></DataSet></Data><Error>The "
                                 "hand-over's commit failed and whether it took effect could "
                                 "not be learnt"))
      << response;
  EXPECT_TRUE(Contains(response, "<Status>-9102</Status>")) << response;
  ASSERT_EQ(endpoint_->Events("drop").size(), 1u) << endpoint_->Log();
}

}  // namespace
}  // namespace gateway
