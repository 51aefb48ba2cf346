// A piece of the backlog. A "GetData" request that asks for at most N orders
// (its MaxOrders element, else [Options] MaxOrders of GatewayConfig.ini) gets
// the first N whole orders in its sort order, every line of each that its
// filter admits, and learns how many orders remain (or, when it asks not to
// count them, whether any remain). The database chooses the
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

#include "business/OrderKeys.h"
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

// What a request asks of a piece. Counting the orders that remain is a pass
// over the whole rest of the backlog in every piece, so a loop of small
// pieces costs the square of its length; a request that only needs to know
// whether any remain ("CountRemaining" No) has the database stop after the
// order that follows the piece.
struct PieceRequest {
  long long max_orders = 0;
  bool count_remaining = true;
};

// The piece the request asks for: at most its "MaxOrders" element (found in
// any letter case, as every request pool is), else the configuration's
// [Options] MaxOrders; with its "CountRemaining" element ("Yes", the
// default, or "No", any letter case). None when neither gives a size (an
// empty configuration value gives none). Raises ERequestRefused, naming where
// the value stands, for a size that is not a whole number from 1 to
// kMaxPieceOrders, for a CountRemaining that is neither Yes nor No, and for
// a CountRemaining in a request that asks for no piece (it would count
// nothing, and the request was surely meant to ask for a piece).
std::optional<PieceRequest> RequestedPiece(const TPoolList& input);

// The statement that reads the piece of at most `piece.max_orders` whole
// orders that the request `parts` describes, its rows in the request's sort
// order (by the keys when it gives none), each followed by
// kPieceEligibleColumn. The piece is chosen with `dialect`'s first rows (TOP,
// FETCH FIRST, LIMIT) over the ranked orders; the filter is applied to rank
// the orders and again to their lines. Without `piece.count_remaining` the
// orders eligible are counted only up to one beyond the piece. Raises
// ERequestRefused for an OrderList item that is a column's position (a bare
// number): orders are ranked over the rows' columns, where a number ranks
// nothing.
std::string OrderPieceStatement(const TOuterStatement& parts, const PieceRequest& piece,
                                const Dialect& dialect);

// True when the request `parts` describes ranks its orders by their keys
// ascending (no OrderList, or one led by TC001 then TC002, neither
// descending): the orders after a given one are then those whose keys come
// after its keys.
bool RankedByKeysAscending(const TOuterStatement& parts, const Dialect& dialect);

// OrderPieceStatement for a request RankedByKeysAscending that does not count
// the orders that remain, choosing only among the orders after `after`. The
// database passes the orders before it without looking at them, where the
// statement from the start would read past every order already handed over.
std::string OrderPieceStatementAfter(const TOuterStatement& parts, const PieceRequest& piece,
                                     const Dialect& dialect, const OrderKey& after);

// A query of one row whose column "N" is 1 when an order the request `parts`
// describes is eligible at or before `after` in the order of the keys, 0 when
// none is: whether a piece chosen after `after` may have left one behind.
std::string EligibleUpToQuery(const TOuterStatement& parts, const Dialect& dialect,
                              const OrderKey& after);

// How many orders remained eligible after the piece `rows` holds (a result of
// OrderPieceStatement for `max_orders`): those eligible before it less those
// it took; for a statement that did not count the remaining orders, 1 when
// any remained. 0 for a result without rows.
long long RemainingOrders(DataSet& rows, long long max_orders);

}  // namespace gateway
