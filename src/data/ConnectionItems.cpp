#include "data/ConnectionItems.h"

#include <map>
#include <optional>

#include "config/Errors.h"
#include "text/Latin1Text.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

bool IsPasswordName(std::string_view name) {
  return SameTextAscii(name, "Password") || SameTextAscii(name, "PWD") ||
         SameTextAscii(name, "Jet OLEDB:Database Password");
}

// One item as written: its name and value, where its text and its value's
// text lie, and the quote the value was written in.
struct ItemSpan {
  ConnectionItem item;
  bool has_value = false;  // the item has an "="
  size_t item_begin = 0;   // the item's first byte
  size_t value_begin = 0;  // the first byte after the "="
  size_t value_end = 0;    // the ";" that ends the item, or the end of the text
  char open = '\0';        // '"', '\'', '{', or '\0' for a value without quotes
};

// Every item, the empty ones between separators included.
std::vector<ItemSpan> ScanConnectionItems(std::string_view text) {
  std::vector<ItemSpan> spans;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t begin = pos;
    const size_t equals = text.find_first_of("=;", pos);
    if (equals == std::string_view::npos || text[equals] == ';') {
      // An item without "=": a name with an empty value (or nothing at all).
      const size_t end = equals == std::string_view::npos ? text.size() : equals;
      spans.push_back({{Trim(text.substr(pos, end - pos)), {}}, false, begin, end, end, '\0'});
      pos = end + 1;
      continue;
    }
    ItemSpan span{{Trim(text.substr(pos, equals - pos)), {}}, true, begin, equals + 1, 0, '\0'};
    ConnectionItem& item = span.item;
    pos = equals + 1;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    const char open = pos < text.size() ? text[pos] : '\0';
    if (open == '"' || open == '\'' || open == '{') {
      span.open = open;
      const char close = open == '{' ? '}' : open;
      ++pos;
      while (pos < text.size()) {
        if (text[pos] == close) {
          if (pos + 1 < text.size() && text[pos + 1] == close) {
            item.Value += close;
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item.Value += text[pos++];
      }
      // Anything between the closing quote and the next ";" is dropped.
      const size_t end = text.find(';', pos);
      span.value_end = end == std::string_view::npos ? text.size() : end;
    } else {
      const size_t end = text.find(';', pos);
      span.value_end = end == std::string_view::npos ? text.size() : end;
      item.Value = Trim(text.substr(pos, span.value_end - pos));
    }
    pos = span.value_end + 1;
    spans.push_back(std::move(span));
  }
  return spans;
}

// `value` in the quotes that `open` starts, the closing quote doubled inside.
std::string Quoted(std::string_view value, char open) {
  const char close = open == '{' ? '}' : open;
  std::string text(1, open);
  for (const char c : value) {
    text += c;
    if (c == close) text += close;
  }
  text += close;
  return text;
}

// The text with the value of each item for which `replacement` gives one
// replaced by it; everything else stays as written.
std::string ReplaceValues(
    std::string_view text,
    const std::function<std::optional<std::string>(const ItemSpan&)>& replacement) {
  std::string result;
  size_t copied = 0;
  for (const ItemSpan& span : ScanConnectionItems(text)) {
    if (!span.has_value || span.item.Name.empty()) continue;
    std::optional<std::string> value = replacement(span);
    if (!value) continue;
    result.append(text.substr(copied, span.value_begin - copied));
    result += *value;
    copied = span.value_end;
  }
  result.append(text.substr(copied));
  return result;
}

bool HasOuterBlank(std::string_view value) {
  return !value.empty() && (Trim(value.substr(0, 1)).empty() || Trim(value.substr(value.size() - 1)).empty());
}

// The items of a connection string that unixODBC's driver manager acts on
// itself (which library to load, which DSN to read, a file to write, its own
// attributes), as it reads them: its grammar is ODBC's (braces, "}}" for "}"),
// a keyword given twice keeps its last value, and the first of DSN and
// DRIVER/FILEDSN keeps the other out. Drivers read the same string by their
// own grammar; where the two differ, a value could pass items to the driver
// manager that the driver reads as part of the value.
std::map<std::string, std::string> DriverManagerItems(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::map<std::string, std::string> items;
  bool dsn = false;
  bool driver = false;
  for (const auto& [name, value] : pairs) {
    const std::string key = UpperCaseAscii(name);
    if (key == "DSN") {
      if (driver) continue;
      dsn = true;
    } else if (key == "DRIVER" || key == "FILEDSN") {
      if (dsn) continue;
      driver = true;
    } else if (key != "SAVEFILE" && key != "DMENVATTR" && key != "DMCONNATTR" &&
               key != "DMSTMTATTR") {
      continue;
    }
    items[key] = value;
  }
  return items;
}

// The keyword/value pairs of `text` as unixODBC's driver manager cuts them.
std::vector<std::pair<std::string, std::string>> DriverManagerPairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && (Trim(text.substr(pos, 1)).empty() || text[pos] == ';')) ++pos;
    if (pos >= text.size()) break;
    const size_t equals = text.find('=', pos);
    if (equals == std::string_view::npos) break;
    std::string name(text.substr(pos, equals - pos));
    std::string value;
    pos = equals + 1;
    if (pos < text.size() && text[pos] == '{') {
      ++pos;
      while (pos < text.size() && (text[pos] != '}' || (pos + 1 < text.size() && text[pos + 1] == '}'))) {
        if (text[pos] == '}') ++pos;
        value += text[pos++];
      }
      if (pos < text.size()) ++pos;  // the closing brace
    } else {
      const size_t end = std::min(text.find(';', pos), text.size());
      value = std::string(text.substr(pos, end - pos));
      pos = end;
    }
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return pairs;
}

