/*
 * Checks IniFile parsing and lookup. FromText builds from text that is already decoded, and Read
 * decodes a file by its byte-order mark or else by the encoding given. ReadString, ReadInteger and
 * ReadBool match section and key names without regard to case. They return the default when a key
 * is absent or, for numbers, does not parse. A file that cannot be opened or decoded throws
 * EInOutError with the path in quotes.
 */
#include "config/IniFile.h"

#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "config/Errors.h"

namespace gateway {
namespace {

// Rules exercised here: lines before any section, lines starting with ";" and lines without "="
// are ignored. Spaces around keys, values and bracketed names are trimmed, and matching quotes are
// stripped. The first occurrence of a key wins, and CRLF and LF both end lines.
TEST(IniFile, ValuesAsTheProfileReaderReturnsThem) {
  const IniFile ini = IniFile::FromText(
      "orphan=before any section\r\n"
      "[Options]\r\n"
      "; KeepLog=1 is a comment\r\n"
      "  HelpFile =  Manual.pdf  \r\n"
      "Quoted=\"  a b  \"\r\n"
      "Single='x'\r\n"
      "Mismatched=\"x'\r\n"
      "Equals=a=b\r\n"
      "Empty=\r\n"
      "HelpFile=second occurrence\r\n"
      "no equals sign\r\n"
      "[ Connection ]\n"
      "Provider=Provider=SQLite;Data Source=erp.db\n");
  EXPECT_EQ(ini.ReadString("Options", "HelpFile", "d"), "Manual.pdf");
  EXPECT_EQ(ini.ReadString("options", "HELPFILE", "d"), "Manual.pdf");
  EXPECT_EQ(ini.ReadString("Options", "Quoted", "d"), "  a b  ");
  EXPECT_EQ(ini.ReadString("Options", "Single", "d"), "x");
  // Quotes that do not match are kept as part of the value.
  EXPECT_EQ(ini.ReadString("Options", "Mismatched", "d"), "\"x'");
  EXPECT_EQ(ini.ReadString("Options", "Equals", "d"), "a=b");
  EXPECT_EQ(ini.ReadString("Options", "Empty", "d"), "");
  EXPECT_EQ(ini.ReadString("Options", "KeepLog", "d"), "d");
  EXPECT_EQ(ini.ReadString("Options", "orphan", "d"), "d");
  EXPECT_EQ(ini.ReadString("Missing", "HelpFile", "d"), "d");
  EXPECT_EQ(ini.ReadString("CONNECTION", "provider", ""), "Provider=SQLite;Data Source=erp.db");
  EXPECT_TRUE(ini.SectionExists("connection"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
}

// Integers accept a sign, decimal digits, and hexadecimal after 0x, 0X or $. Trailing text, a bare
// prefix, an empty value, or a decimal value outside int gives the default, and quoted digits are
// unquoted first.
TEST(IniFile, IntegersAndBooleans) {
  const IniFile ini = IniFile::FromText(
      "[N]\n"
      "Dec=42\nNeg=-17\nPlus=+5\nHex=0x1F\nHexUpper=0XfF\nDollar=$10\nNegHex=-$10\n"
      "Word=yes\nTrue=True\nTrailing=12abc\nBare0x=0x\nBareDollar=$\nEmpty=\n"
      "Max=2147483647\nMin=-2147483648\nTooBig=2147483648\nHexTooBig=0xFFFFFFFF\n"
      "Zero=0\nTwo=2\nQuoted=\"7\"\n");
  const struct {
    const char* key;
    int expected;
  } cases[] = {
      {"Dec", 42},      {"Neg", -17},        {"Plus", 5},
      {"Hex", 31},      {"HexUpper", 255},   {"Dollar", 16},
      {"NegHex", -16},  {"Word", -1},        {"True", -1},
      {"Trailing", -1}, {"Bare0x", -1},      {"BareDollar", -1},
      {"Empty", -1},    {"Max", 2147483647}, {"Min", -2147483647 - 1},
      {"TooBig", -1},   {"HexTooBig", -1},   {"Quoted", 7},
      {"Absent", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadInteger("N", c.key, -1), c.expected) << c.key;
  }
  // ReadBool is true for any nonzero integer, including -17. A word is not a number, so the
  // default is returned whatever the word says.
  EXPECT_FALSE(ini.ReadBool("N", "Zero", true));
  EXPECT_TRUE(ini.ReadBool("N", "Two", false));
  EXPECT_TRUE(ini.ReadBool("N", "Neg", false));
  // Words are not numbers: the default applies.
  EXPECT_TRUE(ini.ReadBool("N", "Word", true));
  EXPECT_FALSE(ini.ReadBool("N", "True", false));
  EXPECT_TRUE(ini.ReadBool("N", "Absent", true));
}

// A byte-order mark overrides the encoding given, so both files yield the same section and value.
TEST(IniFile, ReadsAFileByTheFileRule) {
  testing::TempFolder folder;
  // "配置" and "帮助" in GB2312, the encoding of a file without a mark by
  // default; UTF-8 with its byte-order mark whatever the encoding given.
  testing::WriteFile(folder.Path("gb.ini"),
                     "[\xC5\xE4\xD6\xC3]\r\nHelpFile=\xB0\xEF\xD6\xFA.pdf\r\n");
  testing::WriteFile(folder.Path("bom.ini"), "\xEF\xBB\xBF[配置]\nHelpFile=帮助.pdf\n");
  for (const char* name : {"gb.ini", "bom.ini"}) {
    EXPECT_EQ(IniFile::Read(folder.Path(name), "GB2312").ReadString("配置", "HelpFile", ""),
              "帮助.pdf")
        << name;
  }
}

TEST(IniFile, AFileThatCannotBeReadIsAnErrorNamingIt) {
  testing::TempFolder folder;
  // UTF-8 without a mark: "楼." is E6 A5 BC 2E, and BC 2E is no GB2312 character.
  testing::WriteFile(folder.Path("utf8.ini"), "[Options]\nHelpFile=楼.pdf\n");
  // The three failures are a missing file, a directory, and bytes the named encoding cannot
  // decode.
  const std::string cases[] = {folder.Path("absent.ini"), folder.Path(), folder.Path("utf8.ini")};
  for (const std::string& path : cases) {
    EXPECT_THROW(
        {
          try {
            IniFile::Read(path, "GB2312");
          } catch (const EInOutError& error) {
            EXPECT_NE(error.Message().find("\"" + path + "\""), std::string::npos)
                << error.Message();
            throw;
          }
        },
        EInOutError)
        << path;
  }
}

}  // namespace
}  // namespace gateway
