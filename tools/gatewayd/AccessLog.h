// The access log: one line per request, written with one write() to a
// descriptor opened with O_APPEND, so the lines of every worker and thread
// stay whole. The file is looked up again before each line and opened anew
// when its name points at another file (log rotation). Any thread may write.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace gateway::daemon {

// What one line says.
struct AccessRecord {
  std::string remote;   // "127.0.0.1:53412"
  std::string partner;  // empty: not authenticated
  std::string method;
  std::string path;
  std::string key;  // the Idempotency-Key as sent; empty: none
  int status = 0;
  int64_t orders = -1;  // -1: not a hand-over
  bool replay = false;
  uint64_t bytes = 0;  // body bytes sent
  double seconds = 0;
  std::string note;  // why a request was refused, or what went wrong
};

// The line, without its line break: time (UTC), then key=value fields; a
// value holding a blank, a quote, a control or non-ASCII byte is quoted with
// such bytes escaped (\xHH), so one request is always one line.
std::string AccessLine(const AccessRecord& record);

class AccessLog {
 public:
  // `path` empty: standard error.
  explicit AccessLog(std::string path);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  void Write(const AccessRecord& record);
  // A line of the daemon's own ("gatewayd[pid]: worker 2 started"): on
  // standard error, where the service manager collects it.
  static void Say(const std::string& message);

 private:
  std::string path_;
  std::mutex mutex_;
  int fd_ = -1;
};

}  // namespace gateway::daemon
