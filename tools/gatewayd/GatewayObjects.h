// The business objects one worker serves: every module of the gateway root's
// Bin/ folder (or those the configuration names) loaded once, and the run of
// one request through an operator of a business object made for it, with the
// confirm step. The module keeps one request's state per process, so calls
// into the modules go one at a time (a mutex); parallelism comes from the
// worker processes. Any thread of the worker may call Run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gateway/IBusiness.h"
#include "hostkit/HostEncoding.h"
#include "hostkit/HostModule.h"

namespace gateway::daemon {

// The module files the daemon serves, by object name (the file's stem):
// `names` empty means every *.so in ROOT/Bin; a name holding a '/' is a path
// (relative to the root), any other is ROOT/Bin/NAME.so. Raises
// std::runtime_error for a root without modules or a named module missing.
std::map<std::string, std::string> FindModules(const std::string& root,
                                               const std::vector<std::string>& names);

// What one request through an operator gave.
struct Exchange {
  enum class Result {
    kDone,            // the response; handed over when it holds orders
    kConfirmFailed,   // the commit failed: nothing was handed over; `xml` says why
    kOutcomeUnknown,  // the commit's outcome is unknown: the response is kept aside
    kFailed,          // the module raised outside Execute; `failure` says what
  };
  Result result = Result::kDone;
  std::string xml;    // the module's output (UTF-8)
  std::string bytes;  // the output in the encoding asked for, to send
  std::string failure;
  int64_t orders = -1;  // from the hand-over record; -1 when the module gives none
  bool replay = false;
};

class GatewayObjects {
 public:
  // Loads every module and learns its operators from a business object
  // (Initialize with an empty parameter text). Raises std::runtime_error.
  explicit GatewayObjects(const std::map<std::string, std::string>& modules);
  ~GatewayObjects();
  GatewayObjects(const GatewayObjects&) = delete;
  GatewayObjects& operator=(const GatewayObjects&) = delete;

  // What an operator offers, or nullopt for an unknown object or operator.
  struct OperaterInfo {
    std::string name;     // as the module spells it
    bool hands_over;      // offers the confirm step (IHandOver)
    bool keeps_records;   // offers IHandOverRecord: it knows the hand-over key
  };
  std::optional<OperaterInfo> Find(const std::string& object, const std::string& operater) const;

  // Runs `request` through the operator; a hand-over is confirmed before this
  // returns, so no database lock outlives the call.
  Exchange Run(const std::string& object, const std::string& operater, const std::string& partner,
               const std::string& request, host::ResponseEncoding encoding);

 private:
  struct Object;
  std::mutex module_calls_;
  std::map<std::string, std::unique_ptr<Object>> objects_;
};

}  // namespace gateway::daemon
