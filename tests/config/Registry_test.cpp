/*
 * Checks GetClientPath. It reads the registry file named by GATEWAY_REGISTRY, or
 * /etc/gateway/registry.ini when the variable is unset. It returns ClientPath from one fixed
 * HKEY_LOCAL_MACHINE section, else ServerPath, else the empty string. A change to the file is seen
 * at the next call, and the file is decoded in the configured encoding for unmarked files. A file
 * that cannot be decoded gives the empty string and one warning that carries the reason.
 */
#include "config/Registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "ConfigTestSupport.h"

namespace gateway {
namespace {

// An empty ClientPath falls through to ServerPath. The section must match whole,
// HKEY_LOCAL_MACHINE prefix included, but without regard to case, and quotes around the value are
// stripped.
TEST(GetClientPath, ClientPathThenServerPath) {
  testing::TempFolder folder;
  const std::string file = folder.Path("registry.ini");
  testing::ScopedEnv registry("GATEWAY_REGISTRY", file);
  EXPECT_EQ(GetRegistryFile(), file);

  const struct {
    const char* content;
    const char* expected;
  } cases[] = {
      {"[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\nClientPath=/c\nServerPath=/s\n", "/c"},
      {"[hkey_local_machine\\software\\kvt\\velmarine]\nclientpath=\"/c d\"\n", "/c d"},
      {"[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\nClientPath=\nServerPath=/s\n", "/s"},
      {"[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\nOther=/o\n", ""},
      {"[Software\\KVT\\Velmarine]\nClientPath=/c\n", ""},
  };
  for (const auto& c : cases) {
    testing::WriteFile(file, c.content);
    EXPECT_EQ(GetClientPath(), c.expected) << c.content;
  }
  std::filesystem::remove(file);
  EXPECT_EQ(GetClientPath(), "");
}

TEST(GetClientPath, AChangeOfTheFileIsSeenAtTheNextCall) {
  testing::TempFolder folder;
  const std::string section = "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\n";
  testing::ScopedEnv registry("GATEWAY_REGISTRY", folder.Path("a.ini"));
  testing::WriteFile(folder.Path("a.ini"), section + "ClientPath=/a\n");
  testing::WriteFile(folder.Path("b.ini"), section + "ClientPath=/b\n");
  EXPECT_EQ(GetClientPath(), "/a");
  // Rewritten at once with the same size.
  testing::WriteFile(folder.Path("a.ini"), section + "ClientPath=/c\n");
  EXPECT_EQ(GetClientPath(), "/c");
  // Another file named.
  testing::ScopedEnv other("GATEWAY_REGISTRY", folder.Path("b.ini"));
  EXPECT_EQ(GetClientPath(), "/b");
  // Replaced by a rename.
  testing::WriteFile(folder.Path("new.ini"), section + "ServerPath=/s\n");
  // Renaming a new file over the old one puts a different file at the same path. Its ServerPath is
  // returned because it has no ClientPath.
  std::filesystem::rename(folder.Path("new.ini"), folder.Path("b.ini"));
  EXPECT_EQ(GetClientPath(), "/s");
  // A file changed long ago (as stat tells) is not read again until it changes.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  std::filesystem::last_write_time(folder.Path("b.ini"), old);
  EXPECT_EQ(GetClientPath(), "/s");
  std::filesystem::remove(folder.Path("b.ini"));
  EXPECT_EQ(GetClientPath(), "");
}

TEST(GetClientPath, TheFileIsReadInTheConfiguredEncodingOrWarnedAbout) {
  testing::TempFolder folder;
  const std::string file = folder.Path("registry.ini");
  testing::ScopedEnv registry("GATEWAY_REGISTRY", file);
  const std::string section = "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\n";
  // The file is backdated by an hour so it looks settled. The two different answers below can then
  // come only from the change of configured encoding.
  const auto settled = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // "楼" in GB2312 is C2 A5, which UTF-8 reads as "¥".
  testing::WriteFile(file, section + "ClientPath=/srv/\xC2\xA5\n");
  std::filesystem::last_write_time(file, settled);
  {
    testing::ScopedFileEncoding gb2312("GB2312");
    EXPECT_EQ(GetClientPath(), "/srv/楼");
  }
  {
    // Another configured encoding reads the unchanged file again.
    testing::ScopedFileEncoding utf8("UTF-8");
    EXPECT_EQ(GetClientPath(), "/srv/¥");
  }
  testing::ScopedFileEncoding gb2312("GB2312");
  // The section line is 44 bytes, "ClientPath=" adds 11 and "/srv/" adds 5, so E6 A5 occupy
  // offsets 60–61 and 0xBC sits at 62.
  testing::WriteFile(file, section + "ClientPath=/srv/楼.\n");  // E6 A5 BC 2E: BC 2E is no GB2312
  testing::CapturedWarnings warnings;
  EXPECT_EQ(GetClientPath(), "");
  // Exactly one warning is expected for the failed read, and the empty string is returned.
  ASSERT_EQ(warnings.Warnings().size(), 1u);
  EXPECT_EQ(warnings.Warnings()[0],
            "the registry file cannot be read, so it names no ClientPath or ServerPath and alert "
            "logs go to their fallback folder: Cannot read the file \"" +
                file + "\": byte 0xBC at offset 62 is not valid in GB2312, the encoding [Options] "
                       "FileEncoding of GatewayConfig.ini names for files without a byte-order "
                       "mark (GB2312 unless set)");
}

// With the variable unset, the fixed system path is used.
TEST(GetClientPath, DefaultFileWithoutTheVariable) {
  testing::ScopedEnv registry("GATEWAY_REGISTRY", std::nullopt);
  EXPECT_EQ(GetRegistryFile(), "/etc/gateway/registry.ini");
}

}  // namespace
}  // namespace gateway
