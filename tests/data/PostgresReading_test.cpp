// How the PostgreSQL server reads what the module sends, through psqlODBC and
// the module's own login: the session keeps reading literals as the library
// writes them whatever a statement or the login's defaults set, ODBC escape
// sequences are rewritten outside quotes only, a result is read through the
// driver's cursor, and the login reaches no more than the module needs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/Errors.h"
#include "data/Connection.h"
#include "data/Query.h"
#include "data/TestDatabase.h"

namespace gateway {
namespace {

class PostgresReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing_data::PostgresSkipped()) GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
    database_ = std::make_unique<testing_data::TestDatabase>(testing_data::DriverKind::kPostgres,
                                                             std::string());
    database_->Run(
        "create table KVTMB (MB001 varchar(4), MB003 varchar(20));"
        "create table PURTC (TC001 varchar(4), TC002 varchar(11), TC035 char(1));"
        "insert into PURTC values ('3301', '001', 'N');");
  }

  // A connection of the module's login.
  std::unique_ptr<Connection> Login() const {
    auto connection = std::make_unique<Connection>();
    connection->SetConnectionString(database_->RequestConnectionString());
    return connection;
  }

  static void Open(Query& query, Connection& connection, const std::string& sql) {
    query.SetConnection(&connection);
    query.SetSQL(sql);
    query.Open();
  }
  static std::string Text(Connection& connection, const std::string& sql) {
    Query query;
    Open(query, connection, sql);
    return query.Fields(0).AsString();
  }
  static std::string Conforming(Connection& connection) {
    return Text(connection, "select current_setting('standard_conforming_strings')");
  }

  std::unique_ptr<testing_data::TestDatabase> database_;
};

TEST_F(PostgresReadingTest, TheSessionReadsLiteralsAsTheLibraryWritesThem) {
  // The login's own default says otherwise: the module's session starts on.
  database_->Run("alter role " + database_->Scratch().Server().app_user + " in database " +
                 database_->Scratch().Name() + " set standard_conforming_strings = off");
  auto connection = Login();
  EXPECT_EQ(Conforming(*connection), "on");
  EXPECT_EQ(Text(*connection, "select length('\\')"), "1");

  // Set off by a statement and kept by a commit, it is on again for what
  // follows the commit.
  connection->BeginHandOver("");
  connection->Execute("select set_config('standard_conforming_strings', 'off', false)");
  connection->CommitTrans();
  EXPECT_EQ(Conforming(*connection), "on");

  // Set off outside a transaction, it is on for the next hand-over, and stays
  // on when that hand-over rolls back.
  connection->Execute("select set_config('standard_conforming_strings', 'off', false)");
  connection->BeginHandOver("");
  EXPECT_EQ(Conforming(*connection), "on");
  connection->RollbackTrans();
  EXPECT_EQ(Conforming(*connection), "on");
}

// psqlODBC rewrites {fn ...} and {call ...} into SQL of its own: outside
// quotes only. The fragment check refuses braces there, and leaves them in
// literals and quoted names, where they reach the server as written.
TEST_F(PostgresReadingTest, OdbcEscapesAreRewrittenOutsideQuotesOnly) {
  auto connection = Login();
  Query query;
  Open(query, *connection, "select {fn UCASE('a')}, '{fn UCASE(''a'')}', 1 as \"{fn UCASE('a')}\"");
  EXPECT_EQ(query.Fields(0).AsString(), "A");
  EXPECT_EQ(query.Fields(1).AsString(), "{fn UCASE('a')}");
  EXPECT_EQ(query.Fields(2).FieldName(), "{fn UCASE('a')}");
}

TEST_F(PostgresReadingTest, AResultReadThroughTheDriversCursorArrivesWholeAndLeavesNoTransaction) {
  // More rows than one round trip of the cursor brings, and a few over.
  auto connection = Login();
  Query query;
  Open(query, *connection, "select n, 'row ' || n as t from generate_series(1, 25003) n order by n");
  EXPECT_EQ(query.RecordCount(), 25003);
  int expected = 1;
  bool in_order = true;
  for (query.First(); !query.Eof(); query.Next(), ++expected) {
    in_order = in_order && query.Fields(0).AsInteger() == expected &&
               query.Fields(1).AsString() == "row " + std::to_string(expected);
  }
  EXPECT_TRUE(in_order);
  EXPECT_EQ(expected, 25004);
  query.Close();
  // The driver declares its cursor in a transaction of its own: read outside
  // a hand-over, nothing is left open to hold locks on what was read.
  EXPECT_EQ(database_->Column("select count(*) from pg_stat_activity where datname = current_database()"
                              " and state like 'idle in transaction%'"),
            (std::vector<std::string>{"0"}));
}

// A fragment that escaped its place anyway could read and change only what
// the module's login may: the ERP tables and TC035 of PURTC.
TEST_F(PostgresReadingTest, TheModulesLoginReachesNoMoreThanItNeeds) {
  struct Case {
    const char* sql;
    bool allowed;
  };
  const Case cases[] = {
      {"select count(*) from PURTC", true},
      {"select count(*) from KVTMB", true},
      {"update PURTC set TC035 = 'Y' where TC001 = '3301'", true},
      {"update PURTC set TC001 = '3302'", false},
      {"delete from PURTC", false},
      {"insert into PURTC values ('3309', '009', 'N')", false},
      {"create table stolen (x int)", false},
      {"create temp table stolen (x int)", false},
      {"select rolpassword from pg_authid", false},
      {"select pg_read_file('/etc/passwd')", false},
      {"alter role current_user superuser", false},
  };
  auto connection = Login();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    if (c.allowed) {
      EXPECT_NO_THROW(connection->Execute(c.sql));
    } else {
      EXPECT_THROW(connection->Execute(c.sql), EDatabaseError);
    }
  }
}

}  // namespace
}  // namespace gateway
