// THandOverRecord: what the "GetData" operator knows of its hand-overs, and
// the IHandOverRecord interface through which a host names who takes them and
// learns what the last Execute handed over. With the hand-over ledger switched
// on it also does the ledger's part of a hand-over: the checks before a
// request runs, the entry written inside the hand-over's transaction (after
// the marks, before the commit, so that there is never an entry without marks
// nor marks without an entry), and the answer to a repeated hand-over key: the
// stored response, with nothing run or marked.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/ledger/PackedBytes.h"

#include "gateway/Exception.h"
#include "gateway/IHandOverRecord.h"
#include "gateway/ILedger.h"
#include "gateway/IOperater.h"

namespace gateway {

// Raised under the hand-over's lock when another hand-over committed the
// request's key meanwhile: the operator stops, rolls back and answers with
// that hand-over's response (THandOverRecord::Replaying).
class EHandOverKeyTaken : public Exception {
 public:
  EHandOverKeyTaken()
      : Exception("Another hand-over with the request's HandOverKey committed meanwhile") {}
};

class THandOverRecord final : public IHandOverRecord {
 public:
  // `operater` owns this object; every host reference holds one to the operator.
  explicit THandOverRecord(IOperater& operater) : operater_(operater) {}
  THandOverRecord(const THandOverRecord&) = delete;
  THandOverRecord& operator=(const THandOverRecord&) = delete;

  // IHandOverRecord answers for itself; every other interface is the operator's.
  int32_t QueryInterface(const Guid& iid, void** object) override;
  int32_t AddRef() override { return operater_.AddRef(); }
  int32_t Release() override { return operater_.Release(); }
  void SetTaker(const std::string& partner) override { partner_ = partner; }
  int64_t LastHandOverId() override { return last_id_; }
  int64_t LastOrderCount() override { return last_orders_; }
  bool LastWasReplay() override { return last_replay_; }

  // The longest hand-over key, in characters.
  static constexpr size_t kMaxKeyLength = 200;

  // A new execution: what the last one handed over is forgotten.
  void NewExecution();
  // Before anything of the request runs. Refuses (ERequestRefused) a key
  // without the ledger, a key that is empty or too long, and, with the
  // ledger on, a request when the ledger's tables are missing; refuses a key
  // an earlier different request used (code kHandOverKeyReused). Returns
  // true when a hand-over with the key committed before: the request is
  // answered with its response (Replaying) and nothing runs. `key` is the
  // request's HandOverKey (nullopt: none), `request` its text.
  bool BeforeHandOver(const std::optional<std::string>& key, const std::string& request);
  // Under the hand-over's lock, before anything is read: raises
  // EHandOverKeyTaken when a hand-over with the request's key committed
  // since BeforeHandOver looked (another host with the same key), and the
  // refusals of BeforeHandOver for that hand-over.
  void CheckKeyUnderLock();
  // Once the response is produced, before the marks: with the ledger on, its
  // compression and digest start on a thread of their own, so that they
  // take their time while the orders are marked.
  void Packing(const std::string& response);
  // True when the ledger's entry lists the orders handed over: only then
  // does Record need them.
  bool ListsOrders() const { return ledger_on_; }
  // After the marks, inside the hand-over's transaction: writes the ledger's
  // entry when the ledger is on (with what Packing made, and `orders`), and
  // keeps what the host may learn (`order_count` orders handed over).
  void Record(const std::vector<LedgerOrder>& orders, int64_t order_count);
  // After a hand-over that failed and was rolled back: true when its key
  // turned out to be committed by another hand-over (the entry could not be
  // written for that), which then answers the request (Replaying); raises
  // the refusal when that hand-over's request was another one. False
  // otherwise, when nothing could be learnt as well.
  bool TakenByAnother();
  // The hand-over did not happen after all (rolled back, abandoned).
  void NothingHandedOver();

  // True when the last BeforeHandOver, CheckKeyUnderLock or TakenByAnother
  // found the key committed: ReplayResponse is the answer.
  bool Replaying() const { return replay_.has_value(); }
  const std::string& ReplayResponse() const { return *replay_; }

 private:
  // Looks the key up; sets the replay or raises a refusal. False when no
  // hand-over holds the key.
  bool FindKey();
  // Removes the entries older than [Ledger] RetentionDays, at most once an
  // hour; a failure is a warning: pruning late loses nothing.
  void PruneWhenDue();

  IOperater& operater_;
  std::string partner_;
  // The request of the execution under way.
  std::string key_;
  bool keyed_ = false;
  std::string request_;
  bool ledger_on_ = false;  // as the configuration said when the request began
  // The request and the response, packed while the orders are marked.
  std::future<std::pair<PackedBytes, PackedBytes>> packed_;
  std::optional<std::string> replay_;
  std::optional<std::chrono::steady_clock::time_point> last_prune_;
  // What the host may learn of the last execution.
  int64_t last_id_ = 0;
  int64_t last_orders_ = 0;
  bool last_replay_ = false;
};

}  // namespace gateway
