// Connecting to SQL Server through FreeTDS, shown on the wire: the data
// controller connects with the configured string to the scripted endpoint,
// which logs what its pre-login and login packets carry. Each connection
// string form reaches the server with its user, password and database; a
// password of any characters arrives whole or is refused before anything is
// sent; an encryption asked for is obtained or the login fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "config/StoredPassword.h"
#include "data/ControllerTestSupport.h"
#include "data/DataController.h"
#include "pools/GlobleParams.h"
#include "tds/TdsEndpoint.h"

namespace gateway {
namespace {

using testing_tds::TdsEndpoint;
using testing_tds::TdsEvent;

constexpr const char* kAnswersNothing = R"({"rules": []})";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class FreeTdsConnectionTest : public ::testing::Test {
 protected:
  // Connects the library's data controller with `provider` as the configured
  // connection string; the failure's text, or empty when it connected.
  std::string Connect(const std::string& provider) {
    ShutdownLibrary();
    root_.WriteConfig(provider, false);
    StartupLibrary();
    try {
      GlobleParams().DataController()->QueryData("select 1");
      return {};
    } catch (const std::exception& error) {
      const std::string message = error.what();
      return message.empty() ? "(a failure without a message)" : message;
    }
  }

  // The one login the endpoint received.
  static TdsEvent Login(const TdsEndpoint& endpoint) {
    const std::vector<TdsEvent> logins = endpoint.Events("login7");
    if (logins.size() != 1) {
      ADD_FAILURE() << logins.size() << " logins arrived:\n" << endpoint.Log();
      return {};
    }
    return logins.front();
  }

  testing_data::GatewayRoot root_;
};

TEST_F(FreeTdsConnectionTest, EveryFormOfTheServerStringReachesItWithUserPasswordAndDatabase) {
  TdsEndpoint endpoint(kAnswersNothing);
  const std::string port = endpoint.Port();
  const std::string stored = EncodeSQLSa("abc");
  struct Case {
    std::string provider;
    std::string host;  // the server name the login carries
  };
  const Case cases[] = {
      // The forms of the README's "Reaching SQL Server".
      {"Provider=SQLOLEDB.1;Persist Security Info=True;User ID=sa;Password=" + stored +
           ";Initial Catalog=ERP;Data Source=127.0.0.1," + port,
       "127.0.0.1"},
      {"Provider=MSOLEDBSQL;Driver={FreeTDS};Data Source=127.0.0.1," + port +
           ";Initial Catalog=ERP;User ID=sa;Password=" + stored + ";Encrypt=no",
       "127.0.0.1"},
      {"Driver=FreeTDS;Server=127.0.0.1," + port +
           ";Database=ERP;UID=sa;PWD=abc;TrustServerCertificate=yes",
       "127.0.0.1"},
      {"Provider=MSDASQL;Driver=FreeTDS;Server=127.0.0.1;Port=" + port +
           ";Database=ERP;UID=sa;PWD=abc",
       "127.0.0.1"},
      // The server as SQL Server's own drivers take it.
      {"Provider=SQLNCLI11;Data Source=tcp:127.0.0.1," + port +
           ";Initial Catalog=ERP;User ID=sa;Password=" + stored,
       "127.0.0.1"},
      {"Provider=SQLOLEDB;Data Source=(local)," + port +
           ";Initial Catalog=ERP;User ID=sa;Password=" + stored,
       "localhost"},
      {"Provider=SQLOLEDB;Data Source=.," + port + ";Initial Catalog=ERP;User ID=sa;Password=" +
           stored,
       "localhost"},
  };
  size_t logins = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    EXPECT_EQ(Connect(c.provider), "");
    const std::vector<TdsEvent> events = endpoint.Events("login7");
    ASSERT_EQ(events.size(), ++logins) << endpoint.Log();
    EXPECT_EQ(events.back().Field("user"), "sa");
    EXPECT_EQ(events.back().Field("password"), "abc");
    EXPECT_EQ(events.back().Field("database"), "ERP");
    EXPECT_EQ(events.back().Field("server"), c.host);
  }
}

TEST_F(FreeTdsConnectionTest, APasswordOfAnyCharactersArrivesWholeOrIsRefusedBeforeConnecting) {
  TdsEndpoint endpoint(kAnswersNothing);
  const std::string server = "Data Source=127.0.0.1," + endpoint.Port();
  // Each class of character a connection string reads: separators, the
  // quotes of both styles, braces where FreeTDS and the driver manager read
  // them, blanks at either end, items hidden in a password.
  const std::string whole[] = {
      "semi;colon",    "a=b",         "{braced}",          "close}",
      "}",             "{",           "x}}",               " blanks at both ends ",
      "\ttab",         "p;User ID=sa2", "p;Initial Catalog=other", "'apostrophes'",
      "\"quotes\"",    "café Über",   "a}Driver=Nope",     "",
  };
  size_t logins = 0;
  for (const std::string& password : whole) {
    SCOPED_TRACE("[" + password + "]");
    EXPECT_EQ(Connect("Provider=SQLOLEDB.1;User ID=sa;Password=" + EncodeSQLSa(password) +
                      ";Initial Catalog=ERP;" + server),
              "");
    const std::vector<TdsEvent> events = endpoint.Events("login7");
    ASSERT_EQ(events.size(), ++logins) << endpoint.Log();
    EXPECT_EQ(events.back().Field("password"), password);
    EXPECT_EQ(events.back().Field("user"), "sa");
    EXPECT_EQ(events.back().Field("database"), "ERP");
  }

  // FreeTDS ends a value in braces at the first "};", the driver manager,
  // which reads the string first, ends it at a lone "}", and FreeTDS reads
  // the whole string as ISO-8859-1: none of these passwords can reach the
  // server whole, and none is cut or changed instead.
  const std::string refused[] = {"a};b", "a};", "a}Driver=Nope;x", "x};Database=master",
                                 "中文密码"};
  for (const std::string& password : refused) {
    SCOPED_TRACE("[" + password + "]");
    const std::string failure = Connect("Provider=SQLOLEDB.1;User ID=sa;Password=" +
                                        EncodeSQLSa(password) + ";Initial Catalog=ERP;" + server);
    EXPECT_TRUE(Contains(failure, "item PWD cannot be handed to the ODBC driver whole")) << failure;
    EXPECT_FALSE(Contains(failure, password)) << failure;
  }
  EXPECT_EQ(endpoint.Events("connect").size(), logins) << endpoint.Log();
}

// What the endpoint answers to the client's encryption, and the certificate
// it offers.
std::string EncryptingScript(const testing::TempFolder& folder, const std::string& answer) {
  return R"({"encryption": ")" + answer + R"(", "certificate": ")" +
         folder.Path("certificate.pem") + R"(", "key": ")" + folder.Path("key.pem") +
         R"(", "rules": []})";
}

