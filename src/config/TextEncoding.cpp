/*
 * Converts bytes of a named encoding to UTF-8 through iconv, stopping at the first invalid
 * sequence and reporting its offset. UTF-8 input is checked by hand instead. CharsetFor turns a
 * declared name into the name the converter takes, and IsAsciiCompatible probes the converter with
 * every ASCII byte.
 */
#include "config/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "text/TextCase.h"

namespace gateway {

namespace {

// The offset of the first byte of `text` that does not begin a well-formed
// UTF-8 character (no overlong forms, surrogates or code points beyond
// U+10FFFF), or kAllConverted. Checked here because the converter passes
// such forms when reading UTF-8 into UTF-8.
std::size_t FirstInvalidUtf8(std::string_view text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  for (const unsigned char* p = begin; p < end;) {
    const unsigned char c = *p;
    size_t length;
    uint32_t code;
    if (c < 0x80) {
      ++p;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07;
    } else {
      // A stray continuation byte (10xxxxxx) or a lead byte of 0xF8 or above starts no character.
      return static_cast<std::size_t>(p - begin);
    }
    // A sequence cut off by the end of the text counts as invalid at its lead byte.
    if (static_cast<size_t>(end - p) < length) return static_cast<std::size_t>(p - begin);
    for (size_t k = 1; k < length; ++k) {
      if ((p[k] & 0xC0) != 0x80) return static_cast<std::size_t>(p - begin);
      code = (code << 6) | (p[k] & 0x3F);
    }
    // Indexed by length, this rejects overlong forms. For example, C0 80 decodes to 0, which is
    // below 0x80; ED A0 80 decodes to the surrogate 0xD800; F4 90 80 80 decodes to 0x110000. Each
    // is reported at its lead byte.
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return static_cast<std::size_t>(p - begin);
    }
    p += length;
  }
  return kAllConverted;
}

}  // namespace

std::string CharsetFor(std::string_view name) {
  const std::string upper = UpperCaseAscii(name);
  // The match is exact after upper-casing, so "gbk" maps to CP936, while "utf8" becomes "UTF8" and
  // then "UTF-8".
  for (const char* gb : {"GB2312", "GBK", "CP936", "MS936", "WINDOWS-936", "EUC-CN", "X-GBK"}) {
    if (upper == gb) return "CP936";
  }
  if (upper == "UTF8") return "UTF-8";
  return upper;
}

bool IsWideCharset(std::string_view charset) {
  // Prefixes also cover variants such as UTF-16LE or UCS-2BE; the charset is expected upper-cased,
  // as CharsetFor gives it.
  for (std::string_view prefix : {"UTF-16", "UTF-32", "UCS-2", "UCS-4", "UNICODE"}) {
    if (charset.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

bool IsAsciiCompatible(const std::string& charset) {
  std::string ascii;
  // Bytes 0x01 to 0x7F; an unknown charset gives nullopt and so false.
  for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
  std::string text;
  const std::optional<std::size_t> bad = ConvertToUtf8(ascii, charset, text);
  return bad && *bad == kAllConverted && text == ascii;
}

std::optional<std::size_t> ConvertToUtf8(std::string_view bytes, const std::string& charset,
                                         std::string& out) {
  if (charset == "UTF-8") {
    const std::size_t bad = FirstInvalidUtf8(bytes);
    // substr with kAllConverted (npos) keeps the whole text.
    out.append(bytes.substr(0, bad));
    return bad;
  }
  iconv_t raw = iconv_open("UTF-8", charset.c_str());
  if (raw == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // Closes the descriptor on every return below.
  std::unique_ptr<void, int (*)(iconv_t)> cd(raw, iconv_close);

  out.reserve(out.size() + bytes.size() * 3 / 2 + 16);
  char buffer[4096];
  // iconv takes a non-const input pointer, but it only reads through it.
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    // Each call fills at most the 4096-byte buffer. E2BIG only means the buffer is full, so the
    // loop goes on from where `in` stopped.
    const size_t rc = iconv(raw, &in, &in_left, &dst, &dst_left);
    // errno is saved at once, before the append below can change it.
    const int error = errno;
    // Output is kept before the error check, so `out` holds the text before a bad sequence; `in`
    // then points at that sequence.
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // EILSEQ: a sequence the encoding does not hold; EINVAL: one cut off by the end.
    if (rc == static_cast<size_t>(-1) && error != E2BIG) {
      return static_cast<std::size_t>(in - bytes.data());
    }
  }
  return kAllConverted;
}

}  // namespace gateway
