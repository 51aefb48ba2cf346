/*
 * Parses decoded INI text once into a map of sections, each a map of keys to values, and answers
 * lookups from that map without changing it. Read decodes a file's bytes and passes the text to
 * FromText, which builds the object through Parse. Parse stores section and key names trimmed and
 * upper-cased, and Find folds the names it is asked for the same way, so the two must stay in
 * step. ReadInteger and ReadBool rest on the same lookup, and fall back to the default when a key
 * is absent or its text is not a number.
 */
#include "config/IniFile.h"

#include "config/FileText.h"
#include "config/IntegerText.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

// A single quote character (size 1) or ends that do not match are kept as written.
std::string Unquote(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

IniFile IniFile::Read(const std::string& path, std::string_view encoding) {
  return FromText(DecodeFileText(ReadFileBytes(path), FileSyntax::kPlain, encoding, path));
}

IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  ini.Parse(text);
  return ini;
}

void IniFile::Parse(std::string_view text) {
  std::map<std::string, std::string>* section = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    // A line that starts with '[' but has no ']' falls through and is read as a key line when it
    // holds '='.
    if (line[0] == '[') {
      if (const size_t close = line.rfind(']'); close != std::string::npos) {
        // The name runs to the last ']'. A section header that appears again reopens the same map,
        // so its keys join the earlier ones.
        section = &sections_[UpperCaseAscii(Trim(line.substr(1, close - 1)))];
        continue;
      }
    }
    const size_t equals = line.find('=');
    // Keys before the first section and lines without "=" cannot be read back.
    if (section == nullptr || equals == std::string::npos) continue;
    // emplace does not overwrite a key that is already stored, which is how the first occurrence
    // wins.
    section->emplace(UpperCaseAscii(Trim(line.substr(0, equals))),
                     Unquote(Trim(line.substr(equals + 1))));
  }
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(UpperCaseAscii(Trim(section)));
  if (s == sections_.end()) return std::nullopt;
  const auto k = s->second.find(UpperCaseAscii(Trim(key)));
  if (k == s->second.end()) return std::nullopt;
  return k->second;
}

bool IniFile::SectionExists(std::string_view section) const {
  return sections_.find(UpperCaseAscii(Trim(section))) != sections_.end();
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  auto value = Find(section, key);
  return value ? std::move(*value) : std::string(default_value);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int default_value) const {
  const auto value = Find(section, key);
  if (!value) return default_value;
  return ParseIntegerText(*value).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
  // The default goes in as 1 or 0, so a missing or unreadable value comes back as that default; a
  // value of "2" reads as true.
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

}  // namespace gateway
