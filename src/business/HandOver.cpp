#include "business/HandOver.h"

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "config/Errors.h"
#include "gateway/Exception.h"
#include "data/DataController.h"
#include "pools/GlobleParams.h"

namespace gateway {

THandOver::THandOver(IOperater& operater, Abandoned abandoned)
    : operater_(operater), abandoned_handler_(std::move(abandoned)) {}

THandOver::~THandOver() { Rollback(); }

int32_t THandOver::QueryInterface(const Guid& iid, void** object) {
  if (object == nullptr) return kNoInterface;
  if (iid == kIID_IHandOver) {
    *object = static_cast<IHandOver*>(this);
    AddRef();
    return kInterfaceOk;
  }
  return operater_.QueryInterface(iid, object);
}

int32_t THandOver::AddRef() {
  ++host_references_;
  return operater_.AddRef();
}

int32_t THandOver::Release() {
  if (--host_references_ == 0) {
    AbandonKept(
        "The host let go of the confirm step before it confirmed the hand-over, so no order was "
        "marked");
  }
  // May end the operator, and this object with it.
  return operater_.Release();
}

namespace {

std::string CommitFailure(const std::exception& error) {
  const auto* known = dynamic_cast<const Exception*>(&error);
  if (known != nullptr && known->HelpContext() == kHandOverOutcomeUnknown) return known->Message();
  return std::string("The hand-over could not be committed, so no order was marked: ") +
         error.what();
}

int CommitFailureCode(const std::exception& error) {
  const auto* known = dynamic_cast<const Exception*>(&error);
  return known != nullptr && known->HelpContext() == kHandOverOutcomeUnknown
             ? kHandOverOutcomeUnknown
             : -1;
}

}  // namespace

void THandOver::Confirm() {
  if (!kept_) {
    if (!abandoned_.empty()) throw Exception(abandoned_, abandoned_code_);
    return;  // nothing was handed over
  }
  // Orders the host has not received must not be marked as handed over.
  if (!response_read_) {
    throw Exception(
        "The response has not been read (the output pool's GetXML), so the hand-over was not "
        "confirmed; it stays open");
  }
  try {
    Commit();
  } catch (const std::exception& error) {
    const std::string reason = CommitFailure(error);
    const int code = CommitFailureCode(error);
    Failed(reason, code);
    throw Exception(reason, code);
  }
}

void THandOver::ResponseRead() noexcept {
  if (!kept_) return;
  response_read_ = true;
  if (ConfirmStep()) return;  // the host confirms once it holds the response
  try {
    Commit();
  } catch (const std::exception& error) {
    Failed(CommitFailure(error), CommitFailureCode(error));
  }
}

void THandOver::Abandon() { AbandonKept("The hand-over was abandoned, so no order was marked"); }

void THandOver::AbandonKept(const std::string& reason) noexcept {
  if (!kept_) return;
  Rollback();
  Failed(reason);
}

void THandOver::Failed(const std::string& reason, int code) noexcept {
  try {
    abandoned_ = reason;
    abandoned_code_ = code;
    if (abandoned_handler_) abandoned_handler_(reason, code);
  } catch (...) {
    // The transaction's end is what matters; the output keeps its earlier text.
  }
}

void THandOver::NewResponse() {
  Rollback();
  abandoned_.clear();
  abandoned_code_ = 0;
}

void THandOver::Begin() {
  Rollback();
  TDataController& controller = *GlobleParams().DataController();
  const TKvADOConnection* connection = controller.Connection();
  if (connection != nullptr && connection->InTransaction()) {
    // The connection is shared by every business object of the process.
    throw EDatabaseError(
        "Cannot begin the hand-over: another hand-over is open on the same connection, waiting "
        "for its host to read or confirm its response");
  }
  controller.BeginHandOver();
  controller_ = &controller;
  transaction_id_.clear();
  watched_.clear();
  const std::string id_query = controller.GetDialect().TransactionIdQuery();
  if (id_query.empty()) return;
  const TDataController::TLookup id = controller.LookupText(id_query, "id");
  // Without its number the outcome of a lost commit is learnt from the marks.
  if (id.Found && !id.Text.empty() &&
      id.Text.find_first_not_of("0123456789") == std::string::npos) {
    transaction_id_ = id.Text;
  }
}

void THandOver::Commit() {
  TDataController* controller = LiveController();
  const bool was_open = Open();
  controller_ = nullptr;
  kept_ = false;
  if (!was_open) return;
  if (controller == nullptr) {
    throw EDatabaseError("The library was shut down before the hand-over was committed");
  }
  try {
    controller->Connection()->CommitTrans();
  } catch (const std::exception& error) {
    switch (LearnOutcome(*controller)) {
      case Outcome::kCommitted:
        return;
      case Outcome::kRolledBack:
        throw;
      case Outcome::kUnknown:
        break;
    }
    throw Exception(
        std::string("The hand-over's commit failed and whether it took effect could not be "
                    "learnt, so the orders of this response may be marked as handed over: keep "
                    "the response, and find out whether its orders are marked before they are "
                    "handed over again. The commit's failure: ") +
            error.what(),
        kHandOverOutcomeUnknown);
  }
}

THandOver::Outcome THandOver::LearnOutcome(TDataController& controller) noexcept {
  try {
    TKvADOConnection* connection = controller.Connection();
    if (connection == nullptr) return Outcome::kUnknown;
    // A new session: the failed one may be gone, or in a state that shows
    // nothing of what the engine decided.
    connection->Close();
    if (!transaction_id_.empty()) {
      // A session whose link was cut before its commit arrived is rolled
      // back once the server notices the cut; until then the transaction is
      // "in progress". The wait for that is bounded.
      for (int attempt = 0; attempt < 50; ++attempt) {
        const TDataController::TLookup status = controller.LookupText(
            controller.GetDialect().TransactionStatusQuery(transaction_id_), "status");
        if (status.Found && status.Text == "committed") return Outcome::kCommitted;
        if (status.Found && status.Text == "aborted") return Outcome::kRolledBack;
        if (!status.Found || status.Text != "in progress") return Outcome::kUnknown;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      return Outcome::kUnknown;
    }
    // Every order the hand-over marked, read again. None marked: it did not
    // commit. All marked: it committed, or every order was marked before it
    // (then the database holds what a commit would have left, and the host
    // keeps the orders it holds, as after a commit). Some: nothing tells.
    size_t marked = 0;
    for (const auto& [tc001, tc002] : watched_) {
      const TDataController::TLookup count =
          controller.LookupText(OrderMarkedQuery(tc001, tc002), "N");
      if (!count.Found || (count.Text != "0" && count.Text != "1")) return Outcome::kUnknown;
      if (count.Text == "1") ++marked;
    }
    if (watched_.empty() || (marked != 0 && marked != watched_.size())) return Outcome::kUnknown;
    return marked == 0 ? Outcome::kRolledBack : Outcome::kCommitted;
  } catch (...) {
    return Outcome::kUnknown;
  }
}

void THandOver::Rollback() noexcept {
  TDataController* controller = LiveController();
  controller_ = nullptr;
  kept_ = false;
  if (controller == nullptr || controller->Connection() == nullptr) return;
  TKvADOConnection& connection = *controller->Connection();
  if (!connection.InTransaction()) return;
  try {
    connection.RollbackTrans();  // closes the connection when it fails
  } catch (...) {
  }
}

TDataController* THandOver::LiveController() const {
  if (controller_ == nullptr || !GlobleParamsExist()) return nullptr;
  return GlobleParams().DataController() == controller_ ? controller_ : nullptr;
}

}  // namespace gateway
