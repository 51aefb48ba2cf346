#include "business/RequestElements.h"

#include <map>
#include <vector>

#include "text/TextCase.h"

namespace gateway {

namespace {

constexpr std::string_view kKnownElements[] = {
    "ObjectID", "DateFormat",   "Seperator",          "IgnoreError", "User",           "Origin",
    "Factory",  "PropertyList", "Condition",          "GroupList",   "GroupCondition", "OrderList",
    "Data",     "AgentOption",  "ExtendedProperties", "HandOverKey", "MaxOrders",
    "CountRemaining"};

// Found among the pools as every pool is found, ignoring case: the agent
// restriction, the hand-over key and what a piece is asked for.
constexpr std::string_view kReadInAnyCase[] = {"AgentOption", "HandOverKey", "MaxOrders",
                                               "CountRemaining"};

// A name with a prefix: in a namespace, or with a prefix no declaration
// binds (which the parser lets through).
bool Prefixed(const std::string& name) { return name.find(':') != std::string::npos; }

std::string InNamespace(const std::string& uri) {
  return uri.empty() ? std::string(" has a namespace prefix")
                     : " is in the XML namespace \"" + uri + "\"";
}

constexpr std::string_view kPlainNames =
    ": a request is read by the plain names of its elements and attributes, in no namespace, so "
    "it was not run";

// The first element below `root`, or attribute below it, that is in a
// namespace, described; empty when there is none. Not looked at: the root's
// own name and attributes (nobody reads them: a schema location there is
// harmless), attributes of the XML namespace itself (`xml:lang`,
// `xml:space`), and what ExtendedProperties holds, which is kept whole as
// text and read by nobody. Walked without recursion: a request may nest its
// condition groups deeply.
std::string NamespacedNode(const XmlNode& root) {
  std::vector<XmlNode> pending;
  const auto push_children = [&pending](const XmlNode& node) {
    // Pushed last first, so that they are looked at in document order.
    const std::vector<XmlNode> children = node.Children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      if (child->IsElement()) pending.push_back(*child);
    }
  };
  push_children(root);
  std::erase_if(pending, [](const XmlNode& child) {
    return child.NodeName() == "ExtendedProperties" && child.NamespaceUri().empty();
  });
  while (!pending.empty()) {
    const XmlNode node = pending.back();
    pending.pop_back();
    const std::string name = node.NodeName();
    if (Prefixed(name) || !node.NamespaceUri().empty()) {
      return "The request's element <" + name + ">" + InNamespace(node.NamespaceUri()) +
             std::string(kPlainNames);
    }
    for (const auto& [attribute, value] : node.Attributes()) {
      // An attribute without a prefix is in no namespace.
      if (!Prefixed(attribute) || attribute.starts_with("xml:")) continue;
      return "The request's attribute " + attribute + " of <" + name + "> has a namespace prefix" +
             std::string(kPlainNames);
    }
    push_children(node);
  }
  return std::string();
}

// The known element a child of the root is read as, or an empty view.
std::string_view ReadAs(const std::string& name) {
  for (const std::string_view known : kKnownElements) {
    if (name == known) return known;
  }
  return ReadInAnyCaseAs(name);
}

}  // namespace

std::span<const std::string_view> KnownRequestElements() { return kKnownElements; }

std::string_view ReadInAnyCaseAs(std::string_view name) {
  for (const std::string_view known : kReadInAnyCase) {
    if (SameTextAscii(name, known)) return known;
  }
  return {};
}

std::string RequestShapeRefusal(const XmlNode& root) {
  if (root.IsNull()) return std::string();
  std::string refusal = NamespacedNode(root);
  if (!refusal.empty()) return refusal;
  // Every reader takes the first element of a name and would drop the
  // others without a word; combining them instead would guess at what the
  // writer meant (two conditions joined by "and" or by "or"?).
  std::map<std::string_view, std::string> first_of;
  for (const XmlNode& child : root.Children()) {
    if (!child.IsElement()) continue;
    const std::string name = child.NodeName();
    const std::string_view known = ReadAs(name);
    if (known.empty()) continue;  // nobody reads it
    const auto [first, added] = first_of.try_emplace(known, name);
    if (added) continue;
    const std::string both = first->second == name ? "the element <" + name + "> twice"
                                                   : "<" + first->second + "> and <" + name +
                                                         ">, which are read as the same element <" +
                                                         std::string(known) + ">,";
    return "The request holds " + both +
           " but only one is read: give it once, so that nothing the request says is dropped; "
           "the request was not run";
  }
  return std::string();
}

}  // namespace gateway
