// The built gatewayd started on a demo gateway root, as the end-to-end tests
// need it: a configuration of the test's own (ports chosen by the system),
// started, waited for until every worker serves, and stopped (SIGTERM, then
// SIGKILL) when the test ends, so nothing is left running. Also the partner
// tokens, a self-signed TLS certificate, and a look at the database.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "demo/DemoGeneratorPath.h"
#include "gateway/IBusiness.h"
#include "gateway/IHandOverRecord.h"
#include "gatewayd/PartnerTokens.h"
#include "hostkit/HostModule.h"
#include "tools/HandOverCheck.h"

namespace gateway::daemon::testing {

using gateway::testing::ReadFile;
using gateway::testing::TempFolder;
using gateway::testing::WriteFile;

// The access log once it holds every one of `texts`, or as it stands after ten
// seconds. A worker writes a request's line after the response has gone out,
// so a client may read its answer before the line is there.
inline std::string AccessLogHolding(const std::string& path, const std::vector<std::string>& texts) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto holds_all = [&texts](const std::string& log) {
    for (const std::string& text : texts)
      if (log.find(text) == std::string::npos) return false;
    return true;
  };
  std::string log = ReadFile(path);
  while (!holds_all(log) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = ReadFile(path);
  }
  return log;
}

// Three partners: "acme" may run everything on F01 and without a factory;
// "beta" may run Help only, on F02; "gamma" may run everything everywhere and
// is answered in GB2312.
inline const char* const kAcmeToken = "acme-token-0123456789abcdefghijklmnopqrstuv";
inline const char* const kBetaToken = "beta-token-0123456789abcdefghijklmnopqrstuv";
inline const char* const kGammaToken = "gamma-token-0123456789abcdefghijklmnopqrstu";

inline std::string PartnerSections() {
  return "[Partner acme]\nTokenSha256=" + DigestHex(DigestOf(kAcmeToken)) +
         "\nOperators=*\nFactories=F01, (none)\n"
         "[Partner beta]\nTokenSha256=" + DigestHex(DigestOf(kBetaToken)) +
         "\nOperators=Help\nFactories=F02\n"
         "[Partner gamma]\nTokenSha256=" + DigestHex(DigestOf(kGammaToken)) +
         "\nOperators=*\nFactories=*\nEncoding=GB2312\n";
}

// A demo gateway root with the built module, tracing off.
class DemoRoot {
 public:
  explicit DemoRoot(int orders, int lines = 5) {
    const std::string command = std::string(gateway::testing::kDemoGenerator) + " --root " + Root() +
                                " --orders " + std::to_string(orders) + " --lines-per-order " +
                                std::to_string(lines) + " --seed 1 --module " + GATEWAY_MODULE_PATH +
                                " >" + folder_.Path("generator.out") + " 2>&1";
    generated_ = std::system(command.c_str()) == 0;
    WriteFile(Root() + "/GatewayConfig.ini",
              "[Options]\nKeepLog=0\n[Connection]\nProvider=Provider=SQLite;Data Source=erp.db\n");
    if (generated_) generated_marks_ = Marked();
  }
  bool Generated() const { return generated_; }
  std::string Root() const { return folder_.Path("root"); }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::string Factory() const { return Root() + "/ERP_F01.db"; }
  // The orders of F01 marked as handed over ("TC001-TC002").
  std::set<std::string> Marked() const {
    return gateway::testing::AsSet(gateway::testing::SqliteColumn(
        Factory(), "select TC001 || '-' || TC002 from PURTC where TC035 = 'Y'"));
  }
  // The orders marked since the root was made: the generator marks some
  // orders as handed over already.
  std::set<std::string> HandedOver() const {
    std::set<std::string> handed_over;
    for (const std::string& order : Marked())
      if (generated_marks_.count(order) == 0) handed_over.insert(order);
    return handed_over;
  }

 private:
  TempFolder folder_;
  bool generated_ = false;
  std::set<std::string> generated_marks_;
};

