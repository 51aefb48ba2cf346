// The HTTP(S) door of one worker: cpp-httplib parses every request and writes
// every response; this class owns the connections around them. A request must
// arrive whole (TLS handshake, headers and body) within RequestTimeout, however
// the client spaces its bytes, and a response that the client stops taking is
// given up after WriteTimeout: cpp-httplib bounds each read and write on its
// own, so a client sending one byte every few seconds would otherwise hold a
// thread for hours. Connections of all listeners of a worker share one pool
// of threads; while every thread is busy the worker accepts nothing, and the
// kernel gives new connections to the other workers.
#pragma once

#include <openssl/ssl.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gatewayd/DaemonConfig.h"

namespace gateway::daemon {

class ServiceCounters;

// A TLS server context with the certificate chain and key of the files.
// Raises std::runtime_error naming the file that cannot be used.
class TlsContext {
 public:
  TlsContext(const std::string& certificate, const std::string& private_key);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;
  SSL_CTX* Get() const { return context_; }

 private:
  SSL_CTX* context_ = nullptr;
};

// A bound, listening socket for the address, with SO_REUSEPORT so that every
// worker listens on the port with a socket of its own. Raises
// std::runtime_error.
int OpenListener(const ListenAddress& address, int backlog);
// A socket bound to the address (SO_REUSEPORT) that does not listen: held by
// the master, it keeps the port for the workers and, for port 0, chooses it.
// Returns the descriptor and sets address.port. Raises std::runtime_error.
int ReservePort(ListenAddress& address);

// The threads that serve connections. Run blocks while every thread is busy.
class ConnectionPool {
 public:
  explicit ConnectionPool(int threads);
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  void Run(std::function<void()> job);
  // Waits for every job, then ends the threads.
  void Finish();
  // Whether a connection waits for a thread: a connection that keeps its
  // thread between requests then gives it up.
  bool Crowded() const { return waiting_.load() > 0; }

 private:
  void Serve();
  std::atomic<int> waiting_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> next_;
  int idle_ = 0;
  bool finishing_ = false;
  std::vector<std::thread> threads_;
};

// What the door knows of the request being served on the calling thread, for
// the access log: set by the handlers, read by the logger.
struct RequestNotes {
  std::chrono::steady_clock::time_point started;
  std::string partner;
  std::string key;
  std::string object = "-";
  std::string operater = "-";
  int64_t orders = -1;
  bool replay = false;
  std::string note;
  bool deadline_passed = false;  // the request did not arrive in time
  bool logged = false;           // its access-log line is written
};
RequestNotes& CurrentRequest();

struct ConnectionLimits {
  int request_timeout = 30;
  int write_timeout = 30;
  int keep_alive_timeout = 5;
  int keep_alive_max = 100;
};

class DoorServer : public httplib::Server {
 public:
  // Serves `listener` (OpenListener); `tls` null for plain HTTP. `stopping`
  // turns idle keep-alive connections away.
  DoorServer(int listener, SSL_CTX* tls, const ConnectionLimits& limits, ConnectionPool& pool,
             const std::atomic<bool>& stopping, ServiceCounters& counters,
             std::function<void(const RequestNotes&, const std::string& remote)> log_dropped);

  // Accepts until stop(); false when accepting failed.
  bool Serve() { return listen_after_bind(); }

 private:
  bool process_and_close_socket(socket_t sock) override;

  SSL_CTX* tls_;
  ConnectionLimits limits_;
  ConnectionPool& pool_;
  const std::atomic<bool>& stopping_;
  ServiceCounters& counters_;
  std::function<void(const RequestNotes&, const std::string&)> log_dropped_;
};

}  // namespace gateway::daemon