[[noreturn]] void RefuseValue(const ConnectionItem& item, const std::string& why) {
  throw EDatabaseError("The value of the connection string's item " + item.Name +
                       " cannot be handed to the ODBC driver whole: " + why);
}

// One value as the driver reads it back: as it stands where it can, else in braces.
std::string OdbcValue(const ConnectionItem& item, OdbcValueQuoting quoting) {
  const std::string& value = item.Value;
  switch (quoting) {
    case OdbcValueQuoting::kNone:
      if (value.find(';') != std::string::npos) {
        RefuseValue(item, "it holds a \";\", and this driver reads every value up to the next "
                          "\";\" and knows no quoting");
      }
      return value;
    case OdbcValueQuoting::kFreeTds: {
      if (!Utf8ToLatin1(value)) {
        RefuseValue(item, "FreeTDS reads its connection string as ISO-8859-1, and the value "
                          "holds a character beyond it (or bytes that are not UTF-8)");
      }
      const bool braces = value.find(';') != std::string::npos ||
                          (!value.empty() && value.front() == '{') || HasOuterBlank(value);
      if (!braces) return value;
      if (value.find("};") != std::string::npos) {
        RefuseValue(item, "it holds \"};\", where FreeTDS ends a value in braces (FreeTDS does "
                          "not read \"}}\" as \"}\" either)");
      }
      return "{" + value + "}";
    }
    case OdbcValueQuoting::kBraces:
    default: {
      const bool braces = value.find_first_of(";{}=") != std::string::npos || HasOuterBlank(value);
      return braces ? Quoted(value, '{') : value;
    }
  }
}

}  // namespace

std::vector<ConnectionItem> SplitConnectionItems(std::string_view text) {
  std::vector<ConnectionItem> items;
  for (ItemSpan& span : ScanConnectionItems(text)) {
    if (!span.item.Name.empty()) items.push_back(std::move(span.item));
  }
  return items;
}

std::vector<std::string> CutConnectionItems(std::string_view text) {
  std::vector<std::string> items;
  for (const ItemSpan& span : ScanConnectionItems(text)) {
    items.emplace_back(text.substr(span.item_begin, span.value_end - span.item_begin));
  }
  return items;
}

