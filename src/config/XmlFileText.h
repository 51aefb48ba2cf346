// Reading an XML file the library is given (a business object's metadata) as
// UTF-8 text, ready for the XML layer, which parses every text as UTF-8. The
// file's encoding follows the rule of FileText.h: its byte-order mark, else the
// encoding its XML declaration names, else the configured FileEncoding.
#pragma once

#include <string>

namespace gateway {

// The whole file at `path` as UTF-8 text (its declaration kept, a byte-order
// mark dropped), files that do not say their encoding read in the FileEncoding
// of the configuration as last loaded (GatewayConfig()). A file that cannot be
// read, or whose bytes are not valid in its encoding, raises EInOutError
// naming the file (and the offending byte's offset).
std::string ReadXmlFileText(const std::string& path);

}  // namespace gateway
