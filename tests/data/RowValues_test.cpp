// The row XML of one typed table (integer, decimals of 18 and 38 digits,
// float, date, date-time, Boolean, text with Chinese characters, binary) read
// through each driver: every value arrives in one written form, byte for
// byte the same from SQLite, the SQLite ODBC driver and PostgreSQL.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/ControllerTestSupport.h"
#include "data/DataController.h"
#include "data/TestDatabase.h"
#include "pools/GlobleParams.h"

namespace gateway {
namespace {

using testing_data::DriverKind;
using testing_data::GatewayRoot;
using testing_data::TestDatabase;

// One row of the table: its values as SQL (binary as hexadecimal, written as
// each engine writes a binary literal) and the row line every driver gives.
// Where SQLite cannot hold a value (a decimal beyond the 15 significant digits
// it keeps of any number in a decimal column, its own rule), `on_sqlite` is
// what both SQLite drivers give instead.
struct TypedRow {
  const char* values;
  const char* binary;
  const char* line;
  const char* on_sqlite;
};

const TypedRow kRows[] = {
    // Values every engine holds exactly; the float is 0.1 + 0.2, which
    // PostgreSQL and SQLite write with 17 digits and SQLite's ODBC driver with 15.
    {"1, 12345678901.2345, 12345.0123456789, 0.30000000000000004, '2024-01-05',"
     " '2024-01-05 09:30:15.123', true, '螺丝 M3×8 &'",
     "00FF1A",
     "1;12345678901.2345;12345.0123456789;0.3;2024-01-05 00:00:00.000;2024-01-05 09:30:15.123;"
     "True;螺丝 M3×8 &amp;;00FF1A",
     nullptr},
    // A float beyond the plain form; negative and zero decimals; false; no bytes.
    {"2, -0.5, 0, 1e20, '1999-12-31', '1999-12-31 23:59:59', false, 'ab'", "",
     "2;-0.5;0;1E20;1999-12-31 00:00:00.000;1999-12-31 23:59:59.000;False;ab;", nullptr},
    // Every digit of an 18- and a 38-digit decimal; a float of 18 digits.
    {"3, 12345678901234.5678, 12345678901234567890.0123456789, 123456789012345678, '2024-02-29',"
     " '2024-02-29 00:00:00', true, '中文'",
     "00",
     "3;12345678901234.5678;12345678901234567890.0123456789;1.23456789012346E17;"
     "2024-02-29 00:00:00.000;2024-02-29 00:00:00.000;True;中文;00",
     "3;12345678901234.6;12345678901234600000;1.23456789012346E17;"
     "2024-02-29 00:00:00.000;2024-02-29 00:00:00.000;True;中文;00"},
    // A small float; a negative 38-digit decimal.
    {"4, 0.0001, -99999999999999999999999999.9999999999, -1.5e-7, null, null, null, ''", nullptr,
     "4;0.0001;-99999999999999999999999999.9999999999;-1.5E-7;1899-12-30 00:00:00.000;"
     "1899-12-30 00:00:00.000;;;",
     "4;0.0001;-100000000000000000000000000;-1.5E-7;1899-12-30 00:00:00.000;"
     "1899-12-30 00:00:00.000;;;"},
    // Nulls: empty items, the zero date for date-times.
    {"5, null, null, null, null, null, null, null", nullptr,
     "5;;;;1899-12-30 00:00:00.000;1899-12-30 00:00:00.000;;;", nullptr},
};

class RowValuesTest : public ::testing::TestWithParam<DriverKind> {
 protected:
  void SetUp() override {
    if (GetParam() == DriverKind::kPostgres && testing_data::PostgresSkipped()) {
      GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
    }
    database_ = std::make_unique<TestDatabase>(GetParam(), root_.DatabaseFile());
    std::string script =
        "create table VALS (N integer, D18 decimal(18,4), D38 decimal(38,10), F float, D date,"
        " DT datetime, B boolean, T varchar(20), BIN blob);";
    for (const TypedRow& row : kRows) {
      const std::string hex = row.binary != nullptr ? row.binary : "";
      const std::string binary = row.binary == nullptr  ? "null"
                                 : database_->OnServer() ? "decode('" + hex + "', 'hex')"
                                                         : "X'" + hex + "'";
      script += "insert into VALS values (" + std::string(row.values) + ", " + binary + ");";
    }
    database_->Run(script);
    root_.WriteConfig(database_->RequestConnectionString(), false);
    StartupLibrary();
    GlobleParams().Seperator = ";";
    GlobleParams().DateFormat = "yyyy-mm-dd hh:nn:ss.zzz";
  }

  GatewayRoot root_;
  std::unique_ptr<TestDatabase> database_;
};

TEST_P(RowValuesTest, EveryKindOfValueArrivesInOneWrittenForm) {
  TDataController& controller = *GlobleParams().DataController();
  TMyAdoQuery* query = controller.QueryData("select N, D18, D38, F, D, DT, B, T, BIN from VALS order by N");
  ASSERT_TRUE(query->Active()) << query->LastError();
  std::string expected = "<Data><DataSet Field=\"N;D18;D38;F;D;DT;B;T;BIN\">";
  for (const TypedRow& row : kRows) {
    const bool sqlite = !database_->OnServer();
    expected += "<Row Data=\"" + std::string(sqlite && row.on_sqlite != nullptr ? row.on_sqlite : row.line) + "\"/>";
  }
  expected += "</DataSet></Data>";
  std::string appended;
  ASSERT_TRUE(TDataController::AppendDataSetXML(appended, *query, false, "Data"));
  EXPECT_EQ(appended, expected);
  EXPECT_EQ(TDataController::DataSetToXML(*query, false, "Data"), expected);
  query->Close();
}

INSTANTIATE_TEST_SUITE_P(Drivers, RowValuesTest,
                         ::testing::Values(DriverKind::kSqlite, DriverKind::kOdbc, DriverKind::kPostgres),
                         testing_data::DriverLabel);

}  // namespace
}  // namespace gateway
