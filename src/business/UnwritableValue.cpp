#include "business/UnwritableValue.h"

#include <cstdio>
#include <string_view>

#include "business/OrderKeys.h"
#include "config/RequestSettings.h"
#include "data/DataController.h"
#include "data/DataSet.h"
#include "text/XmlAttributeText.h"
#include "text/XmlText.h"

namespace gateway {

namespace {

// The purchase-order line number, named beside the order keys when the
// result has it.
constexpr const char* kLineKey = "TD003";

// What is wrong at `offset` of `text`, with the bytes shown in hexadecimal.
std::string DescribeCharacter(const std::string& text, size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  std::string bytes;
  for (size_t i = offset; i < text.size() && i < offset + 4; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : " ",
                  static_cast<unsigned char>(text[i]));
    bytes += hex;
  }
  const std::string where = " at byte " + std::to_string(offset + 1);
  if (lead < 0x80) return "a control character (" + bytes.substr(0, 2) + ")" + where;
  return "bytes that are not UTF-8, or a character XML does not allow (" + bytes + ")" + where;
}

// `text` as a response can carry it: each byte of a character XML cannot
// carry is written as \xHH. A key that holds such a character must still be
// named, by the failure whose response would otherwise fail in its turn.
std::string CarriableText(std::string_view text) {
  std::string carried;
  for (size_t offset = UnwritableCharacterOffset(text); offset != std::string::npos;
       offset = UnwritableCharacterOffset(text)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[offset]));
    carried.append(text.substr(0, offset)).append(hex);
    text.remove_prefix(offset + 1);
  }
  return carried.append(text);
}

std::string KeyText(const DataSet& rows, const char* key) {
  const Field* field = rows.FindField(key);
  if (field != nullptr && !field->UnreadableReason().empty())
    return std::string(key) + " (unreadable)";
  return std::string(key) + " '" +
         (field != nullptr ? CarriableText(field->AsString()) : std::string("?")) + "'";
}

// Names the column and the row (order keys, line) of the value and says what
// is wrong with it.
std::string DescribeRow(const DataSet& rows, const std::string& column, const std::string& what) {
  std::string row = "order " + KeyText(rows, kOrderKeys[0]) + ", " + KeyText(rows, kOrderKeys[1]);
  if (rows.FindField(kLineKey) != nullptr) row += ", line " + KeyText(rows, kLineKey);
  return "The column " + column + " of " + row + " holds " + what +
         ": correct the value in the database";
}

}  // namespace

std::string DescribeUnwritableValue(DataSet& rows, const std::vector<TRowColumn>& columns) {
  if (!rows.Active()) return {};
  for (rows.First(); !rows.Eof(); rows.Next()) {
    for (const TRowColumn& column : columns) {
      const Field* field = column.Source;
      if (field == nullptr) continue;
      std::string what;
      // A value the database's code page cannot read has no text to look at.
      if (std::string reason = field->UnreadableReason(); !reason.empty()) {
        what = reason + ", which no text can stand for";
        return DescribeRow(rows, column.Name, what);
      }
      // The text the row line holds (a date-time in the request's format,
      // binary data in hexadecimal), never the value as stored.
      const std::string text = TDataController::RowItemText(*field, RequestSettings().DateFormat);
      if (const size_t offset = UnwritableCharacterOffset(text); offset != std::string::npos) {
        what = DescribeCharacter(text, offset) + ", which a response cannot carry";
      } else if (const size_t marker = text.find(kSeparatorMarker); marker != std::string::npos) {
        // The marker stands for the separator inside a value: a reader would
        // turn this text into the separator and the value would change.
        what = "the text " + std::string(kSeparatorMarker) + " at byte " +
               std::to_string(marker + 1) +
               ", which a response cannot carry: it is how a separator inside a value is "
               "written, and a reader would take it for one (" +
               SeparatorConflictMessage(kSeparatorMarker) + ")";
      } else {
        continue;
      }
      return DescribeRow(rows, column.Name, what);
    }
  }
  return {};
}

}  // namespace gateway
