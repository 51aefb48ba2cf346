// A gateway root for running requests on an empty ERP database: a temporary
// folder with tracing off, an SQLite database whose ERP tables hold no row,
// the purchase-order metadata (its two order keys and a text column), the
// library started in it and a purchase-order business object. A "GetData"
// execution there reads, checks (by SQLite's rules: the fragment check reads
// each fragment as the engine it runs on does) and turns into SQL every part
// of its request, and runs the statement, which finds nothing to hand over.
// The request fuzzer and the request benchmark run in it.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "business/PurchaseOrderBusiness.h"
#include "config/ModulePath.h"
#include "pools/GlobleParams.h"

namespace gateway::harness {

class RequestRoot {
 public:
  RequestRoot() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "gateway-request-root-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    std::filesystem::create_directories(folder_ + "/Bin");
    std::filesystem::create_directories(folder_ + "/Obj");
    std::ofstream(folder_ + "/GatewayConfig.ini")
        << "[Options]\nKeepLog=0\n[Connection]\nProvider=Provider=SQLite;Data Source=erp.db\n";
    MakeErpTables(folder_ + "/erp.db");
    std::ofstream(folder_ + "/Obj/PurchaseOrder.xml")
        << "<Object ID=\"PURTC\"><PropertyList><Property ID=\"TC001\" Field=\"TC001\" "
           "IsKey=\"Y\"/><Property ID=\"TC002\" Field=\"TC002\" IsKey=\"Y\"/><Property "
           "ID=\"TC019\" Field=\"TC019\" Type=\"T\"/></PropertyList></Object>";
    SetModulePathForTesting(folder_ + "/Bin/PurchaseOrder.so");
    StartupLibrary();
    business_ = std::make_unique<TPurchaseOrderBusiness>();
    business_->Initialize("");
  }
  ~RequestRoot() {
    business_.reset();
    ShutdownLibrary();
    SetModulePathForTesting("");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  RequestRoot(const RequestRoot&) = delete;
  RequestRoot& operator=(const RequestRoot&) = delete;

  TBaseOperater& GetData() {
    return *static_cast<TBaseOperater*>(business_->GetOperaterList()->GetItem(0)->GetObject());
  }

 private:
  // The tables and columns the purchase-order statement reads, without rows.
  static void MakeErpTables(const std::string& file) {
    std::string lines = "TD001";
    for (int i = 2; i <= 47; ++i) lines += (i < 10 ? ",TD00" : ",TD0") + std::to_string(i);
    const std::string script =
        "create table PURTC (TC001,TC002,TC003,TC004,TC005,TC010,TC011,TC018,TC019,TC027,TC035);"
        "create table PURTD (" + lines + ");"
        "create table PURMA (MA001,MA002,MA069); create table CMSMF (MF001,MF002);"
        "create table CMSMV (MV001,MV002); create table CMSMB (MB001,MB002);"
        "create table CMSNA (NA001,NA002,NA003); create table CMSMC (MC001,MC002);";
    sqlite3* db = nullptr;
    const bool made = sqlite3_open(file.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!made) throw std::runtime_error("cannot make the ERP tables in " + file);
  }

  std::string folder_;
  std::unique_ptr<TPurchaseOrderBusiness> business_;
};

}  // namespace gateway::harness
