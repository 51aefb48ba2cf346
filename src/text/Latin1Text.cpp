/*
 * Converts UTF-8 to Latin-1 by copying ASCII bytes and decoding two-byte sequences led by C2 or
 * C3; any other lead byte, a truncated pair or a bad continuation byte fails the whole text.
 */
#include "text/Latin1Text.h"

namespace gateway {

std::optional<std::string> Utf8ToLatin1(std::string_view text) {
  std::string latin1;
  latin1.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      latin1 += static_cast<char>(byte);
      continue;
    }
    // U+0080 to U+00FF are the two-byte sequences C2 80 to C3 BF.
    if ((byte != 0xC2 && byte != 0xC3) || i + 1 == text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // The lead's low two bits give the top two: C3 A9 gives (3<<6)|0x29 = 0xE9.
    latin1 += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
    ++i;
  }
  return latin1;
}

}  // namespace gateway
