// The scripted TDS endpoint as FreeTDS sees it, read with plain ODBC calls
// and no part of the library in between: every column type arrives as a
// server would send it (at TDS 7.4, and at 7.2, where the newer date and time
// types travel as text), errors arrive with their number, done tokens with
// their row counts, and statements and calls arrive in the log as sent.
#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tds/TdsEndpoint.h"

namespace gateway {
namespace {

using testing_tds::TdsEndpoint;

// A plain ODBC connection to the endpoint through FreeTDS.
class OdbcClient {
 public:
  // Failure to connect does not throw: it leaves connected_ false, so each test asserts
  // Connected() and prints the endpoint's log. The environment and connection handles are
  // allocated either way, and the destructor frees them either way.
  explicit OdbcClient(const std::string& connection_string) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    // SQLDriverConnect takes a non-const SQLCHAR pointer, so the string is copied into a buffer
    // with a terminating zero and passed with SQL_NTS.
    std::vector<SQLCHAR> text(connection_string.begin(), connection_string.end());
    text.push_back(0);
    connected_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, text.data(), SQL_NTS, nullptr, 0,
                                                nullptr, SQL_DRIVER_NOPROMPT));
  }
  // Disconnects only a connection that succeeded, then frees the child handle before its parent
  // environment.
  ~OdbcClient() {
    if (connected_) SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  OdbcClient(const OdbcClient&) = delete;
  OdbcClient& operator=(const OdbcClient&) = delete;

  bool Connected() const { return connected_; }

  // The rows of a statement, each value as text ("NULL" for null); the
  // SQLSTATE, native number and text of each diagnostic of a failure, one a
  // line, instead in `error`.
  struct Result {
    std::vector<std::vector<std::string>> rows;
    std::vector<SQLSMALLINT> types;
    SQLLEN row_count = -1;
    std::string error;
  };
  // Each call uses a statement handle of its own, freed on both paths. On failure it gathers
  // diagnostic records from 1 upward until SQLGetDiagRec stops succeeding, each as "SQLSTATE
  // native message", for example "42S02 208 [FreeTDS][SQL Server]Invalid object name 'missing'.".
  // On success it records each column's SQL type, then fetches every row.
  Result Run(const std::string& sql) {
    Result result;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &statement);
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    if (!SQL_SUCCEEDED(SQLExecDirect(statement, text.data(), SQL_NTS))) {
      for (SQLSMALLINT record = 1;; ++record) {
        // Five characters of SQLSTATE plus the terminating zero.
        SQLCHAR state[6] = {0};
        SQLCHAR message[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, statement, record, state, &native,
                                         message, sizeof message, &length))) {
          break;
        }
        result.error += std::string(record > 1 ? "\n" : "") + reinterpret_cast<char*>(state) +
                        " " + std::to_string(native) + " " + reinterpret_cast<char*>(message);
      }
    } else {
      SQLSMALLINT columns = 0;
      SQLNumResultCols(statement, &columns);
      // ODBC numbers columns from 1, but types and each row are indexed from 0, so types[i]
      // belongs to column Ci of the script.
      for (SQLUSMALLINT i = 1; i <= columns; ++i) {
        SQLSMALLINT type = 0, digits = 0, nullable = 0, name_length = 0;
        SQLULEN size = 0;
        SQLCHAR name[128];
        SQLDescribeCol(statement, i, name, sizeof name, &name_length, &type, &size, &digits, &nullable);
        result.types.push_back(type);
      }
      while (SQL_SUCCEEDED(SQLFetch(statement))) {
        std::vector<std::string> row;
        for (SQLUSMALLINT i = 1; i <= columns; ++i) {
          // A value longer than 255 bytes would come back cut off; every value in these tests is
          // shorter.
          char value[256] = {0};
          SQLLEN indicator = 0;
          SQLGetData(statement, i, SQL_C_CHAR, value, sizeof value, &indicator);
          // Null becomes the text "NULL", so a row that really held that text would look the same.
          row.emplace_back(indicator == SQL_NULL_DATA ? "NULL" : value);
        }
        result.rows.push_back(std::move(row));
      }
      // The row count is read only for a statement without a result set: the update gives 3, while
      // a select leaves -1.
      if (columns == 0) SQLRowCount(statement, &result.row_count);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return result;
  }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
};

// ClientCharset=UTF-8 makes FreeTDS deliver text in UTF-8, which is why expected values such as
// "螺丝" are compared as UTF-8 bytes; no database is named.
std::string ClientString(const TdsEndpoint& endpoint, const std::string& version) {
  return "Driver=FreeTDS;Server=127.0.0.1;Port=" + endpoint.Port() +
         ";UID=sa;PWD=pw;ClientCharset=UTF-8;TDS_Version=" + version;
}

