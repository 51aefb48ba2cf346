// The daemon's processes. The master reads the configuration, checks what it
// can before anything listens (modules, TLS files), keeps the ports, makes
// the shared counters, forks the workers, starts a worker again when one
// ends unasked, and on SIGTERM (or SIGINT) stops every worker: they stop
// accepting, let the requests they are running finish, and end; after
// StopTimeout the master ends those still running with SIGKILL (a hand-over
// not yet committed then rolls back). Each worker loads the modules itself
// and serves its own listening sockets.
#pragma once

#include <map>
#include <string>

#include "gatewayd/DaemonConfig.h"

namespace gateway::daemon {

// Runs the master until it is stopped; returns the process's exit status.
// When `ready_file` is not empty, the listening URLs (one a line, the real
// port for port 0) are written to it once every worker serves.
int RunMaster(DaemonConfig config, const std::string& ready_file);

}  // namespace gateway::daemon
