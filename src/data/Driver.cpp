/*
 * Shared driver code: the default batch prepares and runs each statement on its own with no
 * parameters and adds up their changed-row counts, and two helpers give result columns unique
 * names and shorten statements for error messages.
 */
#include "data/Driver.h"

#include "text/TextCase.h"

namespace gateway {

DriverStatement::~DriverStatement() = default;
DriverConnection::~DriverConnection() = default;

int64_t DriverConnection::ExecuteBatch(const std::vector<std::string>& statements,
                                       int timeout_seconds) {
  // Stays -1 when no statement reports a count, and also for an empty list.
  int64_t changed = -1;
  const Parameters none;
  for (const std::string& sql : statements) {
    AddChanged(changed, Prepare(sql)->Execute(none, timeout_seconds));
  }
  return changed;
}

std::string UniqueFieldName(std::string_view name, std::set<std::string>& taken) {
  std::string candidate(name);
  if (candidate.empty()) return candidate;
  // Names are compared ignoring case through the upper-cased set: with "X" taken, "x" becomes
  // "x_1", and if that is taken too, "x_2". The suffix is always added to the original name.
  for (int n = 1; !taken.insert(UpperCaseAscii(candidate)).second; ++n) {
    candidate = std::string(name) + "_" + std::to_string(n);
  }
  return candidate;
}

std::string ShortenStatement(std::string_view sql) {
  constexpr size_t kLimit = 500;
  std::string text(sql.substr(0, kLimit));
  if (sql.size() > kLimit) text += "...";
  return text;
}

}  // namespace gateway
