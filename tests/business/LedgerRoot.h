// A demo gateway root with the hand-over ledger, for the tests that hand
// orders over and then check the database from outside: the marks of the
// factory's orders and the ledger's rows, read with no part of the library's
// hand-over in between (SQLite's own API on the files; on the PostgreSQL test
// server a connection of the test's own). The root is made by the demo
// generator (seed 1: the factory F01's orders are numbered 202301DDNNN, DD a
// day from 03 on, 25 orders a day), reached through SQLite, SQLite's ODBC driver or the
// PostgreSQL test server, with tracing off.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigTestSupport.h"
#include "data/Connection.h"
#include "data/DataTestSupport.h"
#include "data/PgTestServer.h"
#include "data/TestDatabase.h"
#include "demo/DemoGeneratorPath.h"
#include "tools/HandOverCheck.h"
#include "tools/HostProgram.h"

namespace gateway::testing {

using testing_data::DriverKind;

class LedgerRoot {
 public:
  // Makes the root with `orders` orders of 5 lines; the ledger is switched
  // on, its tables not made yet.
  LedgerRoot(int orders, DriverKind driver) : driver_(driver) {
    std::string odbc;
    if (driver == DriverKind::kPostgres) {
      server_ = std::make_unique<testing_data::PgScratchDatabase>();
      odbc = server_->OdbcString();
    }
    const std::string command =
        std::string(kDemoGenerator) + " --root " + Root() + " --orders " +
        std::to_string(orders) + " --lines-per-order 5 --seed 1 --module " + GATEWAY_MODULE_PATH +
        (odbc.empty() ? "" : " --odbc '" + odbc + "'") + " >" + Path("generator.out") + " 2>&1";
    generated_ = std::system(command.c_str()) == 0;
    // On the server the module runs as its own login, which may read, mark
    // and write the ledger's rows, no more; the tables are made by the
    // database's owner (CreateTables).
    provider_ = driver == DriverKind::kSqlite     ? "Provider=SQLite;Data Source=erp.db"
                : driver == DriverKind::kPostgres ? "Provider=MSDASQL;" + server_->GatewayOdbcString()
                                                  : testing_data::ConnectionStringFor(
                                                        driver, Root() + "/erp.db");
    if (server_) server_->GrantGateway();
    WriteConfig(true);
    if (driver != DriverKind::kSqlite) {
      // unixODBC keeps caches it never frees; a sanitizer build's leak check
      // at a host's end would report them (see GatewayHostHandOver_test.cpp).
      const char* options = std::getenv("ASAN_OPTIONS");
      sanitizer_ = std::make_unique<ScopedEnv>(
          "ASAN_OPTIONS", std::string(options != nullptr ? options : "") + ":detect_leaks=0");
    }
  }

  bool Generated() const { return generated_; }
  std::string GeneratorOutput() const { return ReadFile(Path("generator.out")); }
  std::string Root() const { return folder_.Path("root"); }
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::string Module() const { return Root() + "/Bin/PurchaseOrder.so"; }

  // GatewayConfig.ini with the ledger on or off and `extra` lines.
  void WriteConfig(bool ledger_on, const std::string& extra = "") const {
    WriteConfigWith(provider_, ledger_on, extra);
  }

  // Makes the ledger's tables with the operator's command, as the database's
  // owner would (on the server, the module's login may not), and grants the
  // module's login its rights on them. Returns the command's outcome.
  Outcome CreateTables() const {
    if (server_) WriteConfigWith("Provider=MSDASQL;" + server_->OdbcString(), true, "");
    const Outcome created = Ledger({"create"});
    WriteConfig(true);
    if (server_) server_->GrantGateway();
    return created;
  }

