// The gateway's machine-wide values that the original platform kept in the
// registry key Software\KVT\Velmarine. Here they live in a read-only INI file,
// $GATEWAY_REGISTRY or else /etc/gateway/registry.ini, under the section
// [HKEY_LOCAL_MACHINE\Software\KVT\Velmarine]. Nothing is ever written there.
#pragma once

#include <string>

namespace gateway {

// The file that stands in for the registry.
std::string GetRegistryFile();

// "ClientPath", or "ServerPath" when that is empty. A missing file, section or
// value reads as empty text; so does a file that cannot be read, which is
// warned about (Warnings.h). The file is read by the rule of FileText.h, in
// the configured FileEncoding unless it has a byte-order mark, and read again
// only when it or that encoding has changed (see Registry.cpp for the rule).
std::string GetClientPath();

}  // namespace gateway
