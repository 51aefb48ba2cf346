// Text of SQL Server's char, varchar and text columns, read by the module
// through FreeTDS from the scripted endpoint: it arrives exactly as its
// column's code page reads it (Chinese in CP936 and Big5, Japanese, Latin
// text, a "?" the row really holds), with one question to the server per
// result that holds text beyond ASCII; a value whose bytes are not text in
// its column's code page, which FreeTDS itself would have delivered with "?"
// in their place and no word, cannot be read and says which bytes where.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/Errors.h"
#include "data/ControllerTestSupport.h"
#include "data/DataController.h"
#include "pools/GlobleParams.h"
#include "tds/TdsEndpoint.h"

namespace gateway {
namespace {

using testing_tds::TdsEndpoint;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class FreeTdsTextTest : public ::testing::Test {
 protected:
  // The endpoint answering "from TXT" with `columns` and `rows` (the
  // script's JSON), and a gateway root whose database it is.
  void Start(const std::string& columns, const std::string& rows,
             const std::string& more_rules = "") {
    endpoint_ = std::make_unique<TdsEndpoint>(R"({"rules": [)" + more_rules +
                                              R"({"match": "from TXT", "results": [{"columns": [)" +
                                              columns + R"(], "rows": [)" + rows + "]}]}]}");
    root_.WriteConfig("Driver=FreeTDS;Server=127.0.0.1;Port=" + endpoint_->Port() +
                          ";Database=ERP;UID=sa;PWD=abc",
                      false);
    StartupLibrary();
    GlobleParams().Seperator = ";";
  }

  TMyAdoQuery* Query() { return GlobleParams().DataController()->QueryData("select * from TXT"); }

  // The questions for the code pages of a result's columns that arrived.
  size_t Descriptions() const {
    size_t count = 0;
    for (const std::string& statement : endpoint_->Statements()) {
      if (Contains(statement, "dm_exec_describe_first_result_set")) ++count;
    }
    return count;
  }

  testing_data::GatewayRoot root_;
  std::unique_ptr<TdsEndpoint> endpoint_;
};

TEST_F(FreeTdsTextTest, TextArrivesAsItsColumnsCodePageReadsIt) {
  struct Case {
    const char* column;  // the script's column, but its name
    const char* value;   // the script's value
    const char* item;    // the row XML's item
  };
  const Case cases[] = {
      {R"("type": "varchar", "size": 20, "collation": "Chinese_PRC_CI_AS")", R"v("螺丝 M3*8 (?)")v",
       "螺丝 M3*8 (?)"},
      // Windows' CP936 holds the euro sign at 0x80; FreeTDS gave "?" for it.
      {R"("type": "varchar", "size": 4, "collation": "Chinese_PRC_CI_AS")", R"({"hex": "80"})",
       "€"},
      {R"("type": "varchar", "size": 4, "collation": "Chinese_PRC_CI_AS")", R"("?")", "?"},
      {R"("type": "char", "size": 8, "collation": "Chinese_PRC_CI_AS")", R"("中文")", "中文"},
      // A long text (see below).
      {R"("type": "varchar", "size": "max", "collation": "Chinese_PRC_BIN")", nullptr, nullptr},
      {R"("type": "varchar", "size": 10, "collation": "Chinese_Taiwan_Stroke_CI_AS")", R"("螺絲")",
       "螺絲"},
      {R"("type": "varchar", "size": 10, "collation": "Japanese_CI_AS")", R"("ネジ")", "ネジ"},
      {R"("type": "varchar", "size": 10, "collation": "Latin1_General_CI_AS")", R"("café")",
       "café"},
      // GBK bytes in a Latin1 column are CP1252 text: the column's collation
      // says how the database reads them, and so they are delivered.
      {R"("type": "varchar", "size": 10, "collation": "SQL_Latin1_General_CP1_CI_AS")",
       R"({"hex": "C2DD"})", "ÂÝ"},
      {R"("type": "varchar", "size": 10, "collation": "Chinese_PRC_CI_AS")", "null", ""},
  };
  // Longer than one piece of a fetch (8 KiB): 3,000 characters, 6,000 bytes
  // in CP936, 9,000 in UTF-8.
  std::string long_text;
  for (int i = 0; i < 3000; ++i) long_text += "螺";
  std::string columns, values, names, line;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string comma = i == 0 ? "" : ", ";
    const std::string name = "T" + std::to_string(i);
    const bool is_long = cases[i].value == nullptr;
    columns += comma + R"({"name": ")" + name + R"(", )" + cases[i].column + "}";
    values += comma + (is_long ? "\"" + long_text + "\"" : std::string(cases[i].value));
    names += (i == 0 ? "" : ";") + name;
    line += (i == 0 ? "" : ";") + (is_long ? long_text : std::string(cases[i].item));
  }
  Start(columns, "[" + values + "]");
  TMyAdoQuery* query = Query();
  ASSERT_TRUE(query->Active()) << query->LastError() << endpoint_->Log();
  EXPECT_EQ(TDataController::DataSetToXML(*query, false, "Data"),
            "<Data><DataSet Field=\"" + names + "\"><Row Data=\"" + line + "\"/></DataSet></Data>");
  query->Close();
  // One question for the whole result, asked after its rows.
  EXPECT_EQ(Descriptions(), 1u) << endpoint_->Log();
}

TEST_F(FreeTdsTextTest, TextAllInAsciiCostsNoQuestion) {
  Start(R"({"name": "A", "type": "varchar", "size": 10, "collation": "Chinese_PRC_CI_AS"},
           {"name": "B", "type": "char", "size": 4, "collation": "Latin1_General_CI_AS"})",
        R"(["M3*8 ?", "ab"], ["", null])");
  TMyAdoQuery* query = Query();
  ASSERT_TRUE(query->Active()) << query->LastError() << endpoint_->Log();
  EXPECT_EQ(
      TDataController::DataSetToXML(*query, false, "Data"),
      "<Data><DataSet Field=\"A;B\"><Row Data=\"M3*8 ?;ab\"/><Row Data=\";\"/></DataSet></Data>");
  query->Close();
  EXPECT_EQ(Descriptions(), 0u) << endpoint_->Log();
  EXPECT_EQ(endpoint_->RoundTrips(), 1) << endpoint_->Log();
}

