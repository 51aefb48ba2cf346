// Driving the built module as a host does, on a gateway root of known orders:
// the module copied into the root and loaded with dlopen, used through the
// public interfaces only, and the databases read afterwards through SQLite
// itself, with no part of the library in between.
//
// The root has two SQLite databases: the main company's (orders 3301-P01 to
// 3301-P10) and factory F01's (FAC1.db, orders 3401-F01 to 3401-F06). In
// each, every fifth order comes from a supplier that may not be handed over
// and the seventh has no line that may be; the others are eligible.
#pragma once

#include <dlfcn.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "business/ErpTables.h"
#include "config/ConfigTestSupport.h"
#include "data/DataTestSupport.h"
#include "gateway/IBusiness.h"
#include "gateway/IHandOver.h"
#include "tools/HandOverCheck.h"

namespace gateway::testing {

// One order of the root: where it is, its keys, and whether the base
// statement lets it through at all.
struct RootOrder {
  std::string factory;  // "" for the main company
  std::string type;     // TC001
  std::string number;   // TC002
  bool eligible = true;

  std::string Key() const { return type + "-" + number; }
};

inline std::vector<RootOrder> OrdersOfRoot() {
  std::vector<RootOrder> orders;
  auto add = [&orders](const std::string& factory, const std::string& type, const std::string& prefix,
                       int count) {
    for (int i = 1; i <= count; ++i) {
      const std::string number = prefix + (i < 10 ? "0" : "") + std::to_string(i);
      orders.push_back({factory, type, number, i % 5 != 0 && i != 7});
    }
  };
  add("", "3301", "P", 10);
  add("F01", "3401", "F", 6);
  return orders;
}

// The ERP tables of one company database with `orders`, each with one or
// two lines.
inline std::string ErpScript(const std::vector<RootOrder>& orders) {
  // One transaction: one write to the disk instead of one per statement.
  std::string script = "begin;" + ErpTablesScript();
  int n = 0;
  for (const RootOrder& order : orders) {
    ++n;
    const std::string keys = "'" + order.type + "', '" + order.number + "'";
    const bool refused_supplier = n % 5 == 0;
    script += "insert into PURTC values (" + keys + ", '2024-01-05 09:30:00', '" +
              (refused_supplier ? "S2" : "S1") + "', 'RMB', 'P1', 'E1', '1', 'note', 'T1', 'N');";
    const char* line_state = n == 7 ? "N" : "Y";
    script += "insert into PURTD (TD001, TD002, TD003, TD007, TD018) values (" + keys +
              ", '0001', 'W1', '" + line_state + "');";
    if (n % 2 == 0) {
      script += "insert into PURTD (TD001, TD002, TD003, TD007, TD018) values (" + keys +
                ", '0002', 'W1', '" + line_state + "');";
    }
  }
  return script + "commit;";
}

// A gateway root with the built module, its configuration, its metadata and
// the two databases above.
class ModuleRoot {
 public:
  // `keep_log`: the trace log (Bin/Log/PurchaseOrder.Log) is written.
  explicit ModuleRoot(bool keep_log = false) {
    const std::filesystem::path module = folder_.Path("Bin/PurchaseOrder.so");
    std::filesystem::create_directories(module.parent_path());
    std::filesystem::copy_file(GATEWAY_MODULE_PATH, module);
    WriteFile(folder_.Path("GatewayConfig.ini"),
              std::string("[Options]\nKeepLog=") + (keep_log ? "1" : "0") +
                  "\n[Connection]\nProvider=Provider=SQLite;Data Source=erp.db;Connect Timeout=1\n");
    WriteFile(folder_.Path("registry.ini"),
              "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\nClientPath=" + folder_.Path() + "\n");
    WriteFile(folder_.Path("Obj/PurchaseOrder.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
              "<Object ID=\"PURTC\" Name=\"采购单\"><HelpInfo>取采购单</HelpInfo><PropertyList>"
              "<Property ID=\"TC001\" Field=\"TC001\" Type=\"C\" IsKey=\"Y\"/>"
              "<Property ID=\"TC002\" Field=\"TC002\" Type=\"C\" IsKey=\"Y\"/>"
              "<Property ID=\"TD003\" Field=\"TD003\" Type=\"C\"/>"
              "</PropertyList></Object>");
    std::vector<RootOrder> main;
    std::vector<RootOrder> factory;
    for (const RootOrder& order : OrdersOfRoot()) (order.factory.empty() ? main : factory).push_back(order);
    testing_data::RunSqlite(MainDatabase(),
                            ErpScript(main) +
                                "create table KVTMB (MB001 varchar(10), MB002 varchar(40), MB003 "
                                "varchar(40)); insert into KVTMB values ('F01', '一厂', 'FAC1');");
    testing_data::RunSqlite(FactoryDatabase(), ErpScript(factory));
  }

  std::string Path(const std::string& relative = "") const { return folder_.Path(relative); }
  std::string Module() const { return folder_.Path("Bin/PurchaseOrder.so"); }
  std::string MainDatabase() const { return folder_.Path("erp.db"); }
  std::string FactoryDatabase() const { return folder_.Path("FAC1.db"); }

  // The orders marked as handed over, as committed in both databases.
  std::set<std::string> Marked() const {
    std::set<std::string> marked;
    for (const std::string& file : {MainDatabase(), FactoryDatabase()}) {
      for (const std::string& key : SqliteColumn(file, "select TC001 || '-' || TC002 from PURTC where TC035 = 'Y'")) {
        marked.insert(key);
      }
    }
    return marked;
  }

  // Every order unmarked again.
  void Unmark() const {
    testing_data::RunSqlite(MainDatabase(), "update PURTC set TC035 = 'N'");
    testing_data::RunSqlite(FactoryDatabase(), "update PURTC set TC035 = 'N'");
  }

 private:
  TempFolder folder_;
  ScopedEnv registry_{"GATEWAY_REGISTRY", folder_.Path("registry.ini")};
};

// The module of a root, loaded for as long as this object lives.
class LoadedModule {
 public:
  explicit LoadedModule(const std::string& path) {
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      ADD_FAILURE() << ::dlerror();
      return;
    }
    get_operaters_ = reinterpret_cast<GetOperatersFunction>(::dlsym(handle_, kGetOperatersSymbol));
    free_business_ = reinterpret_cast<FreeBusinessFunction>(::dlsym(handle_, kFreeBusinessSymbol));
    set_warning_handler_ =
        reinterpret_cast<SetWarningHandlerFunction>(::dlsym(handle_, kSetWarningHandlerSymbol));
  }
  ~LoadedModule() {
    if (handle_ != nullptr) ::dlclose(handle_);
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  IBusiness* NewBusiness() const {
    IBusiness* business = nullptr;
    get_operaters_(&business);
    return business;
  }
  void FreeBusiness(IBusiness* business) const { free_business_(business); }
  void SetWarningHandler(WarningHandler handler) const { set_warning_handler_(handler); }

 private:
  void* handle_ = nullptr;
  GetOperatersFunction get_operaters_ = nullptr;
  FreeBusinessFunction free_business_ = nullptr;
  SetWarningHandlerFunction set_warning_handler_ = nullptr;
};

// The confirm step of an operator, or nullptr when it offers none.
inline IHandOver* AskHandOver(IOperater& operater) {
  void* found = nullptr;
  return operater.QueryInterface(kIID_IHandOver, &found) == kInterfaceOk
             ? static_cast<IHandOver*>(found)
             : nullptr;
}

// A GetData request for the keys and line numbers of the orders that are not
// marked yet; `more` goes into the request as it stands (a Factory, a
// further condition, an AgentOption).
inline std::string UnmarkedOrdersRequest(const std::string& more = "",
                                         const std::string& separator = ";") {
  return "<Service><Seperator>" + separator + "</Seperator><PropertyList>TC001" + separator +
         "TC002" + separator + "TD003</PropertyList><Condition><Group Type=\"and\">"
         "<Property Name=\"TC035\" Type=\"NOTEQUAL\" Value=\"Y\"/></Group></Condition>" + more +
         "</Service>";
}

// What a response says: its Status, whether it holds an Error, and the
// orders ("TC001-TC002") of its rows, whose first two items are the keys.
struct ResponseSummary {
  std::string status;
  bool error = false;
  std::set<std::string> orders;
  size_t rows = 0;
};

inline std::string ElementText(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t from = xml.find(open);
  if (from == std::string::npos) return "";
  const size_t to = xml.find("</" + name + ">", from);
  return to == std::string::npos ? "" : xml.substr(from + open.size(), to - from - open.size());
}

inline ResponseSummary Summarize(const std::string& response, const std::string& separator) {
  ResponseSummary summary;
  summary.status = ElementText(response, "Status");
  summary.error = response.find("<Error>") != std::string::npos;
  const std::string row = "<Row Data=\"";
  for (size_t at = response.find(row); at != std::string::npos; at = response.find(row, at + 1)) {
    const size_t begin = at + row.size();
    const std::string data = response.substr(begin, response.find('"', begin) - begin);
    const size_t first = data.find(separator);
    const size_t second = data.find(separator, first + separator.size());
    summary.orders.insert(data.substr(0, first) + "-" +
                          data.substr(first + separator.size(), second - first - separator.size()));
    ++summary.rows;
  }
  return summary;
}

}  // namespace gateway::testing
