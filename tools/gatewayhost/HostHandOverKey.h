// The hand-over key of a run (--hand-over-key): written into each request as
// the first child of its root element, <HandOverKey>KEY</HandOverKey>, the
// rest of the text left byte for byte as it is, so that a run tried again
// with the same key sends the module the same request, and the module's
// hand-over ledger answers it with the response it already committed.
#pragma once

#include <string>

namespace gateway::host {

// The request (UTF-8 text) with its key. A request that names this key
// already is left as it is. Raises std::runtime_error for a request that is
// not XML, one that names another key, and a key an XML text cannot carry
// (a control character).
std::string WithHandOverKey(const std::string& request, const std::string& key);

// True when the request (UTF-8 text) names its hand-over: its root element has
// a HandOverKey child. False for any other text, XML or not.
bool NamesHandOverKey(const std::string& request);

}  // namespace gateway::host
