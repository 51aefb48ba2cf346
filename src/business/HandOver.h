// THandOver: the database transaction in which an operator reads the rows it
// returns and marks them as handed over, and the confirm step (IHandOver) a
// host may ask the operator for. Once the rows are marked the transaction
// stays open (Keep) until the host has the response: without the confirm
// step it commits when the host reads the response; with it, when the host
// confirms after reading. Anything else that ends it rolls back.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "business/OrderKeys.h"
#include "gateway/IHandOver.h"
#include "gateway/IOperater.h"

namespace gateway {

class TDataController;

class THandOver final : public IHandOver {
 public:
  // `operater` owns this object; every host reference to IHandOver holds a
  // reference to the operator. `abandoned` rewrites the operator's output
  // when a kept hand-over ends without a commit known to have taken effect;
  // it gets the reason and the code: -1 when nothing was marked,
  // kHandOverOutcomeUnknown when the commit's outcome could not be learnt
  // (the orders of the response may be marked: the output keeps them).
  using Abandoned = std::function<void(const std::string& reason, int code)>;
  THandOver(IOperater& operater, Abandoned abandoned);
  // Rolls back a hand-over still open.
  ~THandOver();
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;

  // IHandOver answers for itself; every other interface is the operator's.
  int32_t QueryInterface(const Guid& iid, void** object) override;
  int32_t AddRef() override;
  // The last host reference switches the confirm step off, abandoning a
  // kept hand-over.
  int32_t Release() override;
  bool Pending() override { return kept_; }
  void Confirm() override;
  void Abandon() override;

  // True while a host holds IHandOver.
  bool ConfirmStep() const { return host_references_ > 0; }
  // True while a transaction of this hand-over is open.
  bool Open() const { return controller_ != nullptr; }

  // A new execution starts: one still open is rolled back (the output it
  // wrote is about to be replaced), and a former abandonment is forgotten.
  void NewResponse();
  // Begins the transaction on the data controller, before the rows are read.
  // Raises when it cannot, with nothing open.
  void Begin();
  // Where the engine cannot tell a transaction's outcome by its number: the
  // orders the hand-over marked, whose marks tell it (OrderMarkedQuery).
  // Given once the orders are marked.
  void WatchOrders(OrderKeySet orders) { watched_ = std::move(orders); }
  // True when a commit's outcome would be learnt by the transaction's number.
  bool KnowsTransaction() const { return !transaction_id_.empty(); }
  // Commits. When the commit raises, learns from a new session whether it
  // took effect: returns normally when it did, raises the commit's failure
  // when it did not (nothing marked), and raises gateway::Exception with
  // kHandOverOutcomeUnknown when that cannot be learnt.
  void Commit();
  // Rolls back; never fails (a failed rollback closes the connection).
  void Rollback() noexcept;
  // Leaves the open transaction for the host's read or Confirm.
  void Keep() {
    kept_ = Open();
    response_read_ = false;
  }
  // The host reads the response: a kept hand-over without the confirm step
  // commits now. When that commit fails, the operator's output is rewritten
  // to say so (the host reads that instead) and a later Confirm raises it.
  void ResponseRead() noexcept;
  // Ends a kept hand-over without commit and reports `reason` through the
  // operator's output; later Confirm calls raise it. Does nothing when none
  // is kept.
  void AbandonKept(const std::string& reason) noexcept;

 private:
  // The data controller the open transaction runs on, while it still exists
  // (a library shut down has closed its connection, which rolled back).
  TDataController* LiveController() const;
  // What a new session finds of a commit that raised.
  enum class Outcome { kCommitted, kRolledBack, kUnknown };
  Outcome LearnOutcome(TDataController& controller) noexcept;

  IOperater& operater_;
  Abandoned abandoned_handler_;
  std::atomic<int32_t> host_references_{0};
  // Ends a kept hand-over that could not be committed: the operator's output
  // and a later Confirm say `reason`.
  void Failed(const std::string& reason, int code = -1) noexcept;

  TDataController* controller_ = nullptr;  // while a transaction is open
  bool kept_ = false;
  bool response_read_ = false;  // the kept hand-over's response was read
  std::string abandoned_;  // why the last kept hand-over ended without commit
  int abandoned_code_ = 0;
  std::string transaction_id_;        // the engine's number of the open transaction
  OrderKeySet watched_;               // see WatchOrders
};

}  // namespace gateway
