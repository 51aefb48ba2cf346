// Small helpers for the configuration tests: a fresh temporary folder, an
// environment variable, the library location and the configured file
// encoding set for one test and put back, and the library's warnings
// collected.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/GatewayConfigU.h"
#include "config/ModulePath.h"
#include "config/Warnings.h"

namespace gateway::testing {

// A new empty folder below the system temporary directory, removed with its content.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gwcfg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, or a path below it; never ends with "/" unless `relative` does.
  std::string Path(const std::string& relative = "") const {
    return relative.empty() ? path_.string() : (path_ / relative).string();
  }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable until destroyed.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) previous_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(previous_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> previous_;
};

// Places the library at `path` until destroyed.
class ScopedModulePath {
 public:
  explicit ScopedModulePath(std::string path) { SetModulePathForTesting(std::move(path)); }
  ~ScopedModulePath() { SetModulePathForTesting(""); }
  ScopedModulePath(const ScopedModulePath&) = delete;
  ScopedModulePath& operator=(const ScopedModulePath&) = delete;
};

// Sets the configured encoding of the files that do not say theirs
// (GatewayConfig().FileEncoding) until destroyed.
class ScopedFileEncoding {
 public:
  explicit ScopedFileEncoding(std::string encoding) : saved_(GatewayConfig().FileEncoding) {
    GatewayConfig().FileEncoding = std::move(encoding);
  }
  ~ScopedFileEncoding() { GatewayConfig().FileEncoding = saved_; }
  ScopedFileEncoding(const ScopedFileEncoding&) = delete;
  ScopedFileEncoding& operator=(const ScopedFileEncoding&) = delete;

 private:
  std::string saved_;
};

// Collects the library's warnings (what a host's handler would receive) until
// destroyed.
class CapturedWarnings {
 public:
  CapturedWarnings() {
    Lines().clear();
    SetWarningSink([](const char* text) { Lines().emplace_back(text); });
  }
  ~CapturedWarnings() {
    SetWarningSink(nullptr);
    Lines().clear();
  }
  CapturedWarnings(const CapturedWarnings&) = delete;
  CapturedWarnings& operator=(const CapturedWarnings&) = delete;

  const std::vector<std::string>& Warnings() const { return Lines(); }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// UTF-8 text as the bytes of UTF-16 with its byte-order mark, as Windows
// Notepad saves "Unicode" text.
inline std::string Utf16WithMark(std::string_view utf8, bool little_endian = true) {
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += length;
    std::u16string units;
    if (code >= 0x10000) {
      units = {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
               static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
    } else {
      units = {static_cast<char16_t>(code)};
    }
    for (const char16_t unit : units) {
      const char low = static_cast<char>(unit & 0xFF);
      const char high = static_cast<char>(unit >> 8);
      bytes += little_endian ? std::string{low, high} : std::string{high, low};
    }
  }
  return bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace gateway::testing
