/*
 * Gives the GetData operator its ledger side. BeforeHandOver checks the request's key, requires
 * the ledger's tables, prunes when due and looks the key up. CheckKeyUnderLock repeats that lookup
 * once the lock is held. Packing starts the request's and response's packing on a thread, and
 * Record waits for it and writes the entry inside the hand-over's transaction. After a failure,
 * TakenByAnother and NothingHandedOver decide what the host is told. FindKey is the one place that
 * sets replay_ and the last_* values for a replayed hand-over, so any of the lookups can turn the
 * request into a replay.
 */
#include "business/HandOverRecord.h"

#include <unistd.h>

#include <memory>
#include <system_error>

#include "business/Ledger.h"
#include "config/Errors.h"
#include "config/GatewayConfigU.h"
#include "config/Warnings.h"
#include "data/DataController.h"
#include "data/ledger/LedgerStore.h"
#include "pools/GlobleParams.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

TDataController& Controller() { return *GlobleParams().DataController(); }

// Characters of UTF-8 text: every byte that does not continue a character.
size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  // A UTF-8 continuation byte has the top bits 10, so only lead bytes are counted: "é" is two
  // bytes, 0xC3 0xA9, and 0xA9 & 0xC0 is 0x80, so it counts as one character.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace

int32_t THandOverRecord::QueryInterface(const Guid& iid, void** object) {
  if (object == nullptr) return kNoInterface;
  if (iid == kIID_IHandOverRecord) {
    *object = static_cast<IHandOverRecord*>(this);
    AddRef();
    return kInterfaceOk;
  }
  return operater_.QueryInterface(iid, object);
}

void THandOverRecord::NewExecution() {
  packed_ = {};  // waits for a packing still under way
  key_.clear();
  keyed_ = false;
  request_.clear();
  ledger_on_ = false;
  replay_.reset();
  last_id_ = 0;
  last_orders_ = 0;
  last_replay_ = false;
}

bool THandOverRecord::BeforeHandOver(const std::optional<std::string>& key,
                                     const std::string& request) {
  keyed_ = key.has_value();
  key_ = key.value_or("");
  request_ = request;
  ledger_on_ = GatewayConfig().LedgerEnabled;
  if (keyed_) {
    if (!ledger_on_) {
      throw ERequestRefused(
          "The request carries a HandOverKey, but the hand-over ledger is switched off in "
          "GatewayConfig.ini, and a key cannot be honoured without it, so nothing ran: switch "
          "the ledger on ([Ledger] Enabled=Y) or send the request without HandOverKey");
    }
    // A key made only of blanks is refused as empty, since it would name no request of its own.
    if (Trim(key_).empty()) {
      throw ERequestRefused("The request's HandOverKey is empty, so nothing ran: a key names "
                            "one request, give it a text of its own");
    }
    // The limit is in characters, not bytes: 200 characters of three bytes each (600 bytes) still
    // pass.
    if (CharacterCount(key_) > kMaxKeyLength) {
      throw ERequestRefused("The request's HandOverKey is longer than " +
                            std::to_string(kMaxKeyLength) + " characters, so nothing ran");
    }
  }
  // With the ledger off, an unkeyed request runs with no ledger work at all; a keyed one was
  // already refused above.
  if (!ledger_on_) return false;
  if (!LedgerStore(Controller()).TablesExist()) {
    throw ERequestRefused(MissingLedgerTablesMessage() + "; nothing ran");
  }
  PruneWhenDue();
  // Only a keyed request can be answered from the ledger; an unkeyed one always runs.
  return keyed_ && FindKey();
}

