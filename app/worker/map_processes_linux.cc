// The maps of a run of many on Linux: a process per map, forked from the
// run's parent, each the monitor of its map's worker (monitor_linux.cc).

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <utility>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/platform/error_output.h"
#include "app/platform/system_error.h"
#include "app/worker/error_relay_linux.h"
#include "app/worker/map_processes.h"
#include "app/worker/signal_routing_linux.h"

namespace unitnames {

namespace {

// The signals that end a run of many as they end a run of one map.
bool endsTheRun(int signal) {
  return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGPIPE;
}

}  // namespace

// start() forks a map's process and files it under its pid; wait() sleeps in ppoll and has reap()
// turn exited children into Ended records; endRunBy() signals and collects what still runs. An
// entry stays in running_ until its process has been waited for, so its pid cannot be reused
// meanwhile.
class MapProcesses::System {
 public:
  struct Running {
    std::uint64_t number = 0;
    std::string mapPath;
    std::unique_ptr<ErrorRelay> errors;  // where stderr is relayed
  };

  explicit System(bool relayErrors) : relayErrors_(relayErrors) {
    // The parent's own writes to a report that has gone fail with EPIPE;
    // it ends its maps' runs before it ends by SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe, nullptr);
  }

  // The map processes are this process's only children.
  void reap(Waited* waited) {
    // Several children may have ended by one wake-up, so this goes on until waitpid gives 0
    // (others still run) or -1 (none is left).
    for (;;) {
      int waitStatus = 0;
      const pid_t ended = waitpid(-1, &waitStatus, WNOHANG);
      if (ended < 0 && errno == EINTR) continue;
      if (ended <= 0) return;
      const auto found = running_.find(ended);
      if (found == running_.end()) continue;
      if (found->second.errors) found->second.errors->finish();
      Ended end;
      end.number = found->second.number;
      if (WIFEXITED(waitStatus)) {
        end.status = WEXITSTATUS(waitStatus);
      } else {
        end.status = kExitFailure;
        const int signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : SIGKILL;
        // A map's process ended by SIGTERM yields signal 15 and no line; one ended by SIGSEGV
        // yields signal 0 and a line naming its map.
        if (endsTheRun(signal)) {
          end.signal = signal;
        } else {
          end.line = mapProcessEndedLine(found->second.mapPath, signal);
        }
      }
      waited->ended.push_back(end);
      running_.erase(found);
    }
  }

  void start(std::uint64_t number, const std::string& mapPath, const std::function<int()>& work) {
    Running run;
    run.number = number;
    run.mapPath = mapPath;
    if (relayErrors_) {
      run.errors = std::make_unique<ErrorRelay>();
      if (!run.errors->valid()) run.errors.reset();
    }
    // Output still buffered at the fork would be written twice, by the child's own flush and by
    // the parent's.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
      failedToStart_.push_back(
          {number, kExitFailure, 0,
           errorLine(mapPath, "cannot start the reading process: " + errnoWords(errno))});
      return;
    }
    if (child == 0) {
      routing_.restore();
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // A parent that died before the prctl sends no death signal any more; the changed parent pid
      // shows that case.
      if (getppid() != parent) _exit(kExitFailure);
      if (run.errors) dup2(run.errors->workerEnd(), STDERR_FILENO);
      forgetFootLine();
      const int status = work();
      std::fflush(nullptr);
      // _exit skips the exit handlers and static destructors copied from the parent, and flushes
      // nothing, hence the fflush before it.
      _exit(status);
    }
    // While the parent held this end open, the pipe would never reach its end and relay() could
    // not return false.
    if (run.errors) run.errors->closeWorkerEnd();
    running_.emplace(child, std::move(run));
  }

  Waited wait(int listDescriptor) {
    Waited waited;
    waited.ended.swap(failedToStart_);
    for (;;) {
      reap(&waited);
      waited.endingSignal = routing_.takeArrived();
      if (!waited.ended.empty() || waited.endingSignal != 0 || waited.listReadable) return waited;
      std::vector<pollfd> waits;
      // Slot 0 is the list, then one slot per run in the map's order. poll ignores a negative
      // descriptor and leaves its revents 0, so runs without a relay keep their slot.
      waits.push_back({listDescriptor, POLLIN, 0});
      for (const auto& [pid, run] : running_) {
        waits.push_back({run.errors ? run.errors->parentEnd() : -1, POLLIN, 0});
      }
      // A signal caught here makes ppoll fail with EINTR, and the loop goes back to reap() and
      // takeArrived().
      if (ppoll(waits.data(), waits.size(), nullptr, &routing_.waitMask()) <= 0) continue;
      // A hang-up counts too: the reader then finds the end of the list.
      waited.listReadable = waits[0].revents != 0;
      std::size_t i = 1;
      for (auto& [pid, run] : running_) {
        // The index moves on even for a run without a relay. A relay at its end is dropped, or its
        // hang-up would wake every later ppoll at once.
        if (waits[i++].revents != 0 && run.errors && !run.errors->relay()) run.errors.reset();
      }
    }
  }

  int endRunBy(int signal) {
    // All are signalled before the first wait, so that they end side by side.
    for (const auto& [pid, run] : running_) kill(pid, signal);
    for (auto& [pid, run] : running_) {
      int waitStatus = 0;
      while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
      }
      if (run.errors) run.errors->finish();
    }
    running_.clear();
    routing_.restore();
    return endBySignal(signal);
  }

  // Failed starts count until wait() hands them over.
  std::size_t running() const { return running_.size() + failedToStart_.size(); }

 private:
  const bool relayErrors_;
  const SignalRouting routing_;
  std::map<pid_t, Running> running_;
  std::vector<Ended> failedToStart_;
};

unsigned MapProcesses::mostAtOnce(unsigned asked) { return asked; }

int MapProcesses::brokenPipeSignal() { return SIGPIPE; }

MapProcesses::MapProcesses(bool relayErrors) : system_(std::make_unique<System>(relayErrors)) {}

MapProcesses::~MapProcesses() = default;

std::size_t MapProcesses::running() const { return system_->running(); }

void MapProcesses::start(std::uint64_t number, const std::string& mapPath,
                         const std::function<int()>& work, const Command&) {
  system_->start(number, mapPath, work);
}

MapProcesses::Waited MapProcesses::wait(int listDescriptor) {
  return system_->wait(listDescriptor);
}

int MapProcesses::endRunBy(int signal) { return system_->endRunBy(signal); }

}  // namespace unitnames
