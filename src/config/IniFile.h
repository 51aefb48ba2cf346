// A read-only INI file as the gateway's profile reader sees it: sections and
// keys match without regard to ASCII letter case, values come back trimmed with
// one pair of surrounding matching quotes removed, and lines starting with ';'
// are comments. A file's bytes become text by the rule of FileText.h.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

class IniFile {
 public:
  // Reads the whole file at once, in `encoding` unless it starts with a
  // byte-order mark. A file that cannot be read, or whose bytes are not valid
  // in its encoding, raises EInOutError naming it (ReadFileBytes, DecodeFileText).
  static IniFile Read(const std::string& path, std::string_view encoding);

  // Builds the object from text already decoded (UTF-8).
  static IniFile FromText(std::string_view text);

  // The value of the key, or `default_value` when the section or key is absent.
  // A key that occurs twice in a section reads as its first occurrence.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view default_value) const;
  // Decimal, or hexadecimal after "0x", "0X" or "$", with an optional sign.
  // Text that is not such a number, or does not fit an int, gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int default_value) const;
  // Read as an integer: 0 is false, any other number true, anything else the default.
  bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

  bool SectionExists(std::string_view section) const;

 private:
  IniFile() = default;
  void Parse(std::string_view text);
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;

  // Section and key names upper-cased (ASCII) for the lookup.
  std::map<std::string, std::map<std::string, std::string>, std::less<>> sections_;
};

}  // namespace gateway
