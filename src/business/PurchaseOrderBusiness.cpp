#include "business/PurchaseOrderBusiness.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "business/HelpOperater.h"
#include "business/OrderKeys.h"
#include "business/OrderPiece.h"
#include "business/UnwritableValue.h"
#include "config/FreedMemory.h"
#include "data/DataController.h"
#include "data/DataSet.h"
#include "data/Driver.h"
#include "pools/DataPool.h"
#include "pools/ListPools.h"
#include "pools/TextPools.h"
#include "text/SqlTokens.h"

namespace gateway {

namespace {

// Purchase-order lines with their headers and master data, restricted to
// suppliers and lines that may be handed over. "$$" stands for the factory
// database; every blank is part of the text.
const char kBaseStatement[] =
    " SELECT PURTC.*,  TD001,TD002,TD003,TD004,TD005,TD006,TD007,TD008,TD009,TD010,"
    "  TD011,TD012,TD013,TD014,TD015,TD016,TD017,TD018, CASE WHEN TC018='1' THEN '1.应税内含'"
    "       WHEN TC018='2' THEN '2.应税外加'       WHEN TC018='3' THEN '3.零税率'"
    "       WHEN TC018='4' THEN '4.免税'       WHEN TC018='9' THEN '9.不计税'"
    "  END TC018C, TD019,TD020,  TD021,TD022,TD023,TD024,TD025,TD026,TD027,TD028,TD029,TD030,"
    "  TD031,TD032,TD033,TD034,TD035,TD036,TD037,TD038,TD039,TD040,"
    "  TD041,TD042,TD043,TD044,TD045,TD046,TD047,  MF002,MV002,MB002,MA002,MC002,NA003"
    "  FROM $$PURTC AS PURTC  LEFT JOIN $$PURTD AS PURTD ON TC001=TD001 AND TC002=TD002"
    "  LEFT JOIN $$PURMA AS PURMA ON TC004=MA001  LEFT JOIN $$CMSMF AS CMSMF ON TC005=MF001"
    "  LEFT JOIN $$CMSMV AS CMSMV ON TC011=MV001  LEFT JOIN $$CMSMB AS CMSMB ON TC010=MB001"
    "  LEFT JOIN $$CMSNA AS CMSNA ON TC027=NA002 AND NA001='1'  LEFT JOIN $$CMSMC AS CMSMC ON TD007=MC001"
    "  WHERE MA069='Y' AND TD018='Y' ";

}  // namespace

const char* TPurchaseOrderGetData::BaseStatement() { return kBaseStatement; }

TPurchaseOrderGetData::TPurchaseOrderGetData(TBusinessBase* business)
    : TGetDataOperater(business),
      hand_over_(*this, [this](const std::string& reason, int code) {
        if (code == kHandOverOutcomeUnknown) return ReportOutcomeUnknown(reason);
        ReportNotHandedOver(reason);
      }) {
  BaseSQL.emplace_back(kBaseStatement);
}

int32_t TPurchaseOrderGetData::QueryInterface(const Guid& iid, void** object) {
  if (iid == kIID_IHandOver) return hand_over_.QueryInterface(iid, object);
  if (iid == kIID_IHandOverRecord) return record_.QueryInterface(iid, object);
  return TGetDataOperater::QueryInterface(iid, object);
}

void TPurchaseOrderGetData::NewRequest() {
  hand_over_.AbandonKept(
      "A new request arrived before the hand-over was confirmed, so no order was marked");
}

void TPurchaseOrderGetData::StartResponse() {
  hand_over_.NewResponse();
  record_.NewExecution();
  piece_.reset();
  cursor_request_.reset();
  from_start_.clear();
  eligible_up_to_.clear();
  TGetDataOperater::StartResponse();
}

void TPurchaseOrderGetData::BeforeExecute(bool& continue_execution) {
  TGetDataOperater::BeforeExecute(continue_execution);
  std::optional<std::string> key;
  TBasePool* found = nullptr;
  if (GetInputPool()->Pools().TryFindOfClass<TTextNodePool>("HandOverKey", found)) {
    key = static_cast<TTextNodePool*>(found)->Text;
  }
  // A repeated key is answered from the ledger: nothing runs.
  if (record_.BeforeHandOver(key, GetInputPool()->RequestText())) continue_execution = false;
}

std::string TPurchaseOrderGetData::ComposeStatement(const TOuterStatement& parts) {
  piece_ = RequestedPiece(GetInputPool()->Pools());
  from_start_.clear();
  eligible_up_to_.clear();
  cursor_request_.reset();
  if (!piece_) return TGetDataOperater::ComposeStatement(parts);
  TDataController& controller = *Business()->GetDataController();
  const Dialect& dialect = controller.GetDialect();
  std::string statement = OrderPieceStatement(parts, *piece_, dialect);
  // Uncounted pieces ranked by the order keys go on after the last order of
  // the piece before, when this is the same request again and that piece was
  // handed over (its last order is marked): the database then starts at that
  // order instead of reading past every order handed over since the start.
  // A piece that finds too few orders there is chosen from the start again
  // (OpenDataSet), so orders that became eligible behind it are not left.
  if (piece_->count_remaining || !RankedByKeysAscending(parts, dialect)) {
    cursor_.reset();
    return statement;
  }
  const std::string& request = GetInputPool()->RequestText();
  if (cursor_ && cursor_->request == request) {
    const TDataController::TLookup mark =
        controller.LookupText(OrderMarkedQuery(cursor_->last.first, cursor_->last.second), "N");
    if (mark.Found && mark.Text == "1") {
      from_start_ = std::move(statement);
      eligible_up_to_ = EligibleUpToQuery(parts, dialect, cursor_->last);
      statement = OrderPieceStatementAfter(parts, *piece_, dialect, cursor_->last);
    }
  }
  cursor_.reset();
  cursor_request_ = request;
  return statement;
}

void TPurchaseOrderGetData::AfterExecute() {
  TGetDataOperater::AfterExecute();
  if (!piece_) return;
  const long long remaining = RemainingOrders(*GetDataSet(), piece_->max_orders);
  auto said = std::make_unique<TTextNodePool>();
  if (piece_->count_remaining) {
    said->SetNodeName("Remaining");
    said->Text = std::to_string(remaining);
  } else {
    said->SetNodeName("OrdersRemain");
    said->Text = remaining > 0 ? "Yes" : "No";
  }
  GetOutputPool()->Pools().Add(std::move(said));
}

DataSet* TPurchaseOrderGetData::OpenDataSet(const std::string& statement) {
  TBasePool* properties = nullptr;
  if (GetInputPool()->Pools().TryFindOfClass<TGetDataPropertyListPool>("PropertyList",
                                                                      properties)) {
    CheckOrderKeysRequested(static_cast<TGetDataPropertyListPool*>(properties)->Strings);
  }
  hand_over_.Begin();
  // Another host with the same key may have committed while this one waited
  // for the lock; Finish then rolls back and answers with its response.
  record_.CheckKeyUnderLock();
  DataSet* rows = TGetDataOperater::OpenDataSet(statement);
  // After the piece before, too few orders for a whole piece and the one
  // beyond: unless no order up to there is eligible (then these are the
  // first orders, and none remains beyond them), the piece is chosen from
  // the start, in the same transaction.
  if (!from_start_.empty() && rows->Active() &&
      RemainingOrders(*rows, piece_->max_orders) == 0) {
    const TDataController::TLookup behind =
        Business()->GetDataController()->LookupText(eligible_up_to_, "N");
    if (!behind.Found || behind.Text != "0") rows = TGetDataOperater::OpenDataSet(from_start_);
  }
  // Nothing to hand over: nothing to commit, and the lock goes at once.
  if (!rows->Active() || rows->IsEmpty()) hand_over_.Rollback();
  return rows;
}

void TPurchaseOrderGetData::Finish() {
  if (record_.Replaying()) {
    hand_over_.Rollback();
    return AnswerFromLedger();
  }
  if (HasError()) {
    // A failed request hands nothing over; its response holds only the failure.
    hand_over_.Rollback();
    ReportNotHandedOver(Error().Message);
    return;
  }
  TGetDataOperater::Finish();
  // The marking names the orders by the keys the response delivers.
  try {
    CheckDeliveredKeys();
  } catch (const std::exception& error) {
    return FailHandOver(error.what());
  }
  // An order marked as handed over that the host never receives is lost, so
  // the response is produced before anything is marked, and kept for the
  // host's read. If it cannot be produced, nothing is marked and the host
  // reads the reason instead of the rows.
  std::string response;
  try {
    response = GetOutputPool()->Produce();
    if (response.empty()) throw Exception("The response document is not well-formed XML");
  } catch (const std::exception& error) {
    std::string reason = error.what();
    TBasePool* data = nullptr;
    if (GetDataSet() != nullptr && GetOutputPool()->Pools().TryFindOfClass<TDataPool>("Data", data)) {
      const std::string value =
          DescribeUnwritableValue(*GetDataSet(), static_cast<TDataPool*>(data)->Columns());
      if (!value.empty()) reason = value;
    }
    return FailHandOver("The response could not be produced, so no order was marked: " + reason);
  }
  if (hand_over_.Open()) {
    MarkedOrders marked;
    try {
      record_.Packing(response);
      marked = MarkOrders();
    } catch (const std::exception& error) {
      return FailHandOver(
          std::string("An order could not be marked as handed over, so no order was marked: ") +
          error.what());
    }
    // The ledger's entry goes into the same transaction, after the marks and
    // before the commit: never an entry without marks, nor marks without one.
    try {
      record_.Record(marked.orders, marked.count);
    } catch (const std::exception& error) {
      hand_over_.Rollback();
      // The entry may have failed because another host committed the key.
      try {
        if (record_.TakenByAnother()) return AnswerFromLedger();
      } catch (const Exception& refusal) {
        Error().Code = refusal.HelpContext();
        return FailHandOver(refusal.Message());
      }
      return FailHandOver(
          std::string("The hand-over could not be recorded in the ledger, so no order was "
                      "marked: ") +
          error.what());
    }
    // The next piece of the same request goes on after this one's last order.
    if (cursor_request_) cursor_ = PieceCursor{*cursor_request_, marked.last};
    // Committed once the host has the response: at its read, or at its
    // Confirm after the read.
    hand_over_.Keep();
  } else if (GetDataSet() != nullptr && GetDataSet()->Active() && !GetDataSet()->IsEmpty()) {
    // Rows read outside a hand-over could be in another response as well.
    return FailHandOver("The rows were not read inside a hand-over, so no order was marked");
  }
  const bool large = response.size() >= kLargeRequestBytes;
  GetOutputPool()->KeepRenderedXML(std::move(response));
  // The request's working memory (the query's buffers, the rendering's frame)
  // goes back to the system; what remains is the result and the response.
  if (large) ReturnFreedMemory();
}

void TPurchaseOrderGetData::CheckDeliveredKeys() {
  TBasePool* data = nullptr;
  if (GetDataSet() == nullptr || !GetDataSet()->Active() ||
      !GetOutputPool()->Pools().TryFindOfClass<TDataPool>("Data", data)) {
    return;
  }
  TBasePool* properties = nullptr;
  const std::vector<std::string> none;
  CheckOrderKeysDelivered(
      static_cast<TDataPool*>(data)->FieldList(),
      GetInputPool()->Pools().TryFindOfClass<TGetDataPropertyListPool>("PropertyList", properties)
          ? static_cast<TGetDataPropertyListPool*>(properties)->Strings
          : none,
      *GetDataSet(), piece_ ? 1 : 0);
}

TPurchaseOrderGetData::MarkedOrders TPurchaseOrderGetData::MarkOrders() {
  MarkedOrders result;
  DataSet& rows = *GetDataSet();
  TDataController& controller = *Business()->GetDataController();
  // The lines of one order give the same statement: within the request's
  // transaction a second run would change nothing, so each runs (and is
  // logged) once. A database server gets them in batches, several in one
  // round trip, each still logged as the statement it runs. They go while
  // the rows are read, a batch at a time, so that no more than a batch of
  // statements is held beside the response.
  constexpr size_t kStatementsPerCall = 1000;
  OrderKeySet marked;
  OrderKeySet::const_iterator last_row = marked.end();  // the keys of the latest row
  std::vector<std::string> statements;
  int64_t changed = -1;  // the counts the driver told, summed; -1: none told
  const auto run_statements = [&] {
    if (statements.empty()) return;
    DriverConnection::AddChanged(changed, controller.ExecuteSQLBatch(statements));
    statements.clear();
  };
  for (rows.First(); !rows.Eof(); rows.Next()) {
    // The keys as the database holds and compares them: read as the response
    // writes them, a key's trailing blanks (a char(n) column) would be gone,
    // and the statement would name no order.
    const auto [order, added] = marked.emplace(rows.FieldByName("TC001").StoredText(),
                                               rows.FieldByName("TC002").StoredText());
    last_row = order;
    if (!added) continue;
    if (record_.ListsOrders()) {
      result.orders.push_back(
          {rows.FieldByName("TC001").AsString(), rows.FieldByName("TC002").AsString()});
    }
    statements.push_back(OrderMarkStatement(order->first, order->second, 'Y'));
    if (statements.size() == kStatementsPerCall) run_statements();
  }
  run_statements();
  result.count = static_cast<int64_t>(marked.size());
  if (last_row != marked.end()) result.last = *last_row;
  // An order the response delivers but the marking misses would be delivered
  // again by every later request. Each statement names one order by its
  // whole key, so the rows changed together fall short when one found none
  // (or when the driver could not tell some counts); then the marks, read
  // inside the transaction, name the order missed. A count the driver cannot
  // tell at all (-1) is taken as it comes.
  if (changed >= 0 && changed < result.count) {
    for (const auto& [tc001, tc002] : marked) {
      const TDataController::TLookup mark =
          controller.LookupText(OrderMarkedQuery(tc001, tc002), "N");
      if (mark.Found && mark.Text == "1") continue;
      throw Exception("the order " + SqlLiteral(tc001) + "-" + SqlLiteral(tc002) +
                      " was not marked: no order of PURTC has these keys as the database "
                      "compares them");
    }
    // Every order is marked: a driver told the count of only some statements.
  }
  // Should the commit's answer be lost, a new session learns from the
  // orders' marks whether it took effect.
  if (!hand_over_.KnowsTransaction()) hand_over_.WatchOrders(std::move(marked));
  return result;
}

void TPurchaseOrderGetData::AnswerFromLedger() {
  Error() = TOperateError{};
  TBasePool* found = nullptr;
  if (GetOutputPool()->Pools().TryFindOfClass<TDataPool>("Data", found)) {
    static_cast<TDataPool*>(found)->SetDataSet(nullptr);
  }
  TGetDataOperater::Finish();
  // The stored response, byte for byte, is what the host reads.
  GetOutputPool()->KeepRenderedXML(record_.ReplayResponse());
}

void TPurchaseOrderGetData::FailHandOver(const std::string& reason) {
  hand_over_.Rollback();
  ReportNotHandedOver(reason);
}

void TPurchaseOrderGetData::ReportOutcomeUnknown(const std::string& reason) {
  Error().Code = kHandOverOutcomeUnknown;
  Error().Message = reason;
  TOutputPool* output = GetOutputPool();
  output->ForgetRenderedXML();
  TBasePool* found = nullptr;
  if (output->Pools().TryFindOfClass<TTextNodePool>("Status", found)) output->Pools().Remove(found);
  TGetDataOperater::Finish();
}

void TPurchaseOrderGetData::ReportNotHandedOver(const std::string& reason) {
  record_.NothingHandedOver();
  if (Error().Code == 0) Error().Code = -1;
  Error().Message = reason;
  TOutputPool* output = GetOutputPool();
  output->ForgetRenderedXML();
  TBasePool* found = nullptr;
  if (output->Pools().TryFindOfClass<TDataPool>("Data", found)) {
    static_cast<TDataPool*>(found)->SetDataSet(nullptr);
  }
  // A "Status" written for the execution's success goes again, so that the
  // output reads as that of any failed execution: "Error", then "Status".
  if (output->Pools().TryFindOfClass<TTextNodePool>("Status", found)) output->Pools().Remove(found);
  // What would have remained after a piece that was not handed over.
  for (const char* remaining : {"Remaining", "OrdersRemain"}) {
    if (output->Pools().TryFindOfClass<TTextNodePool>(remaining, found)) {
      output->Pools().Remove(found);
    }
  }
  TGetDataOperater::Finish();
}

TPurchaseOrderBusiness::TPurchaseOrderBusiness() {
  // Operators are reference counted: the list's reference owns each one.
  get_data_ = new TPurchaseOrderGetData(this);
  GetOperaterList()->Add(get_data_);
  GetOperaterList()->Add(new THelpOperater(this));
}

int32_t TPurchaseOrderBusiness::QueryInterface(const Guid& iid, void** object) {
  if (iid == kIID_ILedger) return ledger_.QueryInterface(iid, object);
  return TBusinessBase::QueryInterface(iid, object);
}

TPurchaseOrderBusiness::~TPurchaseOrderBusiness() {
  // A host may still hold the operator; its hand-over must not outlive the
  // business object it was made for.
  get_data_->AbandonHandOver(
      "The business object was ended before the hand-over was confirmed, so "
      "no order was marked");
}

}  // namespace gateway
