#include "gatewayd/RequestBody.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>

#include "hostkit/HostEncoding.h"

namespace gateway::daemon {

namespace {

using Document = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

void IgnoreError(void*, xmlErrorPtr) {}

// The module declares the separator entity `stdd` for a request without a
// document type, so "&stdd;" in a list item reads as itself; the daemon reads
// such a request the same way. The declaration goes after the XML
// declaration, or in front of everything.
std::string WithSeparatorEntity(const std::string& text) {
  static const std::string kDocumentType = R"(<!DOCTYPE SC[<!ENTITY stdd "&amp;stdd;">]>)";
  const size_t root = text.find('<');
  if (text.find("<!DOCTYPE") != std::string::npos || text.find("<!doctype") != std::string::npos)
    return text;
  if (root != std::string::npos && text.compare(root, 5, "<?xml") == 0) {
    const size_t end = text.find("?>", root);
    if (end != std::string::npos) return text.substr(0, end + 2) + kDocumentType + text.substr(end + 2);
  }
  return kDocumentType + text;
}

Document Parse(const std::string& text) {
  std::unique_ptr<xmlParserCtxt, decltype(&xmlFreeParserCtxt)> context(xmlNewParserCtxt(),
                                                                       xmlFreeParserCtxt);
  if (context == nullptr) throw std::bad_alloc();
  context->sax->serror = IgnoreError;
  // No XML_PARSE_NOENT: entities stay references and nothing outside the text
  // is ever loaded; the module reads the text with its own parser.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
  Document doc(xmlCtxtReadMemory(context.get(), text.data(), static_cast<int>(text.size()), nullptr,
                                 "UTF-8", options),
               xmlFreeDoc);
  if (doc == nullptr || !context->wellFormed) {
    std::string reason = "the body is not well-formed XML";
    if (const xmlError* error = xmlCtxtGetLastError(context.get());
        error != nullptr && error->message != nullptr) {
      std::string message = error->message;
      while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
      reason += " (line " + std::to_string(error->line) + ": " + message + ")";
    }
    throw BodyRefused(400, reason);
  }
  return doc;
}

// The root's first child element of that name without a namespace, as the
// module's XPath step `name` selects it.
xmlNodePtr ChildNamed(xmlNodePtr root, const char* name) {
  for (xmlNodePtr child = root->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE && child->ns == nullptr &&
        xmlStrcmp(child->name, reinterpret_cast<const xmlChar*>(name)) == 0)
      return child;
  return nullptr;
}

// The element's text when it holds text (and CDATA) only; nullopt when it
// holds elements or entity references, which another reader could read
// otherwise than the daemon.
std::optional<std::string> PlainText(xmlNodePtr element) {
  std::string text;
  for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
    if (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) return std::nullopt;
    if (child->content != nullptr) text += Chars(child->content);
  }
  return text;
}

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string Serialise(xmlDocPtr doc) {
  xmlChar* bytes = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(doc, &bytes, &size, "UTF-8");
  if (bytes == nullptr) throw std::bad_alloc();
  std::string text(Chars(bytes), static_cast<size_t>(size));
  xmlFree(bytes);
  return text;
}

}  // namespace

std::string ReadIdempotencyKey(std::string_view header) {
  std::string_view key = header;
  if (key.size() >= 2 && key.front() == '"' && key.back() == '"') key = key.substr(1, key.size() - 2);
  if (key.empty() || key.size() > kMaxIdempotencyKey)
    throw BodyRefused(400, "the Idempotency-Key must hold 1 to " + std::to_string(kMaxIdempotencyKey) +
                               " characters");
  for (const char c : key)
    if (c < 0x21 || c > 0x7E || c == '"' || c == '\\')
      throw BodyRefused(400,
                        "the Idempotency-Key may hold printable ASCII characters only, without "
                        "blanks, quotes or backslashes");
  return std::string(key);
}

PreparedRequest PrepareRequest(std::string_view body,
                               const std::optional<std::string>& hand_over_key) {
  if (body.empty()) throw BodyRefused(400, "the body is empty: it holds no request");
  if (body.size() > static_cast<size_t>(INT_MAX) / 2) throw BodyRefused(413, "the body is too large");
  PreparedRequest request;
  try {
    request.text = host::DecodeRequestBytes(body);
  } catch (const host::EncodingError& error) {
    throw BodyRefused(400, std::string("the body cannot be read: ") + error.what());
  }
  Document doc = Parse(WithSeparatorEntity(request.text));
  xmlNodePtr root = xmlDocGetRootElement(doc.get());
  if (root == nullptr) throw BodyRefused(400, "the body holds no root element");

  if (xmlNodePtr factory = ChildNamed(root, "Factory")) {
    const std::optional<std::string> code = PlainText(factory);
    if (!code)
      throw BodyRefused(400, "the request's Factory must be plain text (no elements, no entities)");
    if (!IsBlank(*code)) request.factory = *code;
  }

  if (hand_over_key) {
    xmlNodePtr existing = ChildNamed(root, "HandOverKey");
    if (existing != nullptr) {
      const std::optional<std::string> value = PlainText(existing);
      if (!value || *value != *hand_over_key)
        throw BodyRefused(400,
                          "the request carries a HandOverKey that differs from its "
                          "Idempotency-Key header");
    } else {
      xmlNodePtr key = xmlNewDocNode(doc.get(), nullptr, reinterpret_cast<const xmlChar*>("HandOverKey"),
                                     nullptr);
      if (key == nullptr) throw std::bad_alloc();
      xmlNodeAddContentLen(key, reinterpret_cast<const xmlChar*>(hand_over_key->data()),
                           static_cast<int>(hand_over_key->size()));
      xmlAddChild(root, key);
    }
    request.text = Serialise(doc.get());
  }
  return request;
}

}  // namespace gateway::daemon
