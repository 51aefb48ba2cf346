// The piece loop of a run (--pieces): the one request runs again and again,
// each response a piece of at most MaxOrders whole orders written to its own
// numbered file and confirmed before the next piece is asked for, until the
// module says no order remains, or the count is reached.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace gateway::host {

// The number the module's response says remained after its piece (its
// "Remaining" element); none when the response has none, as a response
// without a piece size holds every order.
std::optional<long long> RemainingAfter(const std::string& response);

// Whether the module's response says orders remained after its piece (its
// "OrdersRemain" element, written instead of "Remaining" when the request
// asked not to count them); none when the response has none.
std::optional<bool> OrdersRemainAfter(const std::string& response);

// Refuses (std::runtime_error) a folder that already holds numbered response
// files: a loop would replace them, and each may be the only copy of the
// orders an earlier run handed over.
void CheckPieceFolder(const std::string& directory);

// Decides after each piece whether the loop asks for another. Not thread-safe;
// one per run.
class PieceLoop {
 public:
  // `count`: the most pieces to ask for; none: until none remain.
  explicit PieceLoop(std::optional<size_t> count) : count_(count) {}

  // Whether piece `number` (from 1) may still be asked for.
  bool Allows(size_t number) const { return !count_ || number <= *count_; }

  // After a piece whose response `response` was stored and confirmed: true
  // when another piece should be asked for. Raises std::runtime_error when the
  // backlog did not shrink from one piece to the next (or, when the pieces
  // are not counted, when a piece repeats the one before): a request that
  // does not leave out the orders already handed over would otherwise hand
  // the same ones over for ever.
  bool After(const std::string& response);

 private:
  std::optional<size_t> count_;
  std::optional<long long> last_remaining_;
  std::optional<size_t> last_fingerprint_;
};

}  // namespace gateway::host
