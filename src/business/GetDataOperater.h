// The "GetData" operators. TGetDataOperaterBase names the operator and owns
// its pools; TDataSetGetDataOperaterBase prepares a result set and hands it to
// the output's "Data" pool; TGetDataOperater builds the result set's SELECT
// around a base statement a descendant supplies, from the request's
// "PropertyList", "Condition", "AgentOption" and "OrderList".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "business/BaseOperater.h"
#include "business/OuterStatement.h"

namespace gateway {

class DataSet;

class TGetDataOperaterBase : public TBaseOperater {
 public:
  using TBaseOperater::TBaseOperater;
  std::string GetName() override { return "GetData"; }
  TInputPool* GetInputPool() override { return OwnedInputPool(); }
  TOutputPool* GetOutputPool() override { return OwnedOutputPool(); }
};

class TDataSetGetDataOperaterBase : public TGetDataOperaterBase {
 public:
  // Puts a "Data" pool into the output.
  explicit TDataSetGetDataOperaterBase(TBusinessBase* business);

  // The result set of the last query; owned by the data controller.
  DataSet* GetDataSet() const { return data_set_; }

 protected:
  // Unbinds the rows of the execution before from the "Data" pool.
  void StartResponse() override;
  void BeforeExecute(bool& continue_execution) override;
  void DoExecute() override;
  void AfterExecute() override;
  // Obtains the result set; the base raises the not-implemented error.
  virtual void PrepareDataSet();
  // Binds the result set and the requested columns to the "Data" pool.
  virtual void PrepareOutput();
  // Raises -9007 without a result set; for a closed one, the data layer's error
  // followed by what the database said.
  void CheckDataSet() const;
  // Whether PrepareDataSet put the request's condition into the statement;
  // otherwise AfterExecute filters the result set by it. The base does not.
  virtual bool ConditionInStatement() const { return false; }
  // Whether the result set has one column per PropertyList item, in the
  // items' order (the items were its select list), so that each item's
  // column is found by its place, whatever the item is (`TC003 AS X`,
  // `upper(TC004)`). The base finds the items by name.
  virtual bool SelectsPropertyList() const { return false; }
  // The number of columns the response will carry, as the request and the
  // metadata tell before anything runs: the PropertyList's items, else the
  // metadata's fields; 0 when only the result can tell.
  size_t PlannedColumnCount();
  // A response of two or more columns joins each row's values with the
  // request's separator: without one they could not be told apart, so such
  // a request is refused.
  void CheckSeparatorFor(size_t columns) const;

  DataSet* data_set_ = nullptr;
};

class TGetDataOperater : public TDataSetGetDataOperaterBase {
 public:
  using TDataSetGetDataOperaterBase::TDataSetGetDataOperaterBase;

  // The lines of the base SELECT statement; descendants fill it.
  std::vector<std::string> BaseSQL;

 protected:
  void PrepareDataSet() override;
  bool ConditionInStatement() const override { return true; }
  bool SelectsPropertyList() const override { return true; }
  // The statement's text from its parts, after the request's fragments have
  // been checked; the default is TOuterStatement::Text. A descendant may
  // refuse the request here (by raising), before anything runs.
  virtual std::string ComposeStatement(const TOuterStatement& parts) { return parts.Text(); }
  // Runs the outer statement; the default opens it through the data
  // controller's QueryData (a statement that fails gives a closed result).
  virtual DataSet* OpenDataSet(const std::string& statement);
};

}  // namespace gateway