// Whether the module keeps the hand-over ledger's records (IHandOverRecord on
// "GetData"): without it the daemon runs no hand-over.
inline bool ModuleKeepsRecords(const std::string& module_path) {
  host::Module module(module_path, nullptr);
  host::Business business = module.NewBusiness();
  IOperater* operater = business->GetOperaterList()->FindOperater("GetData");
  void* record = nullptr;
  if (operater == nullptr || operater->QueryInterface(kIID_IHandOverRecord, &record) != kInterfaceOk)
    return false;
  static_cast<IHandOverRecord*>(record)->Release();
  return true;
}

// A self-signed certificate for localhost and 127.0.0.1, made with openssl.
inline bool MakeCertificate(const std::string& folder) {
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost "
      "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
      folder + "/key.pem -out " + folder + "/cert.pem >" + folder + "/openssl.out 2>&1";
  return std::system(command.c_str()) == 0;
}

class DaemonProcess {
 public:
  // Starts gatewayd with `config` (written to FOLDER/gatewayd.conf), its
  // standard error into FOLDER/daemon.err; waits until it serves.
  DaemonProcess(const std::string& folder, const std::string& config) : folder_(folder) {
    WriteFile(folder + "/gatewayd.conf", config);
    std::remove(ReadyFile().c_str());
    std::vector<std::string> all{GATEWAYD_PATH, "--config", folder + "/gatewayd.conf",
                                 "--ready-file", ReadyFile()};
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string err = folder + "/daemon.err";
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      ::dup2(in, 0);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    for (int i = 0; i < 600 && urls_.empty(); ++i) {
      std::ifstream ready(ReadyFile());
      for (std::string line; std::getline(ready, line);) urls_.push_back(line);
      if (urls_.empty()) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = 0;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (urls_.empty()) ADD_FAILURE() << "gatewayd did not start:\n" << ReadFile(err);
  }
  ~DaemonProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!WaitFor(std::chrono::seconds(20))) {
        Kill();
      }
    }
  }
  DaemonProcess(const DaemonProcess&) = delete;
  DaemonProcess& operator=(const DaemonProcess&) = delete;

  bool Started() const { return !urls_.empty(); }
  pid_t Pid() const { return pid_; }
  const std::string& Url(size_t i = 0) const { return urls_.at(i); }
  std::string Log() const { return ReadFile(folder_ + "/daemon.err"); }

  // The worker processes (the master's children).
  std::vector<pid_t> Workers() const {
    std::vector<pid_t> workers;
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                           "/children");
    for (pid_t child = 0; children >> child;) workers.push_back(child);
    return workers;
  }

  // Sends SIGTERM; the exit status once the master ended within `limit`, -1
  // when a signal ended it, -2 when it did not end in time.
  int Stop(std::chrono::seconds limit = std::chrono::seconds(30)) {
    ::kill(pid_, SIGTERM);
    return WaitFor(limit) ? status_ : -2;
  }
  // SIGKILL to the master and to every worker at once, as a crash of the
  // machine's service would leave them.
  void Kill() {
    const std::vector<pid_t> workers = Workers();
    ::kill(pid_, SIGKILL);
    for (const pid_t worker : workers) ::kill(worker, SIGKILL);
    WaitFor(std::chrono::seconds(10));
    for (const pid_t worker : workers)
      for (int i = 0; i < 100 && ::kill(worker, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

 private:
  std::string ReadyFile() const { return folder_ + "/ready"; }
  bool WaitFor(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = 0;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string folder_;
  pid_t pid_ = 0;
  int status_ = -2;
  std::vector<std::string> urls_;
};

// The standard configuration of a test: one http and one https address on
// free ports, the root, the three partners, and `more` (extra [Service] keys
// first, then sections).
inline std::string DaemonConfigText(const DemoRoot& root, const std::string& folder,
                                    const std::string& service_keys = "",
                                    const std::string& limits = "") {
  return "[Service]\nListen=http://127.0.0.1:0\nListen=https://127.0.0.1:0\nTlsCertificate=" +
         folder + "/cert.pem\nTlsPrivateKey=" + folder + "/key.pem\nRoot=" + root.Root() +
         "\nAccessLog=" + folder + "/access.log\nStateDir=" + folder + "/state\n" + service_keys +
         "[Limits]\nMaxBodyBytes=65536\n" +
         (limits.find("RequestTimeout") == std::string::npos ? "RequestTimeout=5\n" : "") + limits +
         PartnerSections();
}

}  // namespace gateway::daemon::testing
