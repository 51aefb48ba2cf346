/*
 * Checks that a data pool bound to an open SQLite query writes its rows as one Data element, with
 * a Field list and one Row per record. Values are joined with the global separator and dates are
 * written in the global date format. The reverse is checked too: reading such XML replaces the
 * query's rows by field name, while a body without a Data element, or a pool without a data set,
 * keeps or writes nothing. SetUp runs the base first, then creates the table, opens the query and
 * binds it, because every test reads through pool_.
 */
#include "pools/DataPool.h"

#include <gtest/gtest.h>

#include <string>

#include "config/ConfigTestSupport.h"
#include "config/GatewayPaths.h"
#include "config/TraceLog.h"
#include "data/Connection.h"
#include "data/DataTestSupport.h"
#include "data/Query.h"
#include "pools/BufferPool.h"
#include "pools/GlobleParams.h"
#include "pools/PoolTestSupport.h"

namespace gateway {
namespace {

// A data pool bound to an open SQLite result of three orders.
class DataPoolTest : public testing::PoolLibraryTest {
 protected:
  void SetUp() override {
    testing::PoolLibraryTest::SetUp();
    const std::string file = folder_.File("erp.db");
    testing_data::RunSqlite(file,
                            "create table PURTC (TC001 varchar(4), TC002 varchar(11), "
                            "TC003 datetime, TC019 varchar(20));"
                            "insert into PURTC values ('3301', '20240105001', "
                            "'2024-01-05 09:30:15', 'a,b');"
                            "insert into PURTC values ('3302', '20240106001', null, '中文');");
    connection_.SetConnectionString("Provider=SQLite;Data Source=" + file);
    query_.SetConnection(&connection_);
    query_.SetSQL("select * from PURTC order by TC001");
    query_.Open();
    pool_.SetDataSet(&query_);
    // The format drops seconds, so 09:30:15 is written as 09:30.
    GlobleParams().DateFormat = "yyyy-mm-dd hh:nn";
  }

