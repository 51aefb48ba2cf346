/*
 * Checks how TGatewayConfig fills its fields from an IniFile, either one built from text and
 * passed to LoadFromIni, or one read from disk by LoadFromFile. A fresh object holds empty values,
 * while a load that finds no key sets that field to its default, so the two starting points
 * differ. If the path does not exist, LoadFromFile leaves the fields as they were. A directory in
 * its place does the same but names itself in ReadError. A file that cannot be read or decoded
 * sets ReadError and applies every default, and the next good read clears ReadError.
 */
#include "config/GatewayConfigU.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"

namespace gateway {
namespace {

// The section is written [options] in lower case and still matches, so autotrunc=0 is read.
// KeepLog=0x1 and DeleteGetBox=$1 show that the hexadecimal and dollar forms both parse as nonzero
// integers, which read as true.
TEST(TGatewayConfig, StartsEmptyAndReadsEveryKey) {
  TGatewayConfig config;
  EXPECT_FALSE(config.AutoTrunc);
  EXPECT_FALSE(config.KeepLog);
  EXPECT_EQ(config.HelpFile, "");
  EXPECT_EQ(config.MaxLength, 0);

  // Provider keeps every "=" after the first one, so the whole connection string arrives as the
  // value.
  const IniFile ini = IniFile::FromText(
      "[options]\nautotrunc=0\nKeepLog=0x1\nHelpFile=Help.pdf\n"
      "[Connection]\nProvider=Provider=SQLite;Data Source=erp.db;Password=3A2F\n"
      "[COM Server]\nServiceName=10.0.0.7\n"
      "[MobileMsgSetting]\nUseMsg=1\nSN=S1\nBaud=115200\nConStr=c\nPort=COM3\nDB=msg\n"
      "DeleteSendBox=1\nDeleteGetBox=$1\nDeleteSendBoxNumType=2\nDeleteGetBoxNumType=3\n"
      "DeleteGetBoxNum=5\nDeleteSendBoxNum=6\nMaxLength=70\n"
      "[MailSetting]\nUseMail=-1\n");
  config.LoadFromIni(&ini);
  // AutoTrunc defaults to on, so false here proves the lower-case section and key were found.
  EXPECT_FALSE(config.AutoTrunc);
  EXPECT_TRUE(config.KeepLog);
  EXPECT_EQ(config.HelpFile, "Help.pdf");
  EXPECT_EQ(config.Provider, "Provider=SQLite;Data Source=erp.db;Password=3A2F");
  EXPECT_EQ(config.ServiceName, "10.0.0.7");
  EXPECT_TRUE(config.UseMsg);
  EXPECT_EQ(config.SN, "S1");
  EXPECT_EQ(config.Baud, "115200");
  EXPECT_EQ(config.ConStr, "c");
  EXPECT_EQ(config.Port, "COM3");
  EXPECT_EQ(config.DB, "msg");
  EXPECT_TRUE(config.DeleteSendBox);
  EXPECT_TRUE(config.DeleteGetBox);
  EXPECT_EQ(config.DeleteSendBoxNumType, 2);
  EXPECT_EQ(config.DeleteGetBoxNumType, 3);
  // The ...Num fields stay strings as written, unlike the ...NumType fields, which are read as
  // integers.
  EXPECT_EQ(config.DeleteGetBoxNum, "5");
  EXPECT_EQ(config.DeleteSendBoxNum, "6");
  EXPECT_EQ(config.MaxLength, 70);
  // UseMail=-1 is nonzero, so the flag reads as true.
  EXPECT_TRUE(config.UseMail);

  config.LoadFromIni(nullptr);  // nothing to read: nothing changes
  EXPECT_EQ(config.MaxLength, 70);
}

// A load overwrites earlier values such as UseMail=true and Provider="old" whenever the key is
// missing. Provider's default is the empty string.
TEST(TGatewayConfig, MissingKeysTakeTheirDefaults) {
  TGatewayConfig config;
  config.UseMail = true;
  config.Provider = "old";
  const IniFile ini = IniFile::FromText("[Options]\n");
  config.LoadFromIni(&ini);
  // AutoTrunc and KeepLog default to on, unlike the off they hold in a freshly built object.
  EXPECT_TRUE(config.AutoTrunc);
  EXPECT_TRUE(config.KeepLog);
  EXPECT_EQ(config.HelpFile, "InterfaceManagerHelp.pdf");
  EXPECT_EQ(config.Provider, "");
  EXPECT_EQ(config.ServiceName, "127.0.0.1");
  EXPECT_FALSE(config.UseMsg);
  EXPECT_EQ(config.Baud, "9600");
  EXPECT_EQ(config.Port, "COM1");
  EXPECT_EQ(config.DeleteGetBoxNum, "10000");
  EXPECT_EQ(config.DeleteSendBoxNum, "10000");
  EXPECT_EQ(config.DeleteSendBoxNumType, 0);
  EXPECT_EQ(config.MaxLength, 140);
  EXPECT_FALSE(config.UseMail);
}

// KeepLog is parsed as an integer, where 0 is off and nonzero is on. Words do not parse, so they
// fall back to the default, which is on; that is why "no" and "False" both give true.
TEST(TGatewayConfig, KeepLogIsReadAsANumber) {
  const struct {
    const char* text;
    bool expected;
  } cases[] = {{"0", false}, {"1", true}, {"yes", true}, {"no", true}, {"False", true}};
  for (const auto& c : cases) {
    TGatewayConfig config;
    const IniFile ini = IniFile::FromText(std::string("[Options]\nKeepLog=") + c.text + "\n");
    config.LoadFromIni(&ini);
    EXPECT_EQ(config.KeepLog, c.expected) << c.text;
  }
}

// LoadFromFile loads only a path that is a readable file; any other outcome keeps or resets fields
// as the cases below show.
TEST(TGatewayConfig, LoadFromFileKeepsValuesWithoutAFile) {
  testing::TempFolder folder;
  const std::string path = folder.Path("GatewayConfig.ini");
  TGatewayConfig config;

  config.LoadFromFile(path);  // no file yet: the empty values stay, not the defaults
  EXPECT_FALSE(config.KeepLog);
  EXPECT_EQ(config.HelpFile, "");

  testing::WriteFile(path, "[Options]\nKeepLog=1\n[Connection]\nProvider=P1\n");
  config.LoadFromFile(path);
  EXPECT_TRUE(config.KeepLog);
  EXPECT_EQ(config.Provider, "P1");

  // Removing the file after a good load keeps KeepLog and Provider from that load rather than
  // resetting them.
  std::filesystem::remove(path);
  config.LoadFromFile(path);
  EXPECT_TRUE(config.KeepLog);
  EXPECT_EQ(config.Provider, "P1");

  // A directory in the file's place is not a configuration file either, and is named.
  std::filesystem::create_directory(path);
  config.LoadFromFile(path);
  EXPECT_EQ(config.Provider, "P1");
  // The reason after the quoted path is the system's message for reading a directory.
  EXPECT_EQ(config.ReadError, "Cannot read the file \"" + path + "\": Is a directory");
}

// Unlike most fields, FileEncoding starts as GB2312 and returns to GB2312 when a load finds no
// key, so the constructor and the default agree.
TEST(TGatewayConfig, FileEncodingStartsAtGb2312AndIsReadFromOptions) {
  TGatewayConfig config;
  EXPECT_EQ(config.FileEncoding, "GB2312");
  const IniFile named = IniFile::FromText("[Options]\nFileEncoding=UTF-8\n");
  config.LoadFromIni(&named);
  EXPECT_EQ(config.FileEncoding, "UTF-8");
  const IniFile none = IniFile::FromText("[Options]\n");
  config.LoadFromIni(&none);
  EXPECT_EQ(config.FileEncoding, "GB2312");
}

TEST(TGatewayConfig, TheFileIsReadInTheEncodingItSays) {
  // "楼" in GB2312 is C2 A5, valid UTF-8 as well (for "¥").
  const std::string gb_provider =
      "[Connection]\nProvider=Provider=SQLite;Data Source=\xC2\xA5.db\n";
  // The same provider in UTF-8; without a mark it decodes correctly only when FileEncoding=UTF-8
  // names it, even if the key comes after the text.
  const std::string utf8_provider = "[Connection]\nProvider=Provider=SQLite;Data Source=楼.db\n";
  const struct {
    const char* what;
    std::string bytes;
    const char* file_encoding;
  } cases[] = {
      {"GB2312 without a mark", gb_provider, "GB2312"},
      {"UTF-8 named by itself after the text it decodes",
       utf8_provider + "[Options]\nFileEncoding=UTF-8\n", "UTF-8"},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8_provider, "GB2312"},
      {"UTF-16LE with its mark",
       testing::Utf16WithMark("[Options]\r\nFileEncoding=GBK\r\n[Connection]\r\n"
                              "Provider=Provider=SQLite;Data Source=楼.db\r\n"),
       "GBK"},
      {"UTF-16BE with its mark",
       testing::Utf16WithMark("[Connection]\nProvider=Provider=SQLite;Data Source=楼.db\n", false),
       "GB2312"},
      // The key stands in a section of GB2312 characters ("配置"), not in [Options].
      {"a section of other characters ends [Options]",
       "[Options]\nKeepLog=1\n[\xC5\xE4\xD6\xC3]\nFileEncoding=UTF-8\n" + gb_provider, "GB2312"},
  };
  // One file is rewritten for every case, and a fresh config is used each time so no value carries
  // over.
  testing::TempFolder folder;
  const std::string path = folder.Path("GatewayConfig.ini");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFile(path, c.bytes);
    TGatewayConfig config;
    config.LoadFromFile(path);
    // Every case must decode without error to the same Provider text, which shows that the mark or
    // FileEncoding picked the right decoder.
    EXPECT_EQ(config.ReadError, "");
    EXPECT_EQ(config.Provider, "Provider=SQLite;Data Source=楼.db");
    // FileEncoding reports the key's value, not the encoding a mark chose. The UTF-16LE case
    // reports GBK although its mark decoded it, and the marked UTF-8 case reports GB2312.
    EXPECT_EQ(config.FileEncoding, c.file_encoding);
  }
}

