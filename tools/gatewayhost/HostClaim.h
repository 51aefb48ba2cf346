// A run's claim on a response file: taken before any request runs and held
// until the response is in place, so that two runs writing into one folder
// never replace each other's responses, and no run replaces a response whose
// orders were handed over.
#pragma once

#include <string>

namespace gateway::host {

// The claim on the response file `path`: the lock file `path`.lock beside it,
// created when missing and locked (flock) while the claim is held; the
// system lets go of the lock when the host ends, whichever way. It holds the
// process id of the run that holds it, for the message another run gives.
//
// Taking it raises std::runtime_error, with the response file untouched and
// no claim held, when another run holds the claim, when the file already at
// `path` holds orders a run handed over (see HoldsHandedOverOrders), or when
// the lock file cannot be made.
class ResponseClaim {
 public:
  // `name` is how messages name the file ("'out/response-1.xml'").
  ResponseClaim(const std::string& path, const std::string& name);
  // Releases the claim.
  ~ResponseClaim();
  ResponseClaim(const ResponseClaim&) = delete;
  ResponseClaim& operator=(const ResponseClaim&) = delete;

  // Removes the lock file and lets go of it; the next run may claim the file
  // (and finds the response this run put there). Does nothing the second time.
  void Release() noexcept;

  const std::string& LockPath() const { return lock_path_; }

 private:
  std::string lock_path_;
  int fd_ = -1;
};

// True when the file at `path` holds rows of orders a run handed over: a
// Row element, in a response that does not end with the dry-run mark. False
// when there is no file (or it holds no rows: Help, a failure, no orders
// waiting, a dry run). Raises std::runtime_error, naming it as `name`, when
// it cannot be read or is no regular file.
bool HoldsHandedOverOrders(const std::string& path, const std::string& name);

}  // namespace gateway::host
