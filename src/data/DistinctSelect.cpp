// TDataController's distinct select over a dataset: the rows are copied into
// a temporary table on the server, one the session alone sees, and selected
// from there with DISTINCT.
#include <string>
#include <vector>

#include "config/Clock.h"
#include "config/DateTimeFormat.h"
#include "data/Connection.h"
#include "data/DataController.h"
#include "data/DataSet.h"
#include "data/Dialect.h"
#include "gateway/Exception.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

// The column definition of a field in the temporary table; empty for the
// kinds the table leaves out (Boolean, large integer, FMT-BCD, bytes, ...).
std::string ColumnDefinition(const Field& field) {
  const std::string& name = field.FieldName();
  switch (field.DataType()) {
    case ftString: case ftFixedChar: case ftWideString: case ftGuid:
      return name + " varchar(" + std::to_string(field.Size()) + "),";
    case ftBCD: case ftFloat: case ftCurrency:
      return name + " numeric,";
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
      return name + " integer,";
    case ftDate: case ftTime: case ftDateTime:
      return name + " datetime,";
    case ftMemo:
      return name + " text,";
    case ftBlob: case ftGraphic:
      return name + " image,";
    default:
      return std::string();
  }
}

std::string Clause(const std::string& keyword, const std::string& text) {
  return Trim(text).empty() ? text : keyword + text;
}

}  // namespace

int64_t TDataController::CreateTempTable(const std::vector<Field*>& fields,
                                         const std::string& table_name) {
  std::string definitions;
  for (const Field* field : fields) {
    const std::string definition = ColumnDefinition(*field);
    if (!definition.empty()) definitions += " " + definition;
  }
  return ExecuteSQL(RequireConnection().GetDialect().CreateTempTable(table_name, definitions));
}

std::string TDataController::DistinctSelectToXML(DataSet& dataset,
                                                 const std::vector<std::string>& fields,
                                                 const std::string& where,
                                                 const std::string& order_by,
                                                 const std::string& node_name) {
  if (node_name.empty()) throw Exception("The node name is invalid!", -9009);
  dataset.CheckBrowseMode();
  std::vector<Field*> all_fields;
  for (int i = 0; i < dataset.FieldCount(); ++i) all_fields.push_back(&dataset.Fields(i));
  std::string select_list;
  for (const std::string& entry : fields) select_list += (select_list.empty() ? "" : ",") + entry;

  // The temporary table must never outlive the call. Called outside a
  // transaction, the call begins one and rolls it back on every way out, the
  // table with it. Called inside one (a hand-over renders its response inside
  // its own), it cannot begin another: it works inside that one and drops the
  // table on every way out.
  TKvADOConnection& connection = RequireConnection();
  const bool own_transaction = !connection.InTransaction();
  if (own_transaction) connection.BeginTrans();
  const std::string table =
      "##" + std::string("WS_") + FormatDateTime("yyyymmddhhnnsszzz", LocalNow());
  struct Cleanup {
    TDataController& controller;
    TKvADOConnection& connection;
    bool own_transaction;
    std::string drop;  // set once the table was made inside the caller's transaction
    ~Cleanup() {
      try {
        if (own_transaction) {
          if (connection.InTransaction()) connection.RollbackTrans();
        } else if (!drop.empty() && connection.InTransaction()) {
          controller.ExecuteSQL(drop);
        }
      } catch (...) {
      }
    }
  } cleanup{*this, connection, own_transaction, {}};

  CreateTempTable(all_fields, table);
  if (!own_transaction) cleanup.drop = connection.GetDialect().DropTempTable(table);
  const std::string table_text = connection.GetDialect().TempTableName(table);

  std::string columns;
  std::string markers;
  for (const Field* field : all_fields) {
    columns += ", " + field->FieldName();
    markers += ",:" + field->FieldName();
  }
  const std::string insert = ApplyDatabasePrefix("insert into " + table_text + " (" +
                                                 columns.substr(columns.empty() ? 0 : 1) +
                                                 ") values(" +
                                                 markers.substr(markers.empty() ? 0 : 1) + ")");
  {
    TMyAdoQuery& query = *GetQuery();
    struct Unprepare {
      TMyAdoQuery& query;
      ~Unprepare() { query.SetPrepared(false); }
    } unprepare{query};
    query.SetSQL(insert);
    query.SetPrepared(true);
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
      for (size_t i = 0; i < all_fields.size(); ++i) {
        query.Params().Items(static_cast<int>(i)).SetValue(all_fields[i]->Value());
      }
      query.ExecuteStatement();
    }
  }

  const std::string select = "select distinct " + select_list + " from " + table_text + " " +
                             Clause("where ", where) + " " + Clause("Order by ", order_by);
  TMyAdoQuery* result = QueryData(select);
  if (!result->Active()) return std::string();
  // The result goes back to the pool also when its conversion fails.
  struct CloseResult {
    TMyAdoQuery& query;
    ~CloseResult() { query.Close(); }
  } close{*result};
  return DataSetToXML(*result, false, "Data");
}

}  // namespace gateway
