/*
 * Works out which ODBC driver a list of connection items leads to, and how that driver reads
 * quoted values. KindOfOdbcDriver takes the Driver item, or else the DSN's Driver from odbc.ini.
 * It maps a registered driver name to its library through odbcinst.ini and matches fragments of
 * the library's lower-cased file name. QuotingOfOdbcDriver turns the kind into a quoting rule.
 */
#include "data/odbc/OdbcDriverKind.h"

#include <odbcinst.h>

#include "text/TextCase.h"

namespace gateway {

namespace {

// The value of `key` in `section` of unixODBC's odbc.ini or odbcinst.ini
// (the user's and the system's, as unixODBC looks them up).
std::string ProfileValue(const std::string& section, const char* key, const char* file) {
  char value[1024] = {0};
  const int length = SQLGetPrivateProfileString(section.c_str(), key, "", value,
                                                static_cast<int>(sizeof value), file);
  if (length <= 0) return {};
  // The length is capped at one below the buffer size, so a reported length larger than what was
  // stored never reads past the buffer.
  return std::string(value, std::min(static_cast<size_t>(length), sizeof value - 1));
}

// The library file of a driver given by name or by path.
std::string DriverLibrary(const std::string& driver) {
  // A slash marks a path to the library itself. Any other value is looked up as a section name,
  // and the name itself is kept when it is not registered.
  if (driver.find('/') != std::string::npos) return driver;
  const std::string library = ProfileValue(driver, "Driver", "odbcinst.ini");
  return library.empty() ? driver : library;
}

}  // namespace

OdbcDriverKind KindOfOdbcDriver(const std::vector<ConnectionItem>& items) {
  std::string driver = FindConnectionItem(items, "Driver");
  if (driver.empty()) {
    const std::string dsn = FindConnectionItem(items, "DSN");
    if (!dsn.empty()) driver = ProfileValue(dsn, "Driver", "odbc.ini");
  }
  if (driver.empty()) return OdbcDriverKind::kOther;
  const std::string library = DriverLibrary(driver);
  // When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
  // For example, "/usr/lib/libtdsodbc.so" gives "libtdsodbc.so".
  const std::string file = LowerCaseAscii(library.substr(library.rfind('/') + 1));
  if (file.find("tdsodbc") != std::string::npos || file.find("freetds") != std::string::npos) {
    return OdbcDriverKind::kFreeTds;
  }
  if (file.find("sqlite") != std::string::npos) return OdbcDriverKind::kSqlite;
  if (file.find("psqlodbc") != std::string::npos) return OdbcDriverKind::kPsqlOdbc;
  return OdbcDriverKind::kOther;
}

OdbcValueQuoting QuotingOfOdbcDriver(OdbcDriverKind kind) {
  switch (kind) {
    case OdbcDriverKind::kFreeTds:
      return OdbcValueQuoting::kFreeTds;
    case OdbcDriverKind::kSqlite:
      return OdbcValueQuoting::kNone;
    // kPsqlOdbc and kOther both fall here and get braces.
    default:
      return OdbcValueQuoting::kBraces;
  }
}

}  // namespace gateway
