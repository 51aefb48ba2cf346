/*
 * Reads a file's bytes and decodes them as XML under the configured file encoding.
 */
#include "config/XmlFileText.h"

#include "config/FileText.h"
#include "config/GatewayConfigU.h"

namespace gateway {

std::string ReadXmlFileText(const std::string& path) {
  return DecodeFileText(ReadFileBytes(path), FileSyntax::kXml, GatewayConfig().FileEncoding, path);
}

}  // namespace gateway