  // Runs gatewayledger on the root with `arguments` after the library.
  Outcome Ledger(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all{"--library", Module()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(folder_, GATEWAY_LEDGER_TOOL_PATH, all);
  }

  // Factory F01's orders whose TC002 begins with 202301 and `piece` (a day,
  // "05", or a part of one, "0501" for its orders 010 to 019) not handed over
  // yet, keys first; with a HandOverKey when `key` is given.
  static std::string Request(const std::string& piece, const std::string& key = "") {
    return "<Request><Seperator>;</Seperator><Factory>F01</Factory>" +
           (key.empty() ? std::string() : "<HandOverKey>" + key + "</HandOverKey>") +
           "<PropertyList>TC001;TC002;TD003</PropertyList><Condition Type=\"and\">"
           "<Property Name=\"TC035\" Type=\"=\" Value=\"N\"/><Property Name=\"TC002\" "
           "Type=\"LIKE\" Value=\"202301" +
           piece + "%\"/></Condition><OrderList>TC001;TC002;TD003</OrderList></Request>";
  }

  // The first column of every row of `sql` in the main database (where the
  // ledger is), read through a connection of the test's own.
  std::vector<std::string> Column(const std::string& sql) const {
    if (!server_) return SqliteColumn(Root() + "/erp.db", sql);
    return testing_data::ConnectionColumn("Provider=MSDASQL;" + server_->OdbcString(), sql);
  }

  // Runs a statement that changes the main database.
  void Execute(const std::string& sql) const {
    if (!server_) {
      testing_data::RunSqlite(Root() + "/erp.db", sql);
      return;
    }
    Connection connection;
    connection.SetConnectionString("Provider=MSDASQL;" + server_->OdbcString());
    connection.Execute(sql);
  }

  // The factory's orders marked as handed over, "TC001-TC002".
  std::set<std::string> Marked() const {
    if (!server_) {
      return AsSet(SqliteColumn(Root() + "/ERP_F01.db",
                                "select TC001 || '-' || TC002 from PURTC where TC035 = 'Y'"));
    }
    return AsSet(Column("select TC001 || '-' || TC002 from ERP_F01.PURTC where TC035 = 'Y'"));
  }

  // The ledger's tables as statements name them.
  std::string EntryTable() const { return server_ ? "handover_ledger.entry" : "handover_ledger_entry"; }
  std::string OrderTable() const {
    return server_ ? "handover_ledger.entry_order" : "handover_ledger_order";
  }
  std::string ReturnTable() const {
    return server_ ? "handover_ledger.entry_return" : "handover_ledger_return";
  }

  // Each order ("TC001-TC002") with the entries that hold it; with
  // `returned` false, only the entries not returned.
  std::map<std::string, std::vector<std::string>> EntriesPerOrder(bool returned = false) const {
    const std::vector<std::string> rows = Column(
        "select o.tc001 || '-' || o.tc002 || ' ' || cast(o.entry_id as varchar(20)) from " +
        OrderTable() + " o" +
        (returned ? std::string()
                  : " where not exists (select 1 from " + ReturnTable() +
                        " r where r.entry_id = o.entry_id)") +
        " order by o.entry_id");
    std::map<std::string, std::vector<std::string>> entries;
    for (const std::string& row : rows) {
      const size_t blank = row.find(' ');
      entries[row.substr(0, blank)].push_back(row.substr(blank + 1));
    }
    return entries;
  }

  // The ledger and the marks agree: every order marked since `marked_before`
  // is in exactly one entry not returned, and every order of such an entry
  // is marked.
  void ExpectLedgerAgreesWithMarks(const std::set<std::string>& marked_before) const {
    const std::map<std::string, std::vector<std::string>> entries = EntriesPerOrder();
    std::set<std::string> recorded;
    for (const auto& [order, ids] : entries) {
      EXPECT_EQ(ids.size(), 1u) << order << " is in " << ids.size() << " entries";
      EXPECT_EQ(marked_before.count(order), 0u) << order << " was marked before";
      recorded.insert(order);
    }
    std::set<std::string> handed_over;
    for (const std::string& order : Marked()) {
      if (marked_before.count(order) == 0) handed_over.insert(order);
    }
    EXPECT_EQ(handed_over, recorded);
  }

 private:
  void WriteConfigWith(const std::string& provider, bool ledger_on, const std::string& extra) const {
    WriteFile(Root() + "/GatewayConfig.ini",
              "[Options]\nKeepLog=0\n[Connection]\nProvider=" + provider + "\n[Ledger]\nEnabled=" +
                  (ledger_on ? "Y" : "N") + "\n" + extra);
  }

  DriverKind driver_;
  TempFolder folder_;
  ScopedEnv registry_{"GATEWAY_REGISTRY", folder_.Path("root/registry.ini")};
  std::unique_ptr<ScopedEnv> sanitizer_;
  std::unique_ptr<testing_data::PgScratchDatabase> server_;
  std::string provider_;
  bool generated_ = false;
};

}  // namespace gateway::testing
