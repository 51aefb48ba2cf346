/*
 * Reads a module's response with libxml2's streaming reader, looking only at the root's direct
 * children, and turns what it finds into an HTTP status. ReadResponseOutcome returns an outcome
 * with no status and an empty error for anything it cannot read, and HttpStatusFor answers such an
 * outcome with 500.
 */
#include "gatewayd/ResponseOutcome.h"

#include <libxml/xmlreader.h>

#include <charconv>
#include <climits>
#include <memory>

#include "gateway/Exception.h"

namespace gateway::daemon {

namespace {

// Swallows the reader's error reports so a malformed response prints nothing; the reader's return
// values still show the failure.
void IgnoreError(void*, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr) {}

// Copies a string the reader allocated and frees it; a null result becomes an empty string.
std::string TakeString(xmlChar* text) {
  if (text == nullptr) return std::string();
  std::string result(reinterpret_cast<const char*>(text));
  xmlFree(text);
  return result;
}

}  // namespace

ResponseOutcome ReadResponseOutcome(std::string_view xml) {
  ResponseOutcome outcome;
  // xmlReaderForMemory takes an int length, so a larger buffer cannot be passed to it.
  if (xml.empty() || xml.size() > static_cast<size_t>(INT_MAX)) return outcome;
  std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> reader(
      xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                             XML_PARSE_IGNORE_ENC),
      xmlFreeTextReader);
  if (reader == nullptr) return outcome;
  xmlTextReaderSetErrorHandler(reader.get(), IgnoreError, nullptr);
  // Down to the root, then from one child of the root to the next: Next
  // passes a child's whole subtree (the rows) without building it.
  int read = xmlTextReaderRead(reader.get());
  // Skips whatever comes before the root element, such as comments or a doctype.
  while (read == 1 && xmlTextReaderNodeType(reader.get()) != XML_READER_TYPE_ELEMENT)
    read = xmlTextReaderRead(reader.get());
  // An empty root such as <Response/> has no children to read.
  if (read != 1 || xmlTextReaderIsEmptyElement(reader.get())) return outcome;
  read = xmlTextReaderRead(reader.get());
  // Depth 0 is the root's end tag, so the loop stops when it reaches it.
  while (read == 1 && xmlTextReaderDepth(reader.get()) >= 1) {
    if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT &&
        xmlTextReaderDepth(reader.get()) == 1) {
      const std::string name = reinterpret_cast<const char*>(xmlTextReaderConstName(reader.get()));
      if (name == "Status") {
        const std::string text = TakeString(xmlTextReaderReadString(reader.get()));
        long status = 0;
        // from_chars skips no whitespace and the end check rejects trailing text, so "0" gives 0
        // but " 0" or "0x" leave the status unset, which means 500.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
        if (error == std::errc() && end == text.data() + text.size()) outcome.status = status;
      } else if (name == "Error") {
        outcome.error = TakeString(xmlTextReaderReadString(reader.get()));
      }
    }
    read = xmlTextReaderNext(reader.get());
  }
  return outcome;
}

int HttpStatusFor(const ResponseOutcome& outcome) {
  if (!outcome.status) return 500;
  if (*outcome.status == 0) return 200;
  if (*outcome.status == kHandOverKeyReused) return 422;
  // The module keeps this beginning of its Error for callers that match on it.
  if (outcome.error.rfind("Cannot begin the hand-over", 0) == 0) return 503;
  return 422;
}

}  // namespace gateway::daemon
