/*
 * Reads the daemon's INI-style configuration file into a DaemonConfig and checks it, and parses
 * and prints listening addresses. ReadDaemonConfig walks the file line by line: a section line
 * picks which of three key lookups (service, limits, partner) applies, and each lookup turns a
 * lowercased key into a setter that checks the value and stores it at once. Errors are raised as
 * ConfigError carrying "file:line". After the last line, whole-file requirements (listen
 * addresses, root, TLS files, each partner's grants) are checked, so keys may come in any order.
 */
#include "gatewayd/DaemonConfig.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "gatewayd/PartnerTokens.h"

namespace gateway::daemon {

namespace {

// Strips blanks, tabs and line ends at both ends: "  a b \r" becomes "a b"; an all-blank text
// becomes empty.
std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) return std::string();
  return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Items of a list written "a, b, c" (commas or blanks between them).
std::vector<std::string> ListItems(const std::string& value) {
  // Blank-separated words are split again at commas, with empty pieces dropped: "a, b,,c" reads as
  // the words "a," and "b,,c" and yields a, b and c.
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(value);
  while (in >> item) {
    std::stringstream parts(item);
    std::string part;
    while (std::getline(parts, part, ','))
      if (!part.empty()) items.push_back(part);
  }
  return items;
}

// Where a value came from, for messages: "gatewayd.conf:12".
struct Place {
  std::string file;
  int line = 0;
  std::string Text() const { return file + ":" + std::to_string(line); }
};

// Every error raised while reading lines goes through here, so each message starts with the file
// and line.
[[noreturn]] void Refuse(const Place& place, const std::string& what) {
  throw ConfigError(place.Text() + ": " + what);
}

int Number(const Place& place, const std::string& key, const std::string& value, int low,
           int high) {
  // Accepts only the whole value as a decimal int within [low, high]: "12x" stops at 'x' and is
  // refused, as are an empty value, a leading blank or '+', and a number too large for int.
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number < low || number > high)
    Refuse(place, key + " must be a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high) + ", not '" + value + "'");
  return number;
}

std::string PathFrom(const std::string& folder, const std::string& value) {
  // An empty value stays empty, so the meaning of an unset path is kept.
  if (value.empty()) return value;
  const std::filesystem::path path(value);
  // A relative value is joined to the config file's folder and normalised: folder "/etc/gw" with
  // "logs/../access.log" gives "/etc/gw/access.log".
  return path.is_absolute() ? value : (std::filesystem::path(folder) / path).lexically_normal().string();
}

// Allows 1 to 64 characters, each one that std::isalnum accepts or '.', '_' or '-'.
bool IsPartnerName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
      return false;
  return true;
}

}  // namespace

ListenAddress ParseListenAddress(const std::string& text) {
  ListenAddress address;
  std::string rest;
  // rfind(..., 0) matches only at position 0, so this is a prefix test.
  if (text.rfind("http://", 0) == 0) {
    rest = text.substr(7);
  } else if (text.rfind("https://", 0) == 0) {
    address.tls = true;
    rest = text.substr(8);
  } else {
    throw ConfigError("a listening address starts with http:// or https://: '" + text + "'");
  }
  size_t colon = std::string::npos;
  // A bracketed host runs up to ']', and a ':' must follow it directly: "[::1]:8443" gives host
  // "::1" and the port text after index 5.
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      throw ConfigError("an IPv6 address is written [address]:port: '" + text + "'");
    address.host = rest.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = rest.rfind(':');
    if (colon == std::string::npos) throw ConfigError("the address has no port: '" + text + "'");
    address.host = rest.substr(0, colon);
  }
  const std::string port = rest.substr(colon + 1);
  int number = -1;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // An empty host, an empty or non-numeric port, trailing characters or a port above 65535 are all
  // refused; port 0 passes.
  if (address.host.empty() || error != std::errc() || end != port.data() + port.size() ||
      number < 0 || number > 65535)
    throw ConfigError("not a host and port: '" + text + "'");
  address.port = number;
  return address;
}

std::string ListenUrl(const ListenAddress& address) {
  // A host containing ':' can only have come from the bracketed form, so it is bracketed again and
  // the output parses back to the same address.
  const bool v6 = address.host.find(':') != std::string::npos;
  return std::string(address.tls ? "https://" : "http://") + (v6 ? "[" : "") + address.host +
         (v6 ? "]" : "") + ":" + std::to_string(address.port);
}

