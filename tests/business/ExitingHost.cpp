// A host that ends its process without unloading the module, as many hosts
// do: it loads the module (dlopen), drives it as its mode says, writes what
// it read through stdio (buffered, so that a crash at exit would lose it) and
// returns from main without dlclose. The exit tests run it and check its
// exit status, its output and the databases.
//
//   exiting_host MODULE MODE
//
// MODE: load | business | committed | freed | open-hand-over | unread |
// freed-at-exit | unloaded. It uses the public header alone.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gateway/IBusiness.h"
#include "gateway/IHandOver.h"

namespace {

// Held here so that the objects stay reachable until the process ends.
gateway::IBusiness* g_business = nullptr;
FreeBusinessFunction g_free_business = nullptr;

const char kRequest[] =
    "<Service><Seperator>;</Seperator><PropertyList>TC001;TC002;TD003</PropertyList>"
    "<Condition><Group Type=\"and\"><Property Name=\"TC035\" Type=\"NOTEQUAL\" Value=\"Y\"/>"
    "<Property Name=\"TC002\" Type=\"IN\" Value=\"P01;P02\"/></Group></Condition></Service>";

void FreeAtExit() {
  if (g_business != nullptr) g_free_business(g_business);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: exiting_host MODULE MODE\n");
    return 2;
  }
  const std::string mode = argv[2];
  // Registered before the module is loaded: it runs after the module's own
  // exit handlers.
  if (mode == "freed-at-exit") std::atexit(FreeAtExit);
  void* module = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", ::dlerror());
    return 2;
  }
  std::printf("loaded\n");
  if (mode != "load") {
    auto get_operaters =
        reinterpret_cast<GetOperatersFunction>(::dlsym(module, kGetOperatersSymbol));
    g_free_business = reinterpret_cast<FreeBusinessFunction>(::dlsym(module, kFreeBusinessSymbol));
    get_operaters(&g_business);
    gateway::IOperaterList& operaters = *g_business->GetOperaterList();
    if (mode == "business") {
      gateway::IOperater& help = *operaters.FindOperater("Help");
      help.GetInputPool()->SetXML("<Service/>");
      help.Execute();
      std::printf("%s\n", help.GetOutputPool()->GetXML().c_str());
    } else {
      g_business->Initialize("<Params/>");
      gateway::IOperater& get_data = *operaters.FindOperater("GetData");
      gateway::IHandOver* step = nullptr;
      if (mode == "open-hand-over") {
        get_data.QueryInterface(gateway::kIID_IHandOver, reinterpret_cast<void**>(&step));
      }
      get_data.GetInputPool()->SetXML(kRequest);
      get_data.Execute();
      if (mode != "unread") std::printf("%s\n", get_data.GetOutputPool()->GetXML().c_str());
      if (mode == "freed") {
        g_free_business(g_business);
        g_business = nullptr;
      }
      // open-hand-over: the step is held to the end and never confirmed.
    }
    if (mode == "unloaded") {
      g_free_business(g_business);
      g_business = nullptr;
      ::dlclose(module);
    }
  }
  // The last line: whoever reads the output sees that it is whole.
  std::printf("end of output\n");
  return 0;
}
