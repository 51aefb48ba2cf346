// The files of a gateway root as administrators really write them, run
// through the built gatewayhost and module: the configuration, the registry
// file and the metadata in GB2312, UTF-8 or UTF-16, files that cannot be read,
// and a metadata file cut short or in a folder of another letter case.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "demo/DemoGeneratorPath.h"
#include "tools/HostProgram.h"

namespace gateway::host {
namespace {

namespace fs = std::filesystem;
using gateway::testing::kDemoGenerator;
using gateway::testing::ReadFile;
using gateway::testing::ScopedEnv;
using gateway::testing::TempFolder;
using gateway::testing::Utf16WithMark;
using gateway::testing::WriteFile;

// "楼" in GB2312 (C2 A5: valid UTF-8 as well, for "¥") and in UTF-8.
const std::string kGbBuilding = "\xC2\xA5";
// Each root case writes one of these two byte strings as the name; every case expects the same
// name to come out, so only a correct reading of the file's encoding can pass.
const std::string kUtf8Building = "楼";

// Gives a minimal object with one property and puts the name's bytes in unchanged, so the file's
// encoding alone decides how the name is read; the name starts at offset 29.
std::string Metadata(const std::string& name) {
  return "<PurchaseOrder ID=\"PO\" Name=\"" + name +
         "\"><PropertyList><Property ID=\"TC001\" Field=\"TC001\" Type=\"C\"/></PropertyList>"
         "</PurchaseOrder>";
}

// A gateway root of the built module in Bin/ and a Help request; the test
// writes the root's other files.
class RootFilesTest : public ::testing::Test {
 protected:
  // Each test starts from a root that holds only a copy of the module and a request; every case
  // writes GatewayConfig.ini and Obj/ itself.
  void SetUp() override {
    fs::create_directories(Root("Bin"));
    fs::copy_file(GATEWAY_MODULE_PATH, Module());
    WriteFile(Root("request.xml"), "<Request><Seperator>,</Seperator></Request>");
  }

  // With no argument this is the root itself; for example, Root("Bin") is gw/Bin inside the
  // temporary folder.
  std::string Root(const std::string& relative = "") const {
    return folder_.Path(relative.empty() ? "gw" : "gw/" + relative);
  }
  std::string Module() const { return Root("Bin/PurchaseOrder.so"); }
  // Runs the host on the one request with the given operator and returns its status, stdout and
  // stderr.
  Outcome Run(const std::string& operater) {
    return RunHostProgram(folder_,
                          {"--library", Module(), "--operator", operater, Root("request.xml")});
  }

