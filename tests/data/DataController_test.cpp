// The data controller in a gateway root of its own: statements and queries
// through the configured connection (SQLite and ODBC), the database prefix,
// the query pool, the logs, the failures, the row XML of datasets and the
// distinct select through a temporary table.
#include "data/DataController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/Errors.h"
#include "config/GatewayConfigU.h"
#include "config/StoredPassword.h"
#include "data/ControllerTestSupport.h"
#include "data/DataSet.h"
#include "data/TestDatabase.h"
#include "pools/GlobleParams.h"

namespace gateway {
namespace {

using testing_data::ConnectionStringFor;
using testing_data::DriverKind;
using testing_data::GatewayRoot;
using testing_data::RunSqlite;

// A001 fills every column; A002 has a comma inside TC002 and nulls in the datetime, decimal and
// date columns, which the row XML test uses for separator escaping and null output.
constexpr const char* kSchema =
    "create table PURTC(TC001 char(4), TC002 varchar(20), TC003 datetime, TC004 integer, "
    "TC009 decimal(10,2), TC010 date);"
    "insert into PURTC values('A001', 'first', '2024-01-05 09:30:15', 1, 12.5, '2024-01-05');"
    "insert into PURTC values('A002', 'sec,ond', null, 2, null, null);";

// Searched for in every log and error message; the configuration only holds it as encoded by
// EncodeSQLSa.
constexpr const char* kPlainPassword = "S3cret!pw";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using testing_data::Failure;

// Each test runs once per DriverKind (SQLite and ODBC) in a fresh GatewayRoot whose configuration
// names the test database.
class DataControllerTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    // Main database plus a file registered as company FAC01 whose PURTC holds only F001, so the
    // first value read shows which database answered.
    RunSqlite(root_.DatabaseFile(), kSchema);
    RunSqlite(root_.CompanyFile("FAC01"),
              "create table PURTC(TC001 char(4), TC002 varchar(20));"
              "insert into PURTC values('F001', 'factory');");
    // Written before StartupLibrary; later tests that change the configuration stop and start the
    // library around the write.
    root_.WriteConfig(StoredConnectionString());
    StartupLibrary();
    // A comma separator and a fixed date format make the row XML expected below exact.
    GlobleParams().Seperator = ",";
    GlobleParams().DateFormat = "yyyy-mm-dd hh:nn:ss";
    // Raw pointer obtained from GlobleParams; the fixture never frees it.
    controller_ = GlobleParams().DataController();
  }

  // The configured connection string, its password stored encoded.
  std::string StoredConnectionString(const std::string& file = {}) const {
    // The password goes in encoded, the form the configuration stores; the trace must show it as
    // *** instead.
    return ConnectionStringFor(GetParam(), file.empty() ? root_.DatabaseFile() : file) +
           ";Password=" + EncodeSQLSa(kPlainPassword);
  }

  // Reads the first column of the first row, then closes the query so the pooled object is free
  // again. Gives -1, after a failed expectation, when the query did not open.
  int64_t CountOf(const std::string& sql) {
    TMyAdoQuery* query = controller_->QueryData(sql);
    EXPECT_TRUE(query->Active()) << query->LastError();
    const int64_t count = query->Active() ? query->Fields(0).AsLargeInt() : -1;
    query->Close();
    return count;
  }

  // After ExecuteSQL or a rolled-back distinct select every pooled query must be closed and
  // unprepared, so any of them can be reused by the next call.
  void ExpectPoolIdle() {
    for (const auto& query : controller_->Queries()) {
      EXPECT_FALSE(query->Active());
      EXPECT_FALSE(query->Prepared());
    }
  }

  GatewayRoot root_;
  TDataController* controller_ = nullptr;
};

TEST_P(DataControllerTest, TheDatabasePrefixStandsForTheFactoryDatabase) {
  // With Database empty, $$ is simply dropped and the statement runs on the configured database;
  // the program list log shows an empty Database entry and the resolved SQL.
  TMyAdoQuery* query = controller_->QueryData("select TC001 from $$PURTC order by TC001");
  ASSERT_TRUE(query->Active()) << query->LastError();
  EXPECT_EQ(query->Fields(0).AsString(), "A001");
  query->Close();
  EXPECT_TRUE(Contains(root_.ProgramListLog(), "]  Database :\n"));
  EXPECT_TRUE(Contains(root_.ProgramListLog(),
                       "]  Query.SQL.Text :select TC001 from PURTC order by TC001\n\n"));

  // Database FAC01 turns $$PURTC into FAC01.PURTC, and the query now reads F001 from the company
  // file.
  controller_->Database = "FAC01";
  EXPECT_EQ(controller_->ApplyDatabasePrefix("select * from $$PURTC"), "select * from FAC01.PURTC");
  query = controller_->QueryData("select TC001 from $$PURTC");
  ASSERT_TRUE(query->Active()) << query->LastError();
  EXPECT_EQ(query->Fields(0).AsString(), "F001");
  query->Close();
  EXPECT_TRUE(Contains(root_.ProgramListLog(), "]  Database :FAC01\n"));
  EXPECT_TRUE(Contains(root_.ProgramListLog(), " Query.SQL.Text :select TC001 from FAC01.PURTC\n"));

  // Whitespace only counts as no database: the prefix is dropped.
  controller_->Database = "  ";
  EXPECT_EQ(controller_->ApplyDatabasePrefix("$$PURTC"), "PURTC");
}