// Each case makes the file unusable in a different way. LoadFromFile must then put the reason
// after the quoted path in ReadError and reset every field to its default.
TEST(TGatewayConfig, AFileThatCannotBeReadTakesTheDefaultsAndSaysWhy) {
  testing::TempFolder folder;
  const std::string path = folder.Path("GatewayConfig.ini");
  struct Case {
    const char* what;
    std::string bytes;  // the file's bytes, unless `prepare` makes something else
    void (*prepare)(const std::string& path);
    std::string reason;  // after "Cannot read the file "PATH": "
  };
  // Offsets count bytes from the start of the file. In the first case
  // "[Options]\nKeepLog=0\n[Connection]\nProvider=" is 10+10+13+9 = 42 bytes, so 0xFF sits at
  // offset 42. In the second case E6 A5 at 70–71 is taken as one character, which leaves 0xBC at
  // 72.
  std::vector<Case> cases = {
      {"a byte GB2312 does not have", "[Options]\nKeepLog=0\n[Connection]\nProvider=\xFF\n",
       nullptr, "byte 0xFF at offset 42 is not valid in GB2312"},
      {"UTF-8 without its mark or FileEncoding",
       "[Options]\nKeepLog=0\n[Connection]\nProvider=Provider=SQLite;Data Source=楼.db\n", nullptr,
       "byte 0xBC at offset 72 is not valid in GB2312"},
      {"UTF-16 without its mark", std::string("[\0O\0]\0", 6), nullptr, "byte 0x00 at offset 1"},
      {"an encoding that cannot be one", "[Options]\nKeepLog=0\nFileEncoding=UTF-16\n", nullptr,
       "its [Options] FileEncoding=UTF-16 is refused"},
      {"an unknown encoding behind a mark", "\xEF\xBB\xBF[Options]\nFileEncoding=NO-SUCH\n",
       nullptr, "its [Options] FileEncoding=NO-SUCH is refused"},
      {"FileEncoding on a line of other characters too",
       "[Options]\nKeepLog=0\nFileEncoding=\xC2\xA5\nFileEncoding=UTF-8\n", nullptr,
       "its [Options] FileEncoding must stand on a line of ASCII characters alone"},
      {"a link to itself", "", [](const std::string& p) { std::filesystem::create_symlink(p, p); },
       "Too many levels of symbolic links"},
      {"a link to nothing", "",
       [](const std::string& p) { std::filesystem::create_symlink(p + ".gone", p); },
       "No such file or directory"},
  };
  // Root reads every file whatever its mode.
  if (::geteuid() != 0) {
    cases.push_back({"no permission to read", "[Options]\nKeepLog=0\n",
                     [](const std::string& p) {
                       // The file is given content before losing every permission, so the open
                       // fails on access rather than finding no file.
                       testing::WriteFile(p, "[Options]\nKeepLog=0\n");
                       std::filesystem::permissions(p, std::filesystem::perms::none);
                     },
                     "Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing first clears the previous case's file or link, because create_symlink fails on a
    // path that already exists.
    std::filesystem::remove(path);
    if (c.prepare != nullptr) {
      c.prepare(path);
    } else {
      testing::WriteFile(path, c.bytes);
    }
    TGatewayConfig config;
    // Provider and FileEncoding start at non-default values, so the checks below prove the failed
    // load reset them.
    config.Provider = "old";
    config.FileEncoding = "UTF-8";
    config.LoadFromFile(path);
    // rfind at position 0 tests for a prefix, so the reason may carry more text after the part
    // checked.
    EXPECT_EQ(config.ReadError.rfind("Cannot read the file \"" + path + "\": " + c.reason, 0), 0u)
        << config.ReadError;
    // A file without keys: every default, KeepLog's (on) included.
    EXPECT_EQ(config.Provider, "");
    EXPECT_TRUE(config.KeepLog);
    EXPECT_EQ(config.FileEncoding, "GB2312");
  }
  // A file that reads again clears the reason.
  std::filesystem::remove(path);
  testing::WriteFile(path, "[Connection]\nProvider=P\n");
  TGatewayConfig config;
  // A reason left over from an earlier load must not survive a successful one.
  config.ReadError = "stale";
  config.LoadFromFile(path);
  EXPECT_EQ(config.ReadError, "");
  EXPECT_EQ(config.Provider, "P");
}

}  // namespace
}  // namespace gateway
