// The maps of a run of many on Linux: map processes forked from the run's
// parent, at most one a map read at once, each running the maps it is
// handed one after another (map_process_channel_linux.h) as the monitor of
// a fresh worker per map (monitor_linux.cc).

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <list>
#include <utility>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/platform/error_output.h"
#include "app/platform/system_error.h"
#include "app/worker/error_relay_linux.h"
#include "app/worker/map_process_channel_linux.h"
#include "app/worker/map_processes.h"
#include "app/worker/signal_routing_linux.h"

namespace unitnames {

namespace {

// The signals that end a run of many as they end a run of one map.
bool endsTheRun(int signal) {
  return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGPIPE;
}

// Closes every descriptor above stderr but `kept`.
void closeAllBut(int kept) {
  const auto closeFrom = [](unsigned first, unsigned last) {
    if (first > last || close_range(first, last, 0) == 0) return;
    for (unsigned fd = first; fd <= last && fd < 65536; ++fd) close(static_cast<int>(fd));
  };
  closeFrom(STDERR_FILENO + 1, static_cast<unsigned>(kept) - 1);
  closeFrom(static_cast<unsigned>(kept) + 1, ~0U);
}

}  // namespace

class MapProcesses::System {
 public:
  struct MapProcess {
    pid_t pid = -1;
    UniqueFd socket;                     // the parent's end
    std::unique_ptr<ErrorRelay> errors;  // where its stderr is relayed
    bool busy = false;                   // it runs a map
    bool answered = false;               // its socket has nothing more to say
    std::uint64_t number = 0;            // the map it runs
    std::string mapPath;
  };

  System(bool relayErrors, RunMap runMap) : relayErrors_(relayErrors), runMap_(std::move(runMap)) {
    // The parent's own writes to a report that has gone fail with EPIPE;
    // it ends its maps' runs before it ends by SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe, nullptr);
  }

  // The map processes left end once their socket closes.
  ~System() {
    for (MapProcess& process : processes_) process.socket.reset();
    for (MapProcess& process : processes_) {
      int waitStatus = 0;
      while (waitpid(process.pid, &waitStatus, 0) < 0 && errno == EINTR) {
      }
      if (process.errors) process.errors->finish();
    }
  }
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  void start(std::uint64_t number, const Request& request) {
    MapProcess* process = idle();
    if (process == nullptr) process = fork();
    if (process != nullptr && !sendMapRequest(process->socket.get(), request)) {
      // One that has gone is reaped on the next wait, and a new one takes
      // the map.
      giveUp(*process);
      process = fork();
      if (process != nullptr && !sendMapRequest(process->socket.get(), request)) {
        giveUp(*process);
        process = nullptr;
      }
    }
    if (process == nullptr) {
      failedToStart_.push_back(
          {number, kExitFailure, 0,
           errorLine(request.mapPath, "cannot start the reading process: " + errnoWords(errno))});
      return;
    }
    process->busy = true;
    process->number = number;
    process->mapPath = request.mapPath;
  }

  Waited wait(int listDescriptor) {
    Waited waited;
    waited.ended.swap(failedToStart_);
    std::vector<pollfd> waits;
    for (;;) {
      reap(&waited);
      waited.endingSignal = routing_.takeArrived();
      if (!waited.ended.empty() || waited.endingSignal != 0 || waited.listReadable) return waited;
      waits.assign(1, pollfd{listDescriptor, POLLIN, 0});
      for (const MapProcess& process : processes_) {
        waits.push_back({process.busy && !process.answered ? process.socket.get() : -1, POLLIN, 0});
        waits.push_back({process.errors ? process.errors->parentEnd() : -1, POLLIN, 0});
      }
      if (ppoll(waits.data(), waits.size(), nullptr, &routing_.waitMask()) <= 0) continue;
      waited.listReadable = waits[0].revents != 0;
      std::size_t i = 1;
      for (MapProcess& process : processes_) {
        const bool answer = waits[i++].revents != 0;
        if (waits[i++].revents != 0 && process.errors && !process.errors->relay()) {
          process.errors.reset();
        }
        if (answer) takeAnswer(process, &waited);
      }
    }
  }

