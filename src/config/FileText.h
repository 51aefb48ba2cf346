// The one rule by which the library turns the bytes of a file it reads (the
// configuration, the registry file, a business object's metadata) into its
// UTF-8 text. A byte-order mark (UTF-8, UTF-16 LE or BE) decides; an XML file
// without one may name its encoding in its XML declaration; any other file is
// in the encoding that [Options] FileEncoding of GatewayConfig.ini names,
// GB2312 (read as its superset CP936) unless set otherwise. Bytes that are not
// valid in that encoding are refused with the file and the offset, never read
// in another encoding: GB2312 and UTF-8 text can each pass for the other.
#pragma once

#include <string>
#include <string_view>

namespace gateway {

// The encoding of files without a byte-order mark (or declaration) when the
// configuration names none.
inline constexpr std::string_view kDefaultFileEncoding = "GB2312";

// How a file can name its own encoding besides a byte-order mark.
enum class FileSyntax {
  kPlain,  // not at all (INI files)
  kXml,    // in its XML declaration
};

// The whole file. A file that cannot be opened or read, a directory or
// anything else that is not a regular file raises EInOutError, its message
// "Cannot read the file \"PATH\": REASON", its code the errno value.
std::string ReadFileBytes(const std::string& path);

// True when the bytes start with a byte-order mark (UTF-8, UTF-16 LE or BE).
bool HasByteOrderMark(std::string_view bytes);

// The converter's name for an encoding that files without a mark may be
// written in (FileEncoding): one the system can read whose ASCII characters
// are single bytes, so that a file's ASCII structure and its FileEncoding line
// read the same before the encoding is known. Anything else raises
// gateway::Exception saying so.
std::string FileCharset(std::string_view encoding);

// The text of a file's bytes by the rule above, `encoding` being the one
// configured for files that do not say theirs; `path` names the file in
// messages. A byte-order mark is dropped; an XML declaration stays in the
// text. Raises EInOutError (code EILSEQ) naming the file, the byte and its
// offset for bytes not valid in the encoding (a NUL byte included: no text
// file holds one, and a UTF-16 file without its mark shows them), and for a
// declaration that names a 16- or 32-bit encoding in single bytes;
// gateway::Exception for an encoding the system cannot read.
std::string DecodeFileText(std::string_view bytes, FileSyntax syntax, std::string_view encoding,
                           const std::string& path);

}  // namespace gateway
