// Where the library file itself lies: the module's own path decides where the
// gateway root, the configuration, the metadata and the trace log are, never
// the current directory or the host program.
#pragma once

#include <string>

namespace gateway {

// The absolute file name of the binary that holds this code: the module's .so
// when it is loaded into a host, the program itself when linked statically.
// It is the path the binary was loaded by, a relative one completed with the
// current directory of the load: a symbolic link on the way (ROOT/Bin/
// PurchaseOrder.so linking to an installed module) stays as it is, so the
// link's folder is the module's folder. The full path is returned however
// long it is.
std::string ModulePath();

// The directory of ModulePath(), ending with "/".
std::string ModuleDir();

// Makes ModulePath() return `path`, so tests can place the library in a
// temporary gateway root. An empty path goes back to the real location.
void SetModulePathForTesting(std::string path);

}  // namespace gateway
