/*
 * Serves HTTP and HTTPS connections for cpp-httplib on a fixed pool of threads, under the
 * configured deadlines. DoorServer takes over an already-listening socket and hands each accepted
 * connection, through PoolQueue, to ConnectionPool, which gives it to an idle thread via a
 * single-slot handover. That thread makes the socket non-blocking, does the TLS handshake, and
 * serves keep-alive requests over a Connection stream. In that stream every wait is a poll: reads
 * wait until the request's deadline, and writes wait up to the write timeout for each stall. A
 * missed read deadline is recorded in the thread's RequestNotes, so a request that was never
 * answered can still be counted and logged.
 */
#include "gatewayd/DoorServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "gatewayd/ServiceCounters.h"

namespace gateway::daemon {

namespace {

using Clock = std::chrono::steady_clock;

std::string OpenSslError() {
  // Reports the earliest error in this thread's OpenSSL queue and clears the rest, so a later
  // message cannot pick up stale entries.
  const unsigned long code = ERR_get_error();
  if (code == 0) return "unknown TLS failure";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// Frees the getaddrinfo result on every way out of BoundSocket, including a throw.
struct AddressList {
  addrinfo* list = nullptr;
  ~AddressList() {
    if (list != nullptr) freeaddrinfo(list);
  }
};

// A socket bound to the address with SO_REUSEADDR and SO_REUSEPORT.
int BoundSocket(const ListenAddress& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV is set because the port is always given as digits, so no service-name lookup is
  // needed.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  AddressList found;
  const std::string port = std::to_string(address.port);
  if (const int error = getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found.list);
      error != 0 || found.list == nullptr)
    throw std::runtime_error("cannot resolve " + ListenUrl(address) + ": " + gai_strerror(error));
  // Only the first resolved address is used.
  const int fd = ::socket(found.list->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("cannot make a socket: " + std::string(std::strerror(errno)));
  // SO_REUSEPORT lets several sockets with the same option bind the same address and port at once.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  if (::bind(fd, found.list->ai_addr, found.list->ai_addrlen) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot listen on " + ListenUrl(address) + ": " + std::strerror(error));
  }
  return fd;
}

// Waits until the descriptor can be read (or written) or `until` passes;
// false at the deadline.
bool WaitFor(int fd, short events, Clock::time_point until) {
  while (true) {
    // The time left is worked out again on each pass, so an interrupted poll does not stretch the
    // deadline. With 2.5 s left, poll gets 2500 ms, capped at 1 << 30 ms to fit its int.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) return false;
    pollfd item{fd, events, 0};
    const int ready = ::poll(&item, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read or write that follows reports it
  }
}

std::string NumericAddress(const sockaddr_storage& address, socklen_t length, int& port) {
  // NI_NUMERICHOST and NI_NUMERICSERV avoid any name lookup. On failure the result is empty and
  // `port` is left as it was.
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return std::string();
  port = std::atoi(service);
  return host;
}

// One accepted connection as a cpp-httplib stream: reads must finish by the
// request's deadline, each write within the write timeout.
class Connection : public httplib::Stream {
 public:
  Connection(int fd, SSL* ssl, const ConnectionLimits& limits)
      : fd_(fd), ssl_(ssl), limits_(limits) {}

  void ReadBy(Clock::time_point deadline) { deadline_ = deadline; }
  bool DeadlinePassed() const { return deadline_passed_; }

  // The TLS handshake, within the read deadline.
  bool Handshake() {
    while (true) {
      const int result = SSL_accept(ssl_);
      if (result == 1) return true;
      const int error = SSL_get_error(ssl_, result);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (!Wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline_)) return false;
        continue;
      }
      ERR_clear_error();
      return false;
    }
  }

  // SSL_pending sees bytes OpenSSL has already decrypted and buffered, which a poll on the socket
  // cannot see.
  bool is_readable() const override {
    return (ssl_ != nullptr && SSL_pending(ssl_) > 0) || WaitFor(fd_, POLLIN, deadline_);
  }
  bool is_writable() const override {
    // Each call gets a fresh write-timeout window.
    return WaitFor(fd_, POLLOUT, Clock::now() + std::chrono::seconds(limits_.write_timeout));
  }

  ssize_t read(char* data, size_t size) override {
    if (ssl_ == nullptr) {
      while (true) {
        // A result of 0 means the peer closed; EAGAIN waits until the request deadline, and
        // missing it marks the request via Wait.
        const ssize_t got = ::recv(fd_, data, size, MSG_DONTWAIT);
        if (got >= 0) return got;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!Wait(POLLIN, deadline_)) return -1;
      }
    }
    while (true) {
      // The int parameter of SSL_read forces a cap; a short read is fine for a stream.
      const int got = SSL_read(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
      if (got > 0) return got;
      const int error = SSL_get_error(ssl_, got);
      if (error == SSL_ERROR_ZERO_RETURN) return 0;
      // A TLS read can need the socket to be writable, for example during renegotiation, so the
      // wait follows what OpenSSL asks for.
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (!Wait(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline_)) return -1;
        continue;
      }
      ERR_clear_error();
      return -1;
    }
  }

