// The daemon's configuration file: a full file read as written, and each kind
// of mistake refused with the line it is on (a typo in a partner's grant must
// never be passed over silently).
#include "gatewayd/DaemonConfig.h"

#include <gtest/gtest.h>

#include "config/ConfigTestSupport.h"

namespace gateway::daemon {
namespace {

using gateway::testing::TempFolder;
using gateway::testing::WriteFile;

// A well-formed token digest of 64 hexadecimal digits, which every partner section needs.
const std::string kDigest(64, 'a');

TEST(GatewaydConfig, ReadsEveryKeyAsWritten) {
  TempFolder folder;
  // Section and key names come in mixed case ("[service]", "LISTEN", "[Limits]"), a ';' line is a
  // comment, and Listen is given twice; the assertions show all of these accepted.
  WriteFile(folder.Path("d.conf"),
            "; comment\n[service]\nListen = http://127.0.0.1:8080\nLISTEN=https://[::1]:0\n"
            "TlsCertificate=tls/cert.pem\nTlsPrivateKey=/etc/key.pem\nRoot=root\n"
            "Objects=PurchaseOrder, Other\nWorkers=3\nThreadsPerWorker=2\nAccessLog=log/access.log\n"
            "StateDir=/var/lib/gatewayd\n[Limits]\nMaxBodyBytes=2048\nRequestTimeout=7\n"
            "WriteTimeout=8\nKeepAliveTimeout=9\nKeepAliveMax=10\nStopTimeout=11\nListenBacklog=12\n"
            "[Partner acme]\nTokenSha256=" + kDigest + "\nOperators=GetData Help\nFactories=F01,(none)\n"
            "Encoding=GB2312\n[Partner beta-2]\nTokenSha256=" + std::string(64, 'b') +
            "\nOperators=*\nFactories=*\n");
  const DaemonConfig config = ReadDaemonConfig(folder.Path("d.conf"));
  ASSERT_EQ(config.listen.size(), 2u);
  EXPECT_FALSE(config.listen[0].tls);
  EXPECT_EQ(ListenUrl(config.listen[0]), "http://127.0.0.1:8080");
  EXPECT_EQ(ListenUrl(config.listen[1]), "https://[::1]:0");
  // Relative paths (tls/cert.pem, root, log/access.log) come back resolved against the folder
  // holding the configuration file, and absolute ones such as /etc/key.pem are kept as written.
  EXPECT_EQ(config.tls_certificate, folder.Path("tls/cert.pem"));
  EXPECT_EQ(config.tls_private_key, "/etc/key.pem");
  EXPECT_EQ(config.root, folder.Path("root"));
  // Objects is split on commas and the space after a comma is dropped. Operators below is split on
  // spaces and Factories on commas, and "(none)" is kept as an ordinary entry.
  EXPECT_EQ(config.objects, (std::vector<std::string>{"PurchaseOrder", "Other"}));
  EXPECT_EQ(config.workers, 3);
  EXPECT_EQ(config.threads_per_worker, 2);
  EXPECT_EQ(config.access_log, folder.Path("log/access.log"));
  EXPECT_EQ(config.max_body_bytes, 2048u);
  EXPECT_EQ(config.request_timeout, 7);
  EXPECT_EQ(config.write_timeout, 8);
  EXPECT_EQ(config.keep_alive_timeout, 9);
  EXPECT_EQ(config.keep_alive_max, 10);
  EXPECT_EQ(config.stop_timeout, 11);
  EXPECT_EQ(config.listen_backlog, 12);
  ASSERT_EQ(config.partners.size(), 2u);
  EXPECT_EQ(config.partners[0].name, "acme");
  EXPECT_EQ(config.partners[0].operators, (std::vector<std::string>{"GetData", "Help"}));
  EXPECT_EQ(config.partners[0].factories, (std::vector<std::string>{"F01", "(none)"}));
  EXPECT_EQ(config.partners[0].encoding, host::ResponseEncoding::kGb2312);
  // beta-2 gives no Encoding, so it gets UTF-8.
  EXPECT_EQ(config.partners[1].encoding, host::ResponseEncoding::kUtf8);
}

TEST(GatewaydConfig, RefusesMistakesNamingTheLine) {
  const std::string base = "[Service]\nListen=http://127.0.0.1:1\nRoot=/r\n";
  const std::string partner = "[Partner p]\nTokenSha256=" + kDigest + "\nOperators=Help\nFactories=F01\n";
  struct Case {
    std::string text;
    std::string says;
  };
  // Each expected text is matched as a substring of the error, so some cases check only part of
  // the message.
  const Case cases[] = {
      {base + "Colour=blue\n", "d.conf:4: unknown key 'Colour'"},
      {base + "[Servce]\n", "d.conf:4: unknown section [Servce]"},
      {base + "Workers=0\n", "Workers must be a whole number from 1"},
      {base + "Workers=2x\n", "Workers must be a whole number"},
      {base + "Root=/other\n", "d.conf:4: 'Root' is given twice"},
      {base + "Listen=ftp://x:1\n", "starts with http:// or https://"},
      {base + "Listen=http://x\n", "has no port"},
      {base + "Listen=http://x:70000\n", "not a host and port"},
      {base + "Listen=https://x:1\n", "an https address needs TlsCertificate="},
      {"[Service]\nRoot=/r\n", "at least one Listen="},
      {"[Service]\nListen=http://x:1\n", "needs Root="},
      {"Root=/r\n", "a key before any section"},
      {base + "just words\n", "a line is Key=Value"},
      {base + partner + "[Partner p]\n", "the partner 'p' is named twice"},
      {base + "[Partner a b]\n", "a partner's name is 1 to 64"},
      {base + "[Partner p]\nTokenSha256=abc\n", "64 hexadecimal digits"},
      {base + partner + "[Partner q]\nTokenSha256=" + kDigest + "\n", "two partners have the same token"},
      {base + "[Partner p]\nOperators=Help\nFactories=F01\n", "[Partner p] needs TokenSha256="},
      {base + "[Partner p]\nTokenSha256=" + kDigest + "\nFactories=F01\n", "needs Operators="},
      {base + "[Partner p]\nTokenSha256=" + kDigest + "\nOperators=Help\n", "needs Factories="},
      {base + partner + "Encoding=Latin1\n", "Encoding is UTF-8 or GB2312"},
  };
  for (const Case& c : cases) {
    // A fresh folder for each case keeps one case's file from being read by another.
    TempFolder folder;
    WriteFile(folder.Path("d.conf"), c.text);
    try {
      ReadDaemonConfig(folder.Path("d.conf"));
      // Getting here means the mistake was accepted without an error.
      ADD_FAILURE() << "accepted:\n" << c.text;
    } catch (const ConfigError& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
          << error.what() << "\nfor:\n" << c.text;
    }
  }
  // A file that cannot be opened is also reported as a ConfigError.
  EXPECT_THROW(ReadDaemonConfig("/nonexistent/gatewayd.conf"), ConfigError);
}

}  // namespace
}  // namespace gateway::daemon