// One endpoint serves both TDS versions; each version opens a fresh connection and runs the same
// statement.
TEST(TdsEndpoint, ServesEveryColumnTypeAsAServerSendsIt) {
  struct Column {
    const char* spec;   // the script's column
    const char* value;  // the script's value
    const char* text;   // as FreeTDS gives it as text
    SQLSMALLINT type;   // the SQL type FreeTDS reports at TDS 7.4
  };
  // The text column is what FreeTDS itself produces: char and nchar padded to their size ("ab  "),
  // money with four decimals, varbinary in lower-case hexadecimal, and a {"hex": ...} value sent
  // as raw bytes in the column's code page. The time and datetimeoffset rows carry the raw type
  // codes -154 and -155.
  const Column columns[] = {
      {R"("type": "varchar", "size": 10, "collation": "Chinese_PRC_CI_AS")", R"("螺丝")", "螺丝",
       SQL_VARCHAR},
      {R"("type": "varchar", "size": 10, "collation": "Latin1_General_CI_AS")", R"("café")",
       "café", SQL_VARCHAR},
      {R"("type": "varchar", "size": 4, "collation": "Chinese_PRC_CI_AS")", R"({"hex": "C2DD"})",
       "螺", SQL_VARCHAR},
      {R"("type": "varchar", "size": "max")", R"("long text")", "long text", SQL_VARCHAR},
      {R"("type": "char", "size": 4)", R"("ab")", "ab  ", SQL_CHAR},
      {R"("type": "nvarchar", "size": 10)", R"("中文")", "中文", SQL_WVARCHAR},
      {R"("type": "nchar", "size": 4)", R"("ab")", "ab  ", SQL_WCHAR},
      {R"("type": "decimal", "precision": 18, "scale": 4)", R"("12345678901234.5678")",
       "12345678901234.5678", SQL_NUMERIC},
      {R"("type": "numeric", "precision": 38, "scale": 10)",
       R"("-1234567890123456789012345678.0123456789")",
       "-1234567890123456789012345678.0123456789", SQL_NUMERIC},
      {R"("type": "money")", R"("12.34")", "12.3400", SQL_DECIMAL},
      {R"("type": "float")", "1.5", "1.5", SQL_DOUBLE},
      {R"("type": "real")", "0.25", "0.25", SQL_REAL},
      {R"("type": "int")", "-7", "-7", SQL_INTEGER},
      {R"("type": "int", "nullable": false)", "42", "42", SQL_INTEGER},
      {R"("type": "bigint")", "9223372036854775807", "9223372036854775807", SQL_BIGINT},
      {R"("type": "smallint")", "-32768", "-32768", SQL_SMALLINT},
      {R"("type": "tinyint")", "255", "255", SQL_TINYINT},
      {R"("type": "bit")", "1", "1", SQL_BIT},
      {R"("type": "date")", R"("2024-01-05")", "2024-01-05", SQL_TYPE_DATE},
      {R"("type": "time", "scale": 7)", R"("09:30:15.1234567")", "09:30:15.1234567", -154},
      {R"("type": "datetime")", R"("2024-01-05 09:30:15.123")", "2024-01-05 09:30:15.123",
       SQL_TYPE_TIMESTAMP},
      {R"("type": "smalldatetime")", R"("2024-01-05 09:30:00")", "2024-01-05 09:30:00",
       SQL_TYPE_TIMESTAMP},
      {R"("type": "datetime2", "scale": 7)", R"("2024-01-05 09:30:15.1234567")",
       "2024-01-05 09:30:15.1234567", SQL_TYPE_TIMESTAMP},
      {R"("type": "datetimeoffset", "scale": 7)", R"("2024-01-05 09:30:15.1234567 +08:00")",
       "2024-01-05 09:30:15.1234567 +08:00", -155},
      {R"("type": "uniqueidentifier")", R"("6F9619FF-8B86-D011-B42D-00C04FC964FF")",
       "6F9619FF-8B86-D011-B42D-00C04FC964FF", SQL_GUID},
      {R"("type": "varbinary", "size": 10)", R"("0102FF")", "0102ff", SQL_VARBINARY},
  };
  // Builds the column specs, the first row's values and a second row that is all null.
  std::string specs, values, nulls;
  for (size_t i = 0; i < std::size(columns); ++i) {
    const char* comma = i == 0 ? "" : ", ";
    // Columns are named C0, C1, ..., by their index in the table.
    specs += std::string(comma) + R"({"name": "C)" + std::to_string(i) + R"(", )" + columns[i].spec + "}";
    // Each value goes into the JSON as written in the table, quoted or not.
    values += std::string(comma) + columns[i].value;
    // A column that takes no null keeps its value.
    nulls += std::string(comma) +
             (std::string(columns[i].spec).find("false") != std::string::npos ? columns[i].value : "null");
  }
  // One rule, matched by "every type" in the statement, answers with the two rows.
  TdsEndpoint endpoint(R"({"rules": [{"match": "every type", "results": [{"columns": [)" + specs +
                       R"(], "rows": [[)" + values + "], [" + nulls + "]]}]}]}");
  // Copies each version into a std::string so it can be concatenated and compared.
  for (const std::string version : {"7.4", "7.2"}) {
    SCOPED_TRACE("TDS " + version);
    OdbcClient client(ClientString(endpoint, version));
    ASSERT_TRUE(client.Connected()) << endpoint.Log();
    const OdbcClient::Result result = client.Run("select every type");
    ASSERT_EQ(result.error, "");
    // Two rows: the values, then the nulls.
    ASSERT_EQ(result.rows.size(), 2u) << endpoint.Log();
    for (size_t i = 0; i < std::size(columns); ++i) {
      SCOPED_TRACE(columns[i].spec);
      EXPECT_EQ(result.rows[0][i], columns[i].text);
      // Mirrors how the null row was built: a spec containing "false" is the int column that takes
      // no null, so row 1 of C13 still reads "42".
      const bool keeps = std::string(columns[i].spec).find("false") != std::string::npos;
      EXPECT_EQ(result.rows[1][i], keeps ? columns[i].text : "NULL");
      // Before TDS 7.3 date, time, datetime2 and datetimeoffset are text.
      const bool as_text = version == "7.2" && (columns[i].type == SQL_TYPE_DATE ||
                                                columns[i].type == -154 || columns[i].type == -155 ||
                                                std::string(columns[i].spec).find("datetime2") !=
                                                    std::string::npos);
      // datetime2 is recognised by its spec rather than its type, because SQL_TYPE_TIMESTAMP also
      // belongs to datetime and smalldatetime, which stay typed at 7.2; every column sent as text
      // is expected as SQL_WVARCHAR.
      EXPECT_EQ(result.types[i], as_text ? SQL_WVARCHAR : columns[i].type);
    }
  }
}

