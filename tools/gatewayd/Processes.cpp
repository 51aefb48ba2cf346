/*
 * Runs the master process and its workers. RunMaster checks the modules and TLS files, reserves
 * the ports, creates the counters and blocks the control signals before forking, so each child
 * inherits the blocked mask and the resolved ports. It then loops every 100 ms, reaping and
 * restarting workers and stopping them on a signal. RunWorker makes its own objects, TLS context
 * and listeners, and feeds each listener from its own accepting thread into one shared pool. Its
 * main thread waits for SIGTERM or SIGINT, and the stop order there lets running requests finish
 * before the servers are destroyed.
 */
#include "gatewayd/Processes.h"

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "gatewayd/AccessLog.h"
#include "gatewayd/DoorServer.h"
#include "gatewayd/GatewayObjects.h"
#include "gatewayd/Service.h"
#include "gatewayd/ServiceCounters.h"

namespace gateway::daemon {

namespace {

using Clock = std::chrono::steady_clock;

// The exit status of a worker whose objects, TLS context or listeners could not be made.
constexpr int kWorkerCannotStart = 3;

sigset_t ControlSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, signal);
  return set;
}

int RunWorker(const DaemonConfig& config, const std::map<std::string, std::string>& modules,
              ServiceCounters& counters, pid_t master) {
  // Ends with the master, however the master ends.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Covers a master that ended before prctl ran: the worker would then have another parent and no
  // death signal coming.
  if (::getppid() != master) return 1;
  // Writes to a socket the client has closed then fail with an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  const sigset_t control = ControlSignals();  // still blocked, as the master had them

  AccessLog log(config.access_log);
  std::unique_ptr<GatewayObjects> objects;
  std::unique_ptr<TlsContext> tls;
  std::vector<int> listeners;
  try {
    objects = std::make_unique<GatewayObjects>(modules);
    if (!config.tls_certificate.empty())
      tls = std::make_unique<TlsContext>(config.tls_certificate, config.tls_private_key);
    for (const ListenAddress& address : config.listen)
      listeners.push_back(OpenListener(address, config.listen_backlog));
  } catch (const std::exception& error) {
    AccessLog::Say("worker cannot start: " + std::string(error.what()));
    return kWorkerCannotStart;
  }

  std::atomic<bool> stopping{false};
  ConnectionPool pool(config.threads_per_worker);
  Service service(config, *objects, counters, log, stopping);
  const ConnectionLimits limits{config.request_timeout, config.write_timeout,
                                config.keep_alive_timeout, config.keep_alive_max};
  std::vector<std::unique_ptr<DoorServer>> servers;
  for (size_t i = 0; i < listeners.size(); ++i) {
    servers.push_back(std::make_unique<DoorServer>(
        listeners[i], config.listen[i].tls ? tls->Get() : nullptr, limits, pool, stopping, counters,
        [&service](const RequestNotes& notes, const std::string& remote) {
          service.LogDropped(notes, remote);
        }));
    service.Install(*servers.back());
  }

  std::atomic<bool> failed{false};
  const pthread_t main_thread = ::pthread_self();
  std::vector<std::thread> accepting;
  for (auto& server : servers)
    accepting.emplace_back([&server, &stopping, &failed, main_thread] {
      if (!server->Serve() && !stopping.load()) {
        failed = true;
        ::pthread_kill(main_thread, SIGTERM);
      }
    });
  counters.WorkerReady();

  // The control signals stay blocked in every thread; this one takes them.
  while (true) {
    int signal = 0;
    ::sigwait(&control, &signal);
    if (signal == SIGTERM || signal == SIGINT) break;
  }
  // The order matters. `stopping` first turns idle keep-alive connections away, stop() ends each
  // accept loop, the joins wait for those loops, and Finish waits for the pool's running jobs.
  // Only then are the servers destroyed, so no job outlives its server.
  stopping = true;
  for (auto& server : servers) server->stop();
  for (std::thread& thread : accepting) thread.join();
  pool.Finish();
  servers.clear();
  return failed ? 1 : 0;
}

// One slot of the master: pid 0 means the slot is empty, and it is refilled once restart_at has
// passed.
struct Worker {
  pid_t pid = 0;
  Clock::time_point started;
  Clock::time_point restart_at;  // when a slot is empty: when to start it again
  Clock::duration backoff = std::chrono::milliseconds(100);
};

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

