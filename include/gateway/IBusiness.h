// IBusiness: a business object as a host drives it, its operator list, and
// the functions a business-object module exports. Texts are UTF-8; every
// failure that reaches the host is a gateway::Exception.
//
// Threads: a module keeps one request's state per process (the request's
// settings and the database connection are shared by all its business
// objects, without locks). A host calls into a loaded module one call at a
// time: a call begins only after the previous one into any object of that
// module has returned (a mutex is enough; the calls may come from different
// threads), and it keeps one hand-over open at a time. A host that serves
// requests in parallel does so in separate processes, each loading the
// module itself (gatewayd's workers do).
//
// The calls may come in any order; README.md ("Host contract") says what each
// does in every state. A process may end without FreeBusiness or dlclose:
// it ends cleanly, and a hand-over still open is not committed.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/Exception.h"
#include "gateway/IOperater.h"
#include "gateway/IPool.h"
#include "gateway/Interface.h"

namespace gateway {

// {2922EA73-E1EA-414D-B3E5-50F5FCCD0608}
inline constexpr Guid kIID_IBusiness = {
    0x2922EA73, 0xE1EA, 0x414D, {0xB3, 0xE5, 0x50, 0xF5, 0xFC, 0xCD, 0x06, 0x08}};

// The operators of a business object in their fixed order. The pointers it
// hands out are borrowed: the list holds the operators while the business
// object lives.
class IOperaterList {
 public:
  virtual int32_t GetCount() = 0;
  // The operator at a 0-based index; an index outside the list raises.
  virtual IOperater* GetItem(int32_t index) = 0;
  // The first operator whose name equals `name` without regard to letter
  // case; nullptr when none does.
  virtual IOperater* FindOperater(const std::string& name) = 0;
  virtual bool HasOperater(const std::string& name, IOperater*& operater) = 0;

 protected:
  ~IOperaterList() = default;
};

// A business object. Its reference counting is switched off (AddRef and
// Release return -1 and never end it); a host ends it with FreeBusiness.
class IBusiness : public IInterface {
 public:
  virtual IOperaterList* GetOperaterList() = 0;
  // Takes the parameter text (its Factory element selects the company) and
  // loads the object's metadata; returns 0. May be called again, or not at
  // all (the object then has no metadata). A factory the company table lacks
  // is a warning, not a failure: every request runs in the factory it names.
  virtual int32_t Initialize(const std::string& params) = 0;

 protected:
  ~IBusiness() = default;
};

}  // namespace gateway

extern "C" {
// Creates a new business object and stores its interface in *business.
using GetOperatersFunction = void (*)(gateway::IBusiness** business);
// Ends a business object made by GetOperaters, with its operators and pools;
// a hand-over of its operators still open is rolled back. Its interfaces are
// gone afterwards, except an IHandOver the host still holds.
using FreeBusinessFunction = void (*)(gateway::IBusiness* business);

// Optional exports: a host looks them up and does without when a module
// lacks them (modules of earlier releases export only the two above).
// The module's version (GATEWAY_VERSION when it was built), a static text.
using GetModuleVersionFunction = const char* (*)();
// Receives one warning of the module as one line of UTF-8 text: something the
// module carries on without but a person should see (a missing configuration
// or metadata file, a request element it does not read). The text is valid
// only during the call; the handler must not raise.
using WarningHandler = void (*)(const char* text);
// Makes the module pass its warnings (which it also writes to its trace log)
// to `handler`; nullptr stops it.
using SetWarningHandlerFunction = void (*)(WarningHandler handler);
}

// The exported names, for dlsym.
inline constexpr const char kGetOperatersSymbol[] = "GetOperaters";
inline constexpr const char kFreeBusinessSymbol[] = "FreeBusiness";
inline constexpr const char kGetModuleVersionSymbol[] = "GetModuleVersion";
inline constexpr const char kSetWarningHandlerSymbol[] = "SetWarningHandler";
