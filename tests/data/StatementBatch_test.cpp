// The controller's batch of statements (the hand-over's marking) on every
// driver: the statements run in order, each logged as the statement it is,
// also those a plain join by ";" would break; a failure stops the later ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/Errors.h"
#include "data/ControllerTestSupport.h"
#include "data/DataController.h"
#include "data/TestDatabase.h"
#include "pools/GlobleParams.h"
#include "text/TextCase.h"

namespace gateway {
namespace {

using testing_data::DriverKind;
using testing_data::GatewayRoot;
using testing_data::TestDatabase;

class StatementBatchTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    if (GetParam() == DriverKind::kPostgres && testing_data::PostgresSkipped()) {
      GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
    }
    database_ = std::make_unique<TestDatabase>(GetParam(), root_.DatabaseFile());
    database_->Run("create table T (N integer, S varchar(40));");
    // The superuser's login: the batch inserts and deletes.
    root_.WriteConfig(database_->ConnectionString());
    StartupLibrary();
    controller_ = GlobleParams().DataController();
  }

  std::vector<std::string> Rows() const {
    return database_->Column("select S from T order by N");
  }

  GatewayRoot root_;
  std::unique_ptr<TestDatabase> database_;
  TDataController* controller_ = nullptr;
};

TEST_P(StatementBatchTest, StatementsRunInOrderEachLoggedAsItIs) {
  const std::vector<std::string> statements = {
      "insert into T values (1, 'a;b')",
      "insert into T values (2, '-- not a comment')",
      "update T set S = S || '!' where N = 1 -- a comment at the end",
      "insert into T values (3, 'x') /* a closed comment */",
      "insert into T values (4, 'unclosed",  // runs alone, and fails alone
  };
  EXPECT_THROW(controller_->ExecuteSQLBatch(statements), EDatabaseError);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"a;b!", "-- not a comment", "x"}));
  std::string log = root_.ProgramListLog();
  for (const std::string& statement : statements) {
    const size_t at = log.find(" Query.SQL.Text :" + statement + "\n");
    EXPECT_NE(at, std::string::npos) << statement << "\n" << log;
    if (at != std::string::npos) log.erase(0, at);  // in order
  }
}

TEST_P(StatementBatchTest, ManyStatementsGoInBatchesAndAFailureStopsTheLaterOnes) {
  // Each statement commits on its own here: SQLite need not sync for it.
  if (!database_->OnServer()) controller_->ExecuteSQL("PRAGMA synchronous = OFF");
  std::vector<std::string> statements;
  for (int n = 1; n <= 250; ++n) {
    statements.push_back("insert into T values (" + std::to_string(n) + ", 'row " +
                         std::to_string(n) + "')");
  }
  EXPECT_EQ(controller_->ExecuteSQLBatch(statements), 250);
  EXPECT_EQ(Rows().size(), 250u);
  database_->Run("delete from T;");

  // The first statement of the second batch fails: the first batch ran, no
  // statement after the failing one stays, and the third batch was never
  // made (nor logged).
  statements[TDataController::kBatchStatements] = "insert into MISSING values (1)";
  const size_t logged_before = root_.ProgramListLog().size();
  const std::string message =
      testing_data::Failure<EDatabaseError>([&] { controller_->ExecuteSQLBatch(statements); })
          .Message();
  EXPECT_NE(LowerCaseAscii(message).find("missing"), std::string::npos) << message;
  EXPECT_EQ(database_->Column("select count(*) from T"), (std::vector<std::string>{"100"}));
  const std::string logged = root_.ProgramListLog().substr(logged_before);
  EXPECT_NE(logged.find("values (200, 'row 200')"), std::string::npos);
  EXPECT_EQ(logged.find("values (201, 'row 201')"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Drivers, StatementBatchTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc, DriverKind::kPostgres),
                         testing_data::DriverLabel);

}  // namespace
}  // namespace gateway