  ssize_t write(const char* data, size_t size) override {
    // Waits here use WaitFor, not Wait, so a slow reader never marks the read deadline as passed.
    // Each stall gets its own window, so a client that keeps taking bytes is never cut off; only
    // one that takes nothing for write_timeout seconds is.
    const auto stall = std::chrono::seconds(limits_.write_timeout);
    if (ssl_ == nullptr) {
      while (true) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE.
        const ssize_t sent = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0) return sent;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!WaitFor(fd_, POLLOUT, Clock::now() + stall)) return -1;
      }
    }
    while (true) {
      const int sent = SSL_write(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
      if (sent > 0) return sent;
      const int error = SSL_get_error(ssl_, sent);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        if (!WaitFor(fd_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, Clock::now() + stall))
          return -1;
        continue;
      }
      ERR_clear_error();
      return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      ip = NumericAddress(address, length, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      ip = NumericAddress(address, length, port);
  }
  socket_t socket() const override { return fd_; }

  // Whether a next request begins within the keep-alive timeout; false at
  // once when the worker is stopping.
  // While another connection waits for a thread, an idle one is kept for a
  // second only: closing an idle connection races with a request the client
  // may be sending on it (it then sends it again, with its key), so it is
  // done only to one that has shown no sign of a next request for a while;
  // a busy connection is closed after its response instead ("Connection:
  // close"), which races with nothing.
  bool NextRequestArrives(const std::atomic<bool>& stopping, const ConnectionPool& pool) const {
    // Bytes already decrypted mean a next request has begun.
    if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return true;
    const auto idle_since = Clock::now();
    const auto until = idle_since + std::chrono::seconds(limits_.keep_alive_timeout);
    while (!stopping.load()) {
      // Waits in slices of at most 100 ms, so stopping and crowding are noticed within about that.
      // With KeepAliveTimeout 5 this is up to 50 slices, or 1 s when the pool is crowded.
      const auto slice = std::min(until, Clock::now() + std::chrono::milliseconds(100));
      if (WaitFor(fd_, POLLIN, slice)) return true;
      if (Clock::now() >= until) return false;
      if (pool.Crowded() && Clock::now() - idle_since >= std::chrono::seconds(1)) return false;
    }
    return false;
  }

 private:
  // Marks both this connection (which decides whether to do a TLS shutdown) and the thread's
  // current request (which decides whether to log it as dropped).
  bool Wait(short events, Clock::time_point until) {
    if (WaitFor(fd_, events, until)) return true;
    deadline_passed_ = true;
    CurrentRequest().deadline_passed = true;
    return false;
  }

  int fd_;
  SSL* ssl_;
  ConnectionLimits limits_;
  Clock::time_point deadline_ = Clock::now();
  bool deadline_passed_ = false;
};

// cpp-httplib's task queue for a server, handing every connection to the
// worker's shared pool; the pool is finished by the worker once every server
// has stopped.
class PoolQueue : public httplib::TaskQueue {
 public:
  explicit PoolQueue(ConnectionPool& pool) : pool_(pool) {}
  void enqueue(std::function<void()> fn) override { pool_.Run(std::move(fn)); }
  void shutdown() override {}

 private:
  ConnectionPool& pool_;
};

}  // namespace

RequestNotes& CurrentRequest() {
  // A pool thread serves one connection at a time, so per-thread notes always belong to the
  // request that thread is handling.
  thread_local RequestNotes notes;
  return notes;
}

TlsContext::TlsContext(const std::string& certificate, const std::string& private_key) {
  context_ = SSL_CTX_new(TLS_server_method());
  if (context_ == nullptr) throw std::runtime_error("cannot make a TLS context: " + OpenSslError());
  // TLS 1.0 and 1.1 are refused.
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  // Partial writes let SSL_write return short counts the way send does. A moving buffer is allowed
  // because a retry after WANT_WRITE may pass a different buffer pointer.
  SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(context_, certificate.c_str()) != 1) {
    const std::string reason = OpenSslError();
    // The destructor does not run when a constructor throws, so the context is freed here.
    SSL_CTX_free(context_);
    throw std::runtime_error("cannot use the TLS certificate '" + certificate + "': " + reason);
  }
  if (SSL_CTX_use_PrivateKey_file(context_, private_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(context_) != 1) {
    const std::string reason = OpenSslError();
    SSL_CTX_free(context_);
    throw std::runtime_error("cannot use the TLS private key '" + private_key + "': " + reason);
  }
}

TlsContext::~TlsContext() { SSL_CTX_free(context_); }

int OpenListener(const ListenAddress& address, int backlog) {
  const int fd = BoundSocket(address);
  if (::listen(fd, backlog) != 0) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot listen on " + ListenUrl(address) + ": " + std::strerror(error));
  }
  return fd;
}

int ReservePort(ListenAddress& address) {
  // With port 0 the kernel picks a free port, and getsockname writes it back into address.port.
  const int fd = BoundSocket(address);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  NumericAddress(bound, length, address.port);
  return fd;
}

