#include "business/OrderPiece.h"

#include <algorithm>
#include <vector>

#include "business/OrderKeys.h"
#include "config/Errors.h"
#include "config/GatewayConfigU.h"
#include "data/DataSet.h"
#include "data/Dialect.h"
#include "pools/PoolList.h"
#include "pools/TextPools.h"
#include "text/SqlTokens.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

// A whole number from 1 to kMaxPieceOrders, blanks around it allowed.
std::optional<long long> PieceSize(std::string_view text) {
  const std::string digits = Trim(text);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxPieceOrders) return std::nullopt;
  return value;
}

// One item of an order text: its text as written (direction included), and
// what it sorts by when it is a single word (a column's name or position).
struct OrderItem {
  std::string text;
  std::string word;  // empty unless the item is one word, ASC or DESC aside
  bool descending = false;
};

// The order text's items, split at the commas outside parentheses as the
// engine's lexer reads them (`syntax`).
std::vector<OrderItem> OrderItems(std::string_view order, SqlSyntax syntax) {
  std::vector<OrderItem> items;
  std::vector<SqlToken> words;  // the item's tokens, blanks left out
  std::string text;
  int depth = 0;
  const auto finish = [&] {
    bool descending = false;
    if (!words.empty() && words.back().kind == SqlTokenKind::kWord &&
        (IsSqlWord(words.back(), "asc") || IsSqlWord(words.back(), "desc"))) {
      descending = IsSqlWord(words.back(), "desc");
      words.pop_back();
    }
    OrderItem item{Trim(text), "", descending};
    if (words.size() == 1 && words.front().kind == SqlTokenKind::kWord) {
      item.word = std::string(words.front().text);
    }
    if (!item.text.empty()) items.push_back(std::move(item));
    words.clear();
    text.clear();
  };
  for (const SqlToken& token : TokenizeSql(order, syntax)) {
    if (token.kind == SqlTokenKind::kOpen) ++depth;
    if (token.kind == SqlTokenKind::kClose) --depth;
    if (token.kind == SqlTokenKind::kComma && depth == 0) {
      finish();
      continue;
    }
    text += token.text;
    if (token.kind != SqlTokenKind::kBlank) words.push_back(token);
  }
  finish();
  return items;
}

bool IsPosition(const OrderItem& item) {
  return !item.word.empty() && std::all_of(item.word.begin(), item.word.end(),
                                           [](char c) { return c >= '0' && c <= '9'; });
}

// True when the first two items sort by the two order keys, in either order
// and either direction: the lines of one order then lie together.
bool LedByKeys(const std::vector<OrderItem>& items) {
  if (items.size() < 2) return false;
  const bool first_is_key0 = SameTextAscii(items[0].word, kOrderKeys[0]);
  const bool first_is_key1 = SameTextAscii(items[0].word, kOrderKeys[1]);
  return (first_is_key0 && SameTextAscii(items[1].word, kOrderKeys[1])) ||
         (first_is_key1 && SameTextAscii(items[1].word, kOrderKeys[0]));
}

}  // namespace

std::optional<PieceRequest> RequestedPiece(const TPoolList& input) {
  std::optional<bool> count_remaining;
  TBasePool* found = nullptr;
  if (input.TryFindOfClass<TTextNodePool>("CountRemaining", found)) {
    const std::string& text = static_cast<TTextNodePool*>(found)->Text;
    const std::string answer = Trim(text);
    if (SameTextAscii(answer, "Yes")) {
      count_remaining = true;
    } else if (SameTextAscii(answer, "No")) {
      count_remaining = false;
    } else {
      throw ERequestRefused("The request's CountRemaining \"" + text +
                            "\" is neither Yes nor No, so nothing was run");
    }
  }
  const auto piece = [&](long long size) {
    return PieceRequest{size, count_remaining.value_or(true)};
  };
  if (input.TryFindOfClass<TTextNodePool>("MaxOrders", found)) {
    const std::string& text = static_cast<TTextNodePool*>(found)->Text;
    const std::optional<long long> size = PieceSize(text);
    if (!size) {
      throw ERequestRefused("The request's MaxOrders \"" + text +
                            "\" is not a whole number from 1 to " +
                            std::to_string(kMaxPieceOrders) + ", so nothing was run");
    }
    return piece(*size);
  }
  const std::string& configured = GatewayConfig().MaxOrders;
  if (Trim(configured).empty()) {
    if (count_remaining) {
      throw ERequestRefused(
          "The request's CountRemaining applies to a piece, and the request asks for none "
          "(no MaxOrders, none configured), so nothing was run: add MaxOrders, or leave "
          "CountRemaining out to have every order");
    }
    return std::nullopt;
  }
  const std::optional<long long> size = PieceSize(configured);
  if (!size) {
    throw ERequestRefused("[Options] MaxOrders=" + configured +
                          " of GatewayConfig.ini is not a whole number from 1 to " +
                          std::to_string(kMaxPieceOrders) +
                          ", so nothing was run: correct it, or leave it empty for no limit");
  }
  return piece(*size);
}

