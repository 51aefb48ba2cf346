#include "data/OdbcConnectionString.h"

#include "config/Errors.h"
#include "data/odbc/OdbcDriverKind.h"
#include "text/TextCase.h"

namespace gateway {

namespace {

// Items that belong to the connection layer and never reach a driver.
bool IsLayerItem(std::string_view name) {
  return SameTextAscii(name, "Provider") || SameTextAscii(name, "Connect Timeout") ||
         SameTextAscii(name, "Command Timeout") || SameTextAscii(name, "Persist Security Info") ||
         SameTextAscii(name, "Extended Properties");
}

// ADO items a SQL Server provider takes, with their ODBC keywords. The OLE DB
// names of the encryption settings are among them: left out, they would leave
// a connection unencrypted without a word.
struct Mapping {
  std::string_view ado;
  std::string_view odbc;
};
constexpr Mapping kSqlServerItems[] = {
    {"Data Source", "Server"},       {"Server", "Server"},
    {"Initial Catalog", "Database"}, {"Database", "Database"},
    {"User ID", "UID"},              {"UID", "UID"},
    {"Password", "PWD"},             {"PWD", "PWD"},
    {"Application Name", "APP"},     {"Workstation ID", "WSID"},
    {"Integrated Security", "Trusted_Connection"}, {"Driver", "Driver"},
    {"Use Encryption for Data", "Encrypt"},         {"Encrypt", "Encrypt"},
    {"Trust Server Certificate", "TrustServerCertificate"},
    {"TrustServerCertificate", "TrustServerCertificate"},
    {"Host Name In Certificate", "HostNameInCertificate"},
    {"HostNameInCertificate", "HostNameInCertificate"},
    {"Server Certificate", "ServerCertificate"},   {"ServerCertificate", "ServerCertificate"}};

const Mapping* FindMapping(std::string_view name) {
  for (const Mapping& mapping : kSqlServerItems) {
    if (SameTextAscii(mapping.ado, name)) return &mapping;
  }
  return nullptr;
}

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> words) {
  for (const std::string_view word : words) {
    if (SameTextAscii(Trim(value), word)) return true;
  }
  return false;
}

[[noreturn]] void RefuseForFreeTds(const std::string& what) {
  throw EDatabaseError("The connection string cannot be given to FreeTDS as meant: " + what);
}

// FreeTDS's Encryption for the Encrypt of SQL Server's other drivers. "yes"
// becomes "require": FreeTDS then fails the login when the server offers no
// encryption, where "request" would go on in clear. "no" becomes "request",
// as the other drivers still encrypt the login when the server can.
std::string FreeTdsEncryption(const std::string& encrypt) {
  if (IsOneOf(encrypt, {"yes", "true", "1", "mandatory"})) return "require";
  if (IsOneOf(encrypt, {"no", "false", "0", "optional"})) return "request";
  if (IsOneOf(encrypt, {"strict"})) {
    RefuseForFreeTds("Encrypt=strict asks for TDS 8 (TLS before the first packet), which FreeTDS "
                     "does not speak; give Encrypt=yes, or use a driver that can");
  }
  RefuseForFreeTds("Encrypt='" + encrypt + "' is none of yes, no, true, false, mandatory, optional");
}

// Server (and Port) for FreeTDS, which takes a host name or address, an
// instance after "\", and a port after ",", but no protocol prefix and no
// "(local)".
std::vector<ConnectionItem> FreeTdsServer(const std::string& value) {
  std::string address = Trim(value);
  const std::string lower = LowerCaseAscii(address);
  if (lower.rfind("tcp:", 0) == 0) {
    address = Trim(address.substr(4));
  } else if (lower.rfind("np:", 0) == 0 || lower.rfind("lpc:", 0) == 0 ||
             lower.rfind("admin:", 0) == 0 || lower.rfind("(localdb)", 0) == 0) {
    RefuseForFreeTds("the server '" + address +
                     "' is reached by named pipes, shared memory, the administrator's connection "
                     "or LocalDB; FreeTDS reaches a server over TCP only (host, host\\instance "
                     "or host,port)");
  }
  std::string port;
  const size_t comma = address.find(',');
  if (comma != std::string::npos) {
    port = Trim(address.substr(comma + 1));
    address = Trim(address.substr(0, comma));
  }
  const size_t backslash = address.find('\\');
  const std::string host = address.substr(0, backslash);
  if (SameTextAscii(host, "(local)") || host == ".") {
    address = "localhost" + (backslash == std::string::npos ? "" : address.substr(backslash));
  }
  std::vector<ConnectionItem> items{{"Server", address}};
  if (!port.empty()) items.push_back({"Port", port});
  return items;
}

// The items in FreeTDS's keywords: the server's address taken apart, Encrypt
// as Encryption, the certificate settings it cannot take from a connection
// string refused, and text asked for in UTF-8, as the narrow ODBC calls of
// this layer read it.
std::vector<ConnectionItem> ForFreeTds(const std::vector<ConnectionItem>& items) {
  std::vector<ConnectionItem> result;
  std::string encryption;
  std::string server_port;
  // A freetds.conf section, which may name the "ca file" to check the
  // server's certificate against.
  const bool conf_section = HasConnectionItem(items, "Servername");
  for (const ConnectionItem& item : items) {
    if (SameTextAscii(item.Name, "Server")) {
      for (ConnectionItem& part : FreeTdsServer(item.Value)) {
        if (part.Name == "Port") server_port = part.Value;
        result.push_back(std::move(part));
      }
    } else if (SameTextAscii(item.Name, "Encrypt")) {
      encryption = FreeTdsEncryption(item.Value);
    } else if (SameTextAscii(item.Name, "TrustServerCertificate")) {
      if (!IsOneOf(item.Value, {"yes", "true", "1"}) && !conf_section) {
        RefuseForFreeTds(
            "TrustServerCertificate=" + item.Value +
            " asks for the server's certificate to be checked, which FreeTDS cannot be told in "
            "a connection string: it checks it against the \"ca file\" of the freetds.conf "
            "section that a Servername item names (with the section's host and port in place "
            "of Server or Data Source)");
      }
    } else if (SameTextAscii(item.Name, "HostNameInCertificate") ||
               SameTextAscii(item.Name, "ServerCertificate")) {
      RefuseForFreeTds(item.Name +
                       " is not read by FreeTDS, which would connect without it; it checks a "
                       "certificate against the \"ca file\" and \"check certificate hostname\" "
                       "of freetds.conf");
    } else {
      result.push_back(item);
    }
  }
  const std::string port = FindConnectionItem(result, "Port");
  if (!server_port.empty() && !SameTextAscii(port, server_port)) {
    RefuseForFreeTds("the server's address names the port " + server_port +
                     " and a Port item names " + port);
  }
  if (!encryption.empty()) {
    const std::string own = FindConnectionItem(result, "Encryption");
    if (own.empty()) {
      result.push_back({"Encryption", encryption});
    } else if (!SameTextAscii(Trim(own), encryption)) {
      RefuseForFreeTds("Encrypt asks for Encryption=" + encryption +
                       ", and an Encryption item says " + own);
    }
  }
  if (!HasConnectionItem(result, "ClientCharset")) result.push_back({"ClientCharset", "UTF-8"});
  return result;
}

// The items written for the driver they name, in its keywords and quoting.
std::string ForDriver(std::vector<ConnectionItem> odbc) {
  const OdbcDriverKind kind = KindOfOdbcDriver(odbc);
  if (kind == OdbcDriverKind::kFreeTds) odbc = ForFreeTds(odbc);
  return JoinOdbcItems(odbc, QuotingOfOdbcDriver(kind));
}

}  // namespace