  // Owns the whole tree, so every path a test builds lies below it.
  TempFolder folder_;
};

// Every case overwrites both files, so no case depends on the one before it; stderr must stay
// empty, so a right reading gives no warning either.
TEST_F(RootFilesTest, ConfigurationAndMetadataAreReadInTheEncodingTheySay) {
  const struct {
    const char* what;
    std::string config;    // GatewayConfig.ini
    std::string metadata;  // Obj/PurchaseOrder.xml
  } cases[] = {
      {"both GB2312, neither saying so", "[Options]\nKeepLog=0\n", Metadata(kGbBuilding)},
      {"UTF-8 metadata, as the configuration names it",
       "[Options]\nKeepLog=0\nFileEncoding=UTF-8\n", Metadata(kUtf8Building)},
      {"a UTF-16 configuration naming UTF-8",
       Utf16WithMark("[Options]\r\nKeepLog=0\r\nFileEncoding=UTF-8\r\n"), Metadata(kUtf8Building)},
      {"GB2312 metadata that declares it, whatever the configuration names",
       "[Options]\nKeepLog=0\nFileEncoding=UTF-8\n",
       "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + Metadata(kGbBuilding)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Root("GatewayConfig.ini"), c.config);
    WriteFile(Root("Obj/PurchaseOrder.xml"), c.metadata);
    const Outcome outcome = Run("Help");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find("<Object ID=\"PO\" Name=\"楼\""), std::string::npos) << outcome.out;
  }
}

// KeepLog=0 and no FileEncoding leave the metadata read as GB2312. The name starts at offset 29,
// so offset 31 is its third byte; the '.' after it is ASCII, so that byte cannot start a pair.
TEST_F(RootFilesTest, MetadataThatCannotBeReadStopsTheRunNamingTheByte) {
  WriteFile(Root("GatewayConfig.ini"), "[Options]\nKeepLog=0\n");
  // UTF-8 without a declaration, in a root that leaves files in GB2312.
  WriteFile(Root("Obj/PurchaseOrder.xml"), Metadata(kUtf8Building + "."));
  const Outcome outcome = Run("Help");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("Cannot read the file \"" + Root("Obj/PurchaseOrder.xml") +
                             "\": byte 0xBC at offset 31 is not valid in GB2312"),
            std::string::npos)
      << outcome.err;
}

// Status 3 and a message in the response's Error element show that a configuration that cannot be
// read does not stop the run; it only leaves it without a database.
TEST_F(RootFilesTest, AConfigurationThatCannotBeReadIsSaidToBeSoAndWhy) {
  WriteFile(Root("Obj/PurchaseOrder.xml"), Metadata("PO"));
  const std::string config = Root("GatewayConfig.ini");
  const struct {
    const char* what;
    void (*prepare)(const std::string& path);
    std::string reason;
  } cases[] = {
      {"a byte GB2312 does not hold",
       [](const std::string& p) {
         // "[Connection]\n" is 13 bytes and the provider text up to "Data Source=" is 37 more, so
         // 0xFF sits at offset 50.
         WriteFile(p, "[Connection]\nProvider=Provider=SQLite;Data Source=\xFF.db\n");
       },
       "byte 0xFF at offset 50 is not valid in GB2312"},
      {"UTF-16 without its byte-order mark",
       [](const std::string& p) { WriteFile(p, std::string("[\0C\0]\0", 6)); },
       "byte 0x00 at offset 1: a text file holds no NUL byte"},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }, "Is a directory"},
      {"a link to itself", [](const std::string& p) { fs::create_symlink(p, p); },
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears whatever the last case left behind, whether a file, a folder or a link;
    // create_directory and create_symlink need the path to be free.
    fs::remove_all(config);
    c.prepare(config);
    // GetData needs the connection, so these cases show how a missing one is reported.
    const Outcome outcome = Run("GetData");
    const std::string why = "Cannot read the file \"" + config + "\": " + c.reason;
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    // rfind with position 0 checks that stderr begins with the warning, with nothing printed
    // before it.
    EXPECT_EQ(outcome.err.rfind("gatewayhost: warning: the configuration cannot be read, so no "
                                "database connection is configured: " +
                                    why,
                                0),
              0u)
        << outcome.err;
    EXPECT_NE(outcome.out.find("<Error>No database connection is configured: " + why),
              std::string::npos)
        << outcome.out;
  }
}

// The host warns and still answers Help, with an empty object, whether the metadata is cut short
// or lies where names differ only in letter case.
TEST_F(RootFilesTest, MetadataCutShortOrInAFolderOfAnotherCaseIsWarnedAbout) {
  WriteFile(Root("GatewayConfig.ini"), "[Options]\nKeepLog=0\n");
  const std::string root = Root() + "/";
  const struct {
    const char* what;
    const char* file;  // written below the root
    std::string warning;
  } cases[] = {
      {"cut short", "Obj/PurchaseOrder.xml",
       "the metadata file " + root + "Obj/PurchaseOrder.xml is not well-formed XML (line 1: "},
      {"obj/ for Obj/", "obj/PurchaseOrder.xml",
       "; found " + root +
           "obj/PurchaseOrder.xml in their place, the letter case differing "
           "(names are matched exactly); the object has no properties"},
      {"the file's name in other letters", "Obj/purchaseorder.XML",
       "; found " + root + "Obj/purchaseorder.XML in their place"},
      {"an empty obj/ below Modi/", "Modi/OBJ/readme.txt",
       "; found " + root + "Modi/OBJ/ in their place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All three candidate folders are removed in every case, so only this case's file exists when
    // the host looks.
    fs::remove_all(Root("Obj"));
    fs::remove_all(Root("obj"));
    fs::remove_all(Root("Modi"));
    // Each case writes the same first 60 bytes of a metadata document, which stop inside the
    // document, so it is never whole.
    WriteFile(Root(c.file), Metadata("PO").substr(0, 60));
    const Outcome outcome = Run("Help");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("gatewayhost: warning: "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.warning), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("<Object ID=\"\" Name=\"\" Desc=\"\">"), std::string::npos)
        << outcome.out;
  }
}

