// The files a gateway root needs besides its configuration and databases, as
// the purchase-order tests that care only about the order keys write them:
// the registry file naming the root as the client path, and the metadata
// file with the two key properties TC001 and TC002.
#pragma once

#include "config/ConfigTestSupport.h"

namespace gateway::testing {

inline void WriteKeyOnlyRootFiles(const TempFolder& root) {
  WriteFile(root.Path("registry.ini"),
            "[HKEY_LOCAL_MACHINE\\Software\\KVT\\Velmarine]\nClientPath=" + root.Path() + "\n");
  WriteFile(root.Path("Obj/PurchaseOrder.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
            "<Object ID=\"PURTC\" Name=\"采购单\"><PropertyList>"
            "<Property ID=\"TC001\" Field=\"TC001\" Type=\"C\" IsKey=\"Y\"/>"
            "<Property ID=\"TC002\" Field=\"TC002\" Type=\"C\" IsKey=\"Y\"/>"
            "</PropertyList></Object>");
}

}  // namespace gateway::testing