std::vector<ConnectionItem> ExplicitExtendedItems(const std::vector<ConnectionItem>& items) {
  return SplitConnectionItems(FindConnectionItem(items, "Extended Properties"));
}

bool IsSqlServerProviderItem(std::string_view name) { return FindMapping(name) != nullptr; }

std::string OdbcStringOfOdbcProvider(const std::vector<ConnectionItem>& items) {
  std::vector<ConnectionItem> odbc;
  for (const ConnectionItem& item : items) {
    if (!IsLayerItem(item.Name)) odbc.push_back(item);
  }
  for (ConnectionItem& item : ExplicitExtendedItems(items)) odbc.push_back(std::move(item));
  return ForDriver(std::move(odbc));
}

std::string OdbcStringOfSqlServerProvider(const std::vector<ConnectionItem>& items) {
  std::vector<ConnectionItem> odbc;
  std::string driver = FindConnectionItem(items, "Driver");
  if (driver.empty()) driver = "FreeTDS";
  odbc.push_back({"Driver", driver});
  for (const ConnectionItem& item : items) {
    if (IsLayerItem(item.Name) || SameTextAscii(item.Name, "Driver")) continue;
    const Mapping* mapping = FindMapping(item.Name);
    if (mapping == nullptr) {
      // OLE DB properties ("Packet Size", "Auto Translate") mean nothing to an
      // ODBC driver; single-word items are ODBC keywords (Port, TDS_Version)
      // and pass.
      if (item.Name.find(' ') == std::string::npos) odbc.push_back(item);
      continue;
    }
    std::string value = item.Value;
    if (mapping->odbc == "Trusted_Connection") {
      if (!IsOneOf(value, {"SSPI", "true", "yes"})) continue;
      value = "yes";
    }
    odbc.push_back({std::string(mapping->odbc), value});
  }
  return ForDriver(std::move(odbc));
}

}  // namespace gateway
