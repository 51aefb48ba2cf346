// Reading a response in one pass over its text, part by part, without
// building a document of it: each Row is handed over and forgotten, so a
// response of a million rows costs no more memory than one of ten. Nothing is
// ever loaded from outside the text and no entity is expanded: a reference
// reads back as its own "&name;" text, as it does in the host's XmlText.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gatewayhost/HostResponse.h"

namespace gateway::host {

// Receives the parts of a response (the children of its root element) in
// document order.
class ResponseParts {
 public:
  virtual ~ResponseParts() = default;
  // A DataSet of a Data element: the Field names, cut at the separator.
  virtual void DataSet(std::vector<std::string> header) = 0;
  // A Row of the DataSet last announced: its Data attribute as written
  // (entity references kept), not cut yet. Returns false when nothing more
  // of the response is wanted: reading stops there.
  virtual bool Row(std::string_view data) = 0;
  // A Help operator's Object element.
  virtual void Object(ObjectDescription object) = 0;
  // Any other child of the root, Status and Error among them: its name and
  // the text of everything below it.
  virtual void Text(std::string name, std::string text) = 0;
};

enum class ReadOutcome {
  kRead,     // the whole text was read: well-formed XML
  kNotXml,   // the text is not well-formed XML (the parts before the fault were handed over)
  kStopped,  // a Row handler asked to stop
};

// Reads the response (UTF-8 XML, whatever its declaration says) with the
// request's separator and hands each part to `parts`.
ReadOutcome ReadResponseParts(std::string_view xml, std::string_view separator,
                              ResponseParts& parts);

// Gathers the parts into a ResponseContent, as ReadResponse returns it: the
// first Status and the first Error apart, every other part in order, each
// DataSet with its first `rows_kept` rows (all when not given) and the
// number of the others. A subclass may look at each row as well.
class ResponseCollector : public ResponseParts {
 public:
  ResponseCollector(std::string_view separator, std::optional<size_t> rows_kept)
      : separator_(separator), rows_kept_(rows_kept) {}

  void DataSet(std::vector<std::string> header) override;
  bool Row(std::string_view data) override;
  void Object(ObjectDescription object) override;
  void Text(std::string name, std::string text) override;
  // Ends the content with how the reading went: a text that is not XML
  // leaves nothing but is_xml false.
  void Finish(ReadOutcome outcome);

  ResponseContent content;

 protected:
  std::string_view Separator() const { return separator_; }

 private:
  std::string_view separator_;
  std::optional<size_t> rows_kept_;
};

}  // namespace gateway::host
