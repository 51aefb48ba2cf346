// The text of SQL Server's char, varchar and text columns, read as the bytes
// the server holds and turned into UTF-8 here by the code page of each
// column's collation. FreeTDS would convert it itself, but it puts "?" for a
// byte the code page does not define and says nothing, and it tells no client
// which code page a column has. So these values are fetched unconverted: text
// all in ASCII reads the same in every code page a column can have and is
// taken at once; other text waits until the whole result is read, the server
// is asked once which code page each column of the statement's result has,
// and every waiting value is then read strictly in its column's code page. A
// value whose bytes are not text in it is kept unreadable (see RecordStore.h),
// to fail the response that would carry it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

class ResultBuilder;

// True when every byte of `bytes` is below 0x80.
bool IsAsciiText(std::string_view bytes);

// The query asking SQL Server for the code page of each column of the first
// result of `statement`, one row a column: column_ordinal (from 1), code_page
// (null for a column that holds no char or varchar text) and error_message
// (set in a row of its own when the server cannot describe the statement).
// sys.dm_exec_describe_first_result_set: SQL Server 2012 and later.
std::string ColumnCodePagesQuery(std::string_view statement);

// The converter's (iconv's) name for a Windows code page number: CP936 for
// 936, UTF-8 for 65001.
std::string CharsetOfCodePage(int code_page);

// The values of one result that wait for their columns' code pages.
class PendingServerText {
 public:
  // Keeps the bytes of the value in result column `column` (from 0; the
  // statement's column `number`, from 1) of result row `row`.
  void Hold(uint32_t row, size_t column, int number, std::string bytes);
  bool Empty() const { return values_.empty(); }

  // Writes every value kept into `result`, read in the code page
  // `code_pages` gives its column's number: as text, or, when its bytes are
  // not text in that code page, as an unreadable value saying which bytes
  // where. Raises EDatabaseError when a column has no code page there or one
  // this system cannot convert (`statement` is named in the message).
  void Settle(const std::map<int, int>& code_pages, std::string_view statement,
              ResultBuilder& result);

 private:
  struct Value {
    uint32_t row;
    size_t column;
    int number;
    std::string bytes;
  };
  std::vector<Value> values_;
};

}  // namespace gateway
