// Finding the value that keeps a response from being written. XML cannot
// carry every text a database holds (a control character, bytes of a legacy
// code page that are not UTF-8), a value whose bytes are not text in the
// database's own code page has no text at all, and a value holding the
// separator marker "&stdd;" would be read back as the separator; such a value
// fails the whole response, and the request fails on every try until the row
// is corrected. So the failure names the order, the line and the column, for
// someone to repair the row.
#pragma once

#include <string>
#include <vector>

#include "data/DataController.h"

namespace gateway {

class DataSet;

// Describes the first value of the response's `columns` in `rows` that a
// response cannot carry, with the order keys and the line number of its
// row; empty when every value can be written. Moves the cursor of `rows`.
std::string DescribeUnwritableValue(DataSet& rows, const std::vector<TRowColumn>& columns);

}  // namespace gateway
