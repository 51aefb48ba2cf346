// The daemon's configuration file: where it listens, which gateway root and
// objects it serves, its limits and timeouts, its logs, and the partners who
// may call it with what they are granted. Read once by the master process
// before any worker starts; workers get a copy with the fork.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostkit/HostEncoding.h"

namespace gateway::daemon {

// A configuration that cannot be used; the message names the file, the line
// and what is wrong.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One listening address: "http://HOST:PORT" or "https://HOST:PORT" (an IPv6
// host in brackets; port 0 takes a free port, which the ready file reports).
struct ListenAddress {
  bool tls = false;
  std::string host;
  int port = 0;
};

using TokenDigest = std::array<unsigned char, 32>;

// A partner: who it is (the SHA-256 of its bearer token, never the token),
// the operators it may run ("Operator" on every object, "Object/Operator", or
// "*") and the factories it may name ("*" for all; "(none)" for a request that
// names none, which runs in the connection's own database).
struct Partner {
  std::string name;
  TokenDigest token_digest{};
  std::vector<std::string> operators;
  std::vector<std::string> factories;
  host::ResponseEncoding encoding = host::ResponseEncoding::kUtf8;
};

struct DaemonConfig {
  std::vector<ListenAddress> listen;
  std::string tls_certificate;  // PEM files, needed when an address is https
  std::string tls_private_key;
  std::string root;                  // the gateway root
  std::vector<std::string> objects;  // empty: every module ROOT/Bin/*.so
  int workers = 2;
  int threads_per_worker = 4;
  int listen_backlog = 128;
  std::size_t max_body_bytes = 1 << 20;
  int request_timeout = 30;  // seconds to receive a whole request (and the TLS handshake)
  int write_timeout = 30;    // seconds a response may wait for the client to take bytes
  int keep_alive_timeout = 5;
  int keep_alive_max = 100;
  int stop_timeout = 60;  // seconds running requests get to finish at SIGTERM
  std::string access_log;  // empty: standard error
  std::string state_dir;   // where responses of a hand-over of unknown outcome are kept
  std::vector<Partner> partners;
};

// Reads and checks the file. Relative paths in it are taken from the file's
// folder. Raises ConfigError.
DaemonConfig ReadDaemonConfig(const std::string& path);

// Parses "http://host:port" or "https://host:port"; raises ConfigError.
ListenAddress ParseListenAddress(const std::string& text);

// "http://127.0.0.1:8080", "https://[::1]:8443".
std::string ListenUrl(const ListenAddress& address);

}  // namespace gateway::daemon
