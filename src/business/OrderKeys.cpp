/*
 * Checks that a request's column list, and then its response's columns, carry each order key
 * (TC001, TC002) as the base statement's own column, and builds the SQL that sets or reads an
 * order's hand-over mark TC035. Holds, a membership test with letter case aside, serves both
 * checks. The two checks raise at the first key that fails.
 */
#include "business/OrderKeys.h"

#include <algorithm>

#include "data/DataSet.h"
#include "gateway/Exception.h"
#include "text/SqlTokens.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

bool Holds(const std::vector<std::string>& names, const char* key) {
  return std::any_of(names.begin(), names.end(),
                     [key](const std::string& name) { return SameTextAscii(name, key); });
}

}  // namespace

void CheckOrderKeysRequested(const std::vector<std::string>& property_list) {
  // An empty PropertyList asks for every column, so there is nothing to check here.
  if (property_list.empty()) return;
  for (const char* key : kOrderKeys) {
    if (Holds(property_list, key)) continue;
    throw Exception(std::string("The request's PropertyList does not deliver the order key ") +
                    key +
                    " as a column of its own, so the orders of the response could not be "
                    "marked as handed over: list " +
                    key + " as an item of its own, not computed, aliased or qualified");
  }
}

void CheckOrderKeysDelivered(const std::vector<std::string>& delivered,
                             const std::vector<std::string>& requested, const DataSet& rows,
                             int added_columns) {
  // Columns beyond the request's own: with 6 fields, 1 added column and 5 items the check passes;
  // more added columns than fields gives a negative count, which is refused.
  const int columns = rows.FieldCount() - added_columns;
  if (!requested.empty() && (columns < 0 || static_cast<size_t>(columns) != requested.size())) {
    throw Exception("The request's PropertyList gives " + std::to_string(columns) +
                    " columns for its " + std::to_string(requested.size()) +
                    " items, so the order keys of the response cannot be told apart from other "
                    "columns and its orders could not be marked as handed over");
  }
  for (const char* key : kOrderKeys) {
    if (!Holds(delivered, key)) {
      throw Exception(std::string("The response does not deliver the order key ") + key +
                      ", so its orders could not be marked as handed over");
    }
    const Field* field = rows.FindField(key);
    if (!requested.empty()) {
      const auto item = std::find_if(requested.begin(), requested.end(), [key](const std::string& name) {
        return SameTextAscii(name, key);
      });
      // With a requested list, the key's column is the one at the key item's place, so a
      // driver-renamed duplicate (TC002_1) fails the name test below.
      field = item == requested.end() ? nullptr : &rows.Fields(static_cast<int>(item - requested.begin()));
    }
    if (field == nullptr || !SameTextAscii(field->FieldName(), key)) {
      throw Exception(std::string("Another column of the response is named as the order key ") +
                      key + ", so its orders could not be marked as handed over: name it otherwise");
    }
  }
}

std::string OrderMarkStatement(const std::string& tc001, const std::string& tc002, char mark) {
  // The keys go in as SqlLiteral literals; the mark is written as a single character between
  // quotes.
  return std::string(" UPDATE $$PURTC SET TC035='") + mark + "' WHERE TC001=" + SqlLiteral(tc001) +
         " AND TC002=" + SqlLiteral(tc002);
}

std::string OrderMarkedQuery(const std::string& tc001, const std::string& tc002) {
  return "select count(*) as N from $$PURTC where TC001=" + SqlLiteral(tc001) +
         " and TC002=" + SqlLiteral(tc002) + " and TC035='Y'";
}

}  // namespace gateway
