#include "config/ModulePath.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "gateway/IBusiness.h"

namespace gateway {
namespace {

TEST(ModulePath, IsTheFileThatHoldsThisCode) {
  // Linked into the test program, the code lives in the program itself.
  const std::string path = ModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
  const std::string dir = ModuleDir();
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(path.compare(0, dir.size(), dir), 0);
}

TEST(ModulePath, TestSeamAndLongPaths) {
  // Long paths are returned whole.
  const std::string deep = "/" + std::string(300, 'd') + "/" + std::string(200, 'e') + "/x.so";
  {
    testing::ScopedModulePath module(deep);
    EXPECT_EQ(ModulePath(), deep);
    EXPECT_EQ(ModuleDir(), deep.substr(0, deep.size() - 4));
  }
  EXPECT_TRUE(std::filesystem::equivalent(ModulePath(), "/proc/self/exe"));
}

// A host that loads the module by a relative path, as an installed root's
// Bin/PurchaseOrder.so is, a link to the module in the installation, and
// moves to another directory afterwards. The installation's folder has a
// parent of its own, which must not be taken for the gateway root.
TEST(ModulePath, AModuleLoadedByARelativePathThroughALinkKeepsTheLinksFolder) {
  testing::TempFolder folder;
  namespace fs = std::filesystem;
  fs::create_directories(folder.Path("lib"));
  fs::create_directories(folder.Path("gw/Bin"));
  fs::copy_file(GATEWAY_MODULE_PATH, folder.Path("lib/PurchaseOrder.so"));
  fs::create_symlink("../../lib/PurchaseOrder.so", folder.Path("gw/Bin/PurchaseOrder.so"));

  const fs::path here = fs::current_path();
  fs::current_path(folder.Path());
  void* module = ::dlopen("gw/Bin/PurchaseOrder.so", RTLD_NOW | RTLD_LOCAL);
  fs::current_path(here);
  ASSERT_NE(module, nullptr) << ::dlerror();
  const auto get_operaters =
      reinterpret_cast<GetOperatersFunction>(::dlsym(module, kGetOperatersSymbol));
  const auto free_business =
      reinterpret_cast<FreeBusinessFunction>(::dlsym(module, kFreeBusinessSymbol));
  const auto set_handler =
      reinterpret_cast<SetWarningHandlerFunction>(::dlsym(module, kSetWarningHandlerSymbol));
  ASSERT_TRUE(get_operaters != nullptr && free_business != nullptr && set_handler != nullptr);

  // Neither folder has a configuration: the warning names the root the
  // module derived, and the path it derived it from.
  static std::vector<std::string> warnings;
  warnings.clear();
  set_handler([](const char* text) { warnings.emplace_back(text); });
  IBusiness* business = nullptr;
  get_operaters(&business);
  ASSERT_NE(business, nullptr);
  business->Initialize("<Params/>");
  free_business(business);
  set_handler(nullptr);
  ::dlclose(module);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings[0].rfind("no configuration: GatewayConfig.ini is not in the gateway root " +
                                  folder.Path("gw/") + " (derived from the module " +
                                  folder.Path("gw/Bin/PurchaseOrder.so") + ")",
                              0),
            0u)
      << warnings[0];
}

}  // namespace
}  // namespace gateway