TEST_F(FreeTdsConnectionTest, AnEncryptionAskedForIsObtainedOrTheLoginFails) {
  testing::TempFolder certificates;
  testing_tds::MakeCertificate(certificates);
  struct Case {
    std::string items;   // the connection string's encryption items
    std::string answer;  // the server's answer in the pre-login
    std::string asked;   // what the client's pre-login asks for
    bool connects;
    bool login_encrypted;
  };
  const Case cases[] = {
      // Encrypt=yes: encrypted, or no login at all.
      {"Encrypt=yes", "on", "on", true, true},
      {"Encrypt=yes", "not_supported", "on", false, false},
      {"Use Encryption for Data=True", "not_supported", "on", false, false},
      {"Use Encryption for Data=True", "on", "on", true, true},
      // A server that encrypts the login only, which FreeTDS would accept.
      {"Encrypt=yes", "off", "on", false, true},
      // FreeTDS's own keyword passes as written.
      {"Encryption=require", "not_supported", "on", false, false},
      // Encrypt=no and no Encrypt at all: encrypted when the server can.
      {"Encrypt=no", "on", "off", true, true},
      {"Encrypt=no", "not_supported", "off", true, false},
      {"", "on", "off", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items + " / server " + c.answer);
    TdsEndpoint endpoint(EncryptingScript(certificates, c.answer));
    const std::string failure =
        Connect("Provider=SQLOLEDB;Data Source=127.0.0.1," + endpoint.Port() +
                ";Initial Catalog=ERP;User ID=sa;Password=" + EncodeSQLSa("abc") + ";" + c.items);
    EXPECT_EQ(failure.empty(), c.connects) << failure << "\n" << endpoint.Log();
    const std::vector<TdsEvent> prelogin = endpoint.Events("prelogin");
    ASSERT_EQ(prelogin.size(), 1u) << endpoint.Log();
    EXPECT_EQ(prelogin.front().Field("encryption"), c.asked);
    const std::vector<TdsEvent> logins = endpoint.Events("login7");
    if (c.answer == "not_supported" && !c.connects) {
      // The password never left the client.
      EXPECT_TRUE(logins.empty()) << endpoint.Log();
    } else {
      ASSERT_EQ(logins.size(), 1u) << endpoint.Log();
      EXPECT_EQ(logins.front().Field("encrypted"), c.login_encrypted ? "yes" : "no");
    }
    if (!c.connects && c.answer == "off") {
      EXPECT_TRUE(Contains(failure, "the server encrypted the login only")) << failure;
      EXPECT_TRUE(endpoint.Events("batch").size() == 1) << endpoint.Log();  // the question only
    }
  }
}

