// The response as a person reads it: each DataSet as a table (column names,
// then one line per row, columns lined up by display width), a Help
// description with its memos, methods and property table, any other element
// as "Name: text", then Error and Status.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gatewayhost/HostResponse.h"

namespace gateway::host {

// A table's lines: the header, a rule under each name, and the rows, every
// column as wide as its widest shown value; only the first `max_rows` rows
// are shown when given. Each line ends with "\n".
std::string RenderTable(const TextTable& table, std::optional<size_t> max_rows);

// The whole view of a response; tables show at most `max_rows` rows each,
// with the number of rows they hold.
std::string RenderResponse(const ResponseContent& content, std::optional<size_t> max_rows);

// Writes the view of the response `xml` through `write`, in pieces, as
// RenderResponse(ReadResponse(xml, separator), max_rows) gives it, without
// ever holding its rows: the text is read once for everything but the rows
// and the widths of the columns shown, and, when any row is shown, once more
// up to the last row shown. Returns what the first reading found (no rows).
ResponseContent WriteResponseView(std::string_view xml, std::string_view separator,
                                  std::optional<size_t> max_rows,
                                  const std::function<void(std::string_view)>& write);

}  // namespace gateway::host