int RunMaster(DaemonConfig config, const std::string& ready_file) {
  std::map<std::string, std::string> modules;
  std::vector<int> reserved;
  try {
    modules = FindModules(config.root, config.objects);
    // Made and dropped at once, only so that an unusable certificate or key raises before any
    // worker is forked.
    if (!config.tls_certificate.empty()) TlsContext check(config.tls_certificate, config.tls_private_key);
    // ReservePort writes the chosen port into the address, so workers forked from this copy of
    // config listen on the real port.
    for (ListenAddress& address : config.listen) reserved.push_back(ReservePort(address));
  } catch (const std::exception& error) {
    AccessLog::Say(error.what());
    return 1;
  }
  ServiceCounters* counters = ServiceCounters::Create();
  const std::unique_ptr<ServiceCounters, void (*)(ServiceCounters*)> release(counters,
                                                                            ServiceCounters::Release);
  const sigset_t control = ControlSignals();
  ::sigprocmask(SIG_BLOCK, &control, nullptr);
  const pid_t master = ::getpid();

  std::vector<Worker> workers(static_cast<size_t>(config.workers));
  const auto start = [&](Worker& worker) {
    // Flushed before fork so that buffered output is not written once by each process. The child
    // closes the reserved sockets and leaves with _exit, skipping the master's destructors.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (const int fd : reserved) ::close(fd);
      int status = 1;
      try {
        status = RunWorker(config, modules, *counters, master);
      } catch (const std::exception& error) {
        AccessLog::Say(std::string("worker failed: ") + error.what());
      }
      std::fflush(nullptr);
      ::_exit(status);
    }
    if (pid < 0) {
      AccessLog::Say("cannot start a worker: fork failed");
      // A failed fork leaves the slot empty with a restart time one second ahead, so the loop
      // tries again.
      worker.restart_at = Clock::now() + std::chrono::seconds(1);
      return;
    }
    worker.pid = pid;
    worker.started = Clock::now();
    counters->WorkerStarted();
  };
  for (Worker& worker : workers) start(worker);

  std::string urls;
  for (const ListenAddress& address : config.listen) urls += ListenUrl(address) + "\n";
  bool ready = false;
  bool stopping = false;
  Clock::time_point stop_deadline;
  int exit_status = 0;
  const Clock::time_point begun = Clock::now();
  while (true) {
    // Reap every worker that ended.
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
      for (Worker& worker : workers) {
        if (worker.pid != ended) continue;
        worker.pid = 0;
        counters->WorkerEnded();
        // While stopping, an ended worker is only counted. This break leaves just the slot search,
        // and reaping goes on.
        if (stopping) break;
        if (!ready) {
          // A worker that cannot start at all (a module that does not load,
          // a port taken) will not start the next time either.
          AccessLog::Say("a worker ended before the daemon was ready (" + Describe(status) +
                         "); stopping");
          stopping = true;
          exit_status = 1;
          stop_deadline = Clock::now() + std::chrono::seconds(config.stop_timeout);
          for (Worker& other : workers)
            if (other.pid > 0) ::kill(other.pid, SIGTERM);
          break;
        }
        // A worker that lived under 10 seconds doubles its slot's delay, up to 10 s (100 ms, 200
        // ms, 400 ms ... 10 s). One that lived longer restarts after 100 ms again.
        const bool early = Clock::now() - worker.started < std::chrono::seconds(10);
        worker.backoff = early ? std::min<Clock::duration>(worker.backoff * 2, std::chrono::seconds(10))
                               : std::chrono::milliseconds(100);
        worker.restart_at = Clock::now() + worker.backoff;
        AccessLog::Say("worker " + std::to_string(ended) + " ended (" + Describe(status) +
                       "); starting another");
      }
    }
    if (stopping) {
      bool running = false;
      for (const Worker& worker : workers) running = running || worker.pid > 0;
      if (!running) break;
      if (Clock::now() >= stop_deadline) {
        for (const Worker& worker : workers)
          if (worker.pid > 0) ::kill(worker.pid, SIGKILL);
        // Pushed an hour ahead so that SIGKILL is sent once rather than on every 100 ms tick.
        stop_deadline = Clock::now() + std::chrono::hours(1);
      }
    } else {
      for (Worker& worker : workers) {
        if (worker.pid == 0 && Clock::now() >= worker.restart_at) {
          counters->CountRestart();
          start(worker);
        }
      }
      if (!ready && counters->ReadyWorkers() >= config.workers) {
        ready = true;
        AccessLog::Say("serving " + std::to_string(modules.size()) + " object(s) with " +
                       std::to_string(config.workers) + " worker(s) on " + urls.substr(0, urls.size() - 1));
        if (!ready_file.empty()) {
          // Written to a temporary file and then renamed, so a reader of ready_file never sees
          // part of the URL list. The substr above drops the list's last newline for the log line.
          const std::string temporary = ready_file + ".tmp";
          std::ofstream(temporary) << urls;
          std::rename(temporary.c_str(), ready_file.c_str());
        }
      } else if (!ready && Clock::now() - begun > std::chrono::minutes(2)) {
        AccessLog::Say("the workers did not get ready within two minutes; stopping");
        ::raise(SIGTERM);
        exit_status = 1;
      }
    }

    timespec wait{0, 100 * 1000 * 1000};
    siginfo_t info{};
    // Waits up to 100 ms. SIGCHLD is in the set, so a worker that ends wakes the loop early to be
    // reaped.
    const int signal = ::sigtimedwait(&control, &info, &wait);
    if ((signal == SIGTERM || signal == SIGINT) && !stopping) {
      AccessLog::Say("stopping: no new requests; running requests finish (at most " +
                     std::to_string(config.stop_timeout) + " s)");
      stopping = true;
      stop_deadline = Clock::now() + std::chrono::seconds(config.stop_timeout);
      for (const Worker& worker : workers)
        if (worker.pid > 0) ::kill(worker.pid, SIGTERM);
    } else if (signal == SIGHUP) {
      AccessLog::Say("SIGHUP: the configuration is read at start only; restart the service to change it");
    }
  }
  for (const int fd : reserved) ::close(fd);
  if (!ready_file.empty()) std::remove(ready_file.c_str());
  AccessLog::Say("stopped");
  return exit_status;
}

}  // namespace gateway::daemon
