/*
 * Checks the helpers that derive locations from the module's path, which testing::ScopedModulePath
 * sets. The gateway root is the parent of the library's folder, or one level higher when that
 * parent's name ends in modi. The configuration file sits in the root, and the trace log in a Log
 * folder beside the library. Object metadata is looked for under Modi/Obj and then Obj. The last
 * tests cover the host directory, TMPDIR, and the file helpers that create directories and append.
 */
#include "config/GatewayPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ConfigTestSupport.h"

namespace gateway {
namespace {

// "." and ".." are resolved first. For /gw/Modi/Purchase the library folder is Purchase, whose
// parent Modi ends in modi, so the root is /gw/. For /srv/Modi/gw/Bin the parent gw does not end
// in modi, so the root is /srv/Modi/gw/.
TEST(GetGatewayRoot, FollowsTheLibraryLocation) {
  const struct {
    const char* library;
    const char* root;
  } cases[] = {
      {"/gw/Bin/PurchaseOrder.so", "/gw/"},
      {"/gw/Modi/Purchase/PurchaseOrder.so", "/gw/"},
      {"/gw/modi/Purchase/PurchaseOrder.so", "/gw/"},
      {"/gw/Modi/PurchaseOrder.so", "/gw/"},
      {"/gw/Bin/../Modi/X/PurchaseOrder.so", "/gw/"},
      {"/gw/./Bin/PurchaseOrder.so", "/gw/"},
      // Any folder name ending in modi counts, but only the one holding the library folder.
      {"/gw/xmodi/X/PurchaseOrder.so", "/gw/"},
      {"/srv/modi/gw/Modi/X/PurchaseOrder.so", "/srv/modi/gw/"},
      {"/srv/Modi/gw/Bin/PurchaseOrder.so", "/srv/Modi/gw/"},
      {"/PurchaseOrder.so", "/"},
  };
  for (const auto& c : cases) {
    testing::ScopedModulePath module(c.library);
    EXPECT_EQ(GetGatewayRoot(), c.root) << c.library;
  }
  testing::ScopedModulePath module("/gw/Modi/Purchase/PurchaseOrder.so");
  EXPECT_EQ(GetGatewayConfigFile(), "/gw/GatewayConfig.ini");
  // The trace log takes the library's base name, with .Log in place of its extension, inside Log
  // beside the library.
  EXPECT_EQ(GetTraceLogFile(), "/gw/Modi/Purchase/Log/PurchaseOrder.Log");
}

// Both copies exist at first, so the first lookup shows that Modi/Obj wins. Each removal then
// exposes the next choice, and the last gives the empty string.
TEST(GetObjectXmlFile, ModiFolderFirstThenObj) {
  testing::TempFolder root;
  testing::ScopedModulePath module(root.Path("Modi/Purchase/PurchaseOrder.so"));
  const std::string modi = root.Path("Modi/Obj/PURTC.xml");
  const std::string obj = root.Path("Obj/PURTC.xml");
  testing::WriteFile(modi, "<a/>");
  testing::WriteFile(obj, "<b/>");
  EXPECT_EQ(GetObjectXmlFile("PURTC"), modi);
  std::filesystem::remove(modi);
  EXPECT_EQ(GetObjectXmlFile("PURTC"), obj);
  std::filesystem::remove(obj);
  EXPECT_EQ(GetObjectXmlFile("PURTC"), "");
  // A folder of that name is not a metadata file.
  std::filesystem::create_directories(obj);
  // A directory under the metadata name gives the empty string, just as no entry does.
  EXPECT_EQ(GetObjectXmlFile("PURTC"), "");
}

TEST(GatewayPaths, TraceLogNameReplacesTheExtension) {
  testing::ScopedModulePath plain("/gw/Bin/gatewayhost");
  EXPECT_EQ(GetTraceLogFile(), "/gw/Bin/Log/gatewayhost.Log");
  testing::ScopedModulePath dotted("/gw/Bin/Purchase.Order.so");
  EXPECT_EQ(GetTraceLogFile(), "/gw/Bin/Log/Purchase.Order.Log");
}

// HostExecutableDir is the running program's folder with a trailing slash. An empty or unset
// TMPDIR falls back to /tmp.
TEST(GatewayPaths, HostAndTemporaryDirectories) {
  EXPECT_EQ(HostExecutableDir(),
            std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/");
  {
    testing::ScopedEnv tmpdir("TMPDIR", "/var/tmp/gw");
    EXPECT_EQ(TempDir(), "/var/tmp/gw");
  }
  {
    testing::ScopedEnv tmpdir("TMPDIR", "");
    EXPECT_EQ(TempDir(), "/tmp");
  }
  testing::ScopedEnv tmpdir("TMPDIR", std::nullopt);
  EXPECT_EQ(TempDir(), "/tmp");
}

TEST(GatewayPaths, FileHelpers) {
  testing::TempFolder folder;
  EXPECT_EQ(JoinPath("/a/", "Log"), "/a/Log");
  EXPECT_EQ(JoinPath("/a", "Log"), "/a/Log");

  const std::string dir = folder.Path("one/two/three");
  // Calling it a second time on existing folders still succeeds, and FileExists is false for a
  // directory.
  EXPECT_TRUE(ForceDirectories(dir));
  EXPECT_TRUE(ForceDirectories(dir));
  EXPECT_FALSE(FileExists(dir));

  const std::string file = dir + "/f.txt";
  EXPECT_TRUE(AppendToFile(file, "a\r\n"));
  EXPECT_TRUE(AppendToFile(file, "b"));
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(testing::ReadFile(file), "a\r\nb");

  // Pieces go in order, empty ones and more than one system call takes
  // (IOV_MAX) included.
  std::vector<std::string> texts;
  std::string expected = testing::ReadFile(file);
  // Every seventh piece is empty, and 3000 pieces outnumber what one vectored write accepts. The
  // append must therefore split into several calls and keep the order.
  for (int i = 0; i < 3000; ++i) {
    texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ";");
    expected += texts.back();
  }
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  EXPECT_TRUE(AppendToFile(file, pieces));
  EXPECT_EQ(testing::ReadFile(file), expected);

  // A file where a directory should be.
  EXPECT_FALSE(ForceDirectories(file + "/sub"));
  EXPECT_FALSE(AppendToFile(file + "/sub/g.txt", "x"));
}

}  // namespace
}  // namespace gateway
