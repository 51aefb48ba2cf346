// Reading request files and writing responses, with failures as one-line
// messages that name the file and the system's reason.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace gateway::host {

// "cannot <action> <name>: <the system's text for error>".
std::runtime_error SystemFailure(const std::string& action, const std::string& name, int error);

// The whole content of a file as bytes; "-" reads standard input. `what`
// names the file's role in the message of a failure ("request", "init file").
// Raises std::runtime_error when the file cannot be read.
std::string ReadInput(const std::string& path, const std::string& what);

// Where a response goes, decided before any request runs.
struct ResponsePlace {
  enum class Kind {
    kFile,            // a response file: written beside it, then renamed into place
    kStandardOutput,  // written directly to standard output
    kDevice,          // a path that is no regular file (a device, a pipe): written directly
  };
  Kind kind = Kind::kStandardOutput;
  // kFile: the file the response is put at (a symbolic link resolved to the
  // file it leads to); kDevice: the path as given.
  std::string path;
  // How messages name it: "'out.xml'" or "standard output".
  std::string name;
  // Set when what the response is written into can neither be flushed to disk
  // nor tell whether its reader kept the response (a pipe, a terminal, a
  // socket, a device): says what it is ("standard output is a pipe").
  // Empty for a response file and for standard output redirected to one.
  std::string stream;
};

// Standard output as the run finds it.
ResponsePlace StandardOutputPlace();
// The file at `path`, or the device or pipe it names. Raises
// std::runtime_error for a folder, and when a symbolic link cannot be followed.
ResponsePlace PathPlace(const std::string& path);

// Writes one response to its place.
//
// A response file is written in full to a new file beside it,
// TARGET.<pid>.tmp (pid: the host's process id), flushed to disk, and only
// then renamed into place by Deliver: an existing response file is replaced
// whole or not at all, never cut or half overwritten. The new file is made
// when the target is made, so that an output that cannot be written is found
// before the request runs. Standard output and a device or pipe are written
// directly; a regular file behind standard output is flushed to disk as well.
class ResponseTarget {
 public:
  explicit ResponseTarget(const ResponsePlace& place);
  // Removes the temporary file unless Deliver has started.
  ~ResponseTarget();
  ResponseTarget(const ResponseTarget&) = delete;
  ResponseTarget& operator=(const ResponseTarget&) = delete;

  // Writes the next bytes of the response. Raises std::runtime_error.
  void Append(std::string_view bytes);
  // Ends the response: flushed to disk where the target is a file, and the
  // file closed. Raises std::runtime_error when that fails.
  void Store();
  // Puts the stored response in place: renames the temporary file over the
  // target and flushes the folder to disk. From the moment it is called the
  // temporary file is never removed: when the rename fails, the message names
  // it. Does nothing for a stream. Raises std::runtime_error.
  void Deliver();

  // Keeps the written response where it is, never removed, and not put in
  // place as the target; returns the temporary file that holds it (empty
  // for a stream, which has it already).
  const std::string& KeepAside() {
    delivering_ = true;
    return temporary_;
  }

  const std::string& Name() const { return name_; }
  // The temporary file the response is written to; empty for a stream.
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  std::string name_;
  std::string final_;      // where Deliver puts the response; empty for a stream
  std::string temporary_;  // empty for a stream
  int fd_ = -1;
  bool owns_fd_ = false;  // false for standard output
  bool delivering_ = false;
};

}  // namespace gateway::host
