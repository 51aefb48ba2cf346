#include "config/ModulePath.h"

#include <dlfcn.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

namespace gateway {

namespace {

std::string& PathOverride() {
  static std::string path;
  return path;
}

// Any address inside this binary; dladdr maps it back to the file.
void AddressAnchor() {}

// The current directory when this binary was loaded: a relative name given to
// dlopen was resolved against it, and the host may change directory later.
const std::string& LoadDirectory() {
  static const std::string directory = [] {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::string() : current.string();
  }();
  return directory;
}
// Taken while the binary is being loaded, before the host can move.
[[maybe_unused]] const bool kLoadDirectoryTaken = !LoadDirectory().empty();

// The file mapped at `address`, from the process's memory map. Used when dladdr
// gives no absolute name: for the main program it reports argv[0], and a module
// opened by a relative name keeps that name, which would move with the current
// directory. The kernel names the file itself, every symbolic link resolved.
std::string MappedFileAt(uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &begin, &end) != 2) continue;
    if (address < begin || address >= end) continue;
    const size_t slash = line.find('/');
    if (slash == std::string::npos) return {};
    std::string path = line.substr(slash);
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
      path.resize(path.size() - kDeleted.size());
    }
    return path;
  }
  return {};
}

// The path the binary was loaded by. dladdr gives the name the host gave to
// dlopen; a relative one is completed with the directory of the load, without
// resolving any symbolic link in it: the installed root's Bin/PurchaseOrder.so
// is a link to the module, and the root is the link's, not the target's. Only
// where that does not name the mapped file (argv[0] of a program found through
// PATH, say) does the memory map's resolved name stand.
std::string LoadedPath() {
  const auto address = reinterpret_cast<uintptr_t>(&AddressAnchor);
  Dl_info info{};
  const bool named = dladdr(reinterpret_cast<void*>(address), &info) != 0 &&
                     info.dli_fname != nullptr && info.dli_fname[0] != '\0';
  if (named && info.dli_fname[0] == '/') return info.dli_fname;
  const std::string mapped = MappedFileAt(address);
  if (named && !LoadDirectory().empty()) {
    const std::string given =
        (std::filesystem::path(LoadDirectory()) / info.dli_fname).lexically_normal().string();
    std::error_code error;
    if (!mapped.empty() && std::filesystem::equivalent(given, mapped, error)) return given;
  }
  return mapped;
}

}  // namespace

std::string ModulePath() {
  if (!PathOverride().empty()) return PathOverride();
  // The binary does not move while it is loaded.
  static const std::string path = LoadedPath();
  return path;
}

std::string ModuleDir() {
  const std::string path = ModulePath();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void SetModulePathForTesting(std::string path) { PathOverride() = std::move(path); }

}  // namespace gateway