void THandOverRecord::PruneWhenDue() {
  const int days = GatewayConfig().LedgerRetentionDays;
  if (days <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  // The time is stored before the prune runs, so a failing prune is tried again only after an
  // hour, not on every request; the first call of each object always prunes.
  if (last_prune_ && now - *last_prune_ < std::chrono::hours(1)) return;
  last_prune_ = now;
  try {
    PruneLedger(days);
  } catch (const std::exception& error) {
    WriteWarning("TPurchaseOrderGetData", "THandOverRecord", "PruneWhenDue",
                 "the hand-over ledger could not be pruned of entries older than " +
                     std::to_string(days) + " days: " + error.what());
  }
}

bool THandOverRecord::FindKey() {
  LedgerStore store(Controller());
  const std::optional<KeyedLedgerEntry> keyed = store.FindKey(key_);
  if (!keyed) return false;
  const std::string entry = "hand-over " + std::to_string(keyed->Id);
  // The request text is compared by digest, so any byte of difference makes it another request,
  // and the key is refused.
  if (keyed->RequestSha256 != Sha256Hex(request_)) {
    throw ERequestRefused("The HandOverKey '" + key_ + "' belongs to " + entry +
                              ", which answered another request, so nothing ran: a key names "
                              "one request; send this one with a key of its own",
                          kHandOverKeyReused);
  }
  if (keyed->Returned) {
    throw ERequestRefused("The HandOverKey '" + key_ + "' belongs to " + entry +
                              ", which was returned (its orders were given back), so its "
                              "response is no longer valid and nothing ran: send the request "
                              "with a new key",
                          kHandOverKeyReused);
  }
  // The host then learns the earlier hand-over's id and order count, as if this request had made
  // it.
  replay_ = store.Response(keyed->Id);
  last_id_ = keyed->Id;
  last_orders_ = keyed->OrderCount;
  last_replay_ = true;
  return true;
}

void THandOverRecord::CheckKeyUnderLock() {
  // FindKey may also raise the refusals of BeforeHandOver, which pass through unchanged.
  if (keyed_ && ledger_on_ && FindKey()) throw EHandOverKeyTaken();
}

void THandOverRecord::Packing(const std::string& response) {
  if (!ledger_on_) return;
  // The thread owns copies of what it packs: the operator's texts may change
  // meanwhile.
  const auto texts = std::make_shared<const std::pair<std::string, std::string>>(request_, response);
  const auto pack = [texts] { return std::make_pair(Pack(texts->first), Pack(texts->second)); };
  try {
    // std::async raises std::system_error when it cannot start a thread; the deferred form then
    // runs the packing inside the get() call in Record.
    packed_ = std::async(std::launch::async, pack);
  } catch (const std::system_error&) {
    // No thread to be had: packed when Record asks for it.
    packed_ = std::async(std::launch::deferred, pack);
  }
}

void THandOverRecord::Record(const std::vector<LedgerOrder>& orders, int64_t order_count) {
  // The count is kept even with the ledger off, so LastOrderCount answers either way; last_id_
  // stays 0 from NewExecution.
  last_orders_ = order_count;
  if (!ledger_on_) return;
  if (!packed_.valid()) throw Exception("The response was not packed for the hand-over ledger");
  // get() waits for the thread and raises anything Pack raised; it also empties the future, so a
  // second Record without a new Packing fails the check above.
  auto [request, response] = packed_.get();
  NewLedgerEntry entry;
  entry.HandedOverAt = LedgerTime();
  entry.HostName = LedgerHostName();
  entry.ProcessId = static_cast<int64_t>(::getpid());
  entry.Partner = partner_;
  entry.Factory = GlobleParams().Factory;
  entry.HandOverKey = keyed_ ? key_ : std::string();
  entry.Request = std::move(request);
  entry.Response = std::move(response);
  entry.Orders = orders;
  last_id_ = LedgerStore(Controller()).Insert(entry);
}

bool THandOverRecord::TakenByAnother() {
  if (!keyed_ || !ledger_on_) return false;
  try {
    // Refusals still reach the caller; any other failure of the lookup (a database error, say) is
    // read as "not taken", and the rolled-back failure stands.
    return FindKey();
  } catch (const ERequestRefused&) {
    throw;
  } catch (const std::exception&) {
    return false;
  }
}

void THandOverRecord::NothingHandedOver() {
  packed_ = {};
  // A replayed hand-over keeps the id and count it learnt from the ledger.
  if (last_replay_) return;
  last_id_ = 0;
  last_orders_ = 0;
}

}  // namespace gateway
