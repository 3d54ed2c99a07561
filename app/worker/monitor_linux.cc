// The parent's side of the worker process on Linux: forks the worker over a
// socket pair (worker_channel_linux.h), answers its requests in the order
// that the protocol allows (monitor_protocol_linux.h), passes signals on and
// watches how it ends.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction, sigprocmask are POSIX
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <optional>
#include <string>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/base/run_clock.h"
#include "app/platform/error_output.h"
#include "app/platform/standard_descriptors.h"
#include "app/platform/system_error.h"
#include "app/worker/error_relay_linux.h"
#include "app/worker/fault_signals.h"
#include "app/worker/monitor_protocol_linux.h"
#include "app/worker/signal_routing_linux.h"
#include "app/worker/worker.h"
#include "app/worker/worker_channel_linux.h"

namespace unitnames {

namespace {

struct Ending {
  int waitStatus = 0;
  std::optional<ReadFault> overran;        // kTimedOut or kStalled: the parent killed it
  Violation violation = Violation::kNone;  // the parent killed it for this frame
  Phase phase = Phase::kReading;           // as its requests have moved it, and were answered
};

// The read's two limits: the time limit on the worker's processor time,
// which stands still while the worker is stopped or waits, as on a loaded
// machine, and the backstop on the wall clock, for a worker that waits for
// good.
class ReadLimits {
 public:
  ReadLimits(const WorkerPlan& plan, pid_t worker)
      : limit_(std::chrono::seconds(plan.readTimeLimitSeconds)),
        backstop_(Clock::now() +
                  std::chrono::seconds(readBackstopSeconds(plan.readTimeLimitSeconds))) {
    if (clock_getcpuclockid(worker, &processorClock_) != 0) processorClock_ = CLOCK_MONOTONIC;
  }

