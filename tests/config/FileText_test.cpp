/*
 * Checks how DecodeFileText picks the encoding of a file's bytes and turns them into UTF-8 text. A
 * byte-order mark decides first and is dropped from the text. For XML only, the declaration's
 * encoding comes next. Otherwise the configured encoding applies, without any guess from the
 * bytes. Bytes invalid in the chosen encoding raise EInOutError with EILSEQ, the file and the
 * offset. FileCharset admits only encodings whose ASCII is single bytes, and ReadFileBytes reads a
 * whole file or raises EInOutError carrying the errno.
 */
#include "config/FileText.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "config/ConfigTestSupport.h"
#include "config/Errors.h"
#include "gateway/Exception.h"

namespace gateway {
namespace {

using Syntax = FileSyntax;

// "采购单" and "楼" in GB2312 bytes. "楼" (C2 A5) is valid UTF-8 as well, for
// "¥": the text a guess from the bytes would make of it.
const std::string kGbOrder = "\xB2\xC9\xB9\xBA\xB5\xA5";
// The "GB2312 bytes that are valid UTF-8 too" case uses this to show that the configured encoding
// wins over what the bytes might suggest.
const std::string kGbBuilding = "\xC2\xA5";

TEST(DecodeFileText, AMarkDecidesThenADeclarationThenTheConfiguredEncoding) {
  struct Case {
    const char* what;
    Syntax syntax;
    const char* encoding;  // configured for files that do not say theirs
    std::string bytes;
    std::string text;
  };
  // A kPlain file ignores anything that looks like a declaration; a UTF-8 mark overrides a
  // declaration, though the declaration text stays in the result.
  const Case cases[] = {
      {"GB2312 by default", Syntax::kPlain, "GB2312", "Data Source=" + kGbBuilding + ".db",
       "Data Source=楼.db"},
      {"GB2312 bytes that are valid UTF-8 too", Syntax::kXml, "GB2312",
       "<a Name=\"" + kGbBuilding + "\"/>", "<a Name=\"楼\"/>"},
      {"configured UTF-8", Syntax::kPlain, "UTF-8", "Data Source=楼.db", "Data Source=楼.db"},
      {"configured UTF-8 reads the same bytes as UTF-8", Syntax::kPlain, "utf8",
       "Data Source=" + kGbBuilding + ".db", "Data Source=¥.db"},
      {"configured GB18030", Syntax::kPlain, "GB18030", kGbOrder, "采购单"},
      {"UTF-8 mark", Syntax::kPlain, "GB2312", "\xEF\xBB\xBF[配置]", "[配置]"},
      {"UTF-16LE mark", Syntax::kPlain, "GB2312", std::string("\xFF\xFE[\0\x4D\x91\x6E\x7F]\0", 10),
       "[配置]"},
      {"UTF-16BE mark", Syntax::kXml, "GB2312", std::string("\xFE\xFF\0<\0a\0/\0>", 10), "<a/>"},
      {"UTF-16BE without a mark, by its declaration's bytes", Syntax::kXml, "GB2312",
       std::string("\0<\0?\0x\0m\0l\0?\0>\0<\0a\0/\0>", 22), "<?xml?><a/>"},
      {"declared GB2312 over configured UTF-8", Syntax::kXml, "UTF-8",
       R"(<?xml version="1.0" encoding="GB2312"?><a>)" + kGbOrder + "</a>",
       R"(<?xml version="1.0" encoding="GB2312"?><a>采购单</a>)"},
      {"declared gbk in single quotes", Syntax::kXml, "UTF-8",
       "<?xml version='1.0' encoding='gbk'?><a>" + kGbOrder + "</a>",
       "<?xml version='1.0' encoding='gbk'?><a>采购单</a>"},
      {"declared UTF-8", Syntax::kXml, "GB2312",
       R"(<?xml version="1.0" encoding="UTF-8"?><a>采购单</a>)",
       R"(<?xml version="1.0" encoding="UTF-8"?><a>采购单</a>)"},
      {"declared ISO-8859-1", Syntax::kXml, "GB2312",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>",
       R"(<?xml version="1.0" encoding="ISO-8859-1"?><a>café</a>)"},
      {"a declaration without an encoding names none", Syntax::kXml, "GB2312",
       R"(<?xml version="1.0"?><a>)" + kGbOrder + "</a>", R"(<?xml version="1.0"?><a>采购单</a>)"},
      {"an INI file has no declaration", Syntax::kPlain, "GB2312",
       "<?xml encoding=\"UTF-8\"?>" + kGbBuilding, "<?xml encoding=\"UTF-8\"?>楼"},
      {"the UTF-8 mark wins over the declaration", Syntax::kXml, "GB2312",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GB2312\"?><a>采购单</a>",
       R"(<?xml version="1.0" encoding="GB2312"?><a>采购单</a>)"},
      {"empty", Syntax::kXml, "GB2312", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeFileText(c.bytes, c.syntax, c.encoding, "/r/f"), c.text);
  }
}

TEST(DecodeFileText, BytesNotValidInTheEncodingAreRefusedWithTheFileAndOffset) {
  struct Case {
    const char* what;
    Syntax syntax;
    const char* encoding;
    std::string bytes;
    std::string reason;  // after "Cannot read the file "/r/f": "
  };
  // Worked offsets: "Data Source=" fills offsets 0 to 11, and the first two bytes of the UTF-8
  // character form one GB2312 pair, so its third byte fails at 14. After "<a>", the first byte
  // fails at 3. A mark of 3 bytes plus "[a]\n" puts 0xC0 at 7. A 38-byte declaration plus "<a>x"
  // puts 0xFF at 42.
  const Case cases[] = {
      // E6 A5 is a GB2312 character, BC 2E is none.
      {"UTF-8 text read as GB2312", Syntax::kPlain, "GB2312", "Data Source=楼.db",
       "byte 0xBC at offset 14 is not valid in GB2312, the encoding [Options] FileEncoding of "
       "GatewayConfig.ini names for files without a byte-order mark (GB2312 unless set)"},
      {"GB2312 text read as UTF-8", Syntax::kXml, "UTF-8", "<a>" + kGbOrder + "</a>",
       "byte 0xB2 at offset 3 is not valid in UTF-8, the encoding [Options] FileEncoding of "
       "GatewayConfig.ini names for files without a byte-order mark or an encoding in their XML "
       "declaration (GB2312 unless set)"},
      {"a character cut off by the end", Syntax::kPlain, "GB2312", "x" + kGbOrder.substr(0, 3),
       "byte 0xB9 at offset 3 is not valid in GB2312"},
      {"declared UTF-8, a stray byte", Syntax::kXml, "GB2312",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x\xFFy</a>",
       "byte 0xFF at offset 42 is not valid in UTF-8, the encoding its XML declaration names"},
      {"an overlong UTF-8 form after the mark", Syntax::kPlain, "GB2312",
       "\xEF\xBB\xBF[a]\n\xC0\xAF",
       "byte 0xC0 at offset 7 is not valid in UTF-8, as its "
       "byte-order mark says"},
      {"UTF-16 without its mark", Syntax::kPlain, "GB2312", std::string("[\0O\0]\0", 6),
       "byte 0x00 at offset 1: a text file holds no NUL byte (a UTF-16 file needs its byte-order "
       "mark)"},
      {"a declaration of UTF-16 in single bytes", Syntax::kXml, "GB2312",
       R"(<?xml version="1.0" encoding="UTF-16"?><a/>)",
       "its XML declaration names encoding=\"UTF-16\", but is written in single bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      DecodeFileText(c.bytes, c.syntax, c.encoding, "/r/f");
      ADD_FAILURE() << "read";
    } catch (const EInOutError& error) {
      // rfind at position 0 checks that the message begins with this text, so more may follow the
      // reason.
      EXPECT_EQ(error.Message().rfind("Cannot read the file \"/r/f\": " + c.reason, 0), 0u)
          << error.Message();
      // Every refusal of this kind carries EILSEQ as its code.
      EXPECT_EQ(error.ErrorCode(), EILSEQ);
    }
  }
}

// An unknown name, whether declared or configured, and a configured UTF-16, which cannot be read
// without a mark, all put the name into the message.
TEST(DecodeFileText, EncodingsTheSystemCannotReadAreNamed) {
  const struct {
    Syntax syntax;
    const char* encoding;
    const char* bytes;
    const char* named;
  } cases[] = {
      {Syntax::kXml, "GB2312", R"(<?xml version="1.0" encoding="NO-SUCH-CODE"?><a/>)",
       "NO-SUCH-CODE"},
      {Syntax::kPlain, "NO-SUCH-CODE", "[Options]", "NO-SUCH-CODE"},
      {Syntax::kPlain, "UTF-16", "[Options]", "UTF-16"},
  };
  for (const auto& c : cases) {
    try {
      DecodeFileText(c.bytes, c.syntax, c.encoding, "/r/f");
      ADD_FAILURE() << c.encoding << ": read";
    } catch (const Exception& error) {
      EXPECT_NE(error.Message().find(c.named), std::string::npos) << error.Message();
    }
  }
}

TEST(FileCharset, OnlyEncodingsWhoseAsciiIsSingleBytes) {
  const struct {
    const char* encoding;
    const char* charset;  // nullptr: refused
  } cases[] = {
      {"GB2312", "CP936"}, {" gbk ", "CP936"},           {"GB18030", "GB18030"}, {"utf8", "UTF-8"},
      {"UTF-8", "UTF-8"},  {"ISO-8859-1", "ISO-8859-1"}, {"UTF-16", nullptr},    {"UCS-2", nullptr},
      {"UTF-7", nullptr},  {"IBM037", nullptr},          {"NO-SUCH", nullptr},   {"", nullptr},
  };
  for (const auto& c : cases) {
    if (c.charset != nullptr) {
      EXPECT_EQ(FileCharset(c.encoding), c.charset) << c.encoding;
    } else {
      EXPECT_THROW(FileCharset(c.encoding), Exception) << c.encoding;
    }
  }
}

TEST(ReadFileBytes, ReadsAWholeFileAndNamesOneItCannotRead) {
  testing::TempFolder folder;
  // The embedded NUL and the length show that the whole content comes back, not just the bytes
  // before the first NUL.
  const std::string bytes = std::string("a\0b", 3) + std::string(200000, 'x');
  testing::WriteFile(folder.Path("file"), bytes);
  EXPECT_EQ(ReadFileBytes(folder.Path("file")), bytes);

  // A named pipe is made so that a path which is not a regular file can be tried without blocking.
  ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    int code;
  } cases[] = {{folder.Path("missing"), ENOENT},
               {folder.Path(), EISDIR},
               // Not waited on: a pipe in a file's place must not hang the reader.
               {folder.Path("fifo"), EINVAL}};
  // Each failure names the path and keeps the cause: ENOENT for a missing file, EISDIR for a
  // folder, EINVAL for the pipe.
  for (const auto& c : cases) {
    try {
      ReadFileBytes(c.path);
      ADD_FAILURE() << c.path << ": read";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.Message().rfind("Cannot read the file \"" + c.path + "\": ", 0), 0u)
          << error.Message();
      EXPECT_EQ(error.ErrorCode(), c.code) << error.Message();
    }
  }
}

}  // namespace
}  // namespace gateway