DaemonConfig ReadDaemonConfig(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ConfigError("cannot read the configuration file '" + path + "'");
  // The folder is made absolute from the current directory at read time, so relative paths in the
  // file are fixed then.
  const std::string folder =
      std::filesystem::absolute(std::filesystem::path(path)).parent_path().string();

  DaemonConfig config;
  Place place{path, 0};
  std::string section;
  // Points at the partner whose section is open; it is null in [Service] and [Limits], which also
  // makes the duplicate check below use the section name.
  Partner* partner = nullptr;
  // Holds section.key, or partner-name.key, so each partner may set each of its keys once.
  std::set<std::string> seen;  // "section.key" of keys that may appear once
  // Lowercased token digests seen so far, so the same token written in a different letter case
  // still counts as a repeat.
  std::set<std::string> tokens;

  using Setter = std::function<void(const std::string&)>;
  // Each lookup returns an empty Setter for an unknown key. The returned lambdas capture locals by
  // reference; that is valid only because each setter is called right away, inside this function.
  const auto service = [&](const std::string& key) -> Setter {
    if (key == "listen")
      return [&](const std::string& v) {
        try {
          config.listen.push_back(ParseListenAddress(v));
        } catch (const ConfigError& error) {
          // Adds the file and line to the parser's message, which has neither.
          Refuse(place, error.what());
        }
      };
    if (key == "tlscertificate")
      return [&](const std::string& v) { config.tls_certificate = PathFrom(folder, v); };
    if (key == "tlsprivatekey")
      return [&](const std::string& v) { config.tls_private_key = PathFrom(folder, v); };
    if (key == "root") return [&](const std::string& v) { config.root = PathFrom(folder, v); };
    if (key == "objects") return [&](const std::string& v) { config.objects = ListItems(v); };
    if (key == "workers")
      return [&](const std::string& v) { config.workers = Number(place, "Workers", v, 1, 256); };
    if (key == "threadsperworker")
      return [&](const std::string& v) {
        config.threads_per_worker = Number(place, "ThreadsPerWorker", v, 1, 256);
      };
    if (key == "accesslog")
      return [&](const std::string& v) { config.access_log = PathFrom(folder, v); };
    if (key == "statedir")
      return [&](const std::string& v) { config.state_dir = PathFrom(folder, v); };
    return nullptr;
  };
  const auto limits = [&](const std::string& key) -> Setter {
    struct Bound {
      const char* key;
      const char* name;
      int low, high;
      int* target;
    };
    // The table is local to this lambda, so the setter below captures its entry by value; a
    // reference would dangle once the lambda returns.
    const Bound bounds[] = {
        {"listenbacklog", "ListenBacklog", 1, 65535, &config.listen_backlog},
        {"requesttimeout", "RequestTimeout", 1, 3600, &config.request_timeout},
        {"writetimeout", "WriteTimeout", 1, 3600, &config.write_timeout},
        {"keepalivetimeout", "KeepAliveTimeout", 1, 3600, &config.keep_alive_timeout},
        {"keepalivemax", "KeepAliveMax", 1, 100000, &config.keep_alive_max},
        {"stoptimeout", "StopTimeout", 1, 86400, &config.stop_timeout},
    };
    for (const Bound& bound : bounds)
      if (key == bound.key)
        return [&, bound](const std::string& v) {
          *bound.target = Number(place, bound.name, v, bound.low, bound.high);
        };
    if (key == "maxbodybytes")
      return [&](const std::string& v) {
        // The upper bound 1 << 30 caps a body at 1073741824 bytes, within the int that Number
        // parses.
        config.max_body_bytes =
            static_cast<size_t>(Number(place, "MaxBodyBytes", v, 1, 1 << 30));
      };
    return nullptr;
  };
  const auto partner_key = [&](const std::string& key) -> Setter {
    if (key == "tokensha256")
      return [&](const std::string& v) {
        // The format is checked first, so a malformed digest is reported as such before any
        // duplicate test.
        if (!ParseDigestHex(v, partner->token_digest))
          Refuse(place, "TokenSha256 must be 64 hexadecimal digits (gatewayd --hash-token)");
        // insert(...).second is false when the token is already present.
        if (!tokens.insert(Lower(v)).second)
          Refuse(place, "two partners have the same token");
      };
    if (key == "operators") return [&](const std::string& v) { partner->operators = ListItems(v); };
    if (key == "factories") return [&](const std::string& v) { partner->factories = ListItems(v); };
    if (key == "encoding")
      return [&](const std::string& v) {
        const std::string upper = Lower(v);
        if (upper == "utf-8" || upper == "utf8") {
          partner->encoding = host::ResponseEncoding::kUtf8;
        } else if (upper == "gb2312") {
          partner->encoding = host::ResponseEncoding::kGb2312;
        } else {
          Refuse(place, "Encoding is UTF-8 or GB2312, not '" + v + "'");
        }
      };
    return nullptr;
  };

  std::string line;
  while (std::getline(in, line)) {
    ++place.line;
    const std::string text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '#') continue;
    // Opening a section closes any partner section before it.
    if (text[0] == '[') {
      if (text.back() != ']') Refuse(place, "a section line ends with ']'");
      const std::string name = Trim(text.substr(1, text.size() - 2));
      const std::string lower = Lower(name);
      partner = nullptr;
      if (lower == "service" || lower == "limits") {
        section = lower;
      } else if (lower.rfind("partner ", 0) == 0) {
        section = "partner";
        // The pointer is taken after push_back, so a reallocation of the vector cannot leave it
        // stale.
        config.partners.push_back(Partner{});
        partner = &config.partners.back();
        // "[Partner acme]" lowercases to "partner acme", and the text after its first 8 characters
        // gives "acme" with the original case kept.
        partner->name = Trim(name.substr(8));
        if (!IsPartnerName(partner->name))
          Refuse(place, "a partner's name is 1 to 64 letters, digits, '.', '_' or '-'");
        // Compares against every earlier partner, that is, all but the one just added.
        for (size_t i = 0; i + 1 < config.partners.size(); ++i)
          if (config.partners[i].name == partner->name)
            Refuse(place, "the partner '" + partner->name + "' is named twice");
      } else {
        Refuse(place, "unknown section [" + name + "] (known: [Service], [Limits], [Partner NAME])");
      }
      continue;
    }
    const size_t equals = text.find('=');
    if (equals == std::string::npos) Refuse(place, "a line is Key=Value, a [Section] or a comment");
    const std::string key = Lower(Trim(text.substr(0, equals)));
    const std::string value = Trim(text.substr(equals + 1));
    // Checked after splitting, so "=x" with no open section is reported as a key before any
    // section.
    if (section.empty()) Refuse(place, "a key before any section");
    const Setter set = section == "service"  ? service(key)
                       : section == "limits" ? limits(key)
                                             : partner_key(key);
    // An unknown key is reported before a repeated one. The message uses the key as written, not
    // lowercased.
    if (!set) Refuse(place, "unknown key '" + Trim(text.substr(0, equals)) + "' in this section");
    const std::string once = (partner ? partner->name : section) + "." + key;
    // Listen= may repeat, adding an address each time; every other key may appear once per section
    // or partner.
    if (key != "listen" && !seen.insert(once).second)
      Refuse(place, "'" + Trim(text.substr(0, equals)) + "' is given twice");
    set(value);
  }

  place.line = 0;
  // These errors concern the whole file, so they name only the file, with no line.
  const auto missing = [&](const std::string& what) { throw ConfigError(path + ": " + what); };
  if (config.listen.empty()) missing("[Service] needs at least one Listen= address");
  if (config.root.empty()) missing("[Service] needs Root=, the gateway root");
  bool tls = false;
  // One https address is enough to require both the certificate and the private key.
  for (const ListenAddress& address : config.listen) tls = tls || address.tls;
  if (tls && (config.tls_certificate.empty() || config.tls_private_key.empty()))
    missing("an https address needs TlsCertificate= and TlsPrivateKey=");
  // Each partner, with or without other keys, must end up with a token digest, operators and
  // factories.
  for (const Partner& p : config.partners) {
    if (p.token_digest == TokenDigest{}) missing("[Partner " + p.name + "] needs TokenSha256=");
    if (p.operators.empty()) missing("[Partner " + p.name + "] needs Operators=");
    if (p.factories.empty())
      missing("[Partner " + p.name + "] needs Factories= (a list, '*', or '(none)')");
  }
  return config;
}

}  // namespace gateway::daemon
