// The data-layer cases every driver must pass, run through the SQLite driver
// and through unixODBC with the SQLite ODBC driver on real database files, and
// through unixODBC with the PostgreSQL ODBC driver on the test server; then
// the cases particular to an SQLite database file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/Errors.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/DataTestSupport.h"
#include "data/TestDatabase.h"
#include "text/TextCase.h"

namespace gateway {
namespace {

using testing_data::ConnectionStringFor;
using testing_data::DriverKind;
using testing_data::RunSqlite;
using testing_data::TempFolder;
using testing_data::TestDatabase;

// One column per field type the round-trip test checks. TC001 is the only not-null column, so an
// insert that names just TC001 leaves every other column null; the null test depends on that. The
// declared lengths 4 and 20 are what Size() is expected to report.
constexpr const char* kSchema =
    "create table PURTC(TC001 char(4) not null, TC002 varchar(20), TC003 datetime, "
    "TC004 integer, TC005 float, TC006 bit, TC007 text, TC008 blob, TC009 decimal(10,2), "
    "TC010 date, TC011 bigint);";

// Each parameter value runs every test once on that backend. Each test gets a fresh TempFolder, so
// a database file never carries rows or locks from another test.
class DataLayerTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  // The schema is run through TestDatabase before the connection string is given, so PURTC exists
  // before the first query. connection_ is not opened here: the first query that needs it
  // connects.
  void SetUp() override {
    // The main file is named erp.db, so "erp" is the name that DatabasePrefix is expected to map
    // to the main database in the SQLite cases.
    file_ = folder_.File("erp.db");
    database_ = std::make_unique<TestDatabase>(GetParam(), file_);
    database_->Run(kSchema);
    connection_.SetConnectionString(database_->ConnectionString());
  }

  // Tests branch on this where PostgreSQL and SQLite differ in message text or in the name of the
  // main schema.
  bool OnServer() const { return database_->OnServer(); }

  // The query is bound to connection_, so while it lives the connection lists it among its
  // DataSets (see AttachedDatasetsAreListedInOrder).
  std::unique_ptr<Query> NewQuery(std::string_view sql) {
    auto query = std::make_unique<Query>();
    query->SetConnection(&connection_);
    query->SetSQL(sql);
    return query;
  }

  // The default counts PURTC. Callers also pass a prefixed name ("FAC01.PURTC") or a temporary
  // table's engine name. The single result column is read as a 64-bit value.
  int64_t Count(std::string_view table = "PURTC") {
    auto query = NewQuery("select count(*) as n from " + std::string(table));
    query->Open();
    return query->Fields(0).AsLargeInt();
  }

  // Runs `action`, which must fail with EDatabaseError; returns the error.
  template <class Action>
  EDatabaseError Failure(Action action) {
    // The caller gets the error back, so a test can check its message and diagnostic entries.
    return testing_data::Failure<EDatabaseError>(action);
  }

