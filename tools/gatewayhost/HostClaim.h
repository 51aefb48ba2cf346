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
// `path` holds orders a run handed over (see HoldsHandedOverOrders) and
// `kept_only_for_same_bytes` is false, or when the lock file cannot be made.
class ResponseClaim {
 public:
  // `name` is how messages name the file ("'out/response-1.xml'"). With
  // `kept_only_for_same_bytes` (a run that names its hand-over, whose retry
  // gives back the same response) a file holding handed-over orders is
  // claimed all the same; the run must then replace it only with the same
  // bytes (see CheckReplacement).
  ResponseClaim(const std::string& path, const std::string& name,
                bool kept_only_for_same_bytes = false);
  // Releases the claim.
  ~ResponseClaim();
  ResponseClaim(const ResponseClaim&) = delete;
  ResponseClaim& operator=(const ResponseClaim&) = delete;

  // Removes the lock file and lets go of it; the next run may claim the file
  // (and finds the response this run put there). Does nothing the second time.
  void Release() noexcept;

  const std::string& LockPath() const { return lock_path_; }

  // Raises std::runtime_error, naming the file, when the file at the claimed
  // path held handed-over orders when it was claimed and the response stored
  // at `replacement` is not the same bytes: a response holding orders is
  // never replaced by another. Does nothing otherwise.
  void CheckReplacement(const std::string& replacement) const;

 private:
  std::string path_;
  std::string name_;
  std::string lock_path_;
  int fd_ = -1;
  bool holds_orders_ = false;  // the file held handed-over orders when claimed
};

// True when the file at `path` holds rows of orders a run handed over: a
// Row element, in a response that does not end with the dry-run mark. False
// when there is no file (or it holds no rows: Help, a failure, no orders
// waiting, a dry run). Raises std::runtime_error, naming it as `name`, when
// it cannot be read or is no regular file.
bool HoldsHandedOverOrders(const std::string& path, const std::string& name);

}  // namespace gateway::host
