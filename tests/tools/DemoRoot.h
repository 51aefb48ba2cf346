// A demo gateway root for end-to-end runs of the host: made by the demo
// generator in a folder of its own (an SQLite main company and factories F01
// and F02, the built module, tracing off), with GATEWAY_REGISTRY pointing at
// it while it lives. What a run marked is read with SQLite itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "config/ConfigTestSupport.h"
#include "demo/DemoGeneratorPath.h"
#include "tools/HandOverCheck.h"

namespace gateway::testing {

class DemoRoot {
 public:
  // `orders` orders of `lines` lines in each company.
  DemoRoot(int orders, int lines) {
    const std::string command = std::string(kDemoGenerator) + " --root " + Root() + " --orders " +
                                std::to_string(orders) + " --lines-per-order " +
                                std::to_string(lines) + " --seed 1 --module " +
                                GATEWAY_MODULE_PATH + " >" + Path("generator.out") + " 2>&1";
    made_ = std::system(command.c_str()) == 0;
    EXPECT_TRUE(made_) << ReadFile(Path("generator.out"));
    WriteFile(Root() + "/GatewayConfig.ini",
              "[Options]\nKeepLog=0\n[Connection]\nProvider=Provider=SQLite;Data Source=erp.db\n");
  }

  bool Made() const { return made_; }
  std::string Root() const { return folder_.Path("root"); }
  std::string Library() const { return Root() + "/Bin/PurchaseOrder.so"; }
  // A path in the folder beside the root, for requests and responses.
  std::string Path(const std::string& name) const { return folder_.Path(name); }

  // The orders ("TC001-TC002") marked as handed over in a company's database
  // file ("ERP_F01.db").
  std::set<std::string> Marked(const std::string& file = "ERP_F01.db") const {
    return AsSet(SqliteColumn(Root() + "/" + file,
                              "select TC001 || '-' || TC002 from PURTC where TC035 = 'Y'"));
  }

 private:
  TempFolder folder_;
  ScopedEnv registry_{"GATEWAY_REGISTRY", folder_.Path("root/registry.ini")};
  bool made_ = false;
};

}  // namespace gateway::testing
