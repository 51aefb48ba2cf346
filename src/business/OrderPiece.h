// A piece of the backlog. A "GetData" request that asks for at most N orders
// (its MaxOrders element, else [Options] MaxOrders of GatewayConfig.ini) gets
// the first N whole orders in its sort order, every line of each that its
// filter admits, and learns how many orders remain. The database chooses the
// piece in the very statement that reads its rows, so the piece is chosen
// inside the hand-over's transaction, after its lock: hosts that ask at once
// get disjoint pieces, each waiting for one piece at most.
//
// Orders are ranked by their first line in the sort order: the eligible lines
// are sorted by the request's OrderList (rank() over it), each order takes the
// place of its first line, and orders on the same place go by their keys
// (TC001, TC002). With an OrderList that begins with the two keys (or none,
// which sorts by them) the lines of an order lie together and the keys alone
// rank the orders; the database then groups by the keys, without sorting the
// lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "business/OuterStatement.h"

namespace gateway {

class DataSet;
class Dialect;
class TPoolList;

// The most orders a piece may be asked for.
inline constexpr long long kMaxPieceOrders = 2147483647;

// The column the piece statement adds after the requested ones: how many
// orders were eligible before the piece was taken.
inline constexpr char kPieceEligibleColumn[] = "PIECE_ELIGIBLE";

// The number of orders the request asks for at most: its "MaxOrders" element
// (found in any letter case, as every request pool is), else the
// configuration's [Options] MaxOrders; none when neither gives one (an empty
// configuration value gives none). Raises ERequestRefused, naming where the
// value stands, for one that is not a whole number from 1 to kMaxPieceOrders.
std::optional<long long> RequestedMaxOrders(const TPoolList& input);

// The statement that reads the piece of at most `max_orders` whole orders that
// the request `parts` describes, its rows in the request's sort order (by the
// keys when it gives none), each followed by kPieceEligibleColumn. The piece
// is chosen with `dialect`'s first rows (TOP, FETCH FIRST, LIMIT) over the
// ranked orders; the filter is applied to rank the orders and again to their
// lines. Raises ERequestRefused for an OrderList item that is a column's
// position (a bare number): orders are ranked over the rows' columns, where a
// number ranks nothing.
std::string OrderPieceStatement(const TOuterStatement& parts, long long max_orders,
                                const Dialect& dialect);

// How many orders remained eligible after the piece `rows` holds (a result of
// OrderPieceStatement for `max_orders`): those eligible before it less those
// it took. 0 for a result without rows.
long long RemainingOrders(DataSet& rows, long long max_orders);

}  // namespace gateway
