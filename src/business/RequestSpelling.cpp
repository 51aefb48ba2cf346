/*
 * Collects warnings for child elements of the request root whose names look like a known request
 * element but are not read as one, and writes them through the warning channel. A name counts as
 * near a known element when it equals one ignoring ASCII case, or when it is "Separator" in any
 * case. Exact names, names that ReadInAnyCaseAs accepts, and names that resemble nothing produce
 * no warning.
 */
#include "business/RequestSpelling.h"

#include <set>
#include <string_view>

#include "business/RequestElements.h"
#include "config/Warnings.h"
#include "text/TextCase.h"

namespace gateway {

std::vector<std::string> MisspelledRequestElements(const XmlNode& root) {
  std::vector<std::string> warnings;
  if (root.IsNull()) return warnings;
  // One warning per name, however often a request repeats it.
  std::set<std::string> seen;
  for (const XmlNode& child : root.Children()) {
    const std::string name = child.NodeName();
    if (name.starts_with("#")) continue;  // text, comments, processing instructions
    if (!seen.insert(name).second) continue;
    bool known = false;
    std::string_view near;
    for (const std::string_view candidate : KnownRequestElements()) {
      if (name == candidate) known = true;
      if (SameTextAscii(name, candidate)) near = candidate;
    }
    // For example, <agentoption> is read as AgentOption and gets no warning, while <condition>
    // differs from Condition only in case and is warned about.
    if (known || !ReadInAnyCaseAs(name).empty()) continue;
    if (SameTextAscii(name, "Separator")) {
      warnings.push_back("the request element <" + name +
                         "> is not read: the separator element is spelled <Seperator>");
    } else if (!near.empty()) {
      warnings.push_back("the request element <" + name + "> is not read as <" + std::string(near) +
                         ">: element names are matched exactly, letter case included");
    }
  }
  return warnings;
}

void WarnAboutMisspelledElements(const XmlNode& root) {
  for (const std::string& warning : MisspelledRequestElements(root)) {
    WriteWarning("TInputPool", "TInputPool", "FromXML", warning);
  }
}

}  // namespace gateway
