// gatewayd: the gateway's business objects as a service over HTTP and HTTPS
// (see the README section "The gateway as a service").
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "gateway/Version.h"
#include "gatewayd/AccessLog.h"
#include "gatewayd/DaemonConfig.h"
#include "gatewayd/DoorServer.h"
#include "gatewayd/GatewayObjects.h"
#include "gatewayd/PartnerTokens.h"
#include "gatewayd/Processes.h"

namespace {

// Used when no --config is given, both for --check and for the daemon itself.
constexpr const char* kDefaultConfig = "/etc/gatewayd/gatewayd.conf";

constexpr const char* kUsage =
    "usage: gatewayd [--config FILE] [--ready-file FILE]\n"
    "       gatewayd --check [--config FILE]\n"
    "       gatewayd --new-token | --hash-token | --version | --help\n";

constexpr const char* kHelp =
    "Serves the business objects of a gateway root over HTTP and HTTPS:\n"
    "  POST /objects/OBJECT/operators/OPERATOR   the request XML in, the response XML out\n"
    "  GET  /healthz, GET /metrics (Prometheus text format)\n"
    "\n"
    "  --config FILE      the configuration (default /etc/gatewayd/gatewayd.conf)\n"
    "  --ready-file FILE  once every worker serves, write the listening URLs there\n"
    "  --check            read the configuration, find the modules, check the TLS\n"
    "                     files, and exit 0 when the daemon could start\n"
    "  --new-token        print a new partner token and the TokenSha256= line for it\n"
    "  --hash-token       read a token from standard input, print its TokenSha256\n"
    "  --version          print the version\n"
    "Exit status: 0 stopped as asked, 1 could not start or failed, 2 bad command line.\n";

// Prints to standard error and returns 2, the exit status the help text gives for a bad command
// line.
int Usage(const std::string& message) {
  std::fprintf(stderr, "gatewayd: %s\n%s", message.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace gateway::daemon;
  std::string config_path = kDefaultConfig;
  std::string ready_file;
  bool check = false;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Takes the next argument as the option's value and advances i past it, so the loop does not
    // read that value as an option; returns null when the option is the last argument.
    const auto value = [&](const char* option) -> const std::string* {
      if (i + 1 >= arguments.size()) return nullptr;
      (void)option;
      return &arguments[++i];
    };
    // --help, --version, --new-token and --hash-token exit at once, so anything after them goes
    // unread: "gatewayd --version --bogus" prints the version and exits 0.
    if (argument == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (argument == "--version") {
      std::printf("gatewayd %s\n", GATEWAY_VERSION);
      return 0;
    }
    if (argument == "--new-token") {
      const std::string token = NewToken();
      std::printf("token: %s\nTokenSha256=%s\n", token.c_str(), DigestHex(DigestOf(token)).c_str());
      return 0;
    }
    if (argument == "--hash-token") {
      std::string token;
      std::getline(std::cin, token);
      while (!token.empty() && (token.back() == '\r' || token.back() == ' ')) token.pop_back();
      if (token.empty()) return Usage("--hash-token reads the token from standard input");
      std::printf("TokenSha256=%s\n", DigestHex(DigestOf(token)).c_str());
      return 0;
    }
    // --check only sets a flag, so it works whether --config comes before or after it; the check
    // runs once the configuration has been read.
    if (argument == "--check") {
      check = true;
    } else if (argument == "--config") {
      const std::string* path = value("--config");
      if (path == nullptr) return Usage("--config needs a file");
      config_path = *path;
    } else if (argument == "--ready-file") {
      const std::string* path = value("--ready-file");
      if (path == nullptr) return Usage("--ready-file needs a file");
      ready_file = *path;
    } else {
      return Usage("unknown argument '" + argument + "'");
    }
  }

  DaemonConfig config;
  try {
    // A configuration that cannot be read is logged and ends the run with status 1, in both the
    // check and the daemon.
    config = ReadDaemonConfig(config_path);
  } catch (const std::exception& error) {
    AccessLog::Say(error.what());
    return 1;
  }
  if (check) {
    try {
      const auto modules = FindModules(config.root, config.objects);
      // The TLS context is built only to prove the certificate and key load; it is discarded at
      // once, and a failure reaches the catch below.
      if (!config.tls_certificate.empty()) TlsContext tls(config.tls_certificate, config.tls_private_key);
      // Constructing the objects from the found modules is the last test; the modules' and
      // partners' counts are printed only if every step succeeded.
      const GatewayObjects objects(modules);
      std::printf("%s: the daemon can start: %zu object(s), %zu partner(s)\n", config_path.c_str(),
                  modules.size(), config.partners.size());
      return 0;
    } catch (const std::exception& error) {
      AccessLog::Say(error.what());
      return 1;
    }
  }
  // The configuration is moved into the master, whose return value becomes the process's exit
  // status.
  return RunMaster(std::move(config), ready_file);
}