  // Members are destroyed in reverse order of declaration: connection_ and database_ go first,
  // then the folder and its files are removed.
  TempFolder folder_;
  std::string file_;
  std::unique_ptr<TestDatabase> database_;
  Connection connection_;
};

// The cases particular to an SQLite database file (locking, attaching company
// files, SQLite's loose typing), through both drivers that read one.
class SqliteFileTest : public DataLayerTest {};

TEST_P(DataLayerTest, ValuesRoundTripThroughParametersAndFieldsKeepTheirTypes) {
  auto insert = NewQuery(
      "insert into PURTC(TC001, TC002, TC003, TC004, TC005, TC006, TC007, TC008, TC009, TC010, "
      "TC011) values(:code, :name, :at, :qty, :price, :flag, :note, :data, :amount, :day, :big)");
  // Eleven distinct :name markers make eleven parameters, one per column.
  ASSERT_EQ(insert->Params().Count(), 11);
  // The 120 milliseconds must survive the trip: the comparison on TC003 below is exact.
  const DateTime at{2024, 1, 5, 9, 30, 15, 120};
  insert->Params().ParamByName("code").SetValue("A001");
  // The apostrophe would end a literal if pasted into SQL text, and the Chinese characters are
  // multi-byte UTF-8. Reading both back unchanged is the check.
  insert->Params().ParamByName("name").SetValue("O'Brien 供应商");
  insert->Params().ParamByName("at").SetValue(at);
  insert->Params().ParamByName("qty").SetValue(42);
  insert->Params().ParamByName("price").SetValue(12.5);
  insert->Params().ParamByName("flag").SetValue(true);
  insert->Params().ParamByName("note").SetValue("a memo");
  // The length 3 is given explicitly because a string built from a char pointer would stop at the
  // leading NUL byte. The 0xff byte is not valid UTF-8.
  insert->Params().ParamByName("data").SetValue(DataValue::Bytes(std::string("\0\x01\xff", 3)));
  insert->Params().ParamByName("amount").SetValue(1234.56);
  Parameter& day = insert->Params().ParamByName("day");
  // The type is set before the value, so that a midnight DateTime travels as a date and TC010
  // later reads back as "2024-02-29" with no time part.
  day.SetDataType(ftDate);
  day.SetValue(DateTime{2024, 2, 29});
  // 1 << 40 is 1,099,511,627,776, beyond the 32-bit range, so the value only round-trips if it is
  // bound as 64-bit.
  insert->Params().ParamByName("big").SetValue(int64_t{1} << 40);
  // ExecSQL returns the number of rows changed: one inserted row.
  EXPECT_EQ(insert->ExecSQL(), 1);

  auto query = NewQuery("select * from PURTC");
  query->Open();
  ASSERT_EQ(query->RecordCount(), 1);
  struct Expected {
    const char* name;
    FieldType type;
  };
  // Declared SQL types map to field types: char(n) to ftFixedChar, text to ftMemo, blob to ftBlob,
  // bit to ftBoolean, decimal(10,2) to ftBCD, date to ftDate and bigint to ftLargeint.
  const Expected expected[] = {{"TC001", ftFixedChar}, {"TC002", ftString},  {"TC003", ftDateTime},
                               {"TC004", ftInteger},   {"TC005", ftFloat},   {"TC006", ftBoolean},
                               {"TC007", ftMemo},      {"TC008", ftBlob},    {"TC009", ftBCD},
                               {"TC010", ftDate},      {"TC011", ftLargeint}};
  for (const Expected& field : expected) {
    EXPECT_EQ(query->FieldByName(field.name).DataType(), field.type) << field.name;
  }
  // Size reports the declared length of char and varchar columns.
  EXPECT_EQ(query->FieldByName("TC001").Size(), 4);
  EXPECT_EQ(query->FieldByName("TC002").Size(), 20);
  EXPECT_EQ(query->FieldByName("TC001").AsString(), "A001");
  EXPECT_EQ(query->FieldByName("TC002").AsString(), "O'Brien 供应商");
  EXPECT_EQ(query->FieldByName("TC003").AsDateTime(), at);
  EXPECT_EQ(query->FieldByName("TC004").AsInteger(), 42);
  EXPECT_EQ(query->FieldByName("TC005").AsFloat(), 12.5);
  EXPECT_TRUE(query->FieldByName("TC006").AsBoolean());
  EXPECT_EQ(query->FieldByName("TC007").AsString(), "a memo");
  EXPECT_EQ(query->FieldByName("TC008").AsString(), std::string("\0\x01\xff", 3));
  // The decimal reads as text with exactly its two fraction digits, not as a rendering of a
  // double.
  EXPECT_EQ(query->FieldByName("TC009").AsString(), "1234.56");
  EXPECT_EQ(query->FieldByName("TC010").AsDateTime(), (DateTime{2024, 2, 29}));
  EXPECT_EQ(query->FieldByName("TC010").AsString(), "2024-02-29");
  EXPECT_EQ(query->FieldByName("TC011").AsLargeInt(), int64_t{1} << 40);
}

TEST_P(DataLayerTest, NullValuesReadAsNullInEveryType) {
  connection_.Execute("insert into PURTC(TC001) values('N1')");
  auto query = NewQuery("select * from PURTC");
  query->Open();
  // Starts at 1 to skip TC001, the only column given a value.
  for (int i = 1; i < query->FieldCount(); ++i) {
    const Field& field = query->Fields(i);
    EXPECT_TRUE(field.IsNull()) << field.FieldName();
    // A null reads as an empty string whatever the column type.
    EXPECT_EQ(field.AsString(), "") << field.FieldName();
  }
  // A null integer reads as 0 rather than raising.
  EXPECT_EQ(query->FieldByName("TC004").AsInteger(), 0);
  EXPECT_EQ(query->FieldByName("TC003").AsDateTime(), DateTime{});  // 30 December 1899

  // A null parameter writes a null.
  auto update = NewQuery("update PURTC set TC002 = 'x', TC004 = :qty");
  // A first run before any value is assigned. The checks below rest on the second run, which has
  // an explicitly empty DataValue.
  update->ExecSQL();
  update->Params()[0].SetValue(DataValue());
  // The update has no where clause, so it changes the table's single row.
  EXPECT_EQ(update->ExecSQL(), 1);
  // Reopened so that the fields show the row as it stands after the update.
  query->Close();
  query->Open();
  EXPECT_TRUE(query->FieldByName("TC004").IsNull());
  EXPECT_EQ(query->FieldByName("TC002").AsString(), "x");
}

TEST_P(DataLayerTest, MarkersInsideApostropheLiteralsStayText) {
  // The doubled apostrophe is an escaped quote, so ":b" stays inside the literal.
  connection_.Execute("insert into PURTC(TC001, TC002) values('A', 'it''s :b')");
  connection_.Execute("insert into PURTC(TC001, TC002) values('B', 'x:y')");
  auto query = NewQuery(
      "select ':a' as lit, TC001 from PURTC where TC002 = 'it''s :b' or TC002 = :name "
      "order by TC001");
  // Only :name is a marker. ":a" and ":b" lie inside apostrophe literals and must not become
  // parameters.
  ASSERT_EQ(query->Params().Count(), 1);
  EXPECT_EQ(query->Params()[0].Name(), "name");
  query->Params()[0].SetValue("x:y");
  query->Open();
  // Row A matches the literal and row B matches the parameter value "x:y", so two rows come back.
  ASSERT_EQ(query->RecordCount(), 2);
  EXPECT_EQ(query->FieldByName("lit").AsString(), ":a");
  // A char(n) column comes padded from some engines; the query wrapper cuts the blanks.
  EXPECT_EQ(TrimRight(query->FieldByName("TC001").AsString()), "A");
}

TEST_P(DataLayerTest, LongTextAndBinaryValuesAreReadWhole) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "汉字ab-";  // 140,000 bytes, past any fetch buffer
  std::string bytes(50000, '\0');
  // Since 7 is odd, i * 7 cut to a byte runs through all 256 values, NUL included; for example i =
  // 37 gives 259, which is byte 3.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  auto insert = NewQuery("insert into PURTC(TC001, TC007, TC008) values('L', :text, :bytes)");
  insert->Params()[0].SetValue(text);
  insert->Params()[1].SetValue(DataValue::Bytes(bytes));
  insert->ExecSQL();
  auto query = NewQuery("select TC007, TC008 from PURTC");
  query->Open();
  // The whole value must come back, not just the first buffer's worth.
  EXPECT_EQ(query->Fields(0).AsString(), text);
  EXPECT_EQ(query->Fields(1).AsString(), bytes);
}

