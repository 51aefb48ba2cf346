/*
 * Checks a raw request text against the configured limits and returns a refusal message, or an
 * empty text when the request may run. The checks go in a fixed order: byte length, element count,
 * entity declarations, then the attribute count of the element with the most attributes. The first
 * check that fails decides the message.
 */
#include "business/RequestLimits.h"

#include "config/GatewayConfigU.h"
#include "text/XmlShape.h"

namespace gateway {

std::string RequestLimitRefusal(std::string_view xml) {
  const TGatewayConfig& config = GatewayConfig();
  const auto max_bytes = static_cast<std::size_t>(config.MaxRequestBytes);
  // The length is checked before MeasureXmlShape, so a text that is too long is never scanned.
  if (xml.size() > max_bytes) {
    return "The request is " + std::to_string(xml.size()) + " bytes long, more than the " +
           std::to_string(max_bytes) +
           " a request may have (MaxRequestBytes in GatewayConfig.ini), so it was not run";
  }
  const XmlShape shape = MeasureXmlShape(xml);
  const auto max_elements = static_cast<std::size_t>(config.MaxRequestElements);
  if (shape.Elements > max_elements) {
    return "The request holds " + std::to_string(shape.Elements) + " elements, more than the " +
           std::to_string(max_elements) +
           " a request may hold (MaxRequestElements in GatewayConfig.ini), so it was not run";
  }
  // Any entity other than the single permitted plain-text one is refused here.
  if (!shape.ExpandingEntity.empty()) {
    return "The request's DTD declares the entity " + shape.ExpandingEntity +
           ", but a request may declare none but stdd, with a value of plain text (as in "
           "<!ENTITY stdd \"&amp;stdd;\">), so it was not run";
  }
  // Compared with a fixed constant, unlike the two configured limits above.
  if (shape.MostAttributes > kMaxElementAttributes) {
    return "An element of the request carries " + std::to_string(shape.MostAttributes) +
           " attributes, more than the " + std::to_string(kMaxElementAttributes) +
           " one element may carry, so the request was not run";
  }
  return std::string();
}

}  // namespace gateway
