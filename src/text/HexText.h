// Bytes written as hexadecimal text and read back: the written form of binary
// values (a picture, a blob holding a 00 byte) wherever text must carry them.
#pragma once

#include <string>
#include <string_view>

namespace gateway {

// Two upper-case hexadecimal digits per byte, nothing between: "00FF1A".
std::string HexText(std::string_view bytes);

// The bytes of such a text (digits in either letter case); false, `bytes`
// unchanged, for an odd count or a character that is no hexadecimal digit.
bool ParseHexText(std::string_view text, std::string& bytes);

// The value of one hexadecimal digit, -1 for any other character.
int HexDigitValue(char c);

}  // namespace gateway
