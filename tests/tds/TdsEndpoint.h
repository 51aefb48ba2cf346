// The scripted TDS endpoint of the tests (tds_endpoint.py beside this file)
// run as a process of its own on a free loopback port: it stands in for a SQL
// Server, answers from the script a test gives it, and logs everything that
// arrives, which the test reads back as events. FreeTDS, registered with
// unixODBC by the data tests' odbcinst.ini, talks to it as to a server. The
// process is killed when the object goes (and when the test program dies).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "data/DataTestSupport.h"

namespace gateway::testing_tds {

// One line of the endpoint's log: what arrived on which connection.
struct TdsEvent {
  int connection = 0;
  std::string kind;  // connect, prelogin, tls, login7, batch, rpc, tm, attention, answer, drop, closed
  std::map<std::string, std::string> fields;

  std::string Field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  }
  // The statement text of a batch or an RPC call (sp_executesql, sp_prepare, ...).
  std::string Sql() const { return Field("sql"); }
};

class TdsEndpoint {
 public:
  // Starts the endpoint with `script` (the JSON the endpoint's header
  // describes) and waits until it listens.
  explicit TdsEndpoint(const std::string& script) {
    testing_data::OdbcTestDrivers();  // FreeTDS registered before the first ODBC call
    testing::WriteFile(folder_.Path("script.json"), script);
    const std::string program = std::string(GATEWAY_SOURCE_DIR) + "/tests/tds/tds_endpoint.py";
    const std::string port_file = folder_.Path("port");
    const std::string stderr_file = folder_.Path("stderr");
    const std::string script_file = folder_.Path("script.json");
    const std::string log_file = LogPath();
    // Everything the child needs is made before the fork: other threads of
    // the test program may hold the allocator's lock at that moment.
    const int error_output = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start the TDS endpoint");
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test program
      if (error_output >= 0) ::dup2(error_output, 2);
      ::execl(kPython, kPython, program.c_str(), "--script", script_file.c_str(), "--log",
              log_file.c_str(), "--port-file", port_file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (error_output >= 0) ::close(error_output);
    for (int waited = 0; waited < 200; ++waited) {
      const std::string port = testing::ReadFile(port_file);
      if (!port.empty()) {
        port_ = port;
        return;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the TDS endpoint ended at once: " +
                                 testing::ReadFile(stderr_file));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    throw std::runtime_error("the TDS endpoint did not start listening");
  }
  ~TdsEndpoint() { Stop(); }
  TdsEndpoint(const TdsEndpoint&) = delete;
  TdsEndpoint& operator=(const TdsEndpoint&) = delete;

  const std::string& Port() const { return port_; }
  // The folder of the endpoint's files, where a test may put more of its own.
  const testing::TempFolder& Folder() const { return folder_; }
  // What the endpoint wrote on its standard error (a Python traceback, say).
  std::string Errors() const { return testing::ReadFile(folder_.Path("stderr")); }

  // Everything logged so far, in order; of one kind only when `kind` is given.
  std::vector<TdsEvent> Events(const std::string& kind = {}) const {
    std::vector<TdsEvent> events;
    const std::string log = testing::ReadFile(LogPath());
    size_t begin = 0;
    while (begin < log.size()) {
      size_t end = log.find('\n', begin);
      if (end == std::string::npos) break;  // a line still being written
      TdsEvent event = ParseLine(log.substr(begin, end - begin));
      begin = end + 1;
      if (kind.empty() || event.kind == kind) events.push_back(std::move(event));
    }
    return events;
  }
  // The statements that arrived (batches and RPC calls), in order.
  std::vector<std::string> Statements() const {
    std::vector<std::string> statements;
    for (const TdsEvent& event : Events()) {
      if (event.kind == "batch") statements.push_back(event.Sql());
      if (event.kind == "rpc") statements.push_back(event.Field("proc") + ": " + event.Sql());
    }
    return statements;
  }
  // Requests of any kind the clients sent after logging in (batches, RPC
  // requests, transaction manager requests): each is one round trip.
  int RoundTrips() const {
    int count = 0;
    for (const TdsEvent& event : Events()) {
      count += event.kind == "batch" || event.kind == "rpc" || event.kind == "tm";
    }
    return count;
  }
  // The whole log, for failure messages.
  std::string Log() const { return testing::ReadFile(LogPath()) + Errors(); }

  // Kills the endpoint at once, as a server that goes away.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  static constexpr const char* kPython = "/usr/bin/python3";

  std::string LogPath() const { return folder_.Path("endpoint.log"); }

  static std::string Unescape(const std::string& text) {
    std::string value;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\\' || i + 1 == text.size()) {
        value += text[i];
        continue;
      }
      const char next = text[++i];
      value += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return value;
  }

  static TdsEvent ParseLine(const std::string& line) {
    TdsEvent event;
    std::vector<std::string> parts;
    size_t begin = 0;
    while (true) {
      const size_t tab = line.find('\t', begin);
      parts.push_back(line.substr(begin, tab == std::string::npos ? std::string::npos : tab - begin));
      if (tab == std::string::npos) break;
      begin = tab + 1;
    }
    event.connection = std::atoi(parts[0].c_str());
    if (parts.size() > 1) event.kind = parts[1];
    for (size_t i = 2; i < parts.size(); ++i) {
      const size_t equals = parts[i].find('=');
      event.fields[parts[i].substr(0, equals)] =
          equals == std::string::npos ? std::string() : Unescape(parts[i].substr(equals + 1));
    }
    return event;
  }

  testing::TempFolder folder_;
  std::string port_;
  pid_t pid_ = -1;
};

// A self-signed certificate and its key for the endpoint's TLS, made with the
// openssl program in `folder` (certificate.pem, key.pem); for "localhost" and
// 127.0.0.1.
inline void MakeCertificate(const testing::TempFolder& folder) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
      " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" + folder.Path("key.pem") +
      "' -out '" + folder.Path("certificate.pem") + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
}

}  // namespace gateway::testing_tds