  int endRunBy(int signal) {
    for (const MapProcess& process : processes_) kill(process.pid, signal);
    for (MapProcess& process : processes_) {
      int waitStatus = 0;
      while (waitpid(process.pid, &waitStatus, 0) < 0 && errno == EINTR) {
      }
      if (process.errors) process.errors->finish();
    }
    processes_.clear();
    routing_.restore();
    return endBySignal(signal);
  }

  std::size_t running() const {
    std::size_t busy = failedToStart_.size();
    for (const MapProcess& process : processes_) busy += process.busy ? 1 : 0;
    return busy;
  }

 private:
  // A map process that took no request: ended, and reaped with no map.
  static void giveUp(MapProcess& process) {
    const int error = errno;
    kill(process.pid, SIGKILL);
    process.busy = true;
    process.answered = true;
    errno = error;
  }

  MapProcess* idle() {
    for (MapProcess& process : processes_) {
      if (!process.busy) return &process;
    }
    return nullptr;
  }

  // Forks a map process; null, with errno, when none could be made.
  MapProcess* fork() {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return nullptr;
    MapProcess process;
    process.socket.reset(sockets[0]);
    UniqueFd childEnd(sockets[1]);
    if (relayErrors_) {
      process.errors = std::make_unique<ErrorRelay>();
      if (!process.errors->valid()) process.errors.reset();
    }
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = ::fork();
    if (child < 0) return nullptr;
    if (child == 0) {
      routing_.restore();
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(kExitFailure);
      if (process.errors) dup2(process.errors->workerEnd(), STDERR_FILENO);
      forgetFootLine();
      // It holds nothing of the parent's but its standard descriptors:
      // not the report, nor the files where other maps' records wait.
      closeAllBut(childEnd.get());
      serveMaps(childEnd.get(), runMap_);
    }
    if (process.errors) process.errors->closeWorkerEnd();
    process.pid = child;
    processes_.push_back(std::move(process));
    return &processes_.back();
  }

  // Takes a map process's answer, once the map's lines have passed.
  void takeAnswer(MapProcess& process, Waited* waited) {
    int status = 0;
    const ssize_t got = recv(process.socket.get(), &status, sizeof status, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got != static_cast<ssize_t>(sizeof status)) {
      // It has gone: its end is reaped.
      process.answered = true;
      return;
    }
    if (process.errors && !process.errors->relay()) process.errors.reset();
    waited->ended.push_back({process.number, status, 0, ""});
    process.busy = false;
  }

  // The map processes are this process's only children. One that ends
  // with a map unanswered ends that map as it ended.
  void reap(Waited* waited) {
    for (;;) {
      int waitStatus = 0;
      const pid_t ended = waitpid(-1, &waitStatus, WNOHANG);
      if (ended < 0 && errno == EINTR) continue;
      if (ended <= 0) return;
      auto found = processes_.begin();
      while (found != processes_.end() && found->pid != ended) ++found;
      if (found == processes_.end()) continue;
      if (found->busy && !found->answered) takeAnswer(*found, waited);
      if (found->errors) found->errors->finish();
      if (found->busy && !found->answered) {
        Ended end;
        end.number = found->number;
        if (WIFEXITED(waitStatus)) {
          end.status = WEXITSTATUS(waitStatus);
        } else {
          end.status = kExitFailure;
          const int signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : SIGKILL;
          if (endsTheRun(signal)) {
            end.signal = signal;
          } else {
            end.line = mapProcessEndedLine(found->mapPath, signal);
          }
        }
        waited->ended.push_back(end);
      }
      processes_.erase(found);
    }
  }

  const bool relayErrors_;
  const RunMap runMap_;
  const SignalRouting routing_;
  std::list<MapProcess> processes_;
  std::vector<Ended> failedToStart_;
};

unsigned MapProcesses::mostAtOnce(unsigned asked) { return asked; }

int MapProcesses::brokenPipeSignal() { return SIGPIPE; }

MapProcesses::MapProcesses(bool relayErrors, const RunMap& runMap)
    : system_(std::make_unique<System>(relayErrors, runMap)) {}

MapProcesses::~MapProcesses() = default;

std::size_t MapProcesses::running() const { return system_->running(); }

void MapProcesses::start(std::uint64_t number, const Request& request, const Command&) {
  system_->start(number, request);
}

MapProcesses::Waited MapProcesses::wait(int listDescriptor) {
  return system_->wait(listDescriptor);
}

int MapProcesses::endRunBy(int signal) { return system_->endRunBy(signal); }

}  // namespace unitnames