// Three rules: an update answered with a row count, a select answered with error 208, and a select
// on which the endpoint drops the connection.
TEST(TdsEndpoint, AnswersWithErrorsRowCountsAndADroppedLinkAndLogsWhatArrives) {
  TdsEndpoint endpoint(R"({"rules": [
      {"match": "^update", "results": [{"rowcount": 3}]},
      {"match": "^select missing", "results": [{"error": {"number": 208, "state": 1, "class": 16,
          "message": "Invalid object name 'missing'."}}]},
      {"match": "^select gone", "drop": true}]})");
  OdbcClient client(ClientString(endpoint, "7.4"));
  ASSERT_TRUE(client.Connected()) << endpoint.Log();
  // The update returns no columns, so Run reads its row count.
  EXPECT_EQ(client.Run("update T set A = 1").row_count, 3);
  EXPECT_EQ(client.Run("select missing").error,
            "42S02 208 [FreeTDS][SQL Server]Invalid object name 'missing'.");
  // The lost link may bring more than one diagnostic, so the expected line is searched for rather
  // than compared whole.
  const std::string lost = client.Run("select gone").error;
  EXPECT_NE(lost.find("20017 [FreeTDS][SQL Server]Unexpected EOF from the server"), std::string::npos)
      << lost;

  // The dropped statement is still logged, since it arrived before the endpoint closed the link.
  const std::vector<std::string> statements = endpoint.Statements();
  EXPECT_EQ(statements, (std::vector<std::string>{"update T set A = 1", "select missing", "select gone"}))
      << endpoint.Log();
  // A single login: all three statements ran on the one connection.
  const auto logins = endpoint.Events("login7");
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].Field("user"), "sa");
  EXPECT_EQ(logins[0].Field("password"), "pw");
  // The version the client asked for at login, as hex text in the endpoint's log.
  EXPECT_EQ(logins[0].Field("tds_version"), "0x74000004");
  // Exactly one drop, from the "select gone" rule.
  EXPECT_EQ(endpoint.Events("drop").size(), 1u);
}

}  // namespace
}  // namespace gateway
