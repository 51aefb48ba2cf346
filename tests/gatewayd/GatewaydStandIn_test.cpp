// The daemon's side of a hand-over, through a stand-in module that offers the
// ledger's interfaces (StandInModule.cpp): the key the module sees, the stored
// bytes sent again, a key reused with another body, the commit made before
// the first byte is sent, and commits that fail or whose outcome is unknown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <future>

#include "gatewayd/DaemonProcess.h"

namespace gateway::daemon::testing {
namespace {

namespace fs = std::filesystem;
const std::string kGetData = "/objects/StandIn/operators/GetData";

std::string Body(int orders, const std::string& more = "") {
  return "<Request><Orders>" + std::to_string(orders) + "</Orders>" + more + "</Request>";
}

httplib::Headers Headers(const char* token, const std::string& key) {
  return {{"Authorization", std::string("Bearer ") + token}, {"Idempotency-Key", key}};
}

// A root holding the stand-in module only, served by one worker.
struct StandInDaemon {
  TempFolder folder;
  std::unique_ptr<DaemonProcess> daemon;
  StandInDaemon() {
    fs::create_directories(folder.Path("root/Bin"));
    fs::copy_file(GATEWAY_STAND_IN_MODULE, folder.Path("root/Bin/StandIn.so"));
    daemon = std::make_unique<DaemonProcess>(
        folder.Path(), "[Service]\nListen=http://127.0.0.1:0\nRoot=" + folder.Path("root") +
                           "\nWorkers=1\nThreadsPerWorker=4\nAccessLog=" + folder.Path("access.log") +
                           "\nStateDir=" + folder.Path("state") + "\n[Limits]\nWriteTimeout=20\n" +
                           PartnerSections());
  }
  std::string Url() const { return daemon->Url(); }
  // When the stand-in committed the hand-over of `key` (CLOCK_MONOTONIC ns).
  int64_t ConfirmedAt(const std::string& key) const {
    std::istringstream events(ReadFile(folder.Path("root/Bin/events")));
    std::string word, seen;
    int64_t at = -1;
    while (events >> word >> seen >> at)
      if (seen == key) return at;
    return -1;
  }
};

int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

TEST(GatewaydStandIn, ARetryGetsTheStoredBytesAndAnotherBodyIsRefused) {
  StandInDaemon served;
  ASSERT_TRUE(served.daemon->Started());
  httplib::Client client(served.Url());
  const auto first = client.Post(kGetData, Headers(kAcmeToken, "\"pull-1\""), Body(3), "application/xml");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_NE(first->body.find("3301;acme/pull-1-0"), std::string::npos)
      << "the module sees the partner's key in the request";
  EXPECT_EQ(first->get_header_value("Gateway-Orders"), "3");
  EXPECT_EQ(first->get_header_value("Gateway-Replay"), "no");

  const auto again = client.Post(kGetData, Headers(kAcmeToken, "pull-1"), Body(3), "application/xml");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_TRUE(again->body == first->body);
  EXPECT_EQ(again->get_header_value("Gateway-Replay"), "yes");

  const auto other = client.Post(kGetData, Headers(kAcmeToken, "pull-1"), Body(4), "application/xml");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 422);
  EXPECT_EQ(other->get_header_value("Gateway-Status"), "-9101");

  // The same key of another partner is that partner's own hand-over.
  const auto gamma = client.Post(kGetData, Headers(kGammaToken, "pull-1"), Body(3), "application/xml");
  ASSERT_TRUE(gamma);
  EXPECT_EQ(gamma->status, 200);
  EXPECT_NE(gamma->body.find("3301;gamma/pull-1-0"), std::string::npos);
  EXPECT_EQ(gamma->get_header_value("Gateway-Replay"), "no");

  const std::string replayed =
      "partner=acme method=POST path=" + kGetData + " key=pull-1 status=200 orders=3 replay=yes";
  const std::string log = AccessLogHolding(served.folder.Path("access.log"), {replayed});
  EXPECT_NE(log.find(replayed), std::string::npos) << log;
}

TEST(GatewaydStandIn, AStalledReaderHoldsNothingTheNextHandOverNeeds) {
  StandInDaemon served;
  ASSERT_TRUE(served.daemon->Started());
  const int port = std::stoi(served.Url().substr(served.Url().rfind(':') + 1));
  // About 9 MB: far more than the socket buffers take while nobody reads.
  const std::string body = Body(300000);
  const std::string request = "POST " + kGetData + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " +
                              kAcmeToken + "\r\nIdempotency-Key: slow\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));

  // While that client reads nothing, the same worker runs another hand-over.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  httplib::Client client(served.Url());
  client.set_read_timeout(30);
  const auto next = client.Post(kGetData, Headers(kAcmeToken, "next"), Body(2), "application/xml");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->status, 200);

  // The stalled hand-over was committed before its first byte was sent.
  const int64_t confirmed = served.ConfirmedAt("acme/slow");
  ASSERT_GT(confirmed, 0);
  char head[64];
  const int64_t reading = Now();
  ASSERT_GT(::recv(fd, head, sizeof head, 0), 0);
  EXPECT_LT(confirmed, reading);
  ::close(fd);
}

TEST(GatewaydStandIn, ACommitThatFailsOrIsUnknownIsNotSentAsDelivered) {
  StandInDaemon served;
  ASSERT_TRUE(served.daemon->Started());
  httplib::Client client(served.Url());
  const auto failed = client.Post(kGetData, Headers(kAcmeToken, "f"), Body(2, "<ConfirmFails/>"), "application/xml");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 503);
  EXPECT_NE(failed->body.find("<Error>The commit failed</Error>"), std::string::npos) << failed->body;
  EXPECT_EQ(failed->body.find("<Row"), std::string::npos);

  const std::string unknown_body = Body(2, "<OutcomeUnknown/>");
  const auto unknown = client.Post(kGetData, Headers(kAcmeToken, "u"), unknown_body, "application/xml");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 503);
  EXPECT_EQ(unknown->get_header_value("Retry-After"), "5");
  EXPECT_NE(unknown->body.find("send the request again with the same Idempotency-Key"), std::string::npos);
  EXPECT_EQ(unknown->body.find("<Row"), std::string::npos);
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(served.folder.Path("state")))
    kept.push_back(entry.path().string());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("outcome-unknown-acme-u-"), std::string::npos) << kept[0];
  // The retry gets what the database holds: here the stored response, the
  // very bytes kept aside.
  const auto retry = client.Post(kGetData, Headers(kAcmeToken, "u"), unknown_body, "application/xml");
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->status, 200);
  EXPECT_TRUE(retry->body == ReadFile(kept[0]));
  EXPECT_NE(served.daemon->Log().find("may or may not be committed"), std::string::npos);
}

}  // namespace
}  // namespace gateway::daemon::testing
