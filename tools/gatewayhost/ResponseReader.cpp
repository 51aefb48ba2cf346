#include "gatewayhost/ResponseReader.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace gateway::host {

namespace {

void IgnoreError(void*, xmlErrorPtr) {}

std::string_view Chars(const xmlChar* text) {
  return text != nullptr ? std::string_view(reinterpret_cast<const char*>(text)) : "";
}

// An element below an Object, kept while the Object is read (a Help
// description is small).
struct Node {
  std::string name;
  std::string text;  // the text of everything below it
  std::vector<std::unique_ptr<Node>> children;
};

// "SetData" with its supported operations below it ("Operate/Insert" ...), or
// a plain name for a method element with only text.
std::string MethodName(const Node& method) {
  std::string parts;
  std::vector<const Node*> pending;
  for (const auto& child : method.children) pending.push_back(child.get());
  for (size_t i = 0; i < pending.size(); ++i) {
    if (pending[i]->children.empty()) {
      parts += (parts.empty() ? "" : ", ") + pending[i]->name;
    } else {
      for (const auto& child : pending[i]->children) pending.push_back(child.get());
    }
  }
  return parts.empty() ? method.name : method.name + " (" + parts + ")";
}

void ReadObjectChildren(const Node& object, std::string_view separator,
                        ObjectDescription& description) {
  for (const auto& child : object.children) {
    if (child->name == "MemoList") {
      for (const auto& memo : child->children) description.memos.push_back(memo->text);
    } else if (child->name == "MethodList") {
      for (const auto& method : child->children) description.methods.push_back(MethodName(*method));
    } else if (child->name == "PropertyDesc") {
      description.properties.header = SplitList(child->text, separator);
    } else if (child->name == "Property") {
      description.properties.rows.push_back(SplitList(child->text, separator));
    }
  }
}

// The SAX handler's state: which part of the response is being read.
class Reader {
 public:
  Reader(std::string_view separator, ResponseParts& parts) : separator_(separator), parts_(parts) {}

  ReadOutcome Read(std::string_view xml) {
    if (xml.empty()) return ReadOutcome::kNotXml;
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    // The document type is read as libxml2 reads it, so that the entities it
    // declares are known (a reference to one is kept as written, not expanded).
    handler.startDocument = xmlSAX2StartDocument;
    handler.internalSubset = xmlSAX2InternalSubset;
    handler.entityDecl = xmlSAX2EntityDecl;
    handler.getEntity = xmlSAX2GetEntity;
    handler.getParameterEntity = xmlSAX2GetParameterEntity;
    handler.startElementNs = StartElement;
    handler.endElementNs = EndElement;
    handler.characters = Characters;
    handler.ignorableWhitespace = Characters;
    handler.cdataBlock = Characters;
    handler.reference = Reference;
    handler.serror = IgnoreError;

    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(
        xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr), [](xmlParserCtxtPtr c) {
          if (c->myDoc != nullptr) xmlFreeDoc(c->myDoc);  // the document type alone
          xmlFreeParserCtxt(c);
        });
    if (context == nullptr) return ReadOutcome::kNotXml;
    context_ = context.get();
    context_->_private = this;
    // No XML_PARSE_NOENT: entities stay references, and external ones are
    // never fetched; no network either.
    xmlCtxtUseOptions(context_, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                    XML_PARSE_IGNORE_ENC);

    // In pieces: the parser keeps only what it has not read yet.
    constexpr size_t kPiece = 1 << 18;
    for (size_t at = 0; at < xml.size() && !stopped_ && context_->wellFormed; at += kPiece) {
      const size_t size = std::min(kPiece, xml.size() - at);
      xmlParseChunk(context_, xml.data() + at, static_cast<int>(size), at + size == xml.size());
    }
    if (stopped_) return ReadOutcome::kStopped;
    return context_->wellFormed ? ReadOutcome::kRead : ReadOutcome::kNotXml;
  }

 private:
  enum class Part { kNone, kData, kObject, kText };

