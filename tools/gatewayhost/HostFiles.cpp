#include "gatewayhost/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace gateway::host {

std::runtime_error SystemFailure(const std::string& action, const std::string& name, int error) {
  return std::runtime_error("cannot " + action + " " + name + ": " + std::strerror(error));
}

namespace {

// Reads everything from an open descriptor; returns 0 or the errno of the failure.
int ReadAll(int fd, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.append(buffer, static_cast<size_t>(count));
  }
}

// Writes all bytes to an open descriptor; returns 0 or the errno of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return 0;
}

}  // namespace

std::string ReadInput(const std::string& path, const std::string& what) {
  const std::string name = path == "-" ? what + " from standard input" : what + " '" + path + "'";
  std::string bytes;
  if (path == "-") {
    if (const int error = ReadAll(STDIN_FILENO, bytes)) throw SystemFailure("read", name, error);
    return bytes;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemFailure("read", name, errno);
  const int error = ReadAll(fd, bytes);
  ::close(fd);
  if (error != 0) throw SystemFailure("read", name, error);
  return bytes;
}

namespace {

// What a file that is not a regular one is, for messages: "a pipe".
std::string KindOfStream(const struct stat& status, bool terminal) {
  if (S_ISFIFO(status.st_mode)) return "a pipe";
  if (S_ISSOCK(status.st_mode)) return "a socket";
  if (terminal) return "a terminal";
  return "a device";
}

}  // namespace

ResponsePlace StandardOutputPlace() {
  ResponsePlace place;
  place.kind = ResponsePlace::Kind::kStandardOutput;
  place.name = "standard output";
  struct stat status;
  if (::fstat(STDOUT_FILENO, &status) != 0) {
    place.stream = "standard output is not open";
  } else if (!S_ISREG(status.st_mode)) {
    place.stream = "standard output is " + KindOfStream(status, ::isatty(STDOUT_FILENO) == 1);
  }
  return place;
}

ResponsePlace PathPlace(const std::string& path) {
  ResponsePlace place;
  place.name = "'" + path + "'";
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    place.kind = ResponsePlace::Kind::kFile;
    place.path = path;
    return place;
  }
  if (S_ISDIR(status.st_mode)) throw SystemFailure("write", place.name, EISDIR);
  if (!S_ISREG(status.st_mode)) {
    // A device or a pipe has no content to replace: it is written directly.
    place.kind = ResponsePlace::Kind::kDevice;
    place.path = path;
    place.stream = place.name + " is " + KindOfStream(status, false);
    return place;
  }
  // Through a symbolic link the file it leads to is replaced, not the link.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) throw SystemFailure("write", place.name, errno);
  place.kind = ResponsePlace::Kind::kFile;
  place.path = resolved;
  std::free(resolved);
  return place;
}

ResponseTarget::ResponseTarget(const ResponsePlace& place) : name_(place.name) {
  if (place.kind == ResponsePlace::Kind::kStandardOutput) {
    fd_ = STDOUT_FILENO;
    return;
  }
  if (place.kind == ResponsePlace::Kind::kDevice) {
    fd_ = ::open(place.path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw SystemFailure("write", name_, errno);
    owns_fd_ = true;
    return;
  }
  final_ = place.path;
  struct stat status;
  const bool replaces = ::stat(final_.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  temporary_ = final_ + "." + std::to_string(::getpid()) + ".tmp";
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    throw SystemFailure("write", name_, error);
  }
  owns_fd_ = true;
  // The new response keeps the permissions of the one it replaces.
  if (replaces) (void)::fchmod(fd_, status.st_mode & 07777);
}

ResponseTarget::~ResponseTarget() {
  if (owns_fd_ && fd_ >= 0) ::close(fd_);
  if (!temporary_.empty() && !delivering_) ::unlink(temporary_.c_str());
}

void ResponseTarget::Append(std::string_view bytes) {
  if (fd_ < 0) throw std::logic_error("the response to " + name_ + " was already stored");
  if (const int error = WriteAll(fd_, bytes)) throw SystemFailure("write", name_, error);
}

void ResponseTarget::Store() {
  if (fd_ < 0) throw std::logic_error("the response to " + name_ + " was already stored");
  struct stat status;
  const bool regular = ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
  int error = 0;
  // On disk before anything is confirmed; a pipe or a device has no disk.
  if (regular && ::fsync(fd_) != 0) error = errno;
  if (owns_fd_ && ::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error != 0) throw SystemFailure("write", name_, error);
}

void ResponseTarget::Deliver() {
  if (temporary_.empty()) return;
  delivering_ = true;
  if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
    throw std::runtime_error("cannot put the response in place as " + name_ + ": " +
                             std::strerror(errno) + "; it is complete in '" + temporary_ + "'");
  }
  // The rename is durable only once the folder that holds it is on disk.
  const std::string folder = std::filesystem::path(final_).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  if (fd >= 0) {
    if (::fsync(fd) != 0 && errno != EINVAL) error = errno;
    ::close(fd);
  }
  if (error != 0) {
    throw std::runtime_error("the response is in place as " + name_ +
                             ", but its folder cannot be flushed to disk: " + std::strerror(error));
  }
}

}  // namespace gateway::host
