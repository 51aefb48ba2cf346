// A password of any characters on its way from GatewayConfig.ini to a driver:
// put back into the configured string quoted where it needs it, kept whole
// when the timeouts are taken out, and written for each ODBC driver in the
// quoting that driver reads, or refused where the driver cannot read it
// whole. Shown against PostgreSQL (a role whose password holds each class of
// character) and the SQLite ODBC driver (which reads no password at all);
// FreeTDS is shown on the wire in tests/tds/.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "config/Errors.h"
#include "config/StoredPassword.h"
#include "data/ConnectionItems.h"
#include "data/ControllerTestSupport.h"
#include "data/DataController.h"
#include "data/KvAdoConnection.h"
#include "data/PgTestServer.h"
#include "pools/GlobleParams.h"
#include "text/TextCase.h"

namespace gateway {
namespace {

using testing_data::RunSqlite;

std::string Refusal(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDatabaseError& error) {
    return error.Message();
  }
  return {};
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each class of character a connection string gives a meaning to.
const std::vector<std::string>& Passwords() {
  static const std::vector<std::string> passwords = {
      "semi;colon", "a=b",         "{braced}",       "close}",    "}",
      "{",          "x}}",         " blanks at both ends ", "p;UID=other", "'apostrophes'",
      "\"quotes\"", "中文密码",    "a}Driver=Nope",  "",
  };
  return passwords;
}

TEST(PasswordQuoting, EachDriversQuotingGivesTheValueBackOrRefusesIt) {
  struct Case {
    const char* value;
    const char* braces;  // ODBC's grammar: unixODBC, psqlODBC, Microsoft's drivers
    const char* freetds;
    const char* none;    // no quoting at all: the SQLite ODBC driver
  };
  constexpr const char* kRefused = nullptr;
  const Case cases[] = {
      {"plain", "plain", "plain", "plain"},
      {"semi;colon", "{semi;colon}", "{semi;colon}", kRefused},
      {"a=b", "{a=b}", "a=b", "a=b"},
      {"close}", "{close}}}", "close}", "close}"},
      {"{open", "{{open}", "{{open}", "{open"},
      {" blank ", "{ blank }", "{ blank }", " blank "},
      {"x};y", "{x}};y}", kRefused, kRefused},
      {"a}Driver=Nope;x", "{a}}Driver=Nope;x}", kRefused, kRefused},
      {"café", "café", "café", "café"},
      {"中文", "中文", kRefused, "中文"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::vector<ConnectionItem> items{{"Driver", "X"}, {"PWD", c.value}, {"UID", "u"}};
    struct Written {
      OdbcValueQuoting quoting;
      const char* expected;
    };
    for (const Written& written : {Written{OdbcValueQuoting::kBraces, c.braces},
                                   Written{OdbcValueQuoting::kFreeTds, c.freetds},
                                   Written{OdbcValueQuoting::kNone, c.none}}) {
      if (written.expected == kRefused) {
        const std::string refusal = Refusal([&] { JoinOdbcItems(items, written.quoting); });
        EXPECT_TRUE(Contains(refusal, "item PWD cannot be handed to the ODBC driver whole"))
            << refusal;
        EXPECT_FALSE(Contains(refusal, c.value)) << refusal;
      } else {
        EXPECT_EQ(JoinOdbcItems(items, written.quoting),
                  std::string("Driver=X;PWD=") + written.expected + ";UID=u");
      }
    }
  }
  // A value in braces at the very end keeps FreeTDS from reading its brace.
  EXPECT_EQ(JoinOdbcItems({{"Driver", "FreeTDS"}, {"PWD", "a;b"}}, OdbcValueQuoting::kFreeTds),
            "Driver=FreeTDS;PWD={a;b};");
  // The items naming the driver go first, so that nothing the driver manager
  // reads before them can change which driver it loads.
  EXPECT_EQ(JoinOdbcItems({{"PWD", "x}"}, {"Driver", "D"}}), "Driver=D;PWD={x}}}");
}

TEST(PasswordQuoting, TheDecodedPasswordStaysOneItemAndTheTimeoutsLeaveItWhole) {
  for (const std::string& password : Passwords()) {
    SCOPED_TRACE("[" + password + "]");
    const std::string configured = "Provider=SQLOLEDB;Password=" + EncodeSQLSa(password) +
                                   ";User ID=sa;Connect Timeout=20;Command Timeout=40";
    const std::string decoded =
        ReplaceConnectionItemValues(configured, "password", [](const std::string& stored) {
          return DecodeSQLSa(stored);
        });
    const std::vector<ConnectionItem> items = SplitConnectionItems(decoded);
    EXPECT_EQ(FindConnectionItem(items, "Password"), password);
    EXPECT_EQ(FindConnectionItem(items, "User ID"), "sa");
    EXPECT_EQ(items.size(), 5u) << decoded;

    TKvADOConnection connection;
    connection.SetConnectionString(decoded);
    EXPECT_EQ(connection.ConnectionTimeout(), 20);
    EXPECT_EQ(connection.CommandTimeout(), 40);
    EXPECT_EQ(FindConnectionItem(SplitConnectionItems(connection.Connection::ConnectionString()),
                                 "Password"),
              password);
  }
  // A timeout inside a quoted password is part of the password.
  TKvADOConnection connection;
  connection.SetConnectionString("Provider=SQLOLEDB;Password=\"x;Connect Timeout=1\";Connect Timeout=9");
  EXPECT_EQ(connection.ConnectionTimeout(), 9);
  EXPECT_EQ(FindConnectionItem(SplitConnectionItems(connection.Connection::ConnectionString()),
                               "Password"),
            "x;Connect Timeout=1");
}

// The library's data controller connected with `provider` as the configured
// connection string; the failure's text, or empty when it connected.
std::string ConnectThrough(testing_data::GatewayRoot& root, const std::string& provider) {
  ShutdownLibrary();
  root.WriteConfig(provider, false);
  StartupLibrary();
  try {
    TMyAdoQuery* query = GlobleParams().DataController()->QueryData("select 1");
    const bool read = query->Active();
    query->Close();
    return read ? std::string() : "the statement failed: " + query->LastError();
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(PasswordQuoting, APostgresRoleLogsInWithAPasswordOfAnyCharacters) {
  if (testing_data::PostgresSkipped()) GTEST_SKIP() << "GATEWAY_SKIP_POSTGRES=1";
  const testing_data::PgAddress& server = testing_data::SharedPgServer();
  testing_data::GatewayRoot root;
  static std::atomic<int> counter{0};
  for (const std::string& password : Passwords()) {
    if (password.empty()) continue;  // a role without a password cannot log in by one
    SCOPED_TRACE("[" + password + "]");
    const std::string role = "gw_role_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    testing_data::RunPostgres(server, "postgres",
                              "create role " + role + " login password '" +
                                  ReplaceAll(password, "'", "''") + "'");
    const std::string base = "Provider=MSDASQL;Driver=" + testing_data::OdbcPostgresDriver() +
                             ";Server=" + server.host + ";Port=" + server.port +
                             ";Database=postgres;UID=" + role + ";Password=";
    EXPECT_EQ(ConnectThrough(root, base + EncodeSQLSa(password)), "");
    // The server does check: one character off and the login fails.
    EXPECT_TRUE(Contains(ConnectThrough(root, base + EncodeSQLSa(password + "x")),
                         "password authentication failed"));
    testing_data::RunPostgres(server, "postgres", "drop role " + role);
  }
}

TEST(PasswordQuoting, TheSqliteOdbcDriverReadsNoPasswordAndOneItCouldMisreadIsRefused) {
  testing_data::GatewayRoot root;
  RunSqlite(root.DatabaseFile(), "create table T(A int);");
  const std::string base = "Provider=MSDASQL;Driver=" + testing_data::OdbcTestDriver() +
                           ";Password=";
  const std::string database = ";Database=" + root.DatabaseFile() + ";NoCreat=1";
  // The driver takes no password: every one it can read as one item connects.
  for (const char* password : {"a=b", "{braced}", "close}", " blanks ", "中文"}) {
    SCOPED_TRACE(password);
    EXPECT_EQ(ConnectThrough(root, base + EncodeSQLSa(password) + database), "");
  }
  // It reads every value up to the next ";": this one would open another file.
  const std::string refusal =
      ConnectThrough(root, base + EncodeSQLSa("x;Database=" + root.Path("other.db")) + database);
  EXPECT_TRUE(Contains(refusal, "item Password cannot be handed to the ODBC driver whole")) << refusal;
  EXPECT_FALSE(std::filesystem::exists(root.Path("other.db")));
}

}  // namespace
}  // namespace gateway
