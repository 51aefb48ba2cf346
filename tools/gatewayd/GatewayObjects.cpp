/*
 * Finds the module files, loads each one once, and lists each module's operators from a business
 * object made at load, noting which offer IHandOver and IHandOverRecord. Find answers from that
 * list without calling into a module. Run makes a fresh business object for each request under the
 * module_calls_ mutex, passes the request XML through the operator, encodes the output and then
 * confirms or abandons the hand-over step, turning every outcome into an Exchange. Failures raised
 * by the modules become text through Describe rather than leaving Run.
 */
#include "gatewayd/GatewayObjects.h"

#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "gateway/Exception.h"
#include "gateway/IHandOver.h"
#include "gateway/IHandOverRecord.h"
#include "gatewayd/AccessLog.h"
#include "hostkit/HostHandOver.h"

namespace gateway::daemon {

namespace fs = std::filesystem;

namespace {

// Given to every host::Module as its warning sink; a null text is logged as an empty warning.
void LogModuleWarning(const char* text) {
  AccessLog::Say(std::string("module warning: ") + (text != nullptr ? text : ""));
}

// The operator's interface `iid`, released when this ends; null when the
// operator does not offer it.
template <class Interface>
class Offered {
 public:
  // Asks once, at construction; any answer other than kInterfaceOk leaves the pointer null, so the
  // destructor releases only what was found.
  Offered(IOperater& operater, const Guid& iid) {
    void* found = nullptr;
    if (operater.QueryInterface(iid, &found) == kInterfaceOk) interface_ = static_cast<Interface*>(found);
  }
  ~Offered() {
    if (interface_ != nullptr) interface_->Release();
  }
  Offered(const Offered&) = delete;
  Offered& operator=(const Offered&) = delete;
  Interface* operator->() const { return interface_; }
  explicit operator bool() const { return interface_ != nullptr; }

 private:
  Interface* interface_ = nullptr;
};

// Rethrows the captured failure to learn its kind. A gateway Exception gives its message plus "
// (code N)" when its help context is not 0, so context 7 gives "... (code 7)". Any other
// std::exception gives what(), and anything else a fixed sentence.
std::string Describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& error) {
    return error.Message() +
           (error.HelpContext() != 0 ? " (code " + std::to_string(error.HelpContext()) + ")" : "");
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "the module raised a failure that is not an exception the daemon knows";
  }
}

}  // namespace

std::map<std::string, std::string> FindModules(const std::string& root,
                                               const std::vector<std::string>& names) {
  std::map<std::string, std::string> modules;
  std::error_code error;
  // When scanning, a missing or unreadable Bin folder yields no entries through the error code
  // instead of raising, and ends in the "no module" error below.
  if (names.empty()) {
    const fs::path bin = fs::path(root) / "Bin";
    for (const fs::directory_entry& entry : fs::directory_iterator(bin, error))
      if (entry.path().extension() == ".so" && entry.is_regular_file(error))
        modules[entry.path().stem().string()] = fs::absolute(entry.path()).string();
    if (modules.empty())
      throw std::runtime_error("no business-object module (*.so) in " + bin.string());
    return modules;
  }
  for (const std::string& name : names) {
    // A name such as "Sub/Orders.so" is taken as ROOT/Sub/Orders.so and keyed "Orders"; "Orders"
    // alone becomes ROOT/Bin/Orders.so. When two names share a stem, only the later path stays in
    // the map.
    const fs::path path = name.find('/') != std::string::npos ? fs::path(root) / name
                                                              : fs::path(root) / "Bin" / (name + ".so");
    if (!fs::is_regular_file(path, error))
      throw std::runtime_error("the object '" + name + "' has no module at " + path.string());
    modules[path.stem().string()] = fs::absolute(path).string();
  }
  return modules;
}

struct GatewayObjects::Object {
  host::Module module;
  std::vector<OperaterInfo> operators;
  explicit Object(const std::string& path) : module(path, LogModuleWarning) {}
};