TEST_P(DataControllerTest, AFactoryDatabaseThatCannotBeReachedIsReportedNotReplaced) {
  // Opens and closes one query first so the pool holds a reusable object; the failing query must
  // come back as that same object.
  TMyAdoQuery* earlier = controller_->QueryData("select TC001 from PURTC");
  ASSERT_TRUE(earlier->Active());
  earlier->Close();
  controller_->Database = "NOPE";
  TMyAdoQuery* query = controller_->QueryData("select TC001 from $$PURTC");
  EXPECT_EQ(query, earlier);
  EXPECT_FALSE(query->Active());
  EXPECT_TRUE(Contains(query->LastError(), "NOPE")) << query->LastError();
  EXPECT_TRUE(query->SQL().empty());  // the previous statement is not kept

  // ExecuteSQL against the unreachable database raises instead of leaving an inactive query, and
  // the message names NOPE.
  const auto error =
      Failure<EDatabaseError>([&] { controller_->ExecuteSQL("update $$PURTC set TC004 = 0"); });
  EXPECT_TRUE(Contains(error.Message(), "NOPE")) << error.Message();
  controller_->Database.clear();
  // The update did not fall back to the configured database: no row has TC004 = 0.
  EXPECT_EQ(CountOf("select count(*) from PURTC where TC004 = 0"), 0);
}

TEST_P(DataControllerTest, AFailingQueryReturnsAnInactiveQueryAndIsLogged) {
  TMyAdoQuery* query = nullptr;
  // A syntax error does not throw from QueryData; the failure stays on the returned query as an
  // inactive state with LastError set.
  EXPECT_NO_THROW(query = controller_->QueryData("selct * frm PURTC"));
  ASSERT_NE(query, nullptr);
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->LastError().empty());
  // The program list log records the SQL even though it failed, and the trace records the class,
  // action, property and SQL of the call.
  EXPECT_TRUE(Contains(root_.ProgramListLog(), " Query.SQL.Text :selct * frm PURTC\n"));
  const std::string trace = root_.TraceLog();
  EXPECT_TRUE(Contains(trace,
                       "[Code  ] = TDataController \r\n[Action] = QueryData \r\n"
                       "[Prop  ] = SQL \r\n[Value ] = selct * frm PURTC \r\n"))
      << trace;

  // A statement that yields no rows is refused before it runs.
  EXPECT_FALSE(controller_->QueryData("update PURTC set TC004 = 5")->Active());
  // Confirms the refused update never ran: no row was set to 5.
  EXPECT_EQ(CountOf("select count(*) from PURTC where TC004 = 5"), 0);
  // The next query on the same pooled object succeeds and clears the reason.
  query = controller_->QueryData("select 1 as x");
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(query->LastError(), "");
}

TEST_P(DataControllerTest, ExecuteSqlReturnsTheRowsAffectedAndRaisesFailures) {
  // Both PURTC rows are updated, so 2 comes back; the trace keeps the SQL as given, with $$ not
  // yet resolved.
  EXPECT_EQ(controller_->ExecuteSQL("update $$PURTC set TC004 = TC004 + 10"), 2);
  EXPECT_TRUE(Contains(root_.TraceLog(),
                       "[Action] = ExecuteSQL \r\n[Prop  ] = SQL \r\n"
                       "[Value ] = update $$PURTC set TC004 = TC004 + 10 \r\n"));
  // Unlike QueryData, a failing statement raises EDatabaseError, and it must leave the pool idle.
  EXPECT_THROW(controller_->ExecuteSQL("update NOPE set x = 1"), EDatabaseError);
  ExpectPoolIdle();
  // After the +10 update A001 holds 11 and A002 holds 12, so exactly one row is deleted.
  EXPECT_EQ(controller_->ExecuteSQL("delete from PURTC where TC004 = 12"), 1);
  // All three ExecuteSQL calls reused the one pooled query.
  EXPECT_EQ(controller_->Queries().size(), 1u);
}

TEST_P(DataControllerTest, ThePoolReusesInactiveQueries) {
  TMyAdoQuery* first = controller_->QueryData("select TC001 from PURTC");
  TMyAdoQuery* second = controller_->QueryData("select TC002 from PURTC");
  ASSERT_TRUE(first->Active());
  // Two open queries cannot share an object, so the second call takes a new one.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->Fields(0).AsString(), "A001");  // the first result is untouched
  first->Close();
  // Once closed, the first object is handed out again.
  EXPECT_EQ(controller_->QueryData("select 1 as x"), first);
  // first (now select 1) and second are both still open, so ExecuteSQL needs a third pooled
  // object.
  controller_->ExecuteSQL("update PURTC set TC004 = TC004");  // both busy: a third one
  EXPECT_EQ(controller_->Queries().size(), 3u);
  // GetQuery hands out the third object, the only idle one.
  EXPECT_EQ(controller_->GetQuery(), controller_->Queries()[2].get());
  // Removing null leaves the pool unchanged.
  controller_->RemoveQuery(nullptr);
  EXPECT_EQ(controller_->Queries().size(), 3u);
}

