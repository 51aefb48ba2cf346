// The module's exports: GetOperaters hands a host a new purchase-order business
// object, FreeBusiness ends one; GetModuleVersion and SetWarningHandler serve
// hosts that know them. Loading the module runs the library's start-up steps
// and unloading it (dlclose) runs its shut-down steps.
//
// A process may also end without unloading the module, as many hosts do. Its
// exit destroys the module's statics first and only then runs the module's
// unload step, so that step must not shut the library down then: it would use
// what is already gone. The library's state is simply left to the ending
// process, and a hand-over still open ends with the process's connection,
// without commit.
#include "business/PurchaseOrder.h"

#include <cstdlib>

#include "business/Boundary.h"
#include "business/PurchaseOrderBusiness.h"
#include "config/Warnings.h"
#include "gateway/IBusiness.h"
#include "gateway/Version.h"
#include "pools/GlobleParams.h"

namespace {

// Set by an exit handler: the process is ending. Plain data, so nothing ends
// it before the unload step reads it.
bool g_process_exiting = false;

void NoteProcessExit() { g_process_exiting = true; }

// Exit handlers run in the reverse order of their registration, and the
// unload step of a module that is still loaded runs after all of them. A
// handler registered while the host runs (the module's load through dlopen,
// the first GetOperaters) therefore runs before that step. The handler
// belongs to this module: an unload (dlclose) runs it after the unload step,
// when nothing reads the flag any more.
void WatchForProcessExit(bool& registered) {
  if (registered) return;
  registered = std::atexit(NoteProcessExit) == 0;
}

bool g_watching_since_load = false;
bool g_watching_since_first_business = false;

// A failure here cannot reach anybody; GetOperaters starts the library again
// and then reports it.
__attribute__((constructor)) void LoadModule() {
  try {
    WatchForProcessExit(g_watching_since_load);
    gateway::StartupLibrary();
  } catch (...) {
  }
}

__attribute__((destructor)) void UnloadModule() {
  if (g_process_exiting) return;
  try {
    gateway::ShutdownLibrary();
  } catch (...) {
  }
}

}  // namespace

extern "C" {

GATEWAY_API void GetOperaters(gateway::IBusiness** business) {
  gateway::RunAtBoundary([&] {
    // A host that links the module instead of loading it ran the load step
    // before its own exit handlers existed; this registration comes later.
    WatchForProcessExit(g_watching_since_first_business);
    gateway::StartupLibrary();  // does nothing when the load already started it
    auto created = std::make_unique<gateway::TPurchaseOrderBusiness>();
    *business = created.release();  // ended by FreeBusiness
  });
}

GATEWAY_API void FreeBusiness(gateway::IBusiness* business) {
  // Called while the process ends (from a host's own exit handler or static
  // destructor), ending the object would use what is already gone; the ending
  // process takes it with everything else, an open hand-over uncommitted.
  if (g_process_exiting) return;
  gateway::RunAtBoundary([&] {
    std::unique_ptr<gateway::TBusinessBase> ended(static_cast<gateway::TBusinessBase*>(business));
  });
}

GATEWAY_API const char* GetModuleVersion() { return GATEWAY_VERSION; }

GATEWAY_API void SetWarningHandler(WarningHandler handler) { gateway::SetWarningSink(handler); }

}  // extern "C"
