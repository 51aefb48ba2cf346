// The ODBC connection string that a connection string of the ODBC provider
// (MSDASQL, or a Driver or DSN item alone) or of a SQL Server provider
// (SQLOLEDB, SQLNCLI*, MSOLEDBSQL*) leads to: the provider's items mapped to
// ODBC keywords, FreeTDS told in its own keywords what other SQL Server drivers
// are told in theirs (encryption, the server's address), and every value
// written in the quoting of the driver it goes to. What a driver would not
// read as meant (an encryption it cannot be asked for, a password it would
// cut) is refused with an EDatabaseError.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/ConnectionItems.h"

namespace gateway {

// Every item but the connection layer's own passes, as written.
std::string OdbcStringOfOdbcProvider(const std::vector<ConnectionItem>& items);

// The provider's items mapped to ODBC keywords; the driver is FreeTDS unless
// a Driver item names another.
std::string OdbcStringOfSqlServerProvider(const std::vector<ConnectionItem>& items);

// True for the ADO items that a SQL Server provider takes itself (Data
// Source, User ID, ...); the others are its extended properties.
bool IsSqlServerProviderItem(std::string_view name);

// The items of an explicit "Extended Properties" item, which an ODBC provider
// passes on as part of the ODBC connection string.
std::vector<ConnectionItem> ExplicitExtendedItems(const std::vector<ConnectionItem>& items);

}  // namespace gateway