TEST_F(FreeTdsTextTest, BytesThatAreNotTextInTheColumnsCodePageCannotBeRead) {
  struct Case {
    const char* collation;
    const char* text;  // a value of the column that is text
    const char* hex;   // the bytes of one that is not
    const char* reason;
  };
  const Case cases[] = {
      // A byte CP936 does not define where FreeTDS gave "A?B".
      {"Chinese_PRC_CI_AS", "螺丝", "41FF42",
       "bytes that are not text in its code page CP936 (FF42 at byte 2)"},
      // A lead byte whose second byte is "?": FreeTDS gave "A??B", as if the
      // row held two question marks.
      {"Chinese_PRC_CI_AS", "螺丝", "41813F42",
       "bytes that are not text in its code page CP936 (813F42 at byte 2)"},
      // A lead byte cut off by the end of the value.
      {"Chinese_PRC_CI_AS", "螺丝", "C2DDC2",
       "bytes that are not text in its code page CP936 (C2 at byte 3)"},
      {"Chinese_Taiwan_Stroke_CI_AS", "螺絲", "A4A4FF",
       "bytes that are not text in its code page CP950 (FF at byte 3)"},
      // 0x81 is one of the five bytes CP1252 leaves undefined.
      {"Latin1_General_CI_AS", "café", "418142",
       "bytes that are not text in its code page CP1252 (8142 at byte 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    Start(
        R"({"name": "K", "type": "varchar", "size": 4}, {"name": "T", "type": "varchar", "size": 10,
             "collation": ")" +
            std::string(c.collation) + "\"}",
        R"(["1", ")" + std::string(c.text) + R"("], ["2", {"hex": ")" + c.hex +
            R"("}], ["3", "ok"])");
    TMyAdoQuery* query = Query();
    ASSERT_TRUE(query->Active()) << query->LastError() << endpoint_->Log();
    query->First();
    EXPECT_EQ(query->FieldByName("T").AsString(), c.text);
    query->Next();
    EXPECT_EQ(query->FieldByName("T").UnreadableReason(), c.reason);
    try {
      query->FieldByName("T").AsString();
      ADD_FAILURE() << "the value was read";
    } catch (const EDatabaseError& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Field 'T' holds ") + c.reason);
    }
    // The response that would carry it cannot be written.
    EXPECT_THROW(TDataController::DataSetToXML(*query, false, "Data"), EDatabaseError);
    query->Next();
    EXPECT_EQ(query->FieldByName("T").AsString(), "ok");
    query->Close();
    ShutdownLibrary();
  }
}

TEST_F(FreeTdsTextTest, AServerThatCannotNameTheCodePagesFailsTheQuery) {
  struct Case {
    const char* rule;     // how the endpoint answers the question
    const char* message;  // what the query's error then says
  };
  const Case cases[] = {
      {R"({"match": "describe_first_result_set", "results": [{"columns": [
           {"name": "column_ordinal", "type": "int"}, {"name": "code_page", "type": "int"},
           {"name": "error_message", "type": "nvarchar", "size": 200}],
         "rows": [[null, null, "Invalid object name 'TXT'."]]}]}, )",
       "The server cannot name the code pages of the result's text columns, by which their text "
       "is read: Invalid object name 'TXT'."},
      // Before SQL Server 2012 the function is unknown.
      {R"({"match": "describe_first_result_set", "results": [{"error": {"number": 208, "state": 1,
           "class": 16, "message": "Invalid object name 'sys.dm_exec_describe_first_result_set'."}}]}, )",
       "Invalid object name 'sys.dm_exec_describe_first_result_set'."},
      // The server describes the statement without the text column.
      {R"({"match": "describe_first_result_set", "results": [{"columns": [
           {"name": "column_ordinal", "type": "int"}, {"name": "code_page", "type": "int"},
           {"name": "error_message", "type": "nvarchar", "size": 200}],
         "rows": [[1, null, null]]}]}, )",
       "The server named no code page for column 1 of the result"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Start(R"({"name": "T", "type": "varchar", "size": 10, "collation": "Chinese_PRC_CI_AS"})",
          R"(["螺丝"])", c.rule);
    TMyAdoQuery* query = Query();
    EXPECT_FALSE(query->Active());
    EXPECT_TRUE(Contains(query->LastError(), c.message)) << query->LastError();
    ShutdownLibrary();
  }
}

}  // namespace
}  // namespace gateway
