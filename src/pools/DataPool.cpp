/*
 * Binds a data pool to a dataset it does not own and moves rows between the two as "Data" row XML
 * through the data controller. Writing picks, in order, the temporary-table distinct select, the
 * field list, or every column. Writing straight into the response has no temporary-table path,
 * which CanAppendResponseXML rules out. Reading deletes every row and then loads the XML.
 */
#include "pools/DataPool.h"

#include "data/DataController.h"
#include "data/DataSet.h"
#include "pools/GlobleParams.h"

namespace gateway {

namespace {

const char kDataElement[] = "Data";

}  // namespace

TDataPool::TDataPool() { SetNodeName(kDataElement); }

void TDataPool::SetFieldList(const std::vector<std::string>& fields) {
  // Comparing first skips the copy when the list is unchanged.
  if (fields != field_list_) field_list_ = fields;
}

std::vector<TRowColumn> TDataPool::Columns() const {
  if (data_set_ == nullptr || !data_set_->Active()) return {};
  // With a dataset but no field list, every column of the dataset is written.
  if (field_list_.empty()) return TDataController::RowColumns(*data_set_, false);
  return TDataController::RowColumns(*data_set_, field_list_, false, FieldMatch);
}

void TDataPool::ToXML(std::string& xml) {
  xml.clear();
  // A result set that is closed (a statement the database refused) has no
  // rows to write: the response then simply has no Data element.
  if (data_set_ == nullptr || !data_set_->Active()) return;
  data_set_->CheckBrowseMode();
  if (UseTempTable) {
    xml = GlobleParams().DataController()->DistinctSelectToXML(
        *data_set_, field_list_, TempTableOptions.Where, TempTableOptions.OrderBy, kDataElement);
  } else if (!field_list_.empty()) {
    xml = TDataController::DataSetToXML(*data_set_, field_list_, false, kDataElement, FieldMatch);
  } else {
    xml = TDataController::DataSetToXML(*data_set_, false, kDataElement);
  }
}

bool TDataPool::CanAppendResponseXML() const {
  // Any handler set, or the temporary-table export, sends the pool through its own text instead.
  return !UseTempTable && !OnGetXML && !OnBeforeGetXML && !OnAfterGetXML;
}

bool TDataPool::AppendResponseXML(std::string& out) {
  // A missing or closed dataset appends nothing and still reports success, so the response matches
  // what ToXML's empty text gives.
  if (data_set_ == nullptr || !data_set_->Active()) return true;  // as ToXML: nothing
  data_set_->CheckBrowseMode();
  if (!field_list_.empty()) {
    return TDataController::AppendDataSetXML(out, *data_set_, field_list_, false, kDataElement,
                                             FieldMatch);
  }
  return TDataController::AppendDataSetXML(out, *data_set_, false, kDataElement);
}

void TDataPool::FromXML(const std::string& xml) {
  if (data_set_ == nullptr) return;
  data_set_->CheckBrowseMode();
  // Delete removes the current row, so the loop runs until the dataset is empty: the rows read
  // replace the old ones, they are not merged.
  data_set_->First();
  while (!data_set_->IsEmpty()) data_set_->Delete();
  if (!field_list_.empty()) {
    TDataController::XMLToDataSet(*data_set_, field_list_, xml);
  } else {
    TDataController::XMLToDataSet(*data_set_, xml);
  }
}

}  // namespace gateway
