// Values of every column type SQL Server sends, read by the module through
// FreeTDS from the scripted endpoint and written into the row XML: each
// arrives in the one written form the other drivers give (exact decimals,
// floats to 15 significant digits, Booleans, GUIDs in braces, times and
// dates through DateFormat, binary data in hexadecimal, char and nchar
// trimmed). Before TDS 7.3 the server itself sends date, time, datetime2 and
// datetimeoffset as text, which nothing tells from other text: that text
// arrives as it was sent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/ControllerTestSupport.h"
#include "data/DataController.h"
#include "pools/GlobleParams.h"
#include "tds/TdsEndpoint.h"

namespace gateway {
namespace {

using testing_tds::TdsEndpoint;

struct TypedColumn {
  const char* spec;   // the script's column
  const char* value;  // the script's value
  const char* item;   // the row XML's item
  const char* item72 = nullptr;  // at TDS 7.2, where it differs
};

const TypedColumn kColumns[] = {
    {R"("type": "int")", "-7", "-7"},
    {R"("type": "bigint")", "9223372036854775807", "9223372036854775807"},
    // At most 18 digits: once read through a double, the last digits changed.
    {R"("type": "decimal", "precision": 18, "scale": 4)", R"("12345678901234.5678")",
     "12345678901234.5678"},
    {R"("type": "decimal", "precision": 16, "scale": 3)", R"("9999999999999.999")",
     "9999999999999.999"},
    {R"("type": "numeric", "precision": 38, "scale": 10)",
     R"("-1234567890123456789012345678.0123456789")", "-1234567890123456789012345678.0123456789"},
    {R"("type": "money")", R"("12.34")", "12.34"},
    {R"("type": "float")", "0.30000000000000004", "0.3"},
    {R"("type": "float")", "1e20", "1E20"},
    {R"("type": "real")", "0.25", "0.25"},
    {R"("type": "bit")", "1", "True"},
    {R"("type": "date")", R"("2024-01-05")", "2024-01-05 00:00:00.000", "2024-01-05"},
    {R"("type": "time", "scale": 7)", R"("09:30:15.1234567")", "1899-12-30 09:30:15.123",
     "09:30:15.1234567"},
    {R"("type": "datetime")", R"("2024-01-05 09:30:15.123")", "2024-01-05 09:30:15.123"},
    {R"("type": "datetime2", "scale": 3)", R"("2024-01-05 09:30:15.789")", "2024-01-05 09:30:15.789",
     "2024-01-05 09:30:15.789"},
    // DateFormat writes milliseconds at most: the digits after them are cut,
    // as on every driver.
    {R"("type": "datetime2", "scale": 7)", R"("2024-01-05 09:30:15.1239999")",
     "2024-01-05 09:30:15.123", "2024-01-05 09:30:15.1239999"},
    // A date-time with its offset has no DateFormat form: its text, whole.
    {R"("type": "datetimeoffset", "scale": 7)", R"("2024-01-05 09:30:15.1234567 +08:00")",
     "2024-01-05 09:30:15.1234567 +08:00"},
    {R"("type": "uniqueidentifier")", R"("6f9619ff-8b86-d011-b42d-00c04fc964ff")",
     "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
    {R"("type": "varbinary", "size": 10)", R"("0100FF")", "0100FF"},
    {R"("type": "char", "size": 6)", R"("ab")", "ab"},
    {R"("type": "nchar", "size": 6)", R"("中文")", "中文"},
    {R"("type": "nvarchar", "size": 10)", R"("螺丝 M3×8 &")", "螺丝 M3×8 &amp;"},
    {R"("type": "varchar", "size": 10, "collation": "Chinese_PRC_CI_AS")", R"("螺丝")", "螺丝"},
};

class FreeTdsValuesTest : public ::testing::TestWithParam<std::string> {
 protected:
  void Start(const std::string& version) {
    std::string specs, values, nulls, names;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
      const std::string comma = i == 0 ? "" : ", ";
      const std::string name = "C" + std::to_string(i);
      specs += comma + R"({"name": ")" + name + R"(", )" + kColumns[i].spec + "}";
      values += comma + kColumns[i].value;
      nulls += comma + "null";
      names += (i == 0 ? "" : ";") + name;
    }
    names_ = names;
    endpoint_ = std::make_unique<TdsEndpoint>(
        R"({"rules": [{"match": "from VALS", "results": [{"columns": [)" + specs +
        R"(], "rows": [[)" + values + "], [" + nulls + "]]}]}]}");
    root_.WriteConfig("Driver=FreeTDS;Server=127.0.0.1;Port=" + endpoint_->Port() +
                          ";Database=ERP;UID=sa;PWD=abc;TDS_Version=" + version,
                      false);
    StartupLibrary();
    GlobleParams().Seperator = ";";
    GlobleParams().DateFormat = "yyyy-mm-dd hh:nn:ss.zzz";
  }

  testing_data::GatewayRoot root_;
  std::unique_ptr<TdsEndpoint> endpoint_;
  std::string names_;
};

TEST_P(FreeTdsValuesTest, EveryTypeArrivesInTheRowXmlsWrittenForm) {
  const bool old = GetParam() == "7.2";
  Start(GetParam());
  TMyAdoQuery* query = GlobleParams().DataController()->QueryData("select * from VALS");
  ASSERT_TRUE(query->Active()) << query->LastError() << endpoint_->Log();
  const std::string xml = TDataController::DataSetToXML(*query, false, "Data");
  std::string line, empty;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    const bool as_text = old && kColumns[i].item72 != nullptr;
    const std::string item = as_text ? kColumns[i].item72 : kColumns[i].item;
    line += (i == 0 ? "" : ";") + item;
    // Nulls: empty, the zero date for date-times.
    const bool date_time = item.size() == 23 && item[4] == '-' && item[13] == ':' && !as_text;
    empty += (i == 0 ? "" : ";") + std::string(date_time ? "1899-12-30 00:00:00.000" : "");
  }
  EXPECT_EQ(xml, "<Data><DataSet Field=\"" + names_ + "\"><Row Data=\"" + line + "\"/><Row Data=\"" +
                     empty + "\"/></DataSet></Data>");
  query->Close();
}

INSTANTIATE_TEST_SUITE_P(TdsVersions, FreeTdsValuesTest, ::testing::Values("7.4", "7.2"),
                         [](const auto& version) { return version.param == "7.4" ? "Tds74" : "Tds72"; });

}  // namespace
}  // namespace gateway