TEST_P(DataControllerTest, ABorrowedConnectionIsNeitherConfiguredNorFreed) {
  // A connection made outside any controller, pointing at the test database with no password.
  TKvADOConnection connection(root_.Path());
  connection.SetConnectionString(ConnectionStringFor(GetParam(), root_.DatabaseFile()));
  {
    // Built on a given connection: the controller neither owns it nor applies the configuration to
    // it.
    TDataController controller(&connection);
    EXPECT_FALSE(controller.OwnsConnection());
    TMyAdoQuery* query = controller.QueryData("select count(*) from PURTC");
    ASSERT_TRUE(query->Active()) << query->LastError();
    // The open query is registered as a dataset of the borrowed connection.
    EXPECT_EQ(connection.DataSetCount(), 1);
  }
  // Destroying the controller detaches its datasets but leaves the connection open and usable.
  EXPECT_EQ(connection.DataSetCount(), 0);
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(connection.Execute("update PURTC set TC004 = TC004"), 2);
}

TEST_P(DataControllerTest, TheConnectionStringIsTracedWithItsPasswordMasked) {
  // Connecting traces SetConnectionParam with the connection string, the password shown only as
  // ***.
  ASSERT_TRUE(controller_->QueryData("select TC001 from PURTC")->Active());
  controller_->ExecuteSQL("update PURTC set TC004 = TC004");
  const std::string trace = root_.TraceLog();
  EXPECT_TRUE(Contains(trace,
                       "[Action] = SetConnectionParam \r\n[Prop  ] = Connection.ConnectionString "
                       "\r\n[Value ] = " +
                           ConnectionStringFor(GetParam(), root_.DatabaseFile()) +
                           ";Password=*** \r\n"))
      << trace;
  // The stored scrambling is no secret: neither form may be logged.
  for (const std::string& file : root_.LogFiles()) {
    // Skipped because the configuration file holds the encoded password by design.
    if (file == root_.Path("GatewayConfig.ini")) continue;
    const std::string text = testing::ReadFile(file);
    EXPECT_FALSE(Contains(text, kPlainPassword)) << file;
    EXPECT_FALSE(Contains(text, EncodeSQLSa(kPlainPassword))) << file;
  }
}

TEST_P(DataControllerTest, AConnectionFailurePropagatesWithoutThePassword) {
  // Restarts the library around rewriting the configuration, here with a data source that does not
  // exist.
  ShutdownLibrary();
  root_.WriteConfig(StoredConnectionString(root_.Path("missing.db")));
  StartupLibrary();
  // The connect failure surfaces as EDatabaseError; its message names the missing file, but
  // neither it, its entries nor any log may hold the password.
  const auto error =
      Failure<EDatabaseError>([] { GlobleParams().DataController()->QueryData("select 1"); });
  EXPECT_TRUE(Contains(error.Message(), "missing.db")) << error.Message();
  EXPECT_FALSE(Contains(error.Message(), kPlainPassword)) << error.Message();
  for (const auto& entry : error.Entries()) EXPECT_FALSE(Contains(entry.Message, kPlainPassword));
  for (const std::string& file : root_.LogFiles()) {
    EXPECT_FALSE(Contains(testing::ReadFile(file), kPlainPassword)) << file;
  }
}

TEST_P(DataControllerTest, AConfigurationThatFailsIsReadAgainNextTime) {
  ShutdownLibrary();
  // A configuration naming a provider the controller cannot use; the message must name it.
  root_.WriteConfig("Provider=Jet;Data Source=erp.mdb");
  StartupLibrary();
  TDataController& controller = *GlobleParams().DataController();
  const auto error = Failure<EDatabaseError>([&] { controller.QueryData("select 1"); });
  EXPECT_TRUE(Contains(error.Message(), "Jet")) << error.Message();
  // After the failure no connection is kept, so the next call reads the configuration again.
  EXPECT_EQ(controller.Connection(), nullptr);

  // Rewritten without restarting the library; the same controller then connects and counts the two
  // kSchema rows.
  root_.WriteConfig(StoredConnectionString());
  TMyAdoQuery* query = controller.QueryData("select count(*) from PURTC");
  ASSERT_TRUE(query->Active()) << query->LastError();
  EXPECT_EQ(query->Fields(0).AsInteger(), 2);
}