TEST_P(DataLayerTest, ARejectedStatementRaisesWithTheDatabasesDiagnostics) {
  // The query is opened inside the lambda so that Failure catches the error and returns it.
  const EDatabaseError error = Failure([&] { NewQuery("select * from NoSuchTable")->Open(); });
  EXPECT_NE(error.Message().find("NoSuchTable"), std::string::npos) << error.Message();
  ASSERT_FALSE(error.Entries().empty());
  // The first entry carries the engine's own wording: PostgreSQL reports "does not exist" and
  // SQLite reports "no such table".
  EXPECT_NE(error.Entries()[0].Message.find(OnServer() ? "does not exist" : "no such table"),
            std::string::npos)
      << error.Entries()[0].Message;
  // ExecSQL reports the same way, and the connection stays usable.
  Failure([&] { NewQuery("insert into PURTC(NoSuchColumn) values(1)")->ExecSQL(); });
  // A count that succeeds after two failures shows the connection still answers.
  EXPECT_EQ(Count(), 0);
}

TEST_P(DataLayerTest, TheCommandTimeoutInterruptsALongStatement) {
  // Statements with a far deadline first: the next one's own deadline counts,
  // not one set before it (else the endless statement below runs for an hour).
  for (int i = 0; i < 3; ++i) {
    auto quick = NewQuery("select count(*) from PURTC");
    quick->SetCommandTimeout(3600);
    quick->Open();
  }
  auto query = NewQuery(
      "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c");
  query->SetCommandTimeout(1);
  const EDatabaseError error = Failure([&] { query->Open(); });
  // The message names the timeout that applied, here 1 second.
  EXPECT_NE(error.Message().find("command timeout of 1 seconds"), std::string::npos)
      << error.Message();
  // A statement that was cut off leaves the query inactive.
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(Count(), 0);  // the connection is still usable
}

