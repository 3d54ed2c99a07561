// The read guard on POSIX systems: handlers for the fatal signals on an
// alternate stack (so that a stack overflow is caught too), a timer of the
// process's processor time for the time limit and a real-time one for the
// backstop, all in place only while the guard is armed.

#include "app/worker/read_guard.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction, sigaltstack are POSIX
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <string>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/platform/descriptor.h"
#include "app/worker/fault_signals.h"
#include "app/worker/worker.h"

namespace unitnames {

namespace {

// And the timers' SIGPROF and SIGALRM.
constexpr std::size_t kGuardedSignalCount = std::size(kFaultSignals) + 2;

// What the handlers use, all prepared before they are installed: they only
// write these bytes and end the process, both async-signal-safe.
struct GuardState {
  std::string crashed;
  std::string aborted;
  std::string timedOut;
  std::string stalled;
  int errorOutput = STDERR_FILENO;  // the real stderr while the library's is discarded
  bool stderrDiverted = false;

  struct sigaction earlierActions[kGuardedSignalCount];
  sigset_t earlierMask;
  stack_t earlierStack;
  itimerval earlierProcessorTimer;
  itimerval earlierRealTimer;
};

GuardState state;

// Room for the handler even when a stack overflow brought it here.
alignas(16) char alternateStack[64 * 1024];

extern "C" void onGuardedSignal(int signal) {
  const std::string& message = signal == SIGPROF   ? state.timedOut
                               : signal == SIGALRM ? state.stalled
                               : signal == SIGABRT ? state.aborted
                                                   : state.crashed;
  writeAll(state.errorOutput, message);
  _exit(kExitFailure);
}

// Sends the library's own stderr output (assertion texts, heap checks) to
// /dev/null, keeping the real stderr for the one line of a fault.
void divertStderr() {
  const int realStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (realStderr < 0) return;
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (discard < 0 || dup2(discard, STDERR_FILENO) < 0) {
    if (discard >= 0) close(discard);
    close(realStderr);
    return;
  }
  close(discard);
  state.errorOutput = realStderr;
  state.stderrDiverted = true;
}

void restoreStderr() {
  if (!state.stderrDiverted) return;
  dup2(state.errorOutput, STDERR_FILENO);
  close(state.errorOutput);
  state.errorOutput = STDERR_FILENO;
  state.stderrDiverted = false;
}

int guardedSignal(std::size_t index) {
  if (index < std::size(kFaultSignals)) return kFaultSignals[index];
  return index == std::size(kFaultSignals) ? SIGPROF : SIGALRM;
}

itimerval once(unsigned seconds) {
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(seconds);
  return timer;
}

}  // namespace

ReadGuard::ReadGuard(const std::string& archivePath, unsigned timeLimitSeconds) {
  state.crashed = readFaultLine(archivePath, ReadFault::kCrashed, timeLimitSeconds);
  state.aborted = readFaultLine(archivePath, ReadFault::kAborted, timeLimitSeconds);
  state.timedOut = readFaultLine(archivePath, ReadFault::kTimedOut, timeLimitSeconds);
  const unsigned backstopSeconds = timeLimitSeconds > 0 ? readBackstopSeconds(timeLimitSeconds) : 0;
  state.stalled = readFaultLine(archivePath, ReadFault::kStalled, backstopSeconds);
  divertStderr();

  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, &state.earlierStack);

  struct sigaction action {};
  action.sa_handler = onGuardedSignal;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kGuardedSignalCount; ++i)
    sigaddset(&action.sa_mask, guardedSignal(i));
  for (std::size_t i = 0; i < kGuardedSignalCount; ++i) {
    sigaction(guardedSignal(i), &action, &state.earlierActions[i]);
  }
  // A signal mask inherited from the parent must not hold back the timer.
  sigprocmask(SIG_UNBLOCK, &action.sa_mask, &state.earlierMask);

  const itimerval limit = once(timeLimitSeconds);
  const itimerval backstop = once(backstopSeconds);
  setitimer(ITIMER_PROF, &limit, &state.earlierProcessorTimer);
  setitimer(ITIMER_REAL, &backstop, &state.earlierRealTimer);
}

ReadGuard::~ReadGuard() {
  setitimer(ITIMER_REAL, &state.earlierRealTimer, nullptr);
  setitimer(ITIMER_PROF, &state.earlierProcessorTimer, nullptr);
  sigprocmask(SIG_SETMASK, &state.earlierMask, nullptr);
  for (std::size_t i = 0; i < kGuardedSignalCount; ++i) {
    sigaction(guardedSignal(i), &state.earlierActions[i], nullptr);
  }
  sigaltstack(&state.earlierStack, nullptr);
  restoreStderr();
}

}  // namespace unitnames
