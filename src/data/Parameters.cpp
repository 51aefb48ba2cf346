/*
 * Holds parameters, each with its type information and value, and turns named ":Name" markers into
 * "?". Parameters owns its items and makes each one through the virtual CreateItem, so a derived
 * collection fills the list with its own item class, including through Add, Assign and ParseSQL.
 * ParseSQL runs ParseParameterMarkers and, when asked to, rebuilds the list with one item per
 * marker, in order. FindParam and ParamByName ignore ASCII letter case, and Items raises on a bad
 * index.
 */
#include "data/Parameters.h"

#include <algorithm>

#include "config/Errors.h"
#include "text/SqlTokens.h"
#include "text/TextCase.h"

namespace gateway {

Parameter::~Parameter() = default;

void Parameter::SetValue(const DataValue& value) { value_ = value; }

// Copies every field except collection_, so a copy stays in the collection that made it. value_ is
// assigned directly, so an override of SetValue does not run here.
void Parameter::Assign(const Parameter& other) {
  name_ = other.name_;
  data_type_ = other.data_type_;
  size_ = other.size_;
  numeric_scale_ = other.numeric_scale_;
  precision_ = other.precision_;
  direction_ = other.direction_;
  attributes_ = other.attributes_;
  value_ = other.value_;
}

Parameters::~Parameters() = default;

std::unique_ptr<Parameter> Parameters::CreateItem() { return std::make_unique<Parameter>(this); }

Parameter& Parameters::Items(int index) const {
  if (index < 0 || index >= Count()) {
    throw EDatabaseError("Parameter index " + std::to_string(index) +
                         " out of range (there are " + std::to_string(Count()) + " parameters)");
  }
  return *items_[static_cast<size_t>(index)];
}

Parameter& Parameters::Add(std::string name) {
  items_.push_back(CreateItem());
  items_.back()->SetName(std::move(name));
  return *items_.back();
}

Parameter* Parameters::FindParam(std::string_view name) const {
  for (const auto& item : items_) {
    if (SameTextAscii(item->Name(), name)) return item.get();
  }
  return nullptr;
}

Parameter& Parameters::ParamByName(std::string_view name) const {
  Parameter* item = FindParam(name);
  if (item == nullptr) throw EDatabaseError("Parameter '" + std::string(name) + "' not found");
  return *item;
}

void Parameters::Assign(const Parameters& other) {
  // Without this check, clearing items_ would destroy the very items about to be copied.
  if (&other == this) return;
  items_.clear();
  for (const auto& item : other.items_) Add().Assign(*item);
}

std::string Parameters::ParseSQL(std::string_view sql, bool create, SqlSyntax syntax) {
  std::vector<std::string> names;
  std::string text = ParseParameterMarkers(sql, &names, syntax);
  // Without create, the list is left as it is and only the rewritten text comes back.
  if (create) {
    items_.clear();
    for (std::string& name : names) Add(std::move(name));
  }
  return text;
}

std::string ParseParameterMarkers(std::string_view sql, std::vector<std::string>* names,
                                  SqlSyntax syntax) {
  auto ends_name = [](char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == ')' || c == '\r' || c == '\n';
  };
  // Markers stand in the statement's own text: a colon inside a literal, a
  // quoted name or a comment is text, read as the database reads it. ("::"
  // still stands for ":" outside literals, as it always has.)
  enum class Span : char { kCode, kLiteral, kOther };
  std::vector<Span> span(sql.size(), Span::kCode);
  for (const SqlToken& token : TokenizeSql(sql, syntax)) {
    const bool literal =
        token.kind == SqlTokenKind::kLiteral || token.kind == SqlTokenKind::kDollarQuoted;
    const bool other =
        token.kind == SqlTokenKind::kQuotedName || token.kind == SqlTokenKind::kComment;
    const Span kind = literal ? Span::kLiteral : other ? Span::kOther : Span::kCode;
    if (kind == Span::kCode) continue;
    // Token text points into sql, so the pointer difference gives the token's offset into span.
    const auto start = span.begin() + (token.text.data() - sql.data());
    std::fill(start, start + static_cast<std::ptrdiff_t>(token.text.size()), kind);
  }
  std::string text;
  text.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    // Only literals rule out "::", so it still becomes ":" inside a comment or quoted name. For
    // example, "a::b" gives "a:b", and "=:Id)" gives "=?)" with the name "Id".
    if (c == ':' && span[i] != Span::kLiteral) {
      if (i + 1 < sql.size() && sql[i + 1] == ':') {
        text += ':';
        i += 2;
        continue;
      }
      size_t end = i + 1;
      // A name runs only while both the colon and the following character are code. So the name
      // stops where a quote or comment begins, and a colon inside a comment gets no name.
      while (end < sql.size() && span[i] == Span::kCode && span[end] == Span::kCode &&
             !ends_name(sql[end])) {
        ++end;
      }
      // A colon with no name, or one standing in a comment or quoted name, is copied unchanged.
      if (end == i + 1) {
        text += c;  // no name: an ordinary colon
        ++i;
        continue;
      }
      if (names != nullptr) names->emplace_back(sql.substr(i + 1, end - i - 1));
      text += '?';
      i = end;
    } else {
      text += c;
      ++i;
    }
  }
  return text;
}

}  // namespace gateway
