#include "config/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "config/Errors.h"
#include "config/TextEncoding.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

// A byte-order mark, the converter's name of its encoding and the name said in messages.
struct ByteOrderMark {
  std::string_view bytes;
  const char* charset;
  const char* name;
};
constexpr ByteOrderMark kByteOrderMarks[] = {{"\xEF\xBB\xBF", "UTF-8", "UTF-8"},
                                             {"\xFF\xFE", "UTF-16LE", "UTF-16"},
                                             {"\xFE\xFF", "UTF-16BE", "UTF-16"}};

// An XML declaration is short; a file whose first "?>" lies further away has
// none worth reading.
constexpr std::size_t kDeclarationSearchLength = 1024;

[[noreturn]] void Refuse(const std::string& path, const std::string& reason, int code) {
  throw EInOutError("Cannot read the file \"" + path + "\": " + reason, code);
}

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':';
}

// The value of the encoding pseudo-attribute of the declaration that opens the
// bytes (after blanks), or an empty text when there is none.
std::string DeclaredEncoding(std::string_view bytes) {
  std::size_t start = 0;
  while (start < bytes.size() && static_cast<unsigned char>(bytes[start]) <= 0x20) ++start;
  if (bytes.substr(start, 5) != "<?xml") return std::string();
  const std::size_t end = bytes.substr(0, kDeclarationSearchLength).find("?>", start);
  if (end == std::string_view::npos) return std::string();
  const std::string declaration = LowerCaseAscii(bytes.substr(start, end - start));
  const std::size_t key = declaration.find("encoding");
  if (key == std::string::npos) return std::string();
  std::size_t i = key + 8;
  while (i < declaration.size() && declaration[i] <= ' ') ++i;
  if (i >= declaration.size() || declaration[i] != '=') return std::string();
  ++i;
  while (i < declaration.size() && declaration[i] <= ' ') ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) {
    return std::string();
  }
  const char quote = declaration[i++];
  const std::size_t close = declaration.find(quote, i);
  if (close == std::string::npos) return std::string();
  // The name is taken from the original bytes (same positions: only ASCII
  // letters changed case).
  const std::string_view name = bytes.substr(start + i, close - i);
  for (char c : name) {
    if (!IsNameByte(c)) return std::string();
  }
  return std::string(name);
}

// `bytes` (which began at `offset` in the file) read in `charset`, refused at
// the first byte that is not valid in it; `what` says which encoding that is
// and why, for the message.
std::string Decode(std::string_view bytes, const std::string& charset, std::size_t offset,
                   const std::string& what, const std::string& path) {
  std::string text;
  const std::optional<std::size_t> converted = ConvertToUtf8(bytes, charset, text);
  if (!converted) {
    throw Exception("Cannot read the file \"" + path + "\": it is in " + what +
                    ", which this system cannot read");
  }
  std::size_t bad = *converted;
  // A NUL byte converts, but no text file the library reads holds one.
  const std::size_t nul = IsWideCharset(charset) ? std::string_view::npos : bytes.find('\0');
  if (nul != std::string_view::npos && (bad == kAllConverted || nul < bad)) {
    Refuse(path,
           "byte 0x00 at offset " + std::to_string(nul + offset) +
               ": a text file holds no NUL byte (a UTF-16 file needs its byte-order mark)",
           EILSEQ);
  }
  if (bad == kAllConverted) return text;
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(bytes[bad]));
  Refuse(path,
         std::string("byte ") + hex + " at offset " + std::to_string(bad + offset) +
             " is not valid in " + what,
         EILSEQ);
}

// Closes a descriptor when it goes out of scope.
struct ScopedDescriptor {
  int fd;
  ~ScopedDescriptor() { ::close(fd); }
};

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  // Not blocking: a pipe in the file's place must not hang the module.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    Refuse(path, std::strerror(error), error);
  }
  const ScopedDescriptor guard{fd};
  struct stat info{};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    Refuse(path, std::strerror(error), error);
  }
  if (S_ISDIR(info.st_mode)) Refuse(path, std::strerror(EISDIR), EISDIR);
  if (!S_ISREG(info.st_mode)) Refuse(path, "it is not a regular file", EINVAL);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      Refuse(path, std::strerror(error), error);
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

bool HasByteOrderMark(std::string_view bytes) {
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (bytes.substr(0, mark.bytes.size()) == mark.bytes) return true;
  }
  return false;
}

std::string FileCharset(std::string_view encoding) {
  const std::string charset = CharsetFor(Trim(encoding));
  if (charset.empty() || IsWideCharset(charset) || !IsAsciiCompatible(charset)) {
    throw Exception("\"" + std::string(encoding) +
                    "\" cannot be the encoding of files without a byte-order mark: name one this "
                    "system can read whose ASCII characters are single bytes, such as GB2312, "
                    "GBK, GB18030 or UTF-8");
  }
  return charset;
}

std::string DecodeFileText(std::string_view bytes, FileSyntax syntax, std::string_view encoding,
                           const std::string& path) {
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (bytes.substr(0, mark.bytes.size()) != mark.bytes) continue;
    return Decode(bytes.substr(mark.bytes.size()), mark.charset, mark.bytes.size(),
                  std::string(mark.name) + ", as its byte-order mark says", path);
  }
  if (syntax == FileSyntax::kXml) {
    // UTF-16 without a mark shows itself by the "<?" of its declaration.
    if (bytes.substr(0, 4) == std::string_view("<\0?\0", 4)) {
      return Decode(bytes, "UTF-16LE", 0, "UTF-16, as its XML declaration shows", path);
    }
    if (bytes.substr(0, 4) == std::string_view("\0<\0?", 4)) {
      return Decode(bytes, "UTF-16BE", 0, "UTF-16, as its XML declaration shows", path);
    }
    const std::string declared = DeclaredEncoding(bytes);
    if (!declared.empty()) {
      const std::string charset = CharsetFor(declared);
      if (IsWideCharset(charset)) {
        Refuse(path,
               "its XML declaration names encoding=\"" + declared +
                   "\", but is written in single bytes",
               EILSEQ);
      }
      return Decode(bytes, charset, 0, declared + ", the encoding its XML declaration names", path);
    }
  }
  const std::string name(Trim(encoding));
  return Decode(bytes, FileCharset(name), 0,
                name +
                    ", the encoding [Options] FileEncoding of GatewayConfig.ini names for "
                    "files without a byte-order mark" +
                    (syntax == FileSyntax::kXml ? " or an encoding in their XML declaration" : "") +
                    " (GB2312 unless set)",
                path);
}

}  // namespace gateway
