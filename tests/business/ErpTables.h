// The ERP tables the purchase-order base statement reads, as the business
// tests make them in a company database: the order header and line tables
// with the master data around them, two suppliers (S1 may be handed over, S2
// may not) and one currency.
#pragma once

#include <string>

namespace gateway::testing {

// Every column of the purchase-order line table, so that the base
// statement's select list resolves.
inline std::string LineColumns() {
  std::string columns;
  for (int i = 1; i <= 47; ++i) {
    const std::string number = std::to_string(i);
    columns += std::string(i > 1 ? ", " : "") + "TD" + std::string(3 - number.size(), '0') +
               number + " varchar(20)";
  }
  return columns;
}

// Creates the tables, without orders.
inline std::string ErpTablesScript() {
  return "create table PURTC (TC001 varchar(4), TC002 varchar(11), TC003 datetime, TC004 varchar(10),"
         " TC005 varchar(4), TC010 varchar(10), TC011 varchar(10), TC018 char(1), TC019 text,"
         " TC027 varchar(6), TC035 char(1));"
         "create table PURTD (" + LineColumns() + ");"
         "create table PURMA (MA001 varchar(10), MA002 varchar(40), MA069 char(1));"
         "create table CMSMF (MF001 varchar(4), MF002 varchar(20));"
         "create table CMSMV (MV001 varchar(10), MV002 varchar(20));"
         "create table CMSMB (MB001 varchar(10), MB002 varchar(20));"
         "create table CMSNA (NA001 char(1), NA002 varchar(6), NA003 varchar(20));"
         "create table CMSMC (MC001 varchar(10), MC002 varchar(20));"
         "insert into PURMA values ('S1', '供应商一', 'Y'), ('S2', '供应商二', 'N');"
         "insert into CMSMF values ('RMB', '人民币');";
}

}  // namespace gateway::testing
