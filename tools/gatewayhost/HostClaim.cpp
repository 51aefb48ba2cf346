#include "gatewayhost/HostClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "gatewayhost/HostDryRun.h"
#include "gatewayhost/HostFiles.h"

namespace gateway::host {

namespace {

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Release() { return std::exchange(fd, -1); }
};

// Reads up to `size` bytes at `offset`; returns what was read (short at the
// end of the file), or raises the errno of the failure.
std::string ReadAt(int fd, size_t size, off_t offset, const std::string& name) {
  std::string bytes(size, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t count = ::pread(fd, bytes.data() + done, size - done,
                                  offset + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw SystemFailure("read", name, errno);
    if (count == 0) break;
    done += static_cast<size_t>(count);
  }
  bytes.resize(done);
  return bytes;
}

// True when `text` holds a Row element's start tag: "<Row" followed by a
// blank, "/" or ">".
bool HoldsRowTag(std::string_view text) {
  constexpr std::string_view kTag = "<Row";
  for (size_t at = text.find(kTag); at != std::string_view::npos; at = text.find(kTag, at + 1)) {
    if (at + kTag.size() >= text.size()) return false;
    const char next = text[at + kTag.size()];
    if (next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '/' || next == '>')
      return true;
  }
  return false;
}

// The process id written in a lock file, or empty text.
std::string HolderOf(int fd) {
  std::string text;
  try {
    text = ReadAt(fd, 32, 0, "");
  } catch (const std::exception&) {
    return std::string();
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
  return text;
}

}  // namespace

bool HoldsHandedOverOrders(const std::string& path, const std::string& name) {
  // Never blocks: a pipe put there since would wait for a writer.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.fd < 0) {
    if (errno == ENOENT) return false;
    throw SystemFailure("read", name + " to see whether it holds handed-over orders", errno);
  }
  struct stat status;
  if (::fstat(file.fd, &status) != 0) throw SystemFailure("read", name, errno);
  if (!S_ISREG(status.st_mode))
    throw std::runtime_error(name + " is no regular file, so no response is put there");
  const auto size = static_cast<size_t>(status.st_size);

  // A dry run's response ends with its mark (and a line break).
  const size_t tail = std::min(size, kDryRunMark.size() + 8);
  std::string end = ReadAt(file.fd, tail, static_cast<off_t>(size - tail), name);
  while (!end.empty() && (end.back() == '\n' || end.back() == '\r' || end.back() == ' '))
    end.pop_back();
  if (end.ends_with(kDryRunMark)) return false;

  // The markup of a response is ASCII in every encoding the host writes
  // (UTF-8, GB2312), and "<" never stands for itself inside a value: a byte
  // search finds a Row element without reading the file as XML, in blocks,
  // whatever its size and encoding.
  constexpr size_t kBlock = 1 << 20;
  constexpr size_t kOverlap = 4;  // "<Row" cut by a block's end
  std::string carried;
  for (size_t offset = 0; offset < size; offset += kBlock) {
    std::string block = carried + ReadAt(file.fd, kBlock, static_cast<off_t>(offset), name);
    if (HoldsRowTag(block)) return true;
    carried = block.substr(block.size() - std::min(block.size(), kOverlap));
  }
  return false;
}

ResponseClaim::ResponseClaim(const std::string& path, const std::string& name,
                             bool kept_only_for_same_bytes)
    : path_(path), name_(name), lock_path_(path + ".lock") {
  // The lock file is removed by the run that releases it; a run that opened
  // it just before may then hold a lock on a file no longer there, which
  // guards nothing: it looks again until the file it locked is the one there.
  for (int attempt = 0;; ++attempt) {
    int fd = ::open(lock_path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    // A lock file another user made may be readable only, which serves as well.
    if (fd < 0 && errno == EACCES) fd = ::open(lock_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // Where no lock file can be made, no response can be written either.
    if (fd < 0) throw SystemFailure("write", name, errno);
    Descriptor lock(fd);
    struct stat held;
    if (::fstat(lock.fd, &held) != 0 || !S_ISREG(held.st_mode))
      throw std::runtime_error("cannot claim " + name + ": its lock file '" + lock_path_ +
                               "' is no regular file");
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) throw SystemFailure("claim", name, errno);
      const std::string holder = HolderOf(lock.fd);
      throw std::runtime_error(name + " is being written by another run" +
                               (holder.empty() ? std::string() : " (process " + holder + ")") +
                               ", so this run did not run any request: a run never replaces "
                               "another's response");
    }
    struct stat now;
    if (::stat(lock_path_.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino) {
      fd_ = lock.Release();
      break;
    }
    if (attempt == 100)
      throw std::runtime_error("cannot claim " + name + ": its lock file '" + lock_path_ +
                               "' keeps being replaced");
  }
  // Tells a run that finds the claim taken which process holds it.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) (void)!::pwrite(fd_, pid.data(), pid.size(), 0);

  try {
    holds_orders_ = HoldsHandedOverOrders(path, name);
    if (holds_orders_ && !kept_only_for_same_bytes) {
      throw std::runtime_error(
          name + " holds orders an earlier run handed over, so this run did not run any "
                 "request: a response is never replaced while it holds them. Move it away once "
                 "its orders are taken, or write the response elsewhere");
    }
  } catch (...) {
    Release();
    throw;
  }
}

ResponseClaim::~ResponseClaim() { Release(); }

void ResponseClaim::CheckReplacement(const std::string& replacement) const {
  if (!holds_orders_) return;
  Descriptor held(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (held.fd < 0) throw SystemFailure("read", name_, errno);
  Descriptor stored(::open(replacement.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (stored.fd < 0) throw SystemFailure("read", "the response stored for " + name_, errno);
  constexpr size_t kBlock = 1 << 20;
  for (off_t offset = 0;; offset += static_cast<off_t>(kBlock)) {
    const std::string a = ReadAt(held.fd, kBlock, offset, name_);
    const std::string b = ReadAt(stored.fd, kBlock, offset, "the response stored for " + name_);
    if (a != b) {
      throw std::runtime_error(
          name_ + " holds orders an earlier run handed over, and this run's response is "
                  "another: a response is never replaced while it holds them, so nothing was "
                  "handed over. Move it away once its orders are taken, or write the response "
                  "elsewhere");
    }
    if (a.size() < kBlock) return;
  }
}

void ResponseClaim::Release() noexcept {
  if (fd_ < 0) return;
  // Removed while still locked: a run waiting for this file then finds
  // either no lock file or a new one, never this one unlocked.
  ::unlink(lock_path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace gateway::host
