// The items of an ADO- or ODBC-style connection string ("Name=Value;..."):
// splitting with the quoting both styles use, lookup by name, joining for an
// ODBC driver in the quoting that driver reads, and the form that messages and
// logs show (passwords masked).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

struct ConnectionItem {
  std::string Name;   // trimmed
  std::string Value;  // trimmed, quotes removed
};

// Items are separated by ";" and split at their first "=". A value starting
// with a double quote or an apostrophe runs to the matching quote (a doubled
// quote stands for one), a value starting with "{" to the matching "}" ("}}"
// stands for "}"), so such values may hold ";". Empty items are skipped.
std::vector<ConnectionItem> SplitConnectionItems(std::string_view text);

// The items as written, cut at every ";" that is not inside a quoted value
// (the quoting of SplitConnectionItems); empty items between separators are
// kept, a ";" at the very end starts no further item.
std::vector<std::string> CutConnectionItems(std::string_view text);

// The value of the last item of that name (ASCII letter case ignored); empty when absent.
std::string FindConnectionItem(const std::vector<ConnectionItem>& items, std::string_view name);
bool HasConnectionItem(const std::vector<ConnectionItem>& items, std::string_view name);

// `value` as it is written into a connection string so that
// SplitConnectionItems reads it back exactly: as it stands when it can, else
// in double quotes, a double quote inside doubled.
std::string QuoteConnectionValue(std::string_view value);

// The connection string as written, but for the value of every item named
// `name` (ASCII letter case ignored), which becomes `replace(value)` (the
// value unquoted), written with QuoteConnectionValue.
std::string ReplaceConnectionItemValues(std::string_view text, std::string_view name,
                                        const std::function<std::string(const std::string&)>& replace);

// How an ODBC driver reads the value of an item in its connection string.
enum class OdbcValueQuoting {
  // ODBC's own grammar: a value in braces runs to the "}" that is not
  // doubled, "}}" standing for "}" (unixODBC's driver manager, psqlODBC,
  // Microsoft's drivers).
  kBraces,
  // FreeTDS: a value in braces runs to the first "}" followed by ";" (or to
  // the very end, its last "}" included), and "}}" stays two characters.
  kFreeTds,
  // No quoting: a value runs to the next ";" (the SQLite ODBC driver).
  kNone,
};

// Joins items for an ODBC driver that reads values as `quoting` says, each
// value quoted only where it needs it, the Driver and DSN items first. A value
// the driver could not read back whole (a ";" where there is no quoting, "};"
// for FreeTDS), or that unixODBC's driver manager would read as a further
// item of its own (a Driver, DSN, FILEDSN or SAVEFILE inside a password), is
// refused with an EDatabaseError naming the item, never its value.
std::string JoinOdbcItems(const std::vector<ConnectionItem>& items,
                          OdbcValueQuoting quoting = OdbcValueQuoting::kBraces);

// The connection string as written, but for the value of every password item
// (Password, PWD, any letter case), plain or stored scrambled, which becomes
// "***", also inside a quoted value such as "Extended Properties". Whatever
// writes a connection string into a message or a log writes this form.
std::string MaskConnectionString(std::string_view text);

// Where a connection string leads, for messages: only its DSN, Driver,
// server, Port and database items ("Driver=X;Server=h;Port=5432;Database=erp"),
// never a user, a password or any other item.
std::string ConnectionTarget(std::string_view text);

}  // namespace gateway
