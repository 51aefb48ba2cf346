/*
 * Refuses request fragments that the data-retrieval operator would paste into a statement, judging
 * each by the lexical rules of the connection's dialect. Column expressions, order text and the
 * agent restriction each go to SqlFragmentProblem with their own fragment kind. A condition is
 * loaded as a document and walked group by group: each group's connective is checked, then each
 * property's name as a column expression and its operator against a fixed list. Every failure
 * throws through Refuse, so the first bad fragment ends the check.
 */
#include "business/RequestSafety.h"

#include <array>
#include <string>
#include <vector>

#include "gateway/Exception.h"
#include "text/ListText.h"
#include "text/SqlFragment.h"
#include "text/TextCase.h"
#include "text/XmlText.h"

namespace gateway {

namespace {

constexpr std::array<std::string_view, 12> kConditionOperators = {
    "=", "<>", ">", ">=", "<", "<=", "like", "in", "not in", "between", "!=", "not like"};

// The message carries the element, the offending text and the reason, so the writer of the request
// can find it.
[[noreturn]] void Refuse(std::string_view element, std::string_view text, std::string_view why) {
  throw Exception("The request's " + std::string(element) +
                  " holds text that cannot go into a statement: \"" + std::string(text) + "\" (" +
                  std::string(why) + ")");
}

// "and", "or", "and not", "or not" (any blanks between the words), or
// nothing: the text goes between the group's items as it stands.
bool IsConnective(std::string_view connective) {
  // Bytes at or below 0x20 count as blanks. For example, " and   not " splits into ["and", "not"]
  // and is accepted, while "not and" fails because its second word is not "not", and "and or"
  // fails the same way.
  std::vector<std::string> words;
  size_t i = 0;
  while (i < connective.size()) {
    const size_t start = i;
    while (i < connective.size() && static_cast<unsigned char>(connective[i]) > 0x20) ++i;
    if (i > start) words.emplace_back(connective.substr(start, i - start));
    while (i < connective.size() && static_cast<unsigned char>(connective[i]) <= 0x20) ++i;
  }
  // An empty or all-blank connective, including a missing Type attribute, is allowed.
  if (words.empty()) return true;
  if (words.size() > 2 || (words.size() == 2 && !SameTextAscii(words[1], "not"))) return false;
  return SameTextAscii(words[0], "and") || SameTextAscii(words[0], "or");
}

void CheckGroup(std::string_view element, const XmlNode& group, SqlSyntax syntax) {
  const std::string connective = Trim(GetAttributeText(group, "Type"));
  if (!IsConnective(connective)) {
    Refuse(element, connective, "a group joins its items with and, or, and not or or not only");
  }
  // Nested Group elements are checked recursively with the same rules. Children that are neither
  // Group nor Property are skipped.
  for (const XmlNode& child : group.Children()) {
    if (SameTextAscii(child.NodeName(), "Group")) {
      CheckGroup(element, child, syntax);
      continue;
    }
    if (!SameTextAscii(child.NodeName(), "Property")) continue;
    const std::string name = GetAttributeText(child, "Name");
    const std::string type = GetAttributeText(child, "Type");
    // Items without a name or an operator never reach the statement.
    if (Trim(name).empty() || Trim(type).empty()) continue;
    CheckColumnExpression(element, name, syntax);
    // Double blanks are reduced so that an operator written as "not  in" can still match the
    // single-blank entry in kConditionOperators.
    const std::string normalised = ReplaceAllRepeated(type, "  ", " ", true);
    bool known = false;
    // The match ignores ASCII case, so "LIKE" and "Not In" are both accepted.
    for (std::string_view op : kConditionOperators) known = known || SameTextAscii(normalised, op);
    if (!known) Refuse(element, type, "not a comparison operator");
  }
}

}  // namespace

void CheckColumnExpression(std::string_view element, std::string_view text, SqlSyntax syntax) {
  const std::string problem = SqlFragmentProblem(text, SqlFragmentKind::kColumn, syntax);
  if (!problem.empty()) Refuse(element, text, problem);
}

void CheckOrderText(std::string_view order_text, SqlSyntax syntax) {
  const std::string problem = SqlFragmentProblem(order_text, SqlFragmentKind::kColumnList, syntax);
  if (!problem.empty()) Refuse("OrderList", order_text, problem);
}

void CheckConditionXml(std::string_view element, std::string_view converted_xml, SqlSyntax syntax) {
  const XmlDocument document = LoadNormalizedXml(converted_xml);
  const XmlNode root = document.DocumentElement();
  // A condition that loads without a root element has nothing to check.
  if (!root.IsNull()) CheckGroup(element, root, syntax);
}

void CheckAgentOption(std::string_view text, SqlSyntax syntax) {
  const std::string problem = SqlFragmentProblem(text, SqlFragmentKind::kRestriction, syntax);
  if (!problem.empty()) Refuse("AgentOption", text, problem);
}

}  // namespace gateway
