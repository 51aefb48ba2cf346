/*
 * Holds raw text bytes from result columns whose code page only the server knows, then converts
 * them to UTF-8 once that is known. ColumnCodePagesQuery asks SQL Server for each result column's
 * code page. Hold records a value with its row and column. Settle converts each held value and
 * writes text or an unreadable marker back at its row.
 */
#include "data/odbc/ServerText.h"

#include <optional>

#include "config/Errors.h"
#include "config/TextEncoding.h"
#include "data/Driver.h"
#include "data/RecordStore.h"
#include "text/HexText.h"
#include "text/SqlTokens.h"

namespace gateway {

bool IsAsciiText(std::string_view bytes) {
  for (const char c : bytes) {
    // Any byte at or above 0x80 is outside ASCII; an empty view counts as ASCII.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string ColumnCodePagesQuery(std::string_view statement) {
  return "SELECT column_ordinal, CONVERT(int, COLLATIONPROPERTY(collation_name, 'CodePage')) "
         "AS code_page, error_message FROM sys.dm_exec_describe_first_result_set(N" +
         SqlLiteral(statement) + ", NULL, 0)";
}

std::string CharsetOfCodePage(int code_page) {
  // Only 65001 gets a name of its own; any other number is prefixed, so 1252 gives "CP1252".
  return code_page == 65001 ? "UTF-8" : "CP" + std::to_string(code_page);
}

void PendingServerText::Hold(uint32_t row, size_t column, int number, std::string bytes) {
  values_.push_back({row, column, number, std::move(bytes)});
}

void PendingServerText::Settle(const std::map<int, int>& code_pages, std::string_view statement,
                               ResultBuilder& result) {
  // Revisit moves the builder back to earlier rows, so the current row is saved here and restored
  // after all held values are written.
  const uint32_t current = result.CurrentRow();
  std::string text;
  for (Value& value : values_) {
    const auto found = code_pages.find(value.number);
    if (found == code_pages.end()) {
      throw EDatabaseError(
          "The server named no code page for column " + std::to_string(value.number) +
          " of the result, whose text is read by it [statement: " + ShortenStatement(statement) +
          "]");
    }
    const std::string charset = CharsetOfCodePage(found->second);
    text.clear();
    // No value means the charset cannot be converted at all. Otherwise the value is kAllConverted
    // or the offset of the first bad byte.
    const std::optional<std::size_t> bad = ConvertToUtf8(value.bytes, charset, text);
    if (!bad) {
      throw EDatabaseError(
          "Column " + std::to_string(value.number) + " of the result holds text in code page " +
          std::to_string(found->second) +
          ", which this system cannot convert [statement: " + ShortenStatement(statement) + "]");
    }
    result.Revisit(value.row);
    if (*bad == kAllConverted) {
      result.PutText(value.column, text);
    } else {
      // The bytes from the first that is not text, four at most, for someone
      // to find the value in the database.
      const std::string where = HexText(std::string_view(value.bytes).substr(*bad, 4));
      result.PutUnreadable(value.column, value.bytes,
                           "bytes that are not text in its code page " + charset + " (" + where +
                               " at byte " + std::to_string(*bad + 1) + ")");
    }
    // Swapping with an empty string frees each value's buffer at once, instead of keeping every
    // buffer until clear runs.
    std::string().swap(value.bytes);
  }
  values_.clear();
  result.Revisit(current);
}

}  // namespace gateway