namespace {

// The orders after `after` in the order the database sorts the keys, written
// so that every engine can start its scan of the key at the first: TC001 from
// that order's on, and past that order itself.
std::string KeysAfter(const OrderKey& after) {
  const std::string key0 = kOrderKeys[0];
  const std::string tc001 = SqlLiteral(after.first);
  return key0 + " >= " + tc001 + " and (" + key0 + " > " + tc001 + " or " + kOrderKeys[1] + " > " +
         SqlLiteral(after.second) + ")";
}

// The piece statement (see OrderPieceStatement), choosing among the orders
// after `after` when given.
std::string PieceStatement(const TOuterStatement& parts, const PieceRequest& piece,
                           const Dialect& dialect, const OrderKey* after) {
  const std::vector<OrderItem> items = OrderItems(parts.order, dialect.Syntax());
  for (const OrderItem& item : items) {
    if (IsPosition(item)) {
      throw ERequestRefused("The request's OrderList item \"" + item.text +
                            "\" is a column's position, which cannot rank the orders of a piece "
                            "(MaxOrders): name the column instead");
    }
  }
  const std::string key0 = kOrderKeys[0];
  const std::string key1 = kOrderKeys[1];
  const std::string keys = key0 + ", " + key1;
  std::string eligible_rows = "(" + parts.inner + ") as Object " + parts.where;
  if (after != nullptr) eligible_rows += " and " + KeysAfter(*after);
  const bool by_keys = items.empty() || LedByKeys(items);

  // The eligible orders, grouped by their keys, in their ranks' order; the
  // caller puts its columns after "select " and its first rows around it.
  std::string ranked_orders;
  if (by_keys) {
    ranked_orders = " from " + eligible_rows + " group by " + keys + " order by " +
                    (items.empty() ? keys : items[0].text + ", " + items[1].text);
  } else {
    ranked_orders = " from (select " + keys + ", rank() over (order by " + parts.order +
                    ") as PIECE_RANK from " + eligible_rows + ") as PieceLines group by " + keys +
                    " order by min(PIECE_RANK), " + keys;
  }

  // The piece's order keys, and how many orders were eligible (count(*)
  // over the groups, before the first rows are taken). Without the count the
  // database takes one order more than the piece, and stops there: the count
  // then says only whether any order remains, and the piece's lines are
  // those of the orders numbered up to its size.
  std::string choice;
  std::string beyond_piece;
  if (piece.count_remaining) {
    const FirstRowsClause first = dialect.FirstRows(piece.max_orders);
    choice = "select " + first.after_select + key0 + " as PIECE_" + key0 + ", " + key1 +
             " as PIECE_" + key1 + ", count(*) over () as " + kPieceEligibleColumn +
             ranked_orders + first.after_order_by;
  } else {
    const FirstRowsClause first = dialect.FirstRows(piece.max_orders + 1);
    const std::string rank_order =
        by_keys ? (items.empty() ? keys : items[0].text + ", " + items[1].text)
                : "PIECE_PLACE, " + keys;
    choice = "select " + key0 + " as PIECE_" + key0 + ", " + key1 + " as PIECE_" + key1 +
             ", count(*) over () as " + kPieceEligibleColumn + ", row_number() over (order by " +
             rank_order + ") as PIECE_NUMBER from (select " + first.after_select + keys +
             (by_keys ? "" : ", min(PIECE_RANK) as PIECE_PLACE") + ranked_orders +
             first.after_order_by + ") as PieceChoice";
    beyond_piece = " and Piece.PIECE_NUMBER <= " + std::to_string(piece.max_orders);
  }

  // The lines of those orders, with the count, under the name the request's
  // columns, filter and sort order refer to.
  const std::string piece_lines = "select Object.*, Piece." + std::string(kPieceEligibleColumn) +
                                  " from (" + parts.inner + ") as Object inner join (" + choice +
                                  ") as Piece on Object." + key0 + " = Piece.PIECE_" + key0 +
                                  " and Object." + key1 + " = Piece.PIECE_" + key1 + beyond_piece;
  const std::string select_list =
      parts.select_list == "*" ? parts.select_list : parts.select_list + "," + kPieceEligibleColumn;
  return "select " + std::string(parts.distinct ? "distinct" : "") + " " + select_list + " from (" +
         piece_lines + ") as Object " + parts.where + " order by " +
         (items.empty() ? keys : parts.order);
}

}  // namespace

std::string OrderPieceStatement(const TOuterStatement& parts, const PieceRequest& piece,
                                const Dialect& dialect) {
  return PieceStatement(parts, piece, dialect, nullptr);
}

bool RankedByKeysAscending(const TOuterStatement& parts, const Dialect& dialect) {
  const std::vector<OrderItem> items = OrderItems(parts.order, dialect.Syntax());
  if (items.empty()) return true;
  return items.size() >= 2 && SameTextAscii(items[0].word, kOrderKeys[0]) &&
         SameTextAscii(items[1].word, kOrderKeys[1]) && !items[0].descending &&
         !items[1].descending;
}

std::string OrderPieceStatementAfter(const TOuterStatement& parts, const PieceRequest& piece,
                                     const Dialect& dialect, const OrderKey& after) {
  return PieceStatement(parts, piece, dialect, &after);
}

std::string EligibleUpToQuery(const TOuterStatement& parts, const Dialect& dialect,
                              const OrderKey& after) {
  const FirstRowsClause first = dialect.FirstRows(1);
  return "select count(*) as N from (select " + first.after_select + kOrderKeys[0] + " from (" +
         parts.inner + ") as Object " + parts.where + " and not (" + KeysAfter(after) + ")" +
         first.after_order_by + ") as UpTo";
}

long long RemainingOrders(DataSet& rows, long long max_orders) {
  if (!rows.Active() || rows.IsEmpty()) return 0;
  rows.First();
  const long long eligible = rows.FieldByName(kPieceEligibleColumn).AsLargeInt();
  return eligible - std::min(eligible, max_orders);
}

}  // namespace gateway
