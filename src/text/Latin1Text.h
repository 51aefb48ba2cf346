// UTF-8 text as the bytes of ISO-8859-1 (Latin-1), for a reader that takes
// its text in that encoding only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gateway {

// The text in ISO-8859-1, one byte per character; nullopt when it holds a
// character beyond U+00FF or bytes that are not UTF-8.
std::optional<std::string> Utf8ToLatin1(std::string_view text);

}  // namespace gateway
