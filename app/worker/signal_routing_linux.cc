// The parent's handling of signals while its worker runs.

#include "app/worker/signal_routing_linux.h"

#include <cstddef>

namespace unitnames {

namespace {

// Signals from outside that the parent passes on to the worker.
constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Set by the handlers below, read by the parent between waits.
volatile sig_atomic_t forwardedArrived[std::size(kForwardedSignals)];

extern "C" void noteForwardedSignal(int signal) {
  for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i) {
    if (kForwardedSignals[i] == signal) forwardedArrived[i] = 1;
  }
}

// Only there so that SIGCHLD interrupts the wait.
extern "C" void noteWorkerEnded(int) {}

}  // namespace

SignalRouting::SignalRouting() {
  // With no new set given this changes nothing and only reads the current mask.
  sigprocmask(SIG_BLOCK, nullptr, &earlierMask_);
  waitMask_ = earlierMask_;
  sigemptyset(&routed_);
  for (std::size_t i = 0; i < std::size(kRouted); ++i) {
    const int signal = kRouted[i];
    sigaction(signal, nullptr, &earlierActions_[i]);
    const bool forwarded = signal != SIGCHLD;
    // A signal left out of routed_ here is skipped by route() and restore() alike, so its
    // disposition stays untouched. SIGCHLD is taken even if ignored or blocked, since the wait
    // needs it.
    if (forwarded &&
        (earlierActions_[i].sa_handler == SIG_IGN || sigismember(&earlierMask_, signal) == 1)) {
      continue;
    }
    sigaddset(&routed_, signal);
    sigdelset(&waitMask_, signal);
  }
  for (volatile sig_atomic_t& arrived : forwardedArrived) arrived = 0;
  route();
}

void SignalRouting::route() const {
  for (const int signal : kRouted) {
    if (sigismember(&routed_, signal) != 1) continue;
    struct sigaction action {};
    action.sa_handler = signal != SIGCHLD ? noteForwardedSignal : noteWorkerEnded;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  // Blocked only after the handlers are in place: a forwarded signal that comes in between sets
  // its flag.
  sigprocmask(SIG_BLOCK, &routed_, nullptr);
}

// The earlier actions must be back before raise(), or the signal would only set its flag again.
void SignalRouting::yieldSignals() const {
  restore();
  for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i) {
    if (forwardedArrived[i] == 0) continue;
    forwardedArrived[i] = 0;
    raise(kForwardedSignals[i]);
  }
}

// Actions go back before the mask, so that a signal still pending from the blocked time meets its
// earlier action once unblocked, not the handler here.
void SignalRouting::restore() const {
  for (std::size_t i = 0; i < std::size(kRouted); ++i) {
    if (sigismember(&routed_, kRouted[i]) == 1) sigaction(kRouted[i], &earlierActions_[i], nullptr);
  }
  sigprocmask(SIG_SETMASK, &earlierMask_, nullptr);
}

// A flag holds no count: two SIGINTs noted before this call reach the worker as one.
void SignalRouting::forwardArrived(pid_t worker) const {
  for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i) {
    if (forwardedArrived[i] == 0) continue;
    forwardedArrived[i] = 0;
    kill(worker, kForwardedSignals[i]);
  }
}

// Takes the first set flag in table order, SIGINT before SIGTERM before SIGHUP; the others stay
// set for a later call.
int SignalRouting::takeArrived() const {
  for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i) {
    if (forwardedArrived[i] == 0) continue;
    forwardedArrived[i] = 0;
    return kForwardedSignals[i];
  }
  return 0;
}

// Needs both the default action and an unblocked signal, since raise() on a blocked one would
// leave it pending. If SIGINT (2) does not end the process, the result is 130.
int endBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  return 128 + signal;
}

}  // namespace unitnames
