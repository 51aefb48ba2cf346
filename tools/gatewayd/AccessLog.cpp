/*
 * Turns one served request into a single log line of key=value pairs stamped with UTC time, and
 * appends it to standard error or to a named file. Values holding spaces, quotes, backslashes or
 * bytes outside printable ASCII are quoted with hex escapes, so each record stays on one line and
 * splits cleanly on spaces. With a named file, the file is opened again whenever the path no
 * longer names the open file, so a log renamed away is followed to its new file. Failed writes are
 * dropped without an error, and Say writes daemon messages to standard error tagged with the
 * process id.
 */
#include "gatewayd/AccessLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace gateway::daemon {

namespace {

// Loops because write may take fewer bytes than asked. A write interrupted by a signal is retried;
// any other error, or a write of zero bytes, ends the line silently.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // logging never fails a request
    done += static_cast<size_t>(written);
  }
}

std::string Value(const std::string& text) {
  // An empty value logs as a dash, so the field never vanishes and the line keeps the same number
  // of words.
  if (text.empty()) return "-";
  bool plain = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Space counts as not plain here (<= 0x20), so a value with spaces gets quoted; inside the
    // quotes below a space is kept as is, since the escape test there is < 0x20.
    if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '\\') plain = false;
  }
  if (plain) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      char escape[8];
      // Each escaped byte becomes four characters: a tab becomes \x09, and the UTF-8 bytes of é
      // become \xC3\xA9.
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  ::gmtime_r(&now.tv_sec, &utc);
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  // Milliseconds are appended after the seconds that strftime wrote, so a tv_nsec of 123456789
  // gives .123Z.
  std::snprintf(text + length, sizeof text - length, ".%03ldZ", now.tv_nsec / 1000000);
  return text;
}

}  // namespace

std::string AccessLine(const AccessRecord& r) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
  // An orders value below zero means no count is known and logs as a dash; note is added only when
  // it is not empty.
  std::string line = Now() + " remote=" + Value(r.remote) + " partner=" + Value(r.partner) +
                     " method=" + Value(r.method) + " path=" + Value(r.path) + " key=" + Value(r.key) +
                     " status=" + std::to_string(r.status) +
                     " orders=" + (r.orders < 0 ? std::string("-") : std::to_string(r.orders)) +
                     " replay=" + (r.replay ? "yes" : "no") + " bytes=" + std::to_string(r.bytes) +
                     " seconds=" + seconds;
  if (!r.note.empty()) line += " note=" + Value(r.note);
  return line;
}

AccessLog::AccessLog(std::string path) : path_(std::move(path)) {}

AccessLog::~AccessLog() {
  if (fd_ >= 0) ::close(fd_);
}

void AccessLog::Write(const AccessRecord& record) {
  const std::string line = AccessLine(record) + "\n";
  if (path_.empty()) {
    WriteAll(STDERR_FILENO, line);
    return;
  }
  // The lock keeps concurrent requests from closing or reopening fd_ under each other. The
  // standard error path above returns before it and takes no lock.
  std::lock_guard<std::mutex> lock(mutex_);
  struct stat named {};
  struct stat open {};
  // The file counts as moved when the path is gone, or now names a different device and inode from
  // the open descriptor, as after a rename. The old descriptor is then closed and the path is
  // opened again.
  const bool moved = fd_ >= 0 && (::stat(path_.c_str(), &named) != 0 || ::fstat(fd_, &open) != 0 ||
                                  named.st_dev != open.st_dev || named.st_ino != open.st_ino);
  if (moved) {
    ::close(fd_);
    fd_ = -1;
  }
  // O_APPEND places each write at the current end even when another process writes too. A failed
  // open leaves fd_ at -1, so this line is dropped and the open is tried again on the next record.
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd_ >= 0) WriteAll(fd_, line);
}

void AccessLog::Say(const std::string& message) {
  WriteAll(STDERR_FILENO, "gatewayd[" + std::to_string(::getpid()) + "]: " + message + "\n");
}

}  // namespace gateway::daemon
