// libFuzzer target for the request path: arbitrary bytes go through what
// happens to a request on its way in. The host's encoding decision reads
// them as request bytes; the module takes the text (the decoded one, or the
// raw bytes when the host would refuse them: the module must stand any text
// a host hands it) into the "GetData" operator's input pool and executes it
// in a gateway root without a database, so every part of the request is
// read, checked and turned into SQL, and the response is produced. The SQL
// fragment checks and the XML shape counter also read the raw text. Any
// crash, sanitizer report or exception other than the library's own
// failures is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FragmentPlace.h"
#include "fuzz/RequestRoot.h"
#include "gateway/Exception.h"
#include "hostkit/HostEncoding.h"
#include "text/SqlFragment.h"
#include "text/SqlTokens.h"
#include "text/XmlShape.h"

namespace {

// Read by each engine's rules, the tokens give the text back, and a fragment
// the check accepts stays in its place in the statement (FragmentPlace.h). A
// breach is a finding, not an answer.
void ReadAsFragments(std::string_view text) {
  for (const gateway::SqlSyntax syntax : gateway::harness::kSyntaxes) {
    std::string joined;
    for (const gateway::SqlToken& token : gateway::TokenizeSql(text, syntax)) joined += token.text;
    if (joined != text) __builtin_trap();
    for (const gateway::SqlFragmentKind kind : gateway::harness::kFragmentKinds) {
      if (!gateway::SqlFragmentProblem(text, kind, syntax).empty()) continue;
      for (const std::string& prefix : gateway::harness::PrefixesOf(syntax)) {
        if (!gateway::harness::PlaceBreach(text, kind, syntax, prefix).empty()) __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static gateway::harness::RequestRoot root;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = bytes;
  try {
    text = gateway::host::DecodeRequestBytes(bytes);
  } catch (const gateway::host::EncodingError&) {
    // The host would refuse them; the module still has to stand them.
  }
  (void)gateway::MeasureXmlShape(text);
  ReadAsFragments(text);
  gateway::TBaseOperater& get_data = root.GetData();
  try {
    get_data.GetInputPool()->SetXML(text);
    get_data.Execute();
    (void)get_data.GetOutputPool()->GetXML();
  } catch (const gateway::Exception&) {
    // A failure the library reports to its host is an answer, not a finding.
  }
  return 0;
}
