#include "text/XmlShape.h"

#include <algorithm>

namespace gateway {

namespace {

// A start tag's name begins with a letter, "_", ":" or any non-ASCII character.
bool StartsName(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

// The position after `close`, searched from `from`; the end when it never comes.
std::size_t After(std::string_view text, std::size_t from, std::string_view close) {
  const std::size_t at = text.find(close, from);
  return at == std::string_view::npos ? text.size() : at + close.size();
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The declaration "<!ENTITY ..." at `at`: its name ("%name" for a parameter
// entity) when it may build elements, else an empty text. Only the system's
// own "stdd" is let through, and only with a value of plain text: a request
// that defines anything else could have the parser build, from a few bytes,
// more elements than the request holds.
std::string ExpandingEntityAt(std::string_view text, std::size_t at) {
  std::size_t i = at + 8;  // after "<!ENTITY"
  while (i < text.size() && IsBlank(text[i])) ++i;
  std::string name;
  if (i < text.size() && text[i] == '%') {
    name = "%";
    for (++i; i < text.size() && IsBlank(text[i]); ++i) {
    }
  }
  while (i < text.size() && !IsBlank(text[i]) && text[i] != '>' && text[i] != '"' &&
         text[i] != '\'') {
    name += text[i++];
  }
  if (name != "stdd") return name.empty() ? std::string("(unnamed)") : name;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return name;  // external
  const std::size_t end = text.find(text[i], i + 1);
  const std::string_view value =
      text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
  if (value.find('<') != std::string_view::npos || value.find("&#") != std::string_view::npos) {
    return name;
  }
  return std::string();
}

}  // namespace

XmlShape MeasureXmlShape(std::string_view text) {
  XmlShape shape;
  std::size_t i = text.find('<');
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<!--")) {
      i = After(text, i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = After(text, i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      i = After(text, i + 2, "?>");
    } else if (rest.size() > 1 && StartsName(static_cast<unsigned char>(rest[1]))) {
      // A start tag: every "=" outside its quoted values begins an attribute.
      ++shape.Elements;
      std::size_t attributes = 0;
      char quote = 0;
      for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '=') {
          ++attributes;
        } else if (c == '>' || c == '<') {
          break;
        }
      }
      shape.MostAttributes = std::max(shape.MostAttributes, attributes);
    } else {
      if (rest.starts_with("<!ENTITY") && shape.ExpandingEntity.empty()) {
        shape.ExpandingEntity = ExpandingEntityAt(text, i);
      }
      ++i;  // an end tag, a declaration, a stray "<"
    }
    i = text.find('<', i);
  }
  return shape;
}

}  // namespace gateway
