#include "config/TraceLog.h"

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "config/Clock.h"
#include "config/DateTimeFormat.h"
#include "config/GatewayConfigU.h"
#include "config/GatewayPaths.h"

namespace gateway {

namespace fs = std::filesystem;

namespace {

std::function<bool()>& TraceSwitchProvider() {
  static std::function<bool()> provider;
  return provider;
}

// Appends one record, its time stamp before and its end after `pieces`.
void WriteTraceLine(std::initializer_list<std::string_view> pieces) {
  const std::string file = GetTraceLogFile();
  if (file.empty()) return;
  ForceDirectories(fs::path(file).parent_path().string());
  // A read-only log would refuse every later entry; make it writable again.
  std::error_code error;
  if (FileExists(file)) {
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, error);
  }
  const std::string stamp = "[" + FormatDateTime("hh:nn:ss.zzz", LocalNow()) + "]";
  // A record may hold a whole response: its pieces go to the file as they
  // stand, never copied into one line.
  std::vector<std::string_view> line;
  line.reserve(pieces.size() + 2);
  line.push_back(stamp);
  line.insert(line.end(), pieces.begin(), pieces.end());
  line.push_back("\r\n\n");
  AppendToFile(file, line);
}

}  // namespace

void SetTraceSwitchProvider(std::function<bool()> provider) {
  TraceSwitchProvider() = std::move(provider);
}

bool IsTraceEnabled() noexcept {
  try {
    if (const auto& provider = TraceSwitchProvider()) return provider();
    TGatewayConfig& config = GatewayConfig();
    config.LoadFromFile(GetGatewayConfigFile());
    return config.KeepLog;
  } catch (...) {
    return false;
  }
}

void ResetTraceLog() noexcept {
  try {
    if (!IsTraceEnabled()) return;
    const std::string file = GetTraceLogFile();
    if (file.empty() || !FileExists(file)) return;
    std::error_code error;
    fs::remove(file, error);
  } catch (...) {
  }
}

void WriteTrace(std::string_view class_name, std::string_view code, std::string_view action,
                std::string_view prop, std::string_view value) noexcept {
  try {
    if (!IsTraceEnabled()) return;
    WriteTraceLine({"\r\n[Class ] = ", class_name, " \r\n[Code  ] = ", code, " \r\n[Action] = ",
                    action, " \r\n[Prop  ] = ", prop, " \r\n[Value ] = ", value, " "});
  } catch (...) {
  }
}

}  // namespace gateway
