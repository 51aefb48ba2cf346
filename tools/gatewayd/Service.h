// What the daemon answers: the routes of one worker's door (an operator's
// address, /healthz, /metrics), every check a request passes before anything
// runs, the run itself, and the access-log line and counts of each answer.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>

#include "gatewayd/AccessLog.h"
#include "gatewayd/DaemonConfig.h"
#include "gatewayd/DoorServer.h"
#include "gatewayd/GatewayObjects.h"
#include "gatewayd/ServiceCounters.h"

namespace gateway::daemon {

class Service {
 public:
  Service(const DaemonConfig& config, GatewayObjects& objects, ServiceCounters& counters,
          AccessLog& log, const std::atomic<bool>& stopping);

  // Routes, error texts, the body limit and the access log on `server`.
  void Install(httplib::Server& server);
  // The line of a connection dropped before its request arrived.
  void LogDropped(const RequestNotes& notes, const std::string& remote);

 private:
  void RunOperator(const httplib::Request& request, httplib::Response& response);
  void Logged(const httplib::Request& request, const httplib::Response& response);

  const DaemonConfig& config_;
  GatewayObjects& objects_;
  ServiceCounters& counters_;
  AccessLog& log_;
  const std::atomic<bool>& stopping_;
};

}  // namespace gateway::daemon
