// The purchase-order business object and its "GetData" operator, which reads
// purchase orders (header PURTC with its lines PURTD and the master data
// around them) and marks every order it returned as handed over (TC035 = 'Y').
// Reading, marking and the commit of one request form one database
// transaction (a hand-over), so that every order reaches exactly one
// response: two requests never return the same order, and a request that
// fails marks nothing. The hand-over commits when the host reads the
// response, or, for a host that asked the operator for IHandOver, when it
// confirms after reading; a response never read hands nothing over. A
// request may ask for a piece of at most N whole orders (OrderPiece.h); its
// response then says how many remain ("Remaining"), or, when the request
// asks not to count them, whether any remain ("OrdersRemain").
#pragma once

#include <optional>
#include <string>

#include "business/BusinessObject.h"
#include "business/GetDataOperater.h"
#include "business/HandOver.h"
#include "business/HandOverRecord.h"
#include "business/Ledger.h"
#include "business/OrderPiece.h"

namespace gateway {

class TPurchaseOrderGetData : public TGetDataOperater {
 public:
  explicit TPurchaseOrderGetData(TBusinessBase* business);

  // The base statement: purchase-order lines with their headers and master
  // data; "$$" stands for the factory database.
  static const char* BaseStatement();

  // Also answers kIID_IHandOver, the confirm step, and kIID_IHandOverRecord.
  int32_t QueryInterface(const Guid& iid, void** object) override;
  // A new request abandons a hand-over still waiting for its host.
  void NewRequest() override;
  // The host reads the response: the hand-over commits, unless the host
  // holds the confirm step.
  void ResponseRead() override { hand_over_.ResponseRead(); }
  // Abandons a hand-over still waiting for its host, for `reason`.
  void AbandonHandOver(const std::string& reason) { hand_over_.AbandonKept(reason); }

 protected:
  // A new execution rolls back a hand-over still open: its response is
  // about to be replaced; what the last one handed over is forgotten.
  void StartResponse() override;
  // With the hand-over ledger: the request's key and the ledger's checks
  // before anything runs; a repeated key is answered from the ledger.
  void BeforeExecute(bool& continue_execution) override;
  // A request that asks for a piece reads it with the piece statement.
  std::string ComposeStatement(const TOuterStatement& parts) override;
  // Adds "Remaining" (or "OrdersRemain") to the response of a piece.
  void AfterExecute() override;
  // Begins the hand-over, then reads the rows inside it; a result without
  // rows ends it at once.
  DataSet* OpenDataSet(const std::string& statement) override;
  // Writes Error and Status, produces the response, marks every order of it
  // and leaves the commit to the host's read or Confirm. Any failure on the
  // way rolls back: the response then holds no rows, only the failure.
  void Finish() override;

 private:
  // The response must deliver the order keys the marking uses (OrderKeys.h).
  void CheckDeliveredKeys();
  // What the marking did: how many orders it marked, each order's keys once
  // in the order the response delivers them (only when the ledger lists
  // them), and the keys of the response's last row.
  struct MarkedOrders {
    std::vector<LedgerOrder> orders;
    int64_t count = 0;
    OrderKey last;
  };
  // Marks every order of the result.
  MarkedOrders MarkOrders();
  // Answers the request with the response of the committed hand-over its key
  // names (THandOverRecord::Replaying); nothing is open or marked.
  void AnswerFromLedger();
  // Rolls back and makes the output report `reason` instead of the rows.
  void FailHandOver(const std::string& reason);
  void ReportNotHandedOver(const std::string& reason);
  // A kept hand-over's commit failed and whether it took effect is not
  // known: the response keeps its rows, followed by the reason in "Error"
  // and kHandOverOutcomeUnknown in "Status".
  void ReportOutcomeUnknown(const std::string& reason);

  THandOver hand_over_;
  THandOverRecord record_{*this};
  // The piece the current execution's request asks for; none when it asks
  // for every order.
  std::optional<PieceRequest> piece_;
  // Where the next uncounted piece of the same request goes on (see
  // ComposeStatement): that request's text, and the keys of the last order
  // of its last piece handed over.
  struct PieceCursor {
    std::string request;
    OrderKey last;
  };
  std::optional<PieceCursor> cursor_;
  // The current request's text when its piece may set the cursor.
  std::optional<std::string> cursor_request_;
  // The piece statement from the start, when the one run goes on after the
  // cursor; run instead when that one finds too few orders and an order up
  // to the cursor is eligible (eligible_up_to_, EligibleUpToQuery).
  std::string from_start_;
  std::string eligible_up_to_;
};

// Operators by index: 0 "GetData", 1 "Help". The object also offers its
// hand-over ledger (ILedger) to an operator's tool.
class TPurchaseOrderBusiness : public TBusinessBase {
 public:
  TPurchaseOrderBusiness();
  // Abandons a hand-over its "GetData" still keeps open.
  ~TPurchaseOrderBusiness() override;

  // Also answers kIID_ILedger.
  int32_t QueryInterface(const Guid& iid, void** object) override;

 private:
  TPurchaseOrderGetData* get_data_;  // held by the operator list
  TLedger ledger_{*this};
};

}  // namespace gateway
