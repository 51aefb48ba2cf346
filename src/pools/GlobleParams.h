// TGlobleParams: the request-wide settings every request carries beside its
// operator pools (list separator, date format, factory, descriptive values),
// and the owner of the library's single data controller. There is one
// instance, GlobleParams(), between library start-up and shut-down. It is
// shared by every business object of the process and used without locks: the
// library serves one request at a time per process.
#pragma once

#include <memory>
#include <string>

#include "config/RequestSettings.h"
#include "pools/BasePool.h"
#include "text/XmlDom.h"

namespace gateway {

class TDataController;

// The request-wide values of one request, as its root element states them.
struct TRequestValues {
  std::string ObjectID;
  std::string DateFormat;
  std::string Seperator;
  bool IgnoreError = false;
  std::string User;
  std::string Origin;
  std::string Factory;
  bool AutoTrunc = false;
};

// The separator, the date format and the factory are kept in the
// TRequestSettings part, which the data and configuration code read through
// RequestSettings() while these parameters are the registered ones.
class TGlobleParams : public TBasePool, public TRequestSettings {
 public:
  // Loads the gateway configuration for KeepLog and AutoTrunc.
  TGlobleParams();
  ~TGlobleParams() override;

  // The data controller; created by CreateDataController (or by the first
  // factory lookup that needs it).
  TDataController* DataController() const { return data_controller_.get(); }
  void CreateDataController();

  // Selects the factory and looks up its database in the company table; runs
  // only when the code differs from the current one. A blank code selects the
  // connection's own database. A code the company table does not hold (or
  // that cannot be looked up) raises ERequestRefused naming it; when the
  // database cannot be reached the failure propagates. Either way both
  // Factory and the controller's Database are cleared, so that nothing runs
  // in another factory's database and the next request looks the code up
  // again.
  void SetFactory(const std::string& code);

  // The request-wide values of one request's root element. Every value comes
  // from this request alone: one it leaves out is empty, and a null root
  // reads as a request without any. AutoTrunc, without the root's attribute,
  // is the configured value.
  static TRequestValues ValuesOf(const XmlNode& root);
  // Makes `values` the current request's settings, the factory through
  // SetFactory. Raises what SetFactory raises.
  void Apply(const TRequestValues& values);
  // Apply(ValuesOf(root)).
  void ReadRequest(const XmlNode& root);

  bool IgnoreError = true;
  std::string User;
  std::string ObjectID;
  std::string Origin;
  bool KeepLog = false;
  bool AutoTrunc = false;

 protected:
  // The global parameters never appear in a response.
  void ToXML(std::string& xml) override;
  void FromXML(const std::string& xml) override;

 private:
  std::unique_ptr<TDataController> data_controller_;
};

// The one global-parameters object. Raises gateway::Exception outside
// StartupLibrary()/ShutdownLibrary().
TGlobleParams& GlobleParams();
bool GlobleParamsExist();

// Library start-up: reset the trace log, create the global parameters and
// their data controller. The module's load runs it; tests call it directly.
// Does nothing while the library is started.
void StartupLibrary();
// Library shut-down: free the global parameters with their data controller
// (closing the connection rolls back a transaction still open). Only this
// frees them: no static destructor does, so a process that ends without
// shutting the library down neither frees them twice nor commits anything.
void ShutdownLibrary();

}  // namespace gateway
