// IHandOverRecord: what a host may learn and say about the hand-overs of an
// operator that hands rows over ("GetData"), for its own records and for the
// hand-over ledger. A host obtains it from the operator with
// IOperater::QueryInterface and kIID_IHandOverRecord; a module or an operator
// without it answers kNoInterface, and the host does without.
//
// Threads: like every interface of a module, one call at a time, from the
// thread that drives the operator; a host that serves requests in parallel
// uses one process per request in flight.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/Interface.h"

namespace gateway {

// {5B0F3C52-8E27-4D51-9A61-3C7A2E9D4B18}
inline constexpr Guid kIID_IHandOverRecord = {
    0x5B0F3C52, 0x8E27, 0x4D51, {0x9A, 0x61, 0x3C, 0x7A, 0x2E, 0x9D, 0x4B, 0x18}};

class IHandOverRecord : public IInterface {
 public:
  // Names who takes the next hand-overs of this operator (a partner's name;
  // empty: nobody named). The ledger records it beside the host's name and
  // process id. Stays until set again.
  virtual void SetTaker(const std::string& partner) = 0;
  // The ledger entry that holds the last Execute's response: the new entry of
  // a hand-over, or the stored entry a repeated hand-over key returned; 0 when
  // there is none (the ledger is off, nothing was handed over, or the request
  // failed).
  virtual int64_t LastHandOverId() = 0;
  // How many orders the last Execute's response holds (0 after a failure).
  virtual int64_t LastOrderCount() = 0;
  // True when the last Execute's response is a stored one, returned again for
  // a repeated hand-over key: nothing ran and nothing was marked.
  virtual bool LastWasReplay() = 0;

 protected:
  ~IHandOverRecord() = default;
};

}  // namespace gateway