GatewayObjects::GatewayObjects(const std::map<std::string, std::string>& modules) {
  // A module that fails stops the whole construction, with its name and path in the message;
  // objects already loaded are freed with objects_.
  for (const auto& [name, path] : modules) {
    try {
      auto object = std::make_unique<Object>(path);
      host::Business business = object->module.NewBusiness();
      business->Initialize("");
      IOperaterList* list = business->GetOperaterList();
      const int32_t count = list != nullptr ? list->GetCount() : 0;
      for (int32_t i = 0; i < count; ++i) {
        IOperater* operater = list->GetItem(i);
        if (operater == nullptr) continue;
        OperaterInfo info{operater->GetName(), false, false};
        // Each Offered is a temporary: it asks for the interface, the bool keeps the answer, and
        // the interface is released at the end of the statement.
        info.hands_over = static_cast<bool>(Offered<IHandOver>(*operater, kIID_IHandOver));
        info.keeps_records =
            static_cast<bool>(Offered<IHandOverRecord>(*operater, kIID_IHandOverRecord));
        object->operators.push_back(info);
      }
      objects_[name] = std::move(object);
    } catch (const std::exception& error) {
      throw std::runtime_error("cannot serve the object '" + name + "' (" + path + "): " + error.what());
    }
  }
}

// The modules are unloaded in the map's order; no business object outlives Run.
GatewayObjects::~GatewayObjects() = default;

std::optional<GatewayObjects::OperaterInfo> GatewayObjects::Find(const std::string& object,
                                                                  const std::string& operater) const {
  const auto found = objects_.find(object);
  if (found == objects_.end()) return std::nullopt;
  for (const OperaterInfo& info : found->second->operators) {
    // Compares the names byte by byte after tolower, lengths first. The first operator that
    // matches is returned, in the module's own spelling.
    if (info.name.size() != operater.size()) continue;
    bool same = true;
    for (size_t i = 0; i < operater.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(info.name[i])) ==
             std::tolower(static_cast<unsigned char>(operater[i]));
    if (same) return info;
  }
  return std::nullopt;
}

Exchange GatewayObjects::Run(const std::string& object, const std::string& operater,
                             const std::string& partner, const std::string& request,
                             host::ResponseEncoding encoding) {
  Exchange exchange;
  // Held for the whole call, confirm included, so module code never runs on two threads at once.
  // `object` must be one the constructor loaded; otherwise at() raises std::out_of_range, outside
  // the try blocks below.
  std::lock_guard<std::mutex> lock(module_calls_);
  Object& target = *objects_.at(object);
  // A business object of its own for each request: nothing one request
  // leaves in an operator's pools reaches the next ("Help" of this release
  // adds its description to what its output already holds, so a long-lived
  // operator would send every earlier description again).
  std::optional<host::Business> business;
  IOperater* op = nullptr;
  try {
    business.emplace(target.module.NewBusiness());
    (*business)->Initialize("");
    op = (*business)->GetOperaterList()->FindOperater(operater);
  } catch (...) {
    exchange.result = Exchange::Result::kFailed;
    exchange.failure = Describe(std::current_exception());
    return exchange;
  }
  if (op == nullptr) {
    exchange.result = Exchange::Result::kFailed;
    exchange.failure = "the object " + object + " has no operator " + operater;
    return exchange;
  }
  // Released before the business object ends (declared after it).
  Offered<IHandOverRecord> record(*op, kIID_IHandOverRecord);
  host::HandOverStep step(*op);
  try {
    if (record) record->SetTaker(partner);
    IPool* input = op->GetInputPool();
    IPool* output = op->GetOutputPool();
    input->SetXML(request);
    op->Execute();
    exchange.xml = output->GetXML();
    // Encoded before the commit: should it fail, the hand-over is abandoned
    // and nothing is lost.
    exchange.bytes = host::EncodeResponse(exchange.xml, encoding);
    try {
      step.Confirm();
    } catch (const Exception& error) {
      // With the outcome unknown, `xml` and `bytes` still hold the operator's output, and the
      // record's orders and replay are not read.
      if (error.HelpContext() == kHandOverOutcomeUnknown) {
        exchange.result = Exchange::Result::kOutcomeUnknown;
        exchange.failure = error.Message();
        return exchange;
      }
      // Rolled back: the output now holds the failure instead of the rows.
      exchange.result = Exchange::Result::kConfirmFailed;
      exchange.failure = error.Message();
      exchange.xml = output->GetXML();
      exchange.bytes = host::EncodeResponse(exchange.xml, encoding);
      return exchange;
    }
    if (record) {
      exchange.orders = record->LastOrderCount();
      exchange.replay = record->LastWasReplay();
    }
  } catch (...) {
    // Reached for a failure in Execute, the pools, the encoding or the record, and for a Confirm
    // failure that is not a gateway Exception. `bytes` is cleared so there is nothing to send,
    // while `xml` may keep output already read.
    step.Abandon();
    exchange.result = Exchange::Result::kFailed;
    exchange.failure = Describe(std::current_exception());
    exchange.bytes.clear();
  }
  return exchange;
}

}  // namespace gateway::daemon