  testing_data::TempFolder folder_;
  Connection connection_;
  Query query_;
  TDataPool pool_;
};

// The null TC003 is written as the zero date 1899-12-30 00:00. The comma inside "a,b" would split
// the Data list, so it is written as &amp;stdd;.
TEST_F(DataPoolTest, WritesTheExactRowXml) {
  EXPECT_EQ(pool_.GetXML(),
            "<Data><DataSet Field=\"TC001,TC002,TC003,TC019\">"
            "<Row Data=\"3301,20240105001,2024-01-05 09:30,a&amp;stdd;b\"/>"
            "<Row Data=\"3302,20240106001,1899-12-30 00:00,中文\"/>"
            "</DataSet></Data>");
}

TEST_F(DataPoolTest, WritesItsPartOfAResponseAsItsOwnXml) {
  // For an empty field list and a partial one alike, appending into a response gives exactly
  // GetXML's text. Once OnAfterGetXML is set, CanAppendResponseXML turns false, so the hook is
  // given the text.
  ASSERT_TRUE(pool_.CanAppendResponseXML());
  for (const std::vector<std::string>& fields :
       {std::vector<std::string>{}, std::vector<std::string>{"TC019", "NOPE", "tc003"}}) {
    pool_.SetFieldList(fields);
    std::string out = "<Service>";
    ASSERT_TRUE(pool_.AppendResponseXML(out));
    EXPECT_EQ(out, "<Service>" + pool_.GetXML());
  }
  // Whoever watches the pool's own text gets it: the pool does not write itself.
  pool_.OnAfterGetXML = [](TBasePool&, std::string&) {};
  EXPECT_FALSE(pool_.CanAppendResponseXML());
}

TEST_F(DataPoolTest, TracedItStillWritesItselfAndTheTraceShowsItsPartOfTheResponse) {
  // A response holding the rows, written through a buffer pool.
  const auto response = [this] {
    TBufferPool buffer;
    auto* data = new TDataPool;
    data->SetDataSet(&query_);
    buffer.Pools().Add(data);
    return buffer.GetXML();
  };
  const std::string untraced = response();
  testing::ScopedModulePath module(folder_.File("Bin/PurchaseOrder.so"));
  // Tracing is on only for the traced run and is switched off before the checks, so it does not
  // reach later tests.
  SetTraceSwitchProvider([] { return true; });
  EXPECT_TRUE(pool_.CanAppendResponseXML()) << "tracing does not need a copy of the rows";
  const std::string traced = response();
  SetTraceSwitchProvider(nullptr);
  EXPECT_EQ(traced, untraced);
  // end lies just past the 7 characters of "</Data>", so the substring is the whole Data element
  // the trace must show.
  const size_t begin = untraced.find("<Data>");
  const size_t end = untraced.find("</Data>") + 7;
  ASSERT_NE(begin, std::string::npos) << untraced;
  const std::string trace = testing::ReadFile(GetTraceLogFile());
  EXPECT_NE(trace.find("[Class ] = TDataPool \r\n[Code  ] = TBasePool \r\n[Action] = GetXML "
                       "\r\n[Prop  ] = Result \r\n[Value ] = " +
                       untraced.substr(begin, end - begin) + " \r\n\n"),
            std::string::npos)
      << trace;
}

TEST_F(DataPoolTest, AFieldListKeepsItsPositionsEvenForUnknownNames) {
  // The unknown NOPE keeps its position as an empty column, tc001 matches TC001 despite its case,
  // and the "|" separator applies to both Field and Data.
  pool_.SetFieldList({"TC002", "NOPE", "tc001"});
  pool_.SetNodeName("Rows");  // the element stays "Data"
  GlobleParams().Seperator = "|";
  EXPECT_EQ(pool_.GetXML(),
            "<Data><DataSet Field=\"TC002||TC001\">"
            "<Row Data=\"20240105001||3301\"/><Row Data=\"20240106001||3302\"/>"
            "</DataSet></Data>");
}

TEST_F(DataPoolTest, ReadingRowXmlReplacesTheRows) {
  // Values go to the columns named in Field, in that order, and &stdd; turns back into a comma. A
  // row with fewer values leaves the rest empty (TC001 reads ""), while a column missing from
  // Field (TC002) is null.
  pool_.SetXML(
      "<Data><DataSet Field=\"TC019,TC001\">"
      "<Row Data=\"x&stdd;y,4401\"/><Row Data=\"only\"/>"
      "</DataSet></Data>");
  ASSERT_EQ(query_.RecordCount(), 2);
  query_.First();
  EXPECT_EQ(query_.FieldByName("TC019").AsString(), "x,y");
  EXPECT_EQ(query_.FieldByName("TC001").AsString(), "4401");
  EXPECT_TRUE(query_.FieldByName("TC002").IsNull());
  query_.Next();
  EXPECT_EQ(query_.FieldByName("TC019").AsString(), "only");
  EXPECT_EQ(query_.FieldByName("TC001").AsString(), "");
}

TEST_F(DataPoolTest, WithoutADataElementTheRowsStay) {
  TBufferPool buffer;
  buffer.Pools().Add(&pool_);
  // pool_ belongs to the fixture, so the buffer is told not to own it, unlike the pool made with
  // new in the earlier test.
  buffer.Pools().OwnsPools = false;
  buffer.SetXML("<Service><Seperator>,</Seperator></Service>");
  EXPECT_EQ(query_.RecordCount(), 2);
}

TEST_F(DataPoolTest, NoDataSetOrAClosedOneWritesNothing) {
  // A closed query writes an empty string, as does a pool with no data set at all.
  query_.Close();
  EXPECT_EQ(pool_.GetXML(), "");
  TDataPool unbound;
  EXPECT_EQ(unbound.GetXML(), "");
  // Rows read into a pool without a data set have nowhere to go: nothing is kept.
  unbound.SetXML("<Data><DataSet Field=\"A\"><Row Data=\"1\"/></DataSet></Data>");
  EXPECT_EQ(unbound.GetDataSet(), nullptr);
  EXPECT_EQ(unbound.GetXML(), "");
}

}  // namespace
}  // namespace gateway
