// The data controller's distinct select on SQL Server through FreeTDS, shown
// on the wire: its temporary table is one of the session ("#WS_..."), which
// no other connection sees, and it never outlives the call, also when the
// call runs inside a hand-over's transaction, which it cannot begin anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/StoredPassword.h"
#include "data/ControllerTestSupport.h"
#include "data/DataController.h"
#include "data/DataSet.h"
#include "pools/GlobleParams.h"
#include "tds/TdsEndpoint.h"

namespace gateway {
namespace {

using testing_tds::TdsEndpoint;
using testing_tds::TdsEvent;

class FreeTdsDistinctSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoint_ = std::make_unique<TdsEndpoint>(R"js({"rules": [
        {"match": "^select distinct TC001 from", "results": [{"columns": [
            {"name": "TC001", "type": "varchar", "size": 4}], "rows": [["A"], ["B"]]}]},
        {"match": "^select distinct", "results": [{"columns": [
            {"name": "TC001", "type": "varchar", "size": 4}, {"name": "TC009", "type": "float"}],
            "rows": [["A", 1.5], ["B", 2]]}]}]})js");
    root_.WriteConfig("Provider=SQLOLEDB;Data Source=127.0.0.1," + endpoint_->Port() +
                      ";Initial Catalog=ERP;User ID=sa;Password=" + EncodeSQLSa("abc"));
    StartupLibrary();
    GlobleParams().Seperator = ",";
    controller_ = GlobleParams().DataController();
    dataset_.CreateDataSet({{"TC001", ftString, 4}, {"TC009", ftFloat}});
    for (const auto& [code, amount] : {std::pair{"A", 1.5}, {"A", 1.5}, {"B", 2.0}}) {
      dataset_.Append();
      dataset_.Fields(0).SetAsString(code);
      dataset_.Fields(1).SetAsFloat(amount);
      dataset_.Post();
    }
  }

  // The statements and the transaction manager's requests, in order (an
  // sp_unprepare, which carries no statement, left out).
  std::vector<std::string> Conversation() const {
    std::vector<std::string> said;
    for (const TdsEvent& event : endpoint_->Events()) {
      if (event.kind == "tm") said.push_back(event.Field("request"));
      if ((event.kind == "batch" || event.kind == "rpc") && !event.Sql().empty()) {
        said.push_back(event.Sql());
      }
    }
    return said;
  }

  testing_data::GatewayRoot root_;
  std::unique_ptr<TdsEndpoint> endpoint_;
  TDataController* controller_ = nullptr;
  DataSet dataset_;
};

TEST_F(FreeTdsDistinctSelectTest, TheTemporaryTableIsTheSessionsOwnAndGoesWithItsTransaction) {
  EXPECT_EQ(controller_->DistinctSelectToXML(dataset_, {"TC001", "TC009"}, "", "TC001", "Data"),
            "<Data><DataSet Field=\"TC001,TC009\"><Row Data=\"A,1.5\"/><Row Data=\"B,2\"/>"
            "</DataSet></Data>");
  // Each statement once, in one transaction, which is rolled back (FreeTDS
  // ends the one it begins with the rollback as the connection returns to
  // autocommit).
  const std::vector<std::string> said = Conversation();
  ASSERT_EQ(said.size(), 8u) << endpoint_->Log();
  EXPECT_EQ(said[0], "begin");
  EXPECT_EQ(said[1].substr(0, 17), "create table #WS_") << said[1];
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(said[i].substr(0, 16), "insert into #WS_") << said[i];
  EXPECT_EQ(said[5], "select distinct TC001,TC009 from #WS_20240105093015123  Order by TC001\n");
  EXPECT_EQ(said[6], "rollback");
  EXPECT_EQ(said[7], "rollback");
  EXPECT_EQ(endpoint_->Log().find("##"), std::string::npos) << endpoint_->Log();
  EXPECT_FALSE(controller_->Connection()->InTransaction());
}

TEST_F(FreeTdsDistinctSelectTest, InsideAHandOverItWorksInThatTransactionAndDropsItsTable) {
  controller_->BeginHandOver();
  EXPECT_EQ(controller_->DistinctSelectToXML(dataset_, {"TC001"}, "", "", "Data"),
            "<Data><DataSet Field=\"TC001\"><Row Data=\"A\"/><Row Data=\"B\"/></DataSet></Data>");
  EXPECT_TRUE(controller_->Connection()->InTransaction());
  controller_->Connection()->RollbackTrans();
  const std::vector<std::string> said = Conversation();
  ASSERT_EQ(said.size(), 10u) << endpoint_->Log();
  EXPECT_EQ(said[0], "begin");
  EXPECT_EQ(said[1].substr(0, 14), "DECLARE @grant") << said[1];
  EXPECT_EQ(said[2].substr(0, 17), "create table #WS_") << said[2];
  EXPECT_EQ(said[6].substr(0, 20), "select distinct TC00") << said[6];
  EXPECT_EQ(said[7].substr(0, 15), "drop table #WS_") << said[7];
  EXPECT_EQ(said[8], "rollback");
}

}  // namespace
}  // namespace gateway
