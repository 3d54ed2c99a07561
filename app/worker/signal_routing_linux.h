#ifndef UNITNAMES_APP_WORKER_SIGNAL_ROUTING_LINUX_H_
#define UNITNAMES_APP_WORKER_SIGNAL_ROUTING_LINUX_H_

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction, sigset_t are POSIX
#include <sys/types.h>

#include <iterator>

namespace unitnames {

// While the worker runs, the parent takes SIGCHLD, to learn of its end, and
// SIGINT, SIGTERM and SIGHUP, to pass them on, unless the program ignores or
// blocks them (as nohup does SIGHUP); then the worker inherits that. All of
// them are blocked but while the parent waits in ppoll(), so that none can
// come between a check and the wait.
class SignalRouting {
 public:
  SignalRouting();
  ~SignalRouting() { restore(); }
  SignalRouting(const SignalRouting&) = delete;
  SignalRouting& operator=(const SignalRouting&) = delete;

  // The dispositions and the mask as they were, in the worker from its
  // start and in the parent when the worker has ended.
  void restore() const;

  // Takes the routed signals (again), blocked but while waiting.
  void route() const;

  // Gives SIGINT, SIGTERM and SIGHUP back their earlier action for a while,
  // in which they end the parent as they would end any program; one that
  // came before and was not yet passed on is raised now. route() takes them
  // back.
  void yieldSignals() const;

  // The mask for the wait, under which the routed signals arrive.
  const sigset_t& waitMask() const { return waitMask_; }

  // Passes on to `worker` the forwarded signals that arrived since.
  void forwardArrived(pid_t worker) const;
  // Takes one of the forwarded signals that arrived since: its number, or 0.
  int takeArrived() const;

 private:
  static constexpr int kRouted[] = {SIGCHLD, SIGINT, SIGTERM, SIGHUP};

  sigset_t earlierMask_;
  sigset_t waitMask_;
  sigset_t routed_;
  struct sigaction earlierActions_[std::size(kRouted)];
};

// Ends this process by `signal`, as a child of it ended; returns 128 +
// signal only where the signal does not end it.
int endBySignal(int signal);

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_SIGNAL_ROUTING_LINUX_H_
