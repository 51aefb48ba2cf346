/*
 * Stores passwords as hex text: each byte is rotated right by its one-based position (taken modulo
 * 8) and written as two uppercase hex digits; decoding reverses this. An empty password is stored
 * as kEmptyPasswordMarker, and decoding that marker gives back empty text.
 */
#include "config/StoredPassword.h"

#include <cstdint>

#include "config/ErrorReport.h"
#include "gateway/Exception.h"
#include "text/HexText.h"
#include "text/ListText.h"

namespace gateway {

namespace {

// The counts repeat every eight positions, so the eighth byte (i = 7, count 8) is stored
// unrotated.
uint8_t RotateRight(uint8_t byte, unsigned count) {
  count %= 8;
  return count == 0 ? byte : static_cast<uint8_t>((byte >> count) | (byte << (8 - count)));
}

uint8_t RotateLeft(uint8_t byte, unsigned count) {
  count %= 8;
  return count == 0 ? byte : static_cast<uint8_t>((byte << count) | (byte >> (8 - count)));
}

}  // namespace

std::string EncodeSQLSa(std::string_view plain) {
  if (plain.empty()) plain = kEmptyPasswordMarker;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(plain.size() * 2);
  for (size_t i = 0; i < plain.size(); ++i) {
    // Example: 'A' (0x41) at i = 0 rotates right by 1 to 0xA0, giving "A0"; DecodeSQLSa rotates it
    // left by 1 back to 0x41.
    const uint8_t byte = RotateRight(static_cast<uint8_t>(plain[i]), static_cast<unsigned>(i + 1));
    encoded += kDigits[byte >> 4];
    encoded += kDigits[byte & 0x0F];
  }
  return encoded;
}

std::string DecodeSQLSa(std::string_view encoded) {
  std::string plain;
  plain.reserve(encoded.size() / 2);
  // A trailing odd digit is dropped; empty input decodes to empty text.
  for (size_t a = 1; encoded.size() >= 2 * a; ++a) {
    const int high = HexDigitValue(encoded[2 * a - 2]);
    const int low = HexDigitValue(encoded[2 * a - 1]);
    if (high < 0 || low < 0) {
      // The report names the position only: neither the stored text nor what
      // was decoded so far may reach a log.
      const Exception error("Invalid hexadecimal digit in the stored password at position " +
                            std::to_string(high < 0 ? 2 * a - 1 : 2 * a));
      WriteErrorReport(&error, EncodeSQLSa("DecodeSQLSa"), "解析 Sa 时发生错误!");
      return std::string(kPasswordError);
    }
    plain += static_cast<char>(RotateLeft(static_cast<uint8_t>(high * 16 + low), static_cast<unsigned>(a)));
  }
  if (plain == kEmptyPasswordMarker) return std::string();
  return plain;
}

// The Password item's value is replaced by its decoded form, or by kPasswordError when it cannot
// be decoded.
std::string DecodePasswordItem(const std::string& connection_string) {
  return SetKeyValue(DecodeSQLSa(GetKeyValue(connection_string, "Password")), connection_string,
                     "Password");
}

}  // namespace gateway