TEST_F(FreeTdsConnectionTest, SettingsFreeTdsCannotTakeAreRefusedBeforeConnecting) {
  TdsEndpoint endpoint(kAnswersNothing);
  const std::string base = "Provider=SQLOLEDB;Initial Catalog=ERP;User ID=sa;Password=" +
                           EncodeSQLSa("abc") + ";Data Source=";
  const std::string server = "127.0.0.1," + endpoint.Port();
  struct Case {
    std::string provider;
    std::string said;  // part of the refusal
  };
  const Case cases[] = {
      {base + server + ";Encrypt=strict", "Encrypt=strict"},
      {base + server + ";Encrypt=maybe", "Encrypt='maybe'"},
      {base + server + ";Encrypt=yes;TrustServerCertificate=no", "TrustServerCertificate=no"},
      {base + server + ";Trust Server Certificate=False", "TrustServerCertificate=False"},
      {base + server + ";HostNameInCertificate=db.example", "HostNameInCertificate"},
      {base + server + ";Encrypt=yes;Encryption=request", "an Encryption item says request"},
      {base + server + ";Port=1", "names the port " + endpoint.Port()},
      {base + "np:\\\\host\\pipe\\sql\\query", "over TCP only"},
      {base + "(localdb)\\MSSQLLocalDB", "over TCP only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    const std::string failure = Connect(c.provider);
    EXPECT_TRUE(Contains(failure, "cannot be given to FreeTDS as meant")) << failure;
    EXPECT_TRUE(Contains(failure, c.said)) << failure;
  }
  EXPECT_TRUE(endpoint.Events("connect").empty()) << endpoint.Log();
}

// FreeTDS checks a server's certificate only against the "ca file" of a
// freetds.conf section, named by a Servername item.
TEST_F(FreeTdsConnectionTest, TheCertificateIsCheckedAgainstTheCaFileOfTheServersSection) {
  testing::TempFolder certificates;
  testing_tds::MakeCertificate(certificates);
  testing::TempFolder other;
  testing_tds::MakeCertificate(other);
  TdsEndpoint endpoint(EncryptingScript(certificates, "on"));
  const std::string conf = certificates.Path("freetds.conf");
  const testing::ScopedEnv freetds_conf("FREETDSCONF", conf);
  struct Case {
    std::string ca_file;
    bool connects;
  };
  const Case cases[] = {{certificates.Path("certificate.pem"), true},
                        {other.Path("certificate.pem"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ca_file);
    testing::WriteFile(conf, "[erp]\n\thost = 127.0.0.1\n\tport = " + endpoint.Port() +
                                 "\n\tca file = " + c.ca_file + "\n");
    const std::string failure =
        Connect("Provider=MSDASQL;Driver=FreeTDS;Servername=erp;Database=ERP;UID=sa;PWD=abc;"
                "Encrypt=yes;TrustServerCertificate=no");
    EXPECT_EQ(failure.empty(), c.connects) << failure;
  }
  // The password went to the server with the right certificate only.
  ASSERT_EQ(endpoint.Events("login7").size(), 1u) << endpoint.Log();
}

}  // namespace
}  // namespace gateway