TEST_P(DataControllerTest, TheTimeoutsComeFromTheConfiguredConnectionString) {
  ShutdownLibrary();
  // Both timeouts are given only inside the configured connection string.
  root_.WriteConfig(StoredConnectionString() + ";Connect Timeout=5;Command Timeout=45");
  StartupLibrary();
  TDataController& controller = *GlobleParams().DataController();
  TMyAdoQuery* query = controller.QueryData("select count(*) from PURTC");
  ASSERT_TRUE(query->Active()) << query->LastError();
  // The timeouts are taken out of the string into the connection's settings, so the
  // Connection::ConnectionString passed on no longer holds them.
  EXPECT_EQ(controller.Connection()->ConnectionTimeout(), 5);
  EXPECT_EQ(controller.Connection()->CommandTimeout(), 45);
  EXPECT_EQ(query->Query::CommandTimeout(), 45);  // the query runs with the connection's
  EXPECT_FALSE(
      Contains(controller.Connection()->Connection::ConnectionString(), "Connect Timeout"));
}

TEST_P(DataControllerTest, RowXmlOfAQueryResult) {
  TMyAdoQuery* query = controller_->QueryData(
      "select TC001, TC002, TC003, TC004, TC009, TC010 from PURTC order by TC001");
  ASSERT_TRUE(query->Active()) << query->LastError();
  // Null datetime and date are written as 1899-12-30 00:00:00, a null decimal as empty text, a
  // date gets 00:00:00 under the configured format, and the comma in sec,ond becomes &amp;stdd; so
  // it cannot be read as a separator.
  EXPECT_EQ(TDataController::DataSetToXML(*query, false, "Data"),
            "<Data><DataSet Field=\"TC001,TC002,TC003,TC004,TC009,TC010\">"
            "<Row Data=\"A001,first,2024-01-05 09:30:15,1,12.5,2024-01-05 00:00:00\"/>"
            "<Row Data=\"A002,sec&amp;stdd;ond,1899-12-30 00:00:00,2,,1899-12-30 00:00:00\"/>"
            "</DataSet></Data>");
  // Writing walks the query to its end.
  EXPECT_TRUE(query->Eof());
}

// --- DistinctSelectToXML --------------------------------------------------------

class DistinctSelectTest : public DataControllerTest {
 protected:
  // A with 1.5 appears three times and B with 2 once, with TC004 values 1, 1, 2 and 3, so distinct
  // on TC001 and TC009 leaves two rows.
  void SetUp() override {
    DataControllerTest::SetUp();
    // One field of each type whose temporary-table declaration the next test checks: string as
    // varchar(4), float as numeric, integer, datetime, and memo as text.
    dataset_.CreateDataSet({{"TC001", ftString, 4},
                            {"TC009", ftFloat},
                            {"TC004", ftInteger},
                            {"TC003", ftDateTime},
                            {"TC007", ftMemo}});
    AddRow("A", 1.5, 1);
    AddRow("A", 1.5, 1);
    AddRow("B", 2, 2);
    AddRow("A", 1.5, 3);
  }

  void AddRow(const char* code, double amount, int number) {
    dataset_.Append();
    dataset_.Fields(0).SetAsString(code);
    dataset_.Fields(1).SetAsFloat(amount);
    dataset_.Fields(2).SetAsInteger(number);
    dataset_.Fields(3).SetAsDateTime(DateTime{2024, 1, 5, 9, 30, 15});
    dataset_.Fields(4).SetAsString("memo");
    dataset_.Post();
  }

  // No temporary table is left and no transaction is open.
  void ExpectRolledBack() {
    // sqlite_temp_master lists temporary tables; it must be empty after every call, whether it
    // succeeded or failed.
    EXPECT_FALSE(controller_->Connection()->InTransaction());
    EXPECT_EQ(CountOf("select count(*) from sqlite_temp_master"), 0);
    ExpectPoolIdle();
  }

  DataSet dataset_;
};

TEST_P(DistinctSelectTest, DistinctRowsThroughATemporaryTable) {
  // Distinct over TC001 and TC009 ordered by TC001 gives A,1.5 and B,2.
  EXPECT_EQ(controller_->DistinctSelectToXML(dataset_, {"TC001", "TC009"}, "", "TC001", "Data"),
            "<Data><DataSet Field=\"TC001,TC009\"><Row Data=\"A,1.5\"/><Row Data=\"B,2\"/>"
            "</DataSet></Data>");
  ExpectRolledBack();
  // The logged create statement has a column for every dataset field, not only for the selected
  // ones.
  EXPECT_TRUE(Contains(root_.ProgramListLog(),
                       "( TC001 varchar(4), TC009 numeric, TC004 integer, TC003 datetime, "
                       "TC007 text)"))
      << root_.ProgramListLog();

  // The padded filter TC004 > 1 keeps B with 2 and A with 3; distinct on TC001 and TC004 ordered
  // by TC004 descending gives A,3 then B,2.
  EXPECT_EQ(controller_->DistinctSelectToXML(dataset_, {"TC001", "TC004"}, " TC004 > 1 ",
                                             "TC004 desc", "Data"),
            "<Data><DataSet Field=\"TC001,TC004\"><Row Data=\"A,3\"/><Row Data=\"B,2\"/>"
            "</DataSet></Data>");
  ExpectRolledBack();
}

