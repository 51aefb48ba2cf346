// Converting bytes of a named encoding into UTF-8, strictly: a byte sequence
// that is not valid in the encoding is reported by its offset, never replaced
// or read in another encoding. Which encoding a file is in is decided by
// FileText.h; this file only converts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

// What ConvertToUtf8 returns when every byte was converted.
inline constexpr std::size_t kAllConverted = std::string_view::npos;

// The converter's (iconv's) name for an encoding as a file, a declaration or
// the configuration names it, upper-cased: the names of GB2312 and of its
// extension GBK become CP936, as the system's own texts were read; UTF8 becomes
// UTF-8; other names stay as they are.
std::string CharsetFor(std::string_view name);

// True for the 16- and 32-bit encodings, whose text is not ASCII-compatible.
bool IsWideCharset(std::string_view charset);

// True when the converter knows `charset` and reads every ASCII byte
// (0x01-0x7F) as that character, so that the ASCII structure of a file (INI
// lines, XML markup) means the same whatever the encoding of its other bytes.
bool IsAsciiCompatible(const std::string& charset);

// Appends the UTF-8 form of `bytes`, read in `charset`, to `out`. Returns
// kAllConverted, or the offset of the first byte sequence that is not valid in
// `charset` (a sequence cut off by the end counts), `out` then holding the text
// before it. nullopt when the converter does not know `charset`.
std::optional<std::size_t> ConvertToUtf8(std::string_view bytes, const std::string& charset,
                                         std::string& out);

}  // namespace gateway
