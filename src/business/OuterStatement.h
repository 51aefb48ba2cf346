// TOuterStatement: the parts of the one SELECT a data-retrieval operator
// builds around its base statement from a request (the requested columns,
// the filter, the sort order), kept apart so that an operator can put them
// together in another shape (a piece of whole orders, OrderPiece.h).
#pragma once

#include <string>

namespace gateway {

struct TOuterStatement {
  // False when a requested column cannot take part in a DISTINCT.
  bool distinct = true;
  // The requested columns joined by ",", or "*".
  std::string select_list;
  // The base statement, each of its lines followed by CR LF.
  std::string inner;
  // "where " and the filter: the condition and the agent restriction.
  std::string where;
  // The request's order text as it came (columns joined by ","), without
  // "order by"; blank when the request gives none.
  std::string order;

  // "select [distinct] LIST from (INNER) as Object WHERE ORDER", the ORDER
  // being "order by " and the order text, or the blank text as it stands.
  std::string Text() const;
  // "order by " and the order text, or the order text as it stands when it
  // is blank.
  std::string OrderClause() const;
};

}  // namespace gateway