TEST_P(DistinctSelectTest, ABooleanColumnMakesTheInsertFailAndEverythingIsRolledBack) {
  DataSet with_flag;
  with_flag.CreateDataSet({{"TC001", ftString, 4}, {"TC006", ftBoolean}});
  with_flag.Append();
  with_flag.Fields(0).SetAsString("A");
  with_flag.Fields(1).SetAsBoolean(true);
  with_flag.Post();
  // Inserting the boolean column into the temporary table fails; the error reaches the caller and
  // the table and transaction are undone.
  EXPECT_THROW(controller_->DistinctSelectToXML(with_flag, {"TC001"}, "", "", "Data"),
               EDatabaseError);
  ExpectRolledBack();
}

TEST_P(DistinctSelectTest, AFailingSelectGivesAnEmptyResult) {
  // A failing select yields an empty string instead of raising, and an empty field list does the
  // same.
  EXPECT_EQ(controller_->DistinctSelectToXML(dataset_, {"TC001"}, "NOPE = 1", "", "Data"), "");
  ExpectRolledBack();
  EXPECT_EQ(controller_->DistinctSelectToXML(dataset_, {}, "", "", "Data"), "");
  ExpectRolledBack();
}

TEST_P(DistinctSelectTest, AnEmptyNodeNameIsRefusedBeforeAnythingRuns) {
  // The node name is checked first: error -9009 is raised and no pooled query is ever created.
  const auto error = Failure<Exception>(
      [&] { controller_->DistinctSelectToXML(dataset_, {"TC001"}, "", "", ""); });
  EXPECT_EQ(error.HelpContext(), -9009);
  EXPECT_EQ(error.Message(), "The node name is invalid!");
  EXPECT_TRUE(controller_->Queries().empty());
}

// Both parameterized fixtures run for SQLite and ODBC; DriverLabel names each instance after its
// driver.
const auto kDrivers = ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc);
std::string DriverLabel(const ::testing::TestParamInfo<DriverKind>& param) {
  return testing_data::DriverName(param.param);
}
// Without a connection string the failure says which file was looked for and
// where the gateway root came from, not only that nothing names a provider.
TEST(DataControllerConfiguration, AMissingConnectionNamesTheFileAndTheRoot) {
  // A fresh root without GatewayConfig.ini, and the global configuration reset so nothing is left
  // from an earlier test.
  GatewayRoot root;
  GatewayConfig() = TGatewayConfig();
  StartupLibrary();
  // The message names the file, the root and the module the root was derived from: the folder
  // above Bin/PurchaseOrder.so.
  const std::string missing = Failure<EDatabaseError>([] {
                                GlobleParams().DataController()->QueryData("select 1");
                              }).Message();
  EXPECT_TRUE(Contains(missing, "GatewayConfig.ini is not in the gateway root " + root.Path() +
                                    "/ (derived from the module " +
                                    root.Path("Bin/PurchaseOrder.so") + ")"))
      << missing;

  // A file without a [Connection] Provider gives a different message naming the file, read on the
  // next call without a restart.
  testing::WriteFile(root.Path("GatewayConfig.ini"), "[Options]\nKeepLog=0\n");
  const std::string empty = Failure<EDatabaseError>([] {
                              GlobleParams().DataController()->QueryData("select 1");
                            }).Message();
  EXPECT_TRUE(Contains(
      empty, root.Path("GatewayConfig.ini") + " has no Provider in its [Connection] section"))
      << empty;
}

INSTANTIATE_TEST_SUITE_P(Drivers, DataControllerTest, kDrivers, DriverLabel);
INSTANTIATE_TEST_SUITE_P(Drivers, DistinctSelectTest, kDrivers, DriverLabel);

// --- row XML of datasets in memory -----------------------------------------

class RowXmlTest : public ::testing::Test {
 protected:
  // No database is used; only the globals that shape row XML are set.
  void SetUp() override {
    StartupLibrary();
    GlobleParams().Seperator = ",";
    GlobleParams().DateFormat = "yyyy-mm-dd hh:nn:ss";
    dataset_.CreateDataSet({{"TC001", ftString, 10},
                            {"TC002", ftInteger},
                            {"TC003", ftDateTime},
                            {"TC004", ftDate},
                            {"TC005", ftString, 10}});
  }

  // A null at leaves TC003 and TC004 null, otherwise TC004 gets the date part of at; a null text
  // leaves TC005 null.
  void AddRow(const char* code, int number, const DateTime* at, const char* text) {
    dataset_.Append();
    dataset_.Fields(0).SetAsString(code);
    dataset_.Fields(1).SetAsInteger(number);
    if (at != nullptr) {
      dataset_.Fields(2).SetAsDateTime(*at);
      dataset_.Fields(3).SetAsDateTime(DateTime{at->Year, at->Month, at->Day});
    }
    if (text != nullptr) dataset_.Fields(4).SetAsString(text);
    dataset_.Post();
  }

  GatewayRoot root_;
  DataSet dataset_;
};

