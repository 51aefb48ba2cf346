#include "gatewayhost/HostResponse.h"

#include <utility>

#include "gatewayhost/HostXml.h"
#include "gatewayhost/ResponseReader.h"

namespace gateway::host {

namespace {

constexpr std::string_view kSeparatorMarker = "&stdd;";

}  // namespace

bool ResponseContent::Succeeded() const { return status && *status == "0"; }

std::string RequestSeparator(std::string_view request) {
  // Recovering: the module puts a document type that declares the marker in
  // front of a request, so a request may use "&stdd;" without declaring it.
  const XmlText document(request, /*recover=*/true);
  return document.Root().Child("Seperator").Text();
}

std::vector<std::string> SplitList(std::string_view text, std::string_view separator) {
  std::vector<std::string> items(1);
  // Where a marker or a separator may start; the text between is copied whole.
  const char starts[] = {kSeparatorMarker.front(), separator.empty() ? '\0' : separator.front()};
  const std::string_view start_chars(starts, separator.empty() ? 1 : 2);
  while (!text.empty()) {
    const size_t next = text.find_first_of(start_chars);
    items.back().append(text.substr(0, next));
    if (next == std::string_view::npos) break;
    text.remove_prefix(next);
    // The marker is looked at first: the separator may be one of its
    // characters (";"), and a separator inside a marker is no cut.
    if (text.starts_with(kSeparatorMarker)) {
      items.back() += separator;
      text.remove_prefix(kSeparatorMarker.size());
    } else if (!separator.empty() && text.starts_with(separator)) {
      items.emplace_back();
      text.remove_prefix(separator.size());
    } else {
      items.back() += text.front();
      text.remove_prefix(1);
    }
  }
  return items;
}

ResponseContent ReadResponse(std::string_view xml, std::string_view separator,
                             std::optional<size_t> rows_kept) {
  ResponseCollector collector(separator, rows_kept);
  collector.Finish(ReadResponseParts(xml, separator, collector));
  return std::move(collector.content);
}

}  // namespace gateway::host
