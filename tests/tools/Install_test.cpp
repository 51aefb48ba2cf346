// cmake --install of this build tree to a temporary prefix, and a stranger's
// first steps from there: the versions, Help and GetData through a copy of the
// sample gateway root, and a host compiled against the installed header.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/ConfigTestSupport.h"
#include "config/GatewayConfigU.h"
#include "gateway/Version.h"
#include "tools/HostProgram.h"

namespace gateway {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::RunProgram;

// Each test installs the build tree afresh into its own temporary prefix. work_ holds the copies,
// outputs and compiled sources, so the prefix keeps only what the install laid out.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed install stops the test and prints cmake's output, rather than going on to check a
    // half-written prefix.
    const Outcome installed =
        RunProgram(work_, "cmake", {"--install", GATEWAY_TEST_BINARY_DIR, "--prefix", Prefix()});
    ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  }

  // With no argument this returns the prefix folder itself, otherwise a path below it.
  std::string Prefix(const std::string& relative = "") const { return prefix_.Path(relative); }
  std::string Share(const std::string& relative) const {
    return Prefix("share/purchase-order-gateway/" + relative);
  }

  testing::TempFolder prefix_;
  testing::TempFolder work_;
};

TEST_F(InstallTest, LaysOutTheProgramsTheHeaderAndASampleRoot) {
  // is_regular_file follows links, so these checks pass whether an entry is a file or a link to
  // one.
  for (const char* file :
       {"bin/gatewayhost", "bin/gatewaypassword", "bin/gatewayledger", "include/gateway/IBusiness.h",
        "include/gateway/ILedger.h",
        "include/gateway/IOperater.h", "include/gateway/IPool.h", "include/gateway/Interface.h",
        "include/gateway/Exception.h", "include/gateway/Version.h",
        "share/purchase-order-gateway/root/GatewayConfig.ini",
        "share/purchase-order-gateway/root/registry.ini",
        "share/purchase-order-gateway/root/Obj/PurchaseOrder.xml",
        "share/purchase-order-gateway/root/erp.db",
        "share/purchase-order-gateway/requests/getdata.xml",
        "share/purchase-order-gateway/requests/help.xml"}) {
    EXPECT_TRUE(fs::is_regular_file(Prefix(file))) << file;
  }
  // The sample root's module is a link to the installed module.
  const fs::path link = Share("root/Bin/PurchaseOrder.so");
  // The module link must stay a link, be absolute and point under the prefix's lib folder, so a
  // copied root still reaches the installed module. rfind at position 0 tests that the target
  // starts with that path.
  ASSERT_TRUE(fs::is_symlink(link));
  const fs::path module = fs::read_symlink(link);
  EXPECT_TRUE(module.is_absolute()) << module;
  EXPECT_EQ(module.string().rfind(Prefix("lib"), 0), 0u) << module;
  EXPECT_EQ(module.filename(), "PurchaseOrder.so");
  EXPECT_TRUE(fs::is_regular_file(module)) << module;

  // The commented sample configuration reads as the sample root needs.
  TGatewayConfig config;
  // The sample configuration is read with the same loader the gateway uses, and must give the
  // SQLite provider on the root's erp.db with logging and truncation on.
  config.LoadFromFile(Share("root/GatewayConfig.ini"));
  EXPECT_EQ(config.Provider, "Provider=SQLite;Data Source=erp.db");
  EXPECT_TRUE(config.KeepLog);
  EXPECT_TRUE(config.AutoTrunc);
}

TEST_F(InstallTest, RunsFromACopyOfTheSampleRoot) {
  // Copied as a person would (cp -r): the link to the module stays a link.
  const std::string root = work_.Path("gw");
  // copy_symlinks keeps the module link a link; without it, the recursive copy would follow the
  // link and copy the module file itself.
  fs::copy(Share("root"), root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The registry file is rewritten so that ClientPath names the copy, and GATEWAY_REGISTRY points
  // the programs at it for this test's scope. The log checks at the end rely on this.
  testing::WriteFile(root + "/registry.ini",
                     "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\nClientPath=" + root + "\n");
  testing::ScopedEnv registry("GATEWAY_REGISTRY", root + "/registry.ini");
  const std::string host = Prefix("bin/gatewayhost");
  const std::string module = root + "/Bin/PurchaseOrder.so";

  // The expected output is two lines: the host's version, then the module path as given with the
  // module's version. Both versions must equal the header's GATEWAY_VERSION.
  const Outcome version = RunProgram(work_, host, {"--version", "--library", module});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("gatewayhost ") + GATEWAY_VERSION + "\nmodule " + module +
                             " " + GATEWAY_VERSION + "\n");

  const Outcome help =
      RunProgram(work_, host,
                 {"--library", module, "--operator", "Help", "--output", work_.Path("help.xml"),
                  "--view-rows", "3", Share("requests/help.xml")});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.err, "");
  // The Help view on standard output shows the object's name as the module gives it, and a zero
  // status.
  EXPECT_NE(help.out.find("Name:     采购单\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Status:   0\n"), std::string::npos) << help.out;

  const Outcome get_data = RunProgram(work_, host,
                                      {"--library", module, "--output", work_.Path("first.xml"),
                                       "--view-rows", "3", Share("requests/getdata.xml")});
  EXPECT_EQ(get_data.status, 0) << get_data.err;
  // The GetData view must begin with a DataSet heading at the very start of the output.
  EXPECT_EQ(get_data.out.rfind("DataSet (", 0), 0u) << get_data.out;
  EXPECT_NE(get_data.out.find("Status:   0\n"), std::string::npos) << get_data.out;
  // Logs went into the copy, where the registry file points.
  EXPECT_TRUE(fs::is_directory(root + "/Log")) << get_data.err;
  // The module's own log lands under the copy's Bin folder, beside the linked module path.
  EXPECT_TRUE(fs::is_regular_file(root + "/Bin/Log/PurchaseOrder.Log"));
}

TEST_F(InstallTest, AHostCompilesAgainstTheInstalledHeaderAlone) {
  // The source uses only the installed headers: the version macro and two function-pointer types.
  // -fsyntax-only checks that it compiles without linking anything.
  testing::WriteFile(work_.Path("host.cpp"),
                     "#include <gateway/IBusiness.h>\n"
                     "#include <gateway/Version.h>\n"
                     "static_assert(sizeof(GATEWAY_VERSION) > 1);\n"
                     "GetOperatersFunction get = nullptr;\n"
                     "SetWarningHandlerFunction set = nullptr;\n"
                     "int main() { return get == nullptr && set == nullptr ? 0 : 1; }\n");
  const Outcome compiled =
      RunProgram(work_, "c++",
                 {"-std=c++20", "-fsyntax-only", "-I", Prefix("include"), work_.Path("host.cpp")});
  EXPECT_EQ(compiled.status, 0) << compiled.err;
}

}  // namespace
}  // namespace gateway