// With no rows the DataSet element closes right after its field list.
TEST_F(RowXmlTest, AnEmptyDatasetGivesTheFieldNamesAndNoRow) {
  EXPECT_EQ(TDataController::DataSetToXML(dataset_, false, "Data"),
            "<Data><DataSet Field=\"TC001,TC002,TC003,TC004,TC005\"/></Data>");
}

TEST_F(RowXmlTest, EmptySlotsKeepTheirPositions) {
  const DateTime at{2024, 1, 5, 9, 30, 15};
  AddRow("A", 1, &at, "x");
  AddRow("B", 2, nullptr, nullptr);
  // The hidden TC005 keeps its slot but is written empty, like the unknown NOPE; tc004 still finds
  // TC004 whatever the case.
  dataset_.Fields(4).SetVisible(false);
  EXPECT_EQ(TDataController::DataSetToXML(dataset_, {"TC001", "NOPE", "TC005", "TC003", "tc004"},
                                          false, "Rows"),
            "<Rows><DataSet Field=\"TC001,,,TC003,TC004\">"
            "<Row Data=\"A,,,2024-01-05 09:30:15,2024-01-05 00:00:00\"/>"
            "<Row Data=\"B,,,1899-12-30 00:00:00,1899-12-30 00:00:00\"/>"
            "</DataSet></Rows>");
  // With the flag true the hidden TC005 is written again, and the listed order decides the column
  // order.
  EXPECT_EQ(TDataController::DataSetToXML(dataset_, {"TC005", "TC002"}, true, "Data"),
            "<Data><DataSet Field=\"TC005,TC002\"><Row Data=\"x,1\"/><Row Data=\",2\"/>"
            "</DataSet></Data>");
}

// A result made from a select list has one column per entry, in order: each
// entry writes the values of its own column, whatever its text, under the
// field's own name, the name the database gave the column, or its text.
TEST_F(RowXmlTest, EntriesThatMadeTheResultWriteTheirColumnsByPlace) {
  const DateTime at{2024, 1, 5, 9, 30, 15};
  AddRow("A", 1, &at, "x");
  // By position, tc001 comes out as the field's own name TC001, TC002 AS X as the database's X,
  // and the unnamed last column under its text, whose commas are escaped.
  const std::vector<std::string> select = {"tc001", "TC002 AS X", "upper(TC001)", "TC001 AS TC005",
                                           "substr(TC005,1,6)"};
  // Columns as the database named them: an alias, an expression's text, none.
  DataSet result;
  result.CreateDataSet({{"TC001", ftString, 10},
                        {"X", ftInteger},
                        {"upper(TC001)", ftString, 10},
                        {"TC005", ftString, 10},
                        {"", ftString, 10}});
  result.Append();
  result.Fields(0).SetAsString("a");
  result.Fields(1).SetAsInteger(7);
  result.Fields(2).SetAsString("A");
  result.Fields(3).SetAsString("a");
  result.Fields(4).SetAsString("xyz");
  result.Post();
  EXPECT_EQ(TDataController::DataSetToXML(result, select, false, "Data", TFieldMatch::kByPosition),
            "<Data><DataSet Field=\"TC001,X,upper(TC001),TC005,substr(TC005&amp;stdd;1&amp;stdd;6)\">"
            "<Row Data=\"a,7,A,a,xyz\"/></DataSet></Data>");
  // By name, the same list finds two of the five columns.
  EXPECT_EQ(TDataController::DataSetToXML(result, select, false, "Data"),
            "<Data><DataSet Field=\"TC001,,upper(TC001),,\"><Row Data=\"a,,A,,\"/>"
            "</DataSet></Data>");
  // A result of another width than the list is matched by name.
  EXPECT_EQ(TDataController::DataSetToXML(dataset_, {"TC005", "TC001 AS Y"}, false, "Data",
                                          TFieldMatch::kByPosition),
            "<Data><DataSet Field=\"TC005,\"><Row Data=\"x,\"/></DataSet></Data>");
}

TEST_F(RowXmlTest, TheSeparatorIsEscapedAndMayBeLongerOrEmpty) {
  // With a comma separator only the comma is escaped; with || only the || is, and the comma passes
  // through.
  AddRow("a,b", 1, nullptr, "c||d");
  EXPECT_EQ(
      TDataController::DataSetToXML(dataset_, {"TC001", "TC005"}, false, "Data"),
      "<Data><DataSet Field=\"TC001,TC005\"><Row Data=\"a&amp;stdd;b,c||d\"/></DataSet></Data>");
  GlobleParams().Seperator = "||";
  EXPECT_EQ(
      TDataController::DataSetToXML(dataset_, {"TC001", "TC005"}, false, "Data"),
      "<Data><DataSet Field=\"TC001||TC005\"><Row Data=\"a,b||c&amp;stdd;d\"/></DataSet></Data>");
  GlobleParams().Seperator = "";  // a request without Seperator: items joined with nothing
  EXPECT_EQ(TDataController::DataSetToXML(dataset_, {"TC001", "TC002"}, false, "Data"),
            "<Data><DataSet Field=\"TC001TC002\"><Row Data=\"a,b1\"/></DataSet></Data>");
  // A value that already holds the marker cannot be written without loss.
  dataset_.Edit();
  dataset_.Fields(0).SetAsString("x&stdd;y");
  dataset_.Post();
  EXPECT_THROW(TDataController::DataSetToXML(dataset_, {"TC001"}, false, "Data"), Exception);
}

