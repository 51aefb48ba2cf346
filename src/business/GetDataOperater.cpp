#include "business/GetDataOperater.h"

#include <memory>

#include "business/BusinessObject.h"
#include "business/RequestSafety.h"
#include "config/ClassName.h"
#include "config/Errors.h"
#include "config/FreedMemory.h"
#include "config/ObjectBase.h"
#include "config/TraceLog.h"
#include "data/DataController.h"
#include "data/DataSet.h"
#include "pools/ConditionPools.h"
#include "pools/DataPool.h"
#include "pools/GlobleParams.h"
#include "pools/ListPools.h"
#include "pools/PoolErrors.h"
#include "pools/TextPools.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

constexpr int kDataSetNotAssigned = -9007;

template <class Pool>
Pool* FindPool(const TPoolList& pools, const std::string& name) {
  TBasePool* found = nullptr;
  return pools.TryFindOfClass<Pool>(name, found) ? static_cast<Pool*>(found) : nullptr;
}

bool IsLongPropertyType(TPropertyType type) {
  return type == TPropertyType::ptText || type == TPropertyType::ptImage;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

TDataSetGetDataOperaterBase::TDataSetGetDataOperaterBase(TBusinessBase* business)
    : TGetDataOperaterBase(business) {
  GetOutputPool()->Pools().Add(std::make_unique<TDataPool>());
}

void TDataSetGetDataOperaterBase::StartResponse() {
  TGetDataOperaterBase::StartResponse();
  // The Data pool outlives an execution; its rows are bound again by one that
  // succeeds. One that fails before that writes none, not those of the
  // execution before it.
  if (auto* data_pool = FindPool<TDataPool>(GetOutputPool()->Pools(), "Data")) {
    data_pool->SetDataSet(nullptr);
  }
}

void TDataSetGetDataOperaterBase::BeforeExecute(bool& continue_execution) {
  TGetDataOperaterBase::BeforeExecute(continue_execution);
  // Without a request there is nothing to run: run as a request without
  // conditions, it would hand over every order.
  if (!GetInputPool()->HasRequest()) {
    throw ERequestRefused(
        "The operator was given no request (its input pool's SetXML), so nothing was run");
  }
  // A request that could not be read runs nothing: its failure is the answer.
  const std::string& refusal = GetInputPool()->Refusal();
  if (!refusal.empty()) throw ERequestRefused(refusal);
  CheckSeparatorFor(PlannedColumnCount());
}

size_t TDataSetGetDataOperaterBase::PlannedColumnCount() {
  if (auto* properties =
          FindPool<TGetDataPropertyListPool>(GetInputPool()->Pools(), "PropertyList")) {
    if (!properties->Strings.empty()) return properties->Strings.size();
  }
  return Business() != nullptr ? static_cast<size_t>(Business()->PropertyList().Count()) : 0;
}

void TDataSetGetDataOperaterBase::CheckSeparatorFor(size_t columns) const {
  if (columns < 2 || !GlobleParams().Seperator.empty()) return;
  throw ERequestRefused("The request names no Seperator, but its response would carry " +
                        std::to_string(columns) +
                        " columns, whose values could not be told apart without one: give the "
                        "separator in a <Seperator> element (such as <Seperator>;</Seperator>); "
                        "the request was not run");
}

void TDataSetGetDataOperaterBase::DoExecute() {
  TGetDataOperaterBase::DoExecute();
  PrepareDataSet();
  PrepareOutput();
}

void TDataSetGetDataOperaterBase::PrepareDataSet() {
  RaiseNotImplemented(ClassNameOf(*this), "PrepareDataSet");
}

void TDataSetGetDataOperaterBase::PrepareOutput() {
  auto* data_pool = FindPool<TDataPool>(GetOutputPool()->Pools(), "Data");
  if (data_set_ == nullptr || data_pool == nullptr) return;
  data_pool->SetDataSet(data_set_);
  data_pool->SetFieldList({});
  data_pool->FieldMatch = TFieldMatch::kByName;
  if (auto* properties =
          FindPool<TGetDataPropertyListPool>(GetInputPool()->Pools(), "PropertyList")) {
    data_pool->SetFieldList(properties->Strings);
    data_pool->FieldMatch = SelectsPropertyList() ? TFieldMatch::kByPosition : TFieldMatch::kByName;
    WriteTrace(ClassNameOf(*this), "TDataSetGetDataOperaterBase", "PrepareOutput",
               "TDataPool(mDataPool).FieldList", JoinLines(data_pool->FieldList()));
  }
}

void TDataSetGetDataOperaterBase::CheckDataSet() const {
  if (data_set_ == nullptr) throw Exception("The DataSet isnot assigned!", kDataSetNotAssigned);
  if (data_set_->Active()) return;
  // Callers match the text's beginning; what the database said follows it,
  // so that a typo in a column name reads otherwise than a locked database.
  std::string message = "Cannot perform this operation on a closed dataset";
  const auto* query = dynamic_cast<const TMyAdoQuery*>(data_set_);
  if (query != nullptr && !query->LastError().empty()) message += ": " + query->LastError();
  throw Exception(message);
}

void TDataSetGetDataOperaterBase::AfterExecute() {
  TGetDataOperaterBase::AfterExecute();
  CheckDataSet();
  const TPoolList& input = GetInputPool()->Pools();
  // Operators that do not build SQL filter their result set here; the SQL
  // operators have put the condition into their statement.
  if (!ConditionInStatement()) {
    if (auto* condition = FindPool<TConditionPool>(input, "Condition")) {
      if (!condition->Text.empty()) data_set_->SetFilter(condition->Text);
    }
  }
  if (auto* data_pool = FindPool<TDataPool>(GetOutputPool()->Pools(), "Data")) {
    if (auto* properties = FindPool<TGetDataPropertyListPool>(input, "PropertyList")) {
      data_pool->SetFieldList(properties->Strings);
    }
    if (data_pool->FieldList().empty()) {
      std::vector<std::string> fields;
      const TPropertyInfoList& list = Business()->PropertyList();
      for (int i = 0; i < list.Count(); ++i) fields.push_back(list.Items(i).Field);
      data_pool->SetFieldList(fields);
      data_pool->FieldMatch = TFieldMatch::kByName;
    }
    // Without a PropertyList or metadata, only the result tells how many
    // columns the response carries.
    CheckSeparatorFor(data_pool->FieldList().empty() ? static_cast<size_t>(data_set_->FieldCount())
                                                     : data_pool->FieldList().size());
  }
  if (FindPool<TTextNodePool>(input, "AgentOption") != nullptr) {
    auto key = std::make_unique<TTextNodePool>();
    key->SetNodeName("Key");
    key->Text = Business()->GetKeyList();
    GetOutputPool()->Pools().Add(std::move(key));
  }
}

void TGetDataOperater::PrepareDataSet() {
  // The request's pools stay in the input: executing the operator again runs
  // the same statement, never one without the request's condition.
  const TPoolList& input = GetInputPool()->Pools();
  const TPropertyInfoList& properties = Business()->PropertyList();

  // The request's fragments are pasted into the statement: each is checked
  // first, by the rules of the engine the statement runs on, and a refused
  // one stops the request before anything runs.
  auto* property_list = FindPool<TGetDataPropertyListPool>(input, "PropertyList");
  auto* condition_pool = FindPool<TConditionPool>(input, "Condition");
  auto* agent_pool = FindPool<TTextNodePool>(input, "AgentOption");
  auto* order_pool = FindPool<TOrderListPool>(input, "OrderList");
  const SqlSyntax syntax = Business()->GetDataController()->GetDialect().Syntax();
  if (property_list != nullptr) {
    for (const std::string& entry : property_list->Strings) {
      CheckColumnExpression("PropertyList", entry, syntax);
    }
  }
  if (condition_pool != nullptr) {
    CheckConditionXml("Condition", condition_pool->ConvertedXml, syntax);
  }
  if (agent_pool != nullptr) CheckAgentOption(agent_pool->Text, syntax);
  if (order_pool != nullptr) CheckOrderText(order_pool->Text, syntax);

  TOuterStatement parts;
  if (property_list != nullptr) {
    for (const std::string& entry : property_list->Strings) {
      parts.select_list += "," + entry;
      // Text and image columns cannot take part in a DISTINCT.
      if (!parts.distinct) continue;
      const TPropertyInfo* property = properties.FindByField(entry);
      if (property != nullptr && IsLongPropertyType(property->PropertyType)) parts.distinct = false;
    }
    if (!parts.select_list.empty()) parts.select_list.erase(0, 1);
  }
  if (parts.select_list.empty()) {
    for (int i = 0; i < properties.Count() && parts.distinct; ++i) {
      if (IsLongPropertyType(properties.Items(i).PropertyType)) parts.distinct = false;
    }
  }

  std::string condition = condition_pool != nullptr ? condition_pool->Text : std::string();
  const std::string agent_text = agent_pool != nullptr ? agent_pool->Text : std::string();
  parts.order = order_pool != nullptr ? order_pool->Text : std::string();

  if (Trim(parts.select_list).empty()) parts.select_list = "*";
  if (!Trim(condition).empty()) condition = "(" + condition + ")";
  std::string agent = agent_text;
  if (Trim(agent).empty()) agent = "(1=1)";
  const std::string agent_part = "(" + agent + ")";
  parts.where = "where " + (condition.empty() ? agent_part : condition + " and " + agent_part);
  for (const std::string& line : BaseSQL) parts.inner += line + "\r\n";
  const std::string statement = ComposeStatement(parts);

  // The previous request's result set has been read by now; closing it hands
  // its query back to the controller's pool instead of keeping every result
  // of the operator's life in memory.
  if (data_set_ != nullptr) {
    const bool large = data_set_->HeldBytes() >= kLargeRequestBytes;
    data_set_->Close();
    // What the last large request left (its rows, and the response the host
    // has let go of by now) goes back to the system before the next result.
    if (large) ReturnFreedMemory();
  }
  data_set_ = nullptr;
  data_set_ = OpenDataSet(statement);
}

std::string TOuterStatement::OrderClause() const {
  return Trim(order).empty() ? order : "order by " + order;
}

std::string TOuterStatement::Text() const {
  return "select " + std::string(distinct ? "distinct" : "") + " " + select_list + " from (" +
         inner + ") as Object " + where + " " + OrderClause();
}

DataSet* TGetDataOperater::OpenDataSet(const std::string& statement) {
  return Business()->GetDataController()->QueryData(statement);
}

}  // namespace gateway