  // The reader a callback is for; none while libxml2 parses the content of an
  // entity in a context of its own to check it (the reference itself comes
  // to the document's context afterwards).
  static Reader* Of(void* context) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    auto* reader = static_cast<Reader*>(parser->_private);
    return reader != nullptr && reader->context_ == parser ? reader : nullptr;
  }

  // The value of the attribute `name` (no namespace) among SAX2's
  // (localname, prefix, URI, value, end) quintuples, as the host's XmlText
  // reads it: the parser keeps a "&" written as "&amp;" or "&#38;" apart from
  // an entity reference as "&#38;", which is "&"; a reference stays as written.
  std::string_view Attribute(std::string_view name, int count, const xmlChar** attributes) {
    for (int i = 0; i < count; ++i) {
      const xmlChar** attribute = attributes + 5 * i;
      if (attribute[1] != nullptr || Chars(attribute[0]) != name) continue;
      const std::string_view raw(reinterpret_cast<const char*>(attribute[3]),
                                 static_cast<size_t>(attribute[4] - attribute[3]));
      constexpr std::string_view kAmpersand = "&#38;";
      if (raw.find(kAmpersand) == std::string_view::npos) return raw;
      attribute_.clear();
      for (size_t at = 0; at < raw.size();) {
        const size_t next = raw.find(kAmpersand, at);
        attribute_.append(raw.substr(at, next - at));
        if (next == std::string_view::npos) break;
        attribute_ += '&';
        at = next + kAmpersand.size();
      }
      return attribute_;
    }
    return {};
  }

  static void StartElement(void* context, const xmlChar* localname, const xmlChar*,
                           const xmlChar*, int, const xmlChar**, int count, int,
                           const xmlChar** attributes) {
    Reader* reader = Of(context);
    if (reader != nullptr) reader->Start(Chars(localname), count, attributes);
  }

  void Start(std::string_view name, int count, const xmlChar** attributes) {
    ++depth_;
    if (depth_ == 1) return;  // the root
    if (depth_ == 2) {
      if (name == "Data") {
        part_ = Part::kData;
      } else if (name == "Object") {
        part_ = Part::kObject;
        object_ = ObjectDescription();
        object_.id = Attribute("ID", count, attributes);
        object_.name = Attribute("Name", count, attributes);
        object_.desc = Attribute("Desc", count, attributes);
        object_root_ = std::make_unique<Node>();
        open_ = {object_root_.get()};
      } else {
        part_ = Part::kText;
        text_name_ = name;
        text_.clear();
      }
      return;
    }
    if (part_ == Part::kData) {
      if (depth_ == 3) {
        in_data_set_ = name == "DataSet";
        if (in_data_set_) parts_.DataSet(SplitList(Attribute("Field", count, attributes), separator_));
      } else if (depth_ == 4 && in_data_set_ && name == "Row") {
        if (!parts_.Row(Attribute("Data", count, attributes))) {
          stopped_ = true;
          xmlStopParser(context_);
        }
      }
    } else if (part_ == Part::kObject) {
      auto child = std::make_unique<Node>();
      child->name = name;
      open_.push_back(child.get());
      open_[open_.size() - 2]->children.push_back(std::move(child));
    }
  }

  static void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    Reader* reader = Of(context);
    if (reader != nullptr) reader->End();
  }

  void End() {
    if (depth_ == 2) {
      if (part_ == Part::kText) {
        parts_.Text(std::move(text_name_), std::move(text_));
      } else if (part_ == Part::kObject) {
        ReadObjectChildren(*object_root_, separator_, object_);
        object_root_.reset();
        open_.clear();
        parts_.Object(std::move(object_));
      }
      part_ = Part::kNone;
      text_name_.clear();
      text_.clear();
    } else if (part_ == Part::kObject && depth_ > 2) {
      open_.pop_back();
    } else if (part_ == Part::kData && depth_ == 3) {
      in_data_set_ = false;
    }
    --depth_;
  }

  void AddText(std::string_view text) {
    if (part_ == Part::kText) {
      text_ += text;
    } else if (part_ == Part::kObject) {
      for (Node* node : open_) node->text += text;
    }
  }

  static void Characters(void* context, const xmlChar* text, int length) {
    Reader* reader = Of(context);
    if (reader != nullptr)
      reader->AddText(std::string_view(reinterpret_cast<const char*>(text),
                                       static_cast<size_t>(length)));
  }

  static void Reference(void* context, const xmlChar* name) {
    Reader* reader = Of(context);
    if (reader != nullptr) reader->AddText("&" + std::string(Chars(name)) + ";");
  }

  std::string_view separator_;
  ResponseParts& parts_;
  xmlParserCtxtPtr context_ = nullptr;
  bool stopped_ = false;
  int depth_ = 0;  // elements open
  Part part_ = Part::kNone;
  bool in_data_set_ = false;
  std::string text_name_, text_;  // Part::kText
  ObjectDescription object_;      // Part::kObject
  std::unique_ptr<Node> object_root_;
  std::vector<Node*> open_;  // the Object's elements open, itself first
  std::string attribute_;    // a value with "&#38;" read back
};

}  // namespace

void ResponseCollector::DataSet(std::vector<std::string> header) {
  ResponsePart part;
  part.kind = ResponsePart::Kind::kDataSet;
  part.name = "Data";
  part.table.header = std::move(header);
  content.parts.push_back(std::move(part));
}

bool ResponseCollector::Row(std::string_view data) {
  TextTable& table = content.parts.back().table;
  if (rows_kept_ && table.rows.size() >= *rows_kept_) {
    ++table.more_rows;
  } else {
    table.rows.push_back(SplitList(data, separator_));
  }
  return true;
}

void ResponseCollector::Object(ObjectDescription object) {
  ResponsePart part;
  part.kind = ResponsePart::Kind::kObject;
  part.name = "Object";
  part.object = std::move(object);
  content.parts.push_back(std::move(part));
}

void ResponseCollector::Text(std::string name, std::string text) {
  if (name == "Status") {
    if (!content.status) content.status = std::move(text);
  } else if (name == "Error") {
    if (!content.error) content.error = std::move(text);
  } else {
    ResponsePart part;
    part.kind = ResponsePart::Kind::kText;
    part.name = std::move(name);
    part.text = std::move(text);
    content.parts.push_back(std::move(part));
  }
}

void ResponseCollector::Finish(ReadOutcome outcome) {
  if (outcome == ReadOutcome::kNotXml) {
    content = ResponseContent();
  } else {
    content.is_xml = true;
  }
}

ReadOutcome ReadResponseParts(std::string_view xml, std::string_view separator,
                              ResponseParts& parts) {
  return Reader(separator, parts).Read(xml);
}

}  // namespace gateway::host