TEST_F(RowXmlTest, AnEmptyDateFormatWritesShortDateAndLongTime) {
  const DateTime at{2024, 1, 5, 9, 30, 15};
  const DateTime midnight{2024, 1, 6};
  AddRow("A", 1, &at, nullptr);
  AddRow("B", 2, &midnight, nullptr);
  GlobleParams().DateFormat = "";
  // The default settings: short date yyyy/m/d, long time h:mm:ss; midnight
  // has no time.
  EXPECT_EQ(TDataController::DataSetToXML(dataset_, {"TC003"}, false, "Data"),
            "<Data><DataSet Field=\"TC003\"><Row Data=\"2024/1/5 9:30:15\"/>"
            "<Row Data=\"2024/1/6\"/></DataSet></Data>");
}

TEST_F(RowXmlTest, NodeNames) {
  // An empty node name raises -9009, while one starting with a digit yields an empty string
  // instead.
  const auto error =
      Failure<Exception>([&] { TDataController::DataSetToXML(dataset_, false, ""); });
  EXPECT_EQ(error.HelpContext(), -9009);
  EXPECT_EQ(error.Message(), "The node name is invalid!");
  EXPECT_EQ(TDataController::DataSetToXML(dataset_, false, "1bad"), "");
}

TEST_F(RowXmlTest, XmlToDataSetFillsTheNamedFields) {
  // Field names are trimmed, NOPE matches no field so its item is skipped, and &amp;stdd; is read
  // back as a comma.
  TDataController::XMLToDataSet(
      dataset_,
      "<Data><DataSet Field=\" TC002 ,NOPE,TC001,TC005\">"
      "<Row Data=\"7,x,a&amp;stdd;b,text\"/><Row Data=\"8\"/></DataSet></Data>");
  ASSERT_EQ(dataset_.RecordCount(), 2);
  dataset_.First();
  EXPECT_EQ(dataset_.FieldByName("TC002").AsInteger(), 7);
  EXPECT_EQ(dataset_.FieldByName("TC001").AsString(), "a,b");
  EXPECT_EQ(dataset_.FieldByName("TC005").AsString(), "text");
  dataset_.Next();
  EXPECT_EQ(dataset_.FieldByName("TC002").AsInteger(), 8);
  EXPECT_EQ(dataset_.FieldByName("TC001").AsString(), "");  // fewer items: empty text
  EXPECT_EQ(dataset_.FieldByName("TC005").AsString(), "");
}

TEST_F(RowXmlTest, XmlToDataSetWithAListTakesOnlyTheListedFields) {
  // Only TC001 is listed, matched regardless of case; TC005 in the document is not filled and
  // stays null.
  TDataController::XMLToDataSet(
      dataset_, {"tc001"},
      "<Data><DataSet Field=\"TC001,TC005\"><Row Data=\"a,b\"/></DataSet></Data>");
  ASSERT_EQ(dataset_.RecordCount(), 1);
  EXPECT_EQ(dataset_.FieldByName("TC001").AsString(), "a");
  EXPECT_TRUE(dataset_.FieldByName("TC005").IsNull());

  // Nothing listed that the document names: nothing appended.
  TDataController::XMLToDataSet(
      dataset_, {"TC002"},
      "<Data><DataSet Field=\"TC001,TC005\"><Row Data=\"a,b\"/></DataSet></Data>");
  // No listed field is in the document, so no row is appended.
  EXPECT_EQ(dataset_.RecordCount(), 1);
}

TEST_F(RowXmlTest, XmlToDataSetIgnoresDocumentsWithoutFieldNames) {
  // No Field attribute, no DataSet, not XML, an empty Field list: none raises or appends a row.
  const char* documents[] = {
      "<Data><DataSet><Row Data=\"a\"/></DataSet></Data>",
      "<Data/>",
      "not xml",
      "<Data><DataSet Field=\"\"><Row Data=\"a\"/></DataSet></Data>",
  };
  for (const char* document : documents) {
    TDataController::XMLToDataSet(dataset_, document);
    EXPECT_EQ(dataset_.RecordCount(), 0) << document;
  }
}

TEST_F(RowXmlTest, XmlToDataSetKeepsTheRowsBeforeAFailureAndDropsTheBrokenOne) {
  // two cannot go into the integer TC002, so the second row raises EDatabaseError; row a stays and
  // neither later row is appended.
  EXPECT_THROW(
      TDataController::XMLToDataSet(dataset_,
                                    "<Data><DataSet Field=\"TC001,TC002\"><Row Data=\"a,1\"/>"
                                    "<Row Data=\"b,two\"/><Row Data=\"c,3\"/></DataSet></Data>"),
      EDatabaseError);
  // The broken row was cancelled, leaving browse state, so CheckBrowseMode has nothing left to
  // post.
  EXPECT_EQ(dataset_.State(), dsBrowse);
  EXPECT_EQ(dataset_.RecordCount(), 1);
  dataset_.CheckBrowseMode();
  EXPECT_EQ(dataset_.RecordCount(), 1);
}