TEST_P(SqliteFileTest, ALockedDatabaseIsAwaitedForTheConnectionTimeoutOnly) {
  // One second bounds how long a statement waits for a lock before failing.
  connection_.SetConnectionTimeout(1);
  EXPECT_EQ(Count(), 0);  // connected before the lock is taken
  // A raw handle opened through SQLite itself, outside the library, plays another program holding
  // the file.
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &holder), SQLITE_OK);
  // An exclusive transaction on the other handle. The test expects even the count below to fail
  // with a lock error once the one-second timeout passes.
  ASSERT_EQ(sqlite3_exec(holder, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
  const EDatabaseError error = Failure([&] { Count(); });
  EXPECT_NE(error.Message().find("locked"), std::string::npos) << error.Message();
  // Connecting while the database is locked fails the same way.
  Connection late;
  late.SetConnectionTimeout(1);
  late.SetConnectionString(ConnectionStringFor(GetParam(), file_));
  const EDatabaseError late_error = Failure([&] { late.Execute("select count(*) from PURTC"); });
  EXPECT_NE(late_error.Message().find("locked"), std::string::npos) << late_error.Message();
  // The rollback and close release the lock, so the last count succeeds.
  sqlite3_exec(holder, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(Count(), 0);
}

TEST_P(SqliteFileTest, AMissingDatabaseFileIsAnErrorAndNotCreated) {
  const std::string missing = folder_.File("missing.db");
  Connection connection;
  // Through ODBC the connection string carries NoCreat=1 (see ConnectionStringFor).
  connection.SetConnectionString(ConnectionStringFor(GetParam(), missing));
  Failure([&] { connection.Open(); });
  EXPECT_FALSE(connection.Connected());
  // Failing is not enough: the file must also be absent afterwards.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_P(DataLayerTest, TransactionsCommitAndRollBack) {
  connection_.BeginTrans();
  EXPECT_TRUE(connection_.InTransaction());
  // A second BeginTrans while one is open is refused.
  Failure([&] { connection_.BeginTrans(); });
  connection_.Execute("insert into PURTC(TC001) values('R')");
  connection_.RollbackTrans();
  EXPECT_EQ(Count(), 0);
  connection_.BeginTrans();
  connection_.Execute("insert into PURTC(TC001) values('C')");
  connection_.CommitTrans();
  EXPECT_EQ(Count(), 1);
  // A commit with no transaction open is refused.
  Failure([&] { connection_.CommitTrans(); });
}

TEST_P(DataLayerTest, AHandOverKeepsTheNextOneWaitingUntilItEnds) {
  connection_.SetConnectionTimeout(1);
  Connection second;
  second.SetConnectionTimeout(1);
  second.SetConnectionString(database_->ConnectionString());
  // An empty prefix names the main database.
  connection_.BeginHandOver("");
  EXPECT_TRUE(connection_.InTransaction());
  connection_.Execute("insert into PURTC(TC001) values('H')");
  const EDatabaseError waited = Failure([&] { second.BeginHandOver(""); });
  // rfind with position 0 returning 0 means the message begins with that text.
  EXPECT_EQ(waited.Message().rfind("Cannot begin the hand-over", 0), 0u) << waited.Message();
  EXPECT_NE(waited.Message().find("locked"), std::string::npos) << waited.Message();
  // A hand-over that failed must not leave a transaction open on the second connection.
  EXPECT_FALSE(second.InTransaction());
  // Readers are not kept out, and see nothing before the commit.
  Query reader;
  reader.SetConnection(&second);
  reader.SetSQL("select count(*) from PURTC");
  reader.Open();
  // The reader goes through the waiting connection and sees 0 rows, because the 'H' insert is not
  // yet committed.
  EXPECT_EQ(reader.Fields(0).AsInteger(), 0);
  reader.Close();
  connection_.CommitTrans();
  // Once the first connection commits, the second one's hand-over succeeds. Its rollback leaves
  // the committed row, so the count is 1.
  second.BeginHandOver("");
  second.RollbackTrans();
  EXPECT_EQ(Count(), 1);
}

TEST_P(SqliteFileTest, ACommitThatFailsLeavesNoTransactionOpen) {
  connection_.SetConnectionTimeout(1);
  EXPECT_EQ(Count(), 0);  // connected before the reader takes its lock
  // A reader in the middle of a read transaction keeps the commit from
  // writing for longer than the connection timeout.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &reader), SQLITE_OK);
  // The open read transaction holds a shared lock past the select, so the commit below cannot
  // write within the one-second timeout.
  ASSERT_EQ(sqlite3_exec(reader, "begin; select count(*) from PURTC", nullptr, nullptr, nullptr),
            SQLITE_OK);
  connection_.BeginHandOver("");
  connection_.Execute("insert into PURTC(TC001) values('X')");
  const EDatabaseError error = Failure([&] { connection_.CommitTrans(); });
  EXPECT_NE(error.Message().find("locked"), std::string::npos) << error.Message();
  // The failed commit leaves no transaction open.
  EXPECT_FALSE(connection_.InTransaction());
  sqlite3_exec(reader, "rollback", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
  // Rolled back, and the connection begins the next transaction as usual.
  EXPECT_EQ(Count(), 0);
  connection_.BeginTrans();
  connection_.Execute("insert into PURTC(TC001) values('Y')");
  connection_.CommitTrans();
  EXPECT_EQ(Count(), 1);
}

TEST_P(SqliteFileTest, TheCompanyDatabaseIsAttachedOnFirstUse) {
  // The company file is made beside erp.db. The FAC02 error below is expected to name "FAC02.db",
  // so a company name maps to a file of that name.
  RunSqlite(folder_.File("FAC01.db"),
            "create table PURTC(TC001 char(4)); insert into PURTC values('F1'); "
            "insert into PURTC values('F2');");
  // An empty or blank name gives no prefix, which means the main database.
  EXPECT_EQ(connection_.DatabasePrefix(""), "");
  EXPECT_EQ(connection_.DatabasePrefix("  "), "");
  const std::string prefix = connection_.DatabasePrefix("FAC01");
  EXPECT_EQ(prefix, "FAC01.");
  // A second request for the same company returns the same prefix without attaching again.
  EXPECT_EQ(connection_.DatabasePrefix("FAC01"), prefix);  // attached once
  EXPECT_EQ(Count(prefix + "PURTC"), 2);
  // With no file for the company, the error names the file that was looked for.
  const EDatabaseError missing = Failure([&] { connection_.DatabasePrefix("FAC02"); });
  EXPECT_NE(missing.Message().find("FAC02.db"), std::string::npos) << missing.Message();
  // A name with path parts is refused.
  Failure([&] { connection_.DatabasePrefix("../FAC01"); });
}

// One database has one hand-over lock, whatever name reaches it: a company
// row that names the main database (PostgreSQL's default schema, SQLite's
// main file) and a request without a factory keep each other out.
// A company name that reaches a file the connection has open already (the
// main file itself, or an attached one through a link) is that schema:
// attached twice, SQLite would take the file for two databases, and a
// hand-over would wait for the lock it holds itself.
TEST_P(SqliteFileTest, ACompanyFileOpenAlreadyIsNotAttachedAgain) {
  RunSqlite(folder_.File("FAC01.db"), "create table PURTC(TC001 char(4), TC035 char(1));"
                                      " insert into PURTC values('F1', 'N');");
  // FAC02.db is a symbolic link to FAC01.db, so both names reach one file.
  std::filesystem::create_symlink(folder_.File("FAC01.db"), folder_.File("FAC02.db"));
  // "erp" names the main file itself, which SQLite calls main.
  EXPECT_EQ(connection_.DatabasePrefix("erp"), "main.");
  EXPECT_EQ(connection_.DatabasePrefix("FAC01"), "FAC01.");
  // Through the link it is the same file, so the same schema comes back.
  EXPECT_EQ(connection_.DatabasePrefix("FAC02"), "FAC01.");
  connection_.SetConnectionTimeout(1);
  // Each iteration takes and commits a hand-over under one name. With a one-second timeout,
  // waiting on a lock this connection held itself would raise.
  for (const char* name : {"erp", "FAC02"}) {
    const std::string prefix = connection_.DatabasePrefix(name);
    connection_.BeginHandOver(prefix);
    connection_.Execute("update " + prefix + "PURTC set TC001 = TC001");
    connection_.CommitTrans();
  }
}

TEST_P(DataLayerTest, OneDatabaseHasOneHandOverLockWhateverItIsCalled) {
  const std::string main_name = OnServer() ? "public" : "erp";
  // Three pairs: the main database named against no name, the reverse, and on PostgreSQL the
  // schema name in other letter case.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {main_name, ""}, {"", main_name}, {main_name, OnServer() ? "PUBLIC" : main_name}};
  for (const auto& [first_name, second_name] : pairs) {
    // Labels any failure with the pair being tried.
    SCOPED_TRACE(first_name + " / " + second_name);
    Connection second;
    second.SetConnectionTimeout(1);
    second.SetConnectionString(database_->ConnectionString());
    // The first connection holds the hand-over under its name. The second, asking under the other
    // name, must wait and fail with "locked".
    connection_.BeginHandOver(connection_.DatabasePrefix(first_name));
    const std::string prefix = second.DatabasePrefix(second_name);
    const EDatabaseError waited = Failure([&] { second.BeginHandOver(prefix); });
    EXPECT_NE(waited.Message().find("locked"), std::string::npos) << waited.Message();
    // After the rollback the lock is free, so the second connection's hand-over succeeds.
    connection_.RollbackTrans();
    second.BeginHandOver(prefix);
    second.RollbackTrans();
  }
}

TEST_P(DataLayerTest, TemporaryTablesTakeTheEnginesForm) {
  const Dialect& dialect = connection_.GetDialect();
  EXPECT_STREQ(dialect.Name(), OnServer() ? "PostgreSQL" : "SQLite");
  // The "##" name is the dialect's input; TempTableName turns it into the name the engine uses.
  const std::string name = "##WS_20240105093015123";
  // Two identical rows, so that select distinct below yields one.
  connection_.Execute("insert into PURTC(TC001, TC009) values('A', 1.5)");
  connection_.Execute("insert into PURTC(TC001, TC009) values('A', 1.5)");
  connection_.BeginTrans();
  // Created inside a transaction. After the rollback the test expects the table to be gone, so the
  // select on it fails.
  connection_.Execute(dialect.CreateTempTable(name, " TC001 varchar(4), TC009 numeric,"));
  auto insert = NewQuery("insert into " + dialect.TempTableName(name) +
                         " (TC001, TC009) select TC001, TC009 from PURTC");
  EXPECT_EQ(insert->ExecSQL(), 2);
  auto distinct = NewQuery("select distinct TC001, TC009 from " + dialect.TempTableName(name));
  distinct->Open();
  EXPECT_EQ(distinct->RecordCount(), 1);
  EXPECT_EQ(distinct->FieldByName("TC009").AsFloat(), 1.5);
  connection_.RollbackTrans();
  Failure([&] { NewQuery("select * from " + dialect.TempTableName(name))->Open(); });

  // Created outside any transaction from a select, so it holds the two PURTC rows, and is dropped
  // explicitly.
  connection_.Execute(dialect.CreateTempTableAs("##copy", "select TC001 from PURTC"));
  EXPECT_EQ(Count(dialect.TempTableName("##copy")), 2);
  connection_.Execute(dialect.DropTempTable("##copy"));
}

// Not parameterised: it checks only the text the dialects generate and runs no statement.
TEST(DialectTest, SqlServerHandOversWaitForAnApplicationLockOfTheCompanyDatabase) {
  // 15 seconds becomes @LockTimeout = 15000 milliseconds. begin is empty because the lock
  // statement itself is what waits, called through the "FAC1.." prefix.
  const HandOverStatements start = SqlServerDialect().HandOver("FAC1..", 15);
  EXPECT_EQ(start.begin, "");
  EXPECT_NE(start.lock.find("EXEC @granted = FAC1..sp_getapplock @Resource = N'gateway hand-over'"),
            std::string::npos)
      << start.lock;
  EXPECT_NE(start.lock.find("@LockOwner = N'Transaction', @LockTimeout = 15000;"),
            std::string::npos)
      << start.lock;
  EXPECT_NE(start.lock.find("IF @granted < 0 RAISERROR("), std::string::npos) << start.lock;
  // No timeout: wait without limit.
  EXPECT_NE(SqlServerDialect().HandOver("", 0).lock.find("= sp_getapplock"), std::string::npos);
  EXPECT_NE(SqlServerDialect().HandOver("", 0).lock.find("@LockTimeout = -1;"), std::string::npos);
  // SQLite's hand-over starts with BEGIN IMMEDIATE.
  EXPECT_EQ(SqliteDialect().HandOver("FAC1.", 15).begin, "BEGIN IMMEDIATE");
}

TEST_P(DataLayerTest, TheDriverDescribesTheParameterCount) {
  auto query = NewQuery("insert into PURTC(TC001, TC004) values(:a, :b)");
  Parameters described;
  // The driver counts the markers in the statement: two.
  query->DescribeParameters(described);
  EXPECT_EQ(described.Count(), 2);
  // A query whose parameter list does not match its markers is refused.
  query->SetParamCheck(false);
  query->SetSQL("insert into PURTC(TC001) values(?)");
  const EDatabaseError error = Failure([&] { query->ExecSQL(); });
  EXPECT_NE(error.Message().find("1 parameter markers but 2"), std::string::npos)
      << error.Message();
}

TEST_P(DataLayerTest, APreparedQueryRunsManyTimesAndCountsChangedRows) {
  auto insert = NewQuery("insert into PURTC(TC001, TC004) values(:code, :qty)");
  // Prepared once and reused for all 50 runs.
  insert->SetPrepared(true);
  EXPECT_TRUE(insert->Prepared());
  for (int i = 0; i < 50; ++i) {
    insert->Params()[0].SetValue("P" + std::to_string(i));
    insert->Params()[1].SetValue(i);
    EXPECT_EQ(insert->ExecSQL(), 1);
  }
  insert->SetPrepared(false);
  // TC004 holds 0 to 49. Values below 10 are 10 rows, values 40 and up are 10 rows, and 50 - 10 =
  // 40 rows remain.
  EXPECT_EQ(NewQuery("update PURTC set TC002 = 'x' where TC004 < 10")->ExecSQL(), 10);
  EXPECT_EQ(NewQuery("delete from PURTC where TC004 >= 40")->ExecSQL(), 10);
  EXPECT_EQ(Count(), 40);
}

TEST_P(DataLayerTest, OpeningAStatementWithoutRowsIsRefusedBeforeItRuns) {
  connection_.Execute("insert into PURTC(TC001) values('K')");
  // Opening a statement that returns no rows is refused, and the message points to ExecSQL.
  const EDatabaseError error = Failure([&] { NewQuery("delete from PURTC")->Open(); });
  EXPECT_NE(error.Message().find("ExecSQL"), std::string::npos) << error.Message();
  // A count of 1 shows the delete never ran.
  EXPECT_EQ(Count(), 1);
}

TEST_P(DataLayerTest, AttachedDatasetsAreListedInOrder) {
  auto first = NewQuery("select TC001 from PURTC");
  {
    auto second = NewQuery("select TC002 from PURTC");
    // Both live queries are listed, in the order they were created.
    ASSERT_EQ(connection_.DataSetCount(), 2);
    EXPECT_EQ(&connection_.DataSets(1), second.get());
    first->Open();
    second->Open();
    // Closing through the connection's list closes the queries themselves.
    for (int i = 0; i < connection_.DataSetCount(); ++i) connection_.DataSets(i).Close();
    EXPECT_FALSE(first->Active());
    EXPECT_FALSE(second->Active());
  }
  // The second query, destroyed at the end of the block, is gone from the list.
  EXPECT_EQ(connection_.DataSetCount(), 1);
  EXPECT_EQ(&connection_.DataSets(0), first.get());
}

TEST_P(SqliteFileTest, ExpressionsTakeTheTypeOfTheirFirstValue) {
  connection_.Execute("insert into PURTC(TC001, TC002) values('A', 'short')");
  connection_.Execute("insert into PURTC(TC001, TC002) values('B', 'a longer one')");
  auto query = NewQuery(
      "select count(*) over () as n, TC002 || '!' as t, 2.5 * 2 as f from PURTC order by TC001");
  query->Open();
  EXPECT_EQ(query->FieldByName("n").DataType(), ftLargeint);
  EXPECT_EQ(query->FieldByName("n").AsInteger(), 2);
  EXPECT_EQ(query->FieldByName("t").DataType(), ftString);
  // "a longer one!" is 13 characters against 6 for "short!", so the size follows the longest
  // value.
  EXPECT_EQ(query->FieldByName("t").Size(), 13);  // the longest value
  EXPECT_EQ(query->FieldByName("f").DataType(), ftFloat);
  EXPECT_EQ(query->FieldByName("f").AsFloat(), 5.0);
}

// EnableBCD off (as the controller's queries have it) once read decimals
// through a double; they stay exact, and read as numbers all the same.
TEST_P(DataLayerTest, BcdFieldsStayExactWhenBcdIsOff) {
  connection_.Execute("insert into PURTC(TC001, TC009) values('A', 10.25)");
  auto query = NewQuery("select TC009 from PURTC");
  // BCD is turned off before Open, as the field type then settles.
  query->SetEnableBCD(false);
  query->Open();
  // The field stays ftBCD, so the text reads exactly "10.25".
  EXPECT_EQ(query->Fields(0).DataType(), ftBCD);
  EXPECT_EQ(query->Fields(0).AsFloat(), 10.25);
  EXPECT_EQ(query->Fields(0).AsString(), "10.25");
}

TEST_P(DataLayerTest, AnOpenResultOutlivesItsConnection) {
  connection_.Execute("insert into PURTC(TC001, TC002) values('A', 'A')");
  auto query = NewQuery("select TC002 from PURTC");
  query->SetPrepared(true);
  query->Open();
  // Closing the connection unprepares the query, but rows already fetched stay readable.
  connection_.Close();
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->Fields(0).AsString(), "A");
  query->Close();
  // Reopening makes the connection connect again.
  query->Open();  // connects again on demand
  EXPECT_TRUE(connection_.Connected());
  EXPECT_EQ(query->RecordCount(), 1);
}

TEST_P(SqliteFileTest, AValueThatDoesNotFitItsColumnTypeStaysReadableAsText) {
  // SQLite keeps whatever it is given; such values must not turn into wrong numbers or dates.
  RunSqlite(file_,
            "create table R(K int, D datetime, N integer, B bit, F float);"
            "insert into R values(1, 'garbage', '12abc', 'maybe', '1.5x');"
            "insert into R values(2, '2024-01-05 09:30:15', 7, 1, 2.5);"
            "insert into R values(3, '2024-01-05', 1.5, 0, 3);"
            "insert into R values(4, null, 3000000000, null, null);");
  // Ordered by K, so each Next moves to the next of rows 1 to 4.
  auto query = NewQuery("select * from R order by K");
  query->Open();
  // The references are kept across Next, and each read shows the current row's value.
  Field& d = query->FieldByName("D");
  Field& n = query->FieldByName("N");
  EXPECT_TRUE(d.HoldsRawText());
  EXPECT_FALSE(d.IsNull());
  EXPECT_EQ(d.AsString(), "garbage");
  // A try block, rather than EXPECT_THROW, so that the message can be checked.
  try {
    d.AsDateTime();
    ADD_FAILURE() << "garbage read as a date";
  } catch (const EDatabaseError& error) {
    EXPECT_NE(error.Message().find("Field 'D' holds 'garbage'"), std::string::npos)
        << error.Message();
  }
  EXPECT_EQ(n.AsString(), "12abc");
  EXPECT_THROW(n.AsInteger(), EDatabaseError);
  EXPECT_EQ(query->FieldByName("B").AsString(), "maybe");
  EXPECT_THROW(query->FieldByName("B").AsBoolean(), EDatabaseError);
  EXPECT_EQ(query->FieldByName("F").AsString(), "1.5x");
  query->Next();
  // Row 2's date parses, so the field no longer holds raw text.
  EXPECT_FALSE(d.HoldsRawText());
  EXPECT_EQ(d.AsDateTime(), (DateTime{2024, 1, 5, 9, 30, 15}));
  EXPECT_EQ(n.AsInteger(), 7);
  query->Next();
  EXPECT_EQ(d.AsDateTime(), (DateTime{2024, 1, 5}));
  EXPECT_EQ(n.AsString(), "1.5");  // a fraction in an integer column is not cut to 1
  EXPECT_THROW(n.AsInteger(), EDatabaseError);
  query->Next();
  // 3,000,000,000 is above 2,147,483,647, the largest 32-bit value, so only AsLargeInt reads it.
  EXPECT_EQ(n.AsLargeInt(), 3000000000);  // too large for the integer field, kept whole
  EXPECT_THROW(n.AsInteger(), EDatabaseError);
  // Raw values do not disturb searching the good ones.
  query->SetFilter("(D >= #2024-01-05#)");
  EXPECT_EQ(query->RecordCount(), 2);
}

// Every shared case runs on all three backends, and DriverLabel names each instance.
INSTANTIATE_TEST_SUITE_P(Drivers, DataLayerTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc,
                                           DriverKind::kPostgres),
                         testing_data::DriverLabel);
// Only the two local-file kinds: these tests open file_ with sqlite3 directly, and
// ConnectionStringFor throws for any other kind.
INSTANTIATE_TEST_SUITE_P(Drivers, SqliteFileTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc),
                         testing_data::DriverLabel);

}  // namespace
}  // namespace gateway