  // The limit overrun by now, if any; else how long the parent may wait
  // before it looks again, in `*left`.
  std::optional<ReadFault> overrun(std::chrono::nanoseconds* left) const {
    timespec used{};
    clock_gettime(processorClock_, &used);
    const auto usedSoFar =
        std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    if (usedSoFar >= limit_) return ReadFault::kTimedOut;
    const auto wallLeft = backstop_ - Clock::now();
    if (wallLeft <= Clock::duration::zero()) return ReadFault::kStalled;
    // A stopped worker's processor time stands still: the wait is only ever
    // cut short by the backstop.
    *left = std::min<std::chrono::nanoseconds>(limit_ - usedSoFar, wallLeft);
    return std::nullopt;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::chrono::nanoseconds limit_;
  Clock::time_point backstop_;
  clockid_t processorClock_ = CLOCK_MONOTONIC;
};

void sendReport(int socket, const WorkerPlan& plan, const SignalRouting& routing) {
  markRunClock(RunClock::kReportOpening);
  OpenedReport report;
  if (plan.openReport) {
    // Opening a named pipe waits for its reader. Meanwhile SIGINT, SIGTERM
    // and SIGHUP end the program as they end any (and with it the worker,
    // by PR_SET_PDEATHSIG).
    routing.yieldSignals();
    report = plan.openReport();
    routing.route();
  } else {
    report.subject = plan.mapPath;
    report.status = Status::error("no report to write");
  }
  markRunClock(RunClock::kReportOpened);
  // A worker that has ended by now no longer needs the answer.
  if (!report.descriptor.valid()) {
    writeError(report.subject, report.status.message());
    const bool refused = report.status.exitStatus() == kExitUsage;
    sendToWorker(socket, refused ? MessageType::kReportRefused : MessageType::kNoReport, {}, -1);
    return;
  }
  sendToWorker(socket, MessageType::kReport, {}, report.descriptor.get());
}

// Takes a notice of the worker's, which no answer follows (a record count,
// the new map checked); false for a frame that is none. A notice sent just
// before the worker ended may be read only once it has (checkLeftOver).
bool takeNotice(const WorkerPlan& plan, const Frame& frame) {
  if (frame.type == static_cast<std::uint32_t>(MessageType::kRecordsWritten)) {
    if (plan.recordsWritten) plan.recordsWritten(recordsWrittenIn(frame.payload));
    return true;
  }
  if (frame.type == static_cast<std::uint32_t>(MessageType::kNewMapChecked)) {
    if (plan.newMapChecked) plan.newMapChecked();
    return true;
  }
  return false;
}

// Takes what the worker sent, which poll() found with `events`, checks it
// against the order of requests and answers it; false once the worker has
// closed its end, or broken the protocol (in `ending->violation`).
bool takeMessage(int socket, short events, FrameRoom* room, const WorkerPlan& plan,
                 const SignalRouting& routing, Ending* ending) {
  Frame frame;
  switch (
      takeFrame(socket, MSG_DONTWAIT, (events & POLLHUP) != 0, room, &frame, &ending->violation)) {
    case Taken::kNothing:
      return true;
    case Taken::kEnd:
    case Taken::kBroken:
      return false;
    case Taken::kFrame:
      break;
  }
  ending->violation = expectRequest(&ending->phase, frame);
  if (ending->violation != Violation::kNone) return false;
  if (!takeNotice(plan, frame)) sendReport(socket, plan, routing);
  return true;
}

// What a worker that has ended left on the socket must have been in order
// too; none of it is answered, but its notices are taken.
void checkLeftOver(int socket, FrameRoom* room, const WorkerPlan& plan, Ending* ending) {
  Phase phase = ending->phase;
  for (;;) {
    Frame frame;
    if (takeFrame(socket, MSG_DONTWAIT, true, room, &frame, &ending->violation) != Taken::kFrame)
      return;
    ending->violation = expectRequest(&phase, frame);
    if (ending->violation != Violation::kNone) return;
    takeNotice(plan, frame);
  }
}

// Reaps the worker: its wait status, as waitpid() gives it.
int waitForEnd(pid_t worker) {
  int waitStatus = 0;
  while (waitpid(worker, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  return waitStatus;
}

timespec toTimespec(std::chrono::nanoseconds left) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  return {static_cast<time_t>(seconds.count()), static_cast<long>((left - seconds).count())};
}

// Answers the worker's request and passes signals on until it ends; kills
// it when it overruns a read limit before asking for the report.
Ending monitor(const WorkerPlan& plan, pid_t worker, int socket, const SignalRouting& routing,
               ErrorRelay* errors) {
  const bool limited = plan.readTimeLimitSeconds > 0;
  const ReadLimits limits(plan, worker);
  // Static, as the worker's (worker_linux.cc): its pages untouched but the
  // first.
  static FrameRoom room;
  Ending ending;
  bool listening = true;
  bool relaying = errors->valid();
  for (;;) {
    const pid_t ended = waitpid(worker, &ending.waitStatus, WNOHANG);
    if (ended == worker) {
      if (listening) checkLeftOver(socket, &room, plan, &ending);
      errors->finish();
      return ending;
    }
    if (ended < 0 && errno != EINTR) {
      // Not to be: the worker is this process's child and no one else's.
      ending.waitStatus = W_EXITCODE(kExitFailure, 0);
      return ending;
    }
    routing.forwardArrived(worker);

    timespec timeout{};
    const timespec* until = nullptr;
    if (limited && ending.phase == Phase::kReading) {
      std::chrono::nanoseconds left{};
      ending.overran = limits.overrun(&left);
      if (ending.overran) {
        kill(worker, SIGKILL);
        ending.waitStatus = waitForEnd(worker);
        return ending;
      }
      timeout = toTimespec(left);
      until = &timeout;
    }
    // A descriptor of -1 is left out of the wait.
    pollfd waits[] = {{listening ? socket : -1, POLLIN, 0},
                      {relaying ? errors->parentEnd() : -1, POLLIN, 0}};
    if (ppoll(waits, 2, until, &routing.waitMask()) <= 0) continue;
    if (waits[1].revents != 0) relaying = errors->relay();
    const short request = waits[0].revents;
    if ((request & POLLIN) != 0) {
      listening = takeMessage(socket, request, &room, plan, routing, &ending);
    } else if ((request & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      listening = false;
    }
    if (ending.violation != Violation::kNone) {
      kill(worker, SIGKILL);
      ending.waitStatus = waitForEnd(worker);
      return ending;
    }
  }
}

int conclude(const WorkerPlan& plan, const Ending& ending) {
  if (ending.violation != Violation::kNone) {
    writeErrorLine(protocolViolationLine(plan.mapPath, violationWords(ending.violation)));
    return kExitFailure;
  }
  if (ending.overran) {
    const unsigned seconds = *ending.overran == ReadFault::kStalled
                                 ? readBackstopSeconds(plan.readTimeLimitSeconds)
                                 : plan.readTimeLimitSeconds;
    writeErrorLine(readFaultLine(plan.mapPath, *ending.overran, seconds));
    return kExitFailure;
  }
  if (WIFEXITED(ending.waitStatus)) return WEXITSTATUS(ending.waitStatus);
  if (!WIFSIGNALED(ending.waitStatus)) return kExitFailure;
  const int signal = WTERMSIG(ending.waitStatus);
  if (plan.sandboxed && signal == SIGSYS) {
    writeErrorLine(sandboxViolationLine(plan.mapPath));
    return kExitFailure;
  }
  if (ending.phase == Phase::kReading && isFaultSignal(signal)) {
    const ReadFault fault = signal == SIGABRT ? ReadFault::kAborted : ReadFault::kCrashed;
    writeErrorLine(readFaultLine(plan.mapPath, fault, plan.readTimeLimitSeconds));
    return kExitFailure;
  }
  return endBySignal(signal);
}

}  // namespace

int runWorker(const WorkerPlan& plan, const WorkFunction& work) {
  // The socket must not take a standard descriptor's place, which the
  // worker's stderr handling would then take over.
  fillClosedStandardDescriptors();
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    writeError(plan.mapPath, "cannot start the reading process: " + errnoWords(errno));
    return kExitFailure;
  }
  UniqueFd parentEnd(sockets[0]);
  UniqueFd workerEnd(sockets[1]);
  ErrorRelay errors;
  // Nothing buffered may be written twice, by both processes.
  std::fflush(nullptr);
  const pid_t parent = getpid();

  Ending ending;
  {
    const SignalRouting routing;
    markRunClock(RunClock::kForking);
    const pid_t worker = fork();
    if (worker < 0) {
      writeError(plan.mapPath, "cannot start the reading process: " + errnoWords(errno));
      return kExitFailure;
    }
    if (worker == 0) {
      markRunClock(RunClock::kWorkerStarted);
      routing.restore();
      parentEnd.reset();
      WorkerChannel channel;
      channel.socket = workerEnd.get();
      channel.errorPipe = errors.workerEnd();
      runInWorker(plan, work, channel, parent);
    }
    workerEnd.reset();
    errors.closeWorkerEnd();
    ending = monitor(plan, worker, parentEnd.get(), routing, &errors);
    markRunClock(RunClock::kWorkerReaped);
  }
  return conclude(plan, ending);
}

}  // namespace unitnames