TEST_F(RowXmlTest, RowXmlRoundTrips) {
  const DateTime at{2024, 1, 5, 9, 30, 15};
  AddRow("a,b", 1, &at, "x");
  AddRow("c", -2, nullptr, nullptr);
  // Writing, reading into a dataset with the same field defs and writing again must give the same
  // XML, escaped comma, negative number and null dates included.
  const std::string xml = TDataController::DataSetToXML(dataset_, false, "Data");
  DataSet copy;
  copy.CreateDataSet(dataset_.FieldDefs());
  TDataController::XMLToDataSet(copy, xml);
  EXPECT_EQ(TDataController::DataSetToXML(copy, false, "Data"), xml);
}

// Binary data (a picture, a blob holding a 00 byte) is written in
// hexadecimal, whatever its bytes, and read back as those bytes; a binary
// item that is not hexadecimal is refused.
TEST_F(RowXmlTest, BinaryFieldsAreWrittenInHexadecimalAndReadBack) {
  DataSet pictures;
  pictures.CreateDataSet({{"ID", ftInteger}, {"PIC", ftBlob}, {"RAW", ftBytes, 4}});
  pictures.Append();
  pictures.Fields(0).SetAsInteger(1);
  pictures.Fields(1).SetValue(DataValue::Bytes(std::string("\x89PNG\x00\x01,", 7)));
  pictures.Fields(2).SetValue(DataValue::Bytes(std::string("\x00\xFF", 2)));
  pictures.Post();
  // The comma inside the blob ends up as hex digits, so no separator escaping is needed for binary
  // fields.
  const std::string xml = TDataController::DataSetToXML(pictures, false, "Data");
  EXPECT_EQ(xml, "<Data><DataSet Field=\"ID,PIC,RAW\"><Row Data=\"1,89504E4700012C,00FF\"/>"
                 "</DataSet></Data>");
  std::string appended;
  // AppendDataSetXML reports success and, appending to an empty string, gives the same text.
  EXPECT_TRUE(TDataController::AppendDataSetXML(appended, pictures, false, "Data"));
  EXPECT_EQ(appended, xml);

  DataSet back;
  back.CreateDataSet({{"ID", ftInteger}, {"PIC", ftBlob}, {"RAW", ftBytes, 4}});
  TDataController::XMLToDataSet(back, xml);
  ASSERT_EQ(back.RecordCount(), 1);
  EXPECT_EQ(back.FieldByName("PIC").AsString(), std::string("\x89PNG\x00\x01,", 7));
  EXPECT_EQ(back.FieldByName("RAW").AsString(), std::string("\x00\xFF", 2));
  // 89PNG holds letters that are not hex digits, so reading fails naming the field and the earlier
  // row stays the only one.
  const std::string refused = Failure<EDatabaseError>([&] {
                                TDataController::XMLToDataSet(
                                    back, "<Data><DataSet Field=\"PIC\"><Row Data=\"89PNG\"/></DataSet></Data>");
                              }).Message();
  EXPECT_TRUE(Contains(refused, "binary field 'PIC' is not hexadecimal")) << refused;
  EXPECT_EQ(back.RecordCount(), 1);
}

TEST_F(RowXmlTest, FindFieldDeepSearchesNestedDatasetsDepthFirst) {
  auto inner = std::make_shared<DataSet>();
  inner->CreateDataSet({{"X", ftString, 4}, {"Deep", ftDataSet}});
  auto deepest = std::make_shared<DataSet>();
  deepest->CreateDataSet({{"Y", ftString, 4}, {"X", ftInteger}});
  inner->FieldByName("Deep").SetNestedDataSet(deepest);
  auto second = std::make_shared<DataSet>();
  second->CreateDataSet({{"Y", ftString, 4}});

  // outer holds A; First holds X and Deep, whose dataset holds Y and X; Second holds Y.
  DataSet outer;
  outer.CreateDataSet({{"A", ftString, 4}, {"First", ftDataSet}, {"Second", ftDataSet}});
  outer.FieldByName("First").SetNestedDataSet(inner);
  outer.FieldByName("Second").SetNestedDataSet(second);

  // Names match regardless of case, and the top level is searched before nested datasets.
  EXPECT_EQ(TDataController::FindFieldDeep(outer, "a"), &outer.FieldByName("A"));
  // The X of First's dataset is found before the X one level deeper inside it.
  EXPECT_EQ(TDataController::FindFieldDeep(outer, "X"), &inner->FieldByName("X"));
  // Y inside First's nested chain is found before Second's Y, because First is searched all the
  // way down before Second is reached.
  EXPECT_EQ(TDataController::FindFieldDeep(outer, "Y"), &deepest->FieldByName("Y"));
  EXPECT_EQ(TDataController::FindFieldDeep(outer, "Z"), nullptr);
}

}  // namespace
}  // namespace gateway