std::string FindConnectionItem(const std::vector<ConnectionItem>& items, std::string_view name) {
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (SameTextAscii(it->Name, name)) return it->Value;
  }
  return {};
}

bool HasConnectionItem(const std::vector<ConnectionItem>& items, std::string_view name) {
  for (const ConnectionItem& item : items) {
    if (SameTextAscii(item.Name, name)) return true;
  }
  return false;
}

std::string QuoteConnectionValue(std::string_view value) {
  const bool plain = value.find(';') == std::string_view::npos && !HasOuterBlank(value) &&
                     (value.empty() || (value.front() != '"' && value.front() != '\'' &&
                                        value.front() != '{'));
  return plain ? std::string(value) : Quoted(value, '"');
}

std::string ReplaceConnectionItemValues(
    std::string_view text, std::string_view name,
    const std::function<std::string(const std::string&)>& replace) {
  return ReplaceValues(text, [&](const ItemSpan& span) -> std::optional<std::string> {
    if (!SameTextAscii(span.item.Name, name)) return std::nullopt;
    return QuoteConnectionValue(replace(span.item.Value));
  });
}

std::string JoinOdbcItems(const std::vector<ConnectionItem>& items, OdbcValueQuoting quoting) {
  // The items that say which driver to load go first: what the driver
  // manager reads after a value it cuts differently cannot change them.
  std::vector<const ConnectionItem*> ordered;
  for (const bool first : {true, false}) {
    for (const ConnectionItem& item : items) {
      const bool leads = SameTextAscii(item.Name, "Driver") || SameTextAscii(item.Name, "DSN") ||
                         SameTextAscii(item.Name, "FILEDSN");
      if (leads == first) ordered.push_back(&item);
    }
  }
  std::string text;
  std::vector<std::pair<std::string, std::string>> intended;
  bool braced_last = false;
  for (const ConnectionItem* item : ordered) {
    if (!text.empty()) text += ';';
    const std::string value = OdbcValue(*item, quoting);
    text += item->Name + "=" + value;
    braced_last = !value.empty() && value.front() == '{' && value != item->Value;
    intended.emplace_back(item->Name, item->Value);
  }
  // FreeTDS keeps the closing brace of a value at the very end of the string.
  if (quoting == OdbcValueQuoting::kFreeTds && braced_last) text += ';';
  if (DriverManagerItems(DriverManagerPairs(text)) != DriverManagerItems(intended)) {
    for (const ConnectionItem* item : ordered) {
      if (item->Value.find_first_of("{}") != std::string::npos) {
        RefuseValue(*item, "unixODBC's driver manager, which reads the string before the driver, "
                           "would end the value at a brace in it and read the rest as items of "
                           "its own (which driver to load, which file to write)");
      }
    }
    throw EDatabaseError("The ODBC connection string cannot be written so that the driver manager "
                         "reads the same driver as the items name");
  }
  return text;
}

std::string MaskConnectionString(std::string_view text) {
  return ReplaceValues(text, [](const ItemSpan& span) -> std::optional<std::string> {
    // Even an empty password: the mask must not tell whether there is one.
    if (IsPasswordName(span.item.Name)) return std::string("***");
    if (span.open == '\0') return std::nullopt;
    // A quoted value may hold items of its own ("Extended Properties",
    // which an ODBC provider hands to its driver with their PWD).
    const std::string inner = MaskConnectionString(span.item.Value);
    if (inner == span.item.Value) return std::nullopt;
    return Quoted(inner, span.open);
  });
}

std::string ConnectionTarget(std::string_view text) {
  constexpr std::string_view kTargetItems[] = {"DSN",    "Driver",   "Server",          "Servername",
                                               "Host",   "Port",     "Database",        "Data Source",
                                               "Initial Catalog"};
  std::string target;
  for (const ConnectionItem& item : SplitConnectionItems(text)) {
    for (const std::string_view name : kTargetItems) {
      if (!SameTextAscii(item.Name, name)) continue;
      if (!target.empty()) target += ';';
      target += item.Name + "=" + item.Value;
    }
  }
  return target;
}

}  // namespace gateway