ConnectionPool::ConnectionPool(int threads) {
  // The threads start at once and wait in Serve.
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Serve(); });
}

ConnectionPool::~ConnectionPool() { Finish(); }

void ConnectionPool::Run(std::function<void()> job) {
  // Blocks the caller, cpp-httplib's accept loop, until a thread is idle and the single handover
  // slot is empty, so accepted connections never queue up behind busy threads. waiting_ counts
  // callers blocked here.
  std::unique_lock<std::mutex> lock(mutex_);
  ++waiting_;
  changed_.wait(lock, [this] { return (idle_ > 0 && !next_) || finishing_; });
  --waiting_;
  if (finishing_) return;  // the connection is closed with the job
  next_ = std::move(job);
  changed_.notify_all();
}

void ConnectionPool::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    // Announcing idleness wakes a Run that is waiting for a thread.
    ++idle_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return static_cast<bool>(next_) || finishing_; });
    --idle_;
    // With the slot empty, the only way out of the wait is finishing, so the thread ends here.
    if (!next_) return;
    std::function<void()> job = std::move(next_);
    next_ = nullptr;
    // Wakes Run callers and Finish, which wait for the slot to empty.
    changed_.notify_all();
    // The job runs without the lock so that handovers to other threads keep going meanwhile.
    lock.unlock();
    job();
    lock.lock();
  }
}

void ConnectionPool::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A job already handed over is taken by a thread before finishing begins, so it is not left in
    // the slot. A second call, as from the destructor, finds nothing to join.
    changed_.wait(lock, [this] { return !next_; });
    finishing_ = true;
    changed_.notify_all();
  }
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
}

DoorServer::DoorServer(int listener, SSL_CTX* tls, const ConnectionLimits& limits,
                       ConnectionPool& pool, const std::atomic<bool>& stopping,
                       ServiceCounters& counters,
                       std::function<void(const RequestNotes&, const std::string&)> log_dropped)
    : tls_(tls),
      limits_(limits),
      pool_(pool),
      stopping_(stopping),
      counters_(counters),
      log_dropped_(std::move(log_dropped)) {
  // cpp-httplib's accept loop uses this already bound and listening socket instead of opening its
  // own.
  svr_sock_ = listener;
  // Every server built on the same pool shares its threads.
  new_task_queue = [&pool] { return new PoolQueue(pool); };
  // cpp-httplib's own keep-alive settings are given the same limits.
  set_keep_alive_max_count(static_cast<size_t>(limits.keep_alive_max));
  set_keep_alive_timeout(limits.keep_alive_timeout);
}

bool DoorServer::process_and_close_socket(socket_t sock) {
  // Non-blocking: every wait is a poll with the request's deadline. No
  // Nagle: cpp-httplib writes a response's head and body in separate writes,
  // and the body would otherwise wait for the client's delayed ACK.
  ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Owns the SSL object so that every return frees it.
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
  if (tls_ != nullptr) {
    ssl.reset(SSL_new(tls_));
    if (ssl == nullptr || SSL_set_fd(ssl.get(), sock) != 1) {
      ::close(sock);
      return false;
    }
  }
  Connection connection(sock, ssl.get(), limits_);
  RequestNotes& notes = CurrentRequest();
  notes = RequestNotes{};
  notes.started = Clock::now();
  // For the first request the deadline also covers the TLS handshake.
  connection.ReadBy(notes.started + std::chrono::seconds(limits_.request_timeout));

  bool served = ssl == nullptr || connection.Handshake();
  for (int count = 0; served && count < limits_.keep_alive_max; ++count) {
    // Each later request gets fresh notes and its own request_timeout deadline, counted from the
    // moment it starts to arrive.
    if (count > 0) {
      if (!connection.NextRequestArrives(stopping_, pool_)) break;
      notes = RequestNotes{};
      notes.started = Clock::now();
      connection.ReadBy(notes.started + std::chrono::seconds(limits_.request_timeout));
    }
    bool closed = false;
    // The last request of a connection is answered with "Connection: close". With KeepAliveMax 100
    // that is request 100 (count 99), or any request once the worker is stopping or the pool is
    // crowded.
    const bool last = count + 1 == limits_.keep_alive_max || stopping_.load() || pool_.Crowded();
    served = process_request(connection, last, closed, [&](httplib::Request& request) {
      request.ssl = ssl.get();
    });
    // process_request has decided that the connection must end.
    if (closed) break;
  }
  // A request that did not arrive in time and got no answer the logger saw.
  if (notes.deadline_passed && !notes.logged) {
    notes.logged = true;
    // notes.logged is set first, so the request is counted and logged once.
    counters_.CountSlowClient();
    std::string ip;
    int port = 0;
    connection.get_remote_ip_and_port(ip, port);
    if (log_dropped_) log_dropped_(notes, ip + ":" + std::to_string(port));
  }
  // The TLS close_notify is sent only when the client kept to its read deadline.
  if (ssl != nullptr && !connection.DeadlinePassed()) SSL_shutdown(ssl.get());
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace gateway::daemon