// A demo root whose main database is 楼.db, asked for its orders (without
// handing them over) with the configuration and the registry file written in
// each encoding an administrator may use.
TEST(RootFilesOnADatabase, AFileNameBeyondAsciiReachesTheDatabaseAndTheLogs) {
  // Builds a real demo database with two orders, each with one line, using the built module.
  TempFolder folder;
  const std::string root = folder.Path("root");
  // Output goes to generator.out, so a failing run shows the generator's own messages.
  const std::string command = std::string(kDemoGenerator) + " --root " + root +
                              " --orders 2 --lines-per-order 1 --module " GATEWAY_MODULE_PATH " >" +
                              folder.Path("generator.out") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(folder.Path("generator.out"));
  // After the rename, a database file can be found only under the UTF-8 name of the character.
  fs::rename(root + "/erp.db", root + "/" + kUtf8Building + ".db");
  WriteFile(folder.Path("request.xml"),
            "<Request><Seperator>;</Seperator><PropertyList>TC001;TC002</PropertyList></Request>");
  // Written exactly as in the earlier test: the key repeats "Provider=".
  const std::string provider = "Provider=Provider=SQLite;Data Source=";
  const std::string registry = "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\nClientPath=";
  const struct {
    const char* what;
    std::string config;
    std::string registry;
    // Each case names its own log folder, with suffix 1 to 4, so a Log folder left by an earlier
    // case cannot satisfy a later one.
    std::string logs;  // the folder the registry file names, in UTF-8
  } cases[] = {
      {"GB2312, saying nothing", "[Connection]\n" + provider + kGbBuilding + ".db\n",
       registry + root + "/" + kGbBuilding + "1\n", root + "/" + kUtf8Building + "1"},
      {"UTF-8, named by the configuration",
       "[Connection]\n" + provider + kUtf8Building + ".db\n[Options]\nFileEncoding=UTF-8\n",
       registry + root + "/" + kUtf8Building + "2\n", root + "/" + kUtf8Building + "2"},
      {"UTF-8 with its byte-order mark",
       "\xEF\xBB\xBF[Connection]\n" + provider + kUtf8Building + ".db\n",
       "\xEF\xBB\xBF" + registry + root + "/" + kUtf8Building + "3\n",
       root + "/" + kUtf8Building + "3"},
      {"UTF-16 with its byte-order mark",
       Utf16WithMark("[Connection]\r\n" + provider + kUtf8Building + ".db\r\n"),
       Utf16WithMark(registry + root + "/" + kUtf8Building + "4\r\n"),
       root + "/" + kUtf8Building + "4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(root + "/GatewayConfig.ini", c.config);
    WriteFile(root + "/registry.ini", c.registry);
    // The environment variable points the host at this case's registry file and is restored when
    // the iteration ends.
    const ScopedEnv registry_file("GATEWAY_REGISTRY", root + "/registry.ini");
    // --dry-run asks for the orders without handing any over, so the database is only read.
    const Outcome outcome = RunHostProgram(folder, {"--library", root + "/Bin/PurchaseOrder.so",
                                                    "--dry-run", folder.Path("request.xml")});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // A Row in the output shows that the configured file name reached the renamed database.
    EXPECT_NE(outcome.out.find("<Row Data="), std::string::npos) << outcome.out;
    // The Log folder shows that the registry's path was decoded into the expected UTF-8 name.
    EXPECT_TRUE(fs::exists(c.logs + "/Log")) << c.logs;
  }
  // No database was made under a misread name.
  EXPECT_FALSE(fs::exists(root + "/¥.db"));
}

}  // namespace
}  // namespace gateway::host
