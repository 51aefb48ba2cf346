/*
 * Cuts a connection string into items with CutConnectionItems, which keeps quoted values whole,
 * then splits each item at its first "=" to compare names while keeping values exactly as written.
 * Setting, reading and extracting each rebuild or scan the string through that same cut, so they
 * all agree on where an item ends.
 */
#include "data/ConnectionStrings.h"

#include "data/Connection.h"
#include "data/ConnectionItems.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

struct SplitItem {
  std::string name;   // trimmed
  std::string value;  // as written
};

// The value keeps its quotes and blanks: ` Pwd = "a;b"` gives the name "Pwd" and the value `
// "a;b"`.
SplitItem SplitAtEquals(std::string_view item) {
  const size_t equals = item.find('=');
  if (equals == std::string_view::npos) return {Trim(item), std::string()};
  return {Trim(item.substr(0, equals)), std::string(item.substr(equals + 1))};
}

}  // namespace

std::string SetConnectionItem(std::string_view connection_string, std::string_view key,
                              std::string_view value) {
  std::string result;
  bool found = false;
  bool first = true;
  for (const std::string& item : CutConnectionItems(connection_string)) {
    if (!first) result += ";";
    first = false;
    const SplitItem split = SplitAtEquals(item);
    if (SameTextAscii(split.name, key)) {
      // The new value goes in exactly as given, unquoted.
      result += split.name + "=" + std::string(value);
      found = true;
    } else {
      result += item;
    }
  }
  if (found) return result;
  const std::string added = std::string(key) + "=" + std::string(value);
  // For example, "Server=h;" with key "Port" and value "5432" gives "Server=h;Port=5432". A blank
  // result yields just "Port=5432".
  return Trim(result).empty() ? added : result + ";" + added;
}

std::string GetConnectionItem(std::string_view connection_string, std::string_view key) {
  for (const std::string& item : CutConnectionItems(connection_string)) {
    const SplitItem split = SplitAtEquals(item);
    if (SameTextAscii(split.name, key)) return split.value;
  }
  return std::string();
}

void ExtractConnectionItem(std::string& connection_string, std::string_view key,
                           std::string& value) {
  value.clear();
  std::string kept;
  for (const std::string& item : CutConnectionItems(connection_string)) {
    const SplitItem split = SplitAtEquals(item);
    if (SameTextAscii(split.name, key)) {
      value = split.value;
    } else {
      kept += ";" + item;
    }
  }
  connection_string = kept.empty() ? kept : kept.substr(1);
}

std::string GetExtendedProperty(std::string_view connection_string, std::string_view key) {
  // An empty string names no provider yet has no properties either; it must
  // stay assignable, so that a connection string can be cleared.
  if (Trim(connection_string).empty()) return std::string();
  return GetConnectionItem(ExtendedPropertiesOf(connection_string), key);
}

}  // namespace gateway
