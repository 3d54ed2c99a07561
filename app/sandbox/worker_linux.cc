// The worker process on Linux: forked over a socket pair, sandboxed, and
// watched by the parent, which also opens the report for it and hands it
// the descriptor (SCM_RIGHTS), so that no report byte passes the parent.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction, sigprocmask are POSIX
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "app/driver.h"
#include "app/read_fault_lines.h"
#include "app/sandbox/sandbox.h"
#include "app/sandbox/worker.h"
#include "app/write_all.h"

#ifdef UNITNAMES_SANITIZED  // set by the sanitized build
#include <sanitizer/common_interface_defs.h>
#endif

namespace unitnames {

namespace {

// The messages on the socket, one byte each: the worker's request, and the
// parent's answer (the descriptor rides along) or its refusal.
constexpr char kAskForReport = 'R';
constexpr char kReportFollows = 'D';
constexpr char kNoReport = 'N';

// Signals that end the worker as a read failure while it reads.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Signals from outside that the parent passes on to the worker.
constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Whether the sandbox is in place in this (worker) process.
bool sandboxEntered = false;

std::string errnoText(int error) { return std::generic_category().message(error); }

void writeError(const std::string& line) { writeAll(STDERR_FILENO, line); }

bool isFaultSignal(int signal) {
  return std::find(std::begin(kFaultSignals), std::end(kFaultSignals), signal) !=
         std::end(kFaultSignals);
}

// Set by the handlers below, read by the parent between waits.
volatile sig_atomic_t forwardedArrived[std::size(kForwardedSignals)];

extern "C" void noteForwardedSignal(int signal) {
  for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i) {
    if (kForwardedSignals[i] == signal) forwardedArrived[i] = 1;
  }
}

// Only there so that SIGCHLD interrupts the wait.
extern "C" void noteWorkerEnded(int) {}

// While the worker runs, the parent takes SIGCHLD, to learn of its end, and
// SIGINT, SIGTERM and SIGHUP, to pass them on, unless the program ignores or
// blocks them (as nohup does SIGHUP); then the worker inherits that. All of
// them are blocked but while the parent waits in ppoll(), so that none can
// come between a check and the wait.
class SignalRouting {
 public:
  SignalRouting() {
    sigprocmask(SIG_BLOCK, nullptr, &earlierMask_);
    waitMask_ = earlierMask_;
    sigemptyset(&routed_);
    for (std::size_t i = 0; i < std::size(kRouted); ++i) {
      const int signal = kRouted[i];
      sigaction(signal, nullptr, &earlierActions_[i]);
      const bool forwarded = signal != SIGCHLD;
      if (forwarded &&
          (earlierActions_[i].sa_handler == SIG_IGN || sigismember(&earlierMask_, signal) == 1)) {
        continue;
      }
      struct sigaction action {};
      action.sa_handler = forwarded ? noteForwardedSignal : noteWorkerEnded;
      sigemptyset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
      sigaddset(&routed_, signal);
      sigdelset(&waitMask_, signal);
    }
    for (volatile sig_atomic_t& arrived : forwardedArrived) arrived = 0;
    sigprocmask(SIG_BLOCK, &routed_, nullptr);
  }

  ~SignalRouting() { restore(); }
  SignalRouting(const SignalRouting&) = delete;
  SignalRouting& operator=(const SignalRouting&) = delete;

  // The dispositions and the mask as they were, in the worker from its
  // start and in the parent when the worker has ended.
  void restore() const {
    for (std::size_t i = 0; i < std::size(kRouted); ++i) {
      if (sigismember(&routed_, kRouted[i]) == 1)
        sigaction(kRouted[i], &earlierActions_[i], nullptr);
    }
    sigprocmask(SIG_SETMASK, &earlierMask_, nullptr);
  }

  const sigset_t& waitMask() const { return waitMask_; }

  void forwardArrived(pid_t worker) const {
    for (std::size_t i = 0; i < std::size(kForwardedSignals); ++i) {
      if (forwardedArrived[i] == 0) continue;
      forwardedArrived[i] = 0;
      kill(worker, kForwardedSignals[i]);
    }
  }

 private:
  static constexpr int kRouted[] = {SIGCHLD, SIGINT, SIGTERM, SIGHUP};

  sigset_t earlierMask_;
  sigset_t waitMask_;
  sigset_t routed_;
  struct sigaction earlierActions_[std::size(kRouted)];
};

// The worker's standard descriptors must not be taken by the socket, whose
// place the worker's stderr handling would then take; a program started
// with one of them closed gets /dev/null there.
void openStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// A one-byte message on the socket with room for one descriptor beside it,
// for the parent to send the report in and the worker to receive it in.
// Its header points into itself, so it is neither copied nor moved.
struct DescriptorMessage {
  explicit DescriptorMessage(char message) : byte(message) {
    header.msg_iov = &content;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;

  char byte;
  iovec content{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
};

// ---- The parent's side.

struct Ending {
  int waitStatus = 0;
  bool timedOut = false;
  bool reportRequested = false;
};

void sendReport(int socket, const WorkerPlan& plan) {
  OpenedReport report;
  if (plan.openReport) {
    report = plan.openReport();
  } else {
    report.subject = plan.mapPath;
    report.why = "no report to write";
  }
  if (!report.descriptor.valid()) {
    writeError("unitnames: " + report.subject + ": " + report.why + "\n");
    send(socket, &kNoReport, 1, MSG_NOSIGNAL);
    return;
  }
  DescriptorMessage message(kReportFollows);
  cmsghdr* rights = CMSG_FIRSTHDR(&message.header);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  const int fd = report.descriptor.get();
  std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
  // A worker that has ended by now no longer needs it.
  sendmsg(socket, &message.header, MSG_NOSIGNAL);
}

// Reads what the worker sent; false once it has closed its end. Anything
// but a first request is ignored, as are descriptors (recv drops them).
bool takeMessage(int socket, const WorkerPlan& plan, Ending* ending) {
  char message[16];
  const ssize_t got = recv(socket, message, sizeof message, MSG_DONTWAIT);
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  if (got == 0) return false;
  if (!ending->reportRequested && got == 1 && message[0] == kAskForReport) {
    ending->reportRequested = true;
    sendReport(socket, plan);
  }
  return true;
}

void waitForEnd(pid_t worker, int* waitStatus) {
  while (waitpid(worker, waitStatus, 0) < 0 && errno == EINTR) {
  }
}

timespec toTimespec(std::chrono::steady_clock::duration left) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
  return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

// Answers the worker's request and passes signals on until it ends; kills
// it when it overruns the time limit before asking for the report.
Ending monitor(const WorkerPlan& plan, pid_t worker, int socket, const SignalRouting& routing) {
  using Clock = std::chrono::steady_clock;
  const bool limited = plan.readTimeLimitSeconds > 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(plan.readTimeLimitSeconds);
  Ending ending;
  bool listening = true;
  for (;;) {
    const pid_t ended = waitpid(worker, &ending.waitStatus, WNOHANG);
    if (ended == worker) return ending;
    if (ended < 0 && errno != EINTR) {
      // Not to be: the worker is this process's child and no one else's.
      ending.waitStatus = W_EXITCODE(kExitFailure, 0);
      return ending;
    }
    routing.forwardArrived(worker);

    timespec timeout{};
    const timespec* until = nullptr;
    if (limited && !ending.reportRequested) {
      const Clock::duration left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) {
        kill(worker, SIGKILL);
        waitForEnd(worker, &ending.waitStatus);
        ending.timedOut = true;
        return ending;
      }
      timeout = toTimespec(left);
      until = &timeout;
    }
    pollfd request{socket, POLLIN, 0};
    const int ready = ppoll(&request, listening ? 1 : 0, until, &routing.waitMask());
    if (ready <= 0 || !listening) continue;
    if ((request.revents & POLLIN) != 0) {
      listening = takeMessage(socket, plan, &ending);
    } else if ((request.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      listening = false;
    }
  }
}

// Ends this process by `signal`, as the worker ended; returns only if the
// signal does not end it.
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

int conclude(const WorkerPlan& plan, const Ending& ending) {
  if (ending.timedOut) {
    writeError(readFaultLine(plan.mapPath, ReadFault::kTimedOut, plan.readTimeLimitSeconds));
    return kExitFailure;
  }
  if (WIFEXITED(ending.waitStatus)) return WEXITSTATUS(ending.waitStatus);
  if (!WIFSIGNALED(ending.waitStatus)) return kExitFailure;
  const int signal = WTERMSIG(ending.waitStatus);
  if (plan.sandboxed && signal == SIGSYS) {
    writeError(sandboxViolationLine(plan.mapPath));
    return kExitFailure;
  }
  if (!ending.reportRequested && isFaultSignal(signal)) {
    const ReadFault fault = signal == SIGABRT ? ReadFault::kAborted : ReadFault::kCrashed;
    writeError(readFaultLine(plan.mapPath, fault, plan.readTimeLimitSeconds));
    return kExitFailure;
  }
  return endBySignal(signal);
}

// ---- The worker's side.

#ifdef UNITNAMES_SANITIZED
// The sanitizers' report file of this process, opened before the sandbox
// forbids it; -1 when reports go to stderr.
int takeOverSanitizerReports() {
  // Opens the report file for this process's own id as a side effect.
  const char* path = __sanitizer_get_report_path();
  if (path == nullptr || path[0] == '\0') return -1;
  const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  // The runtime takes the descriptor's number in a pointer.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): its interface
  if (fd >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  return fd;
}
#else
int takeOverSanitizerReports() { return -1; }
#endif

void closeRange(unsigned first, unsigned last) {
  if (first > last) return;
  if (close_range(first, last, 0) == 0) return;
  // Kernels before 5.9: close what /proc lists.
  std::vector<int> open;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    if (static_cast<unsigned>(fd) >= first && static_cast<unsigned>(fd) <= last) open.push_back(fd);
  }
  for (const int fd : open) close(fd);
}

// Closes every descriptor but 0, 1, 2 and `kept`.
void closeInheritedDescriptors(std::vector<int> kept) {
  kept.insert(kept.end(), {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO});
  std::sort(kept.begin(), kept.end());
  unsigned next = 0;
  for (const int fd : kept) {
    if (fd < 0 || static_cast<unsigned>(fd) < next) continue;
    if (static_cast<unsigned>(fd) > next) closeRange(next, static_cast<unsigned>(fd) - 1);
    next = static_cast<unsigned>(fd) + 1;
  }
  closeRange(next, ~0U);
}

[[noreturn]] void runInWorker(const WorkerPlan& plan, const WorkFunction& work,
                              Worker::Channel* channel, pid_t parent);

}  // namespace

struct Worker::Channel {
  std::string mapPath;
  int socket = -1;
  int discard = -1;      // /dev/null, for the archive library's stderr
  int errorOutput = -1;  // a copy of the real stderr
  bool reportRequested = false;
};

Worker::QuietReading::QuietReading(Worker* worker) : worker_(worker) {
  const Channel& channel = *worker_->channel_;
  if (channel.discard >= 0 && channel.errorOutput >= 0) dup2(channel.discard, STDERR_FILENO);
}

Worker::QuietReading::~QuietReading() {
  const Channel& channel = *worker_->channel_;
  if (channel.discard >= 0 && channel.errorOutput >= 0) dup2(channel.errorOutput, STDERR_FILENO);
}

UniqueFd Worker::requestReport() {
  Channel& channel = *channel_;
  if (channel.reportRequested) return {};
  channel.reportRequested = true;
  if (write(channel.socket, &kAskForReport, 1) != 1) {
    writeError("unitnames: " + channel.mapPath +
               ": cannot ask for the report: " + errnoText(errno) + "\n");
    return {};
  }
  DescriptorMessage message(0);
  ssize_t got = 0;
  do {
    got = recvmsg(channel.socket, &message.header, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  const cmsghdr* rights = got == 1 ? CMSG_FIRSTHDR(&message.header) : nullptr;
  if (message.byte == kReportFollows && rights != nullptr && rights->cmsg_level == SOL_SOCKET &&
      rights->cmsg_type == SCM_RIGHTS && rights->cmsg_len == CMSG_LEN(sizeof(int))) {
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(rights), sizeof fd);
    return UniqueFd(fd);
  }
  // The parent has said why (kNoReport), or has gone.
  return {};
}

namespace {

void runInWorker(const WorkerPlan& plan, const WorkFunction& work, Worker::Channel* channel,
                 pid_t parent) {
  // The worker must not outlive the parent, which may have died already.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kExitFailure);

  const int sanitizerReports = takeOverSanitizerReports();
  std::vector<int> kept = plan.keptDescriptors;
  kept.push_back(channel->socket);
  if (sanitizerReports >= 0) kept.push_back(sanitizerReports);
  closeInheritedDescriptors(kept);
  channel->discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  channel->errorOutput = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);

  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(kExitFailure);
  if (plan.sandboxed) {
    std::vector<std::string> readable = plan.readablePaths;
#ifdef UNITNAMES_SANITIZED
    // A sanitizer's report reads the memory map (see seccomp_filter.cc).
    readable.emplace_back("/proc/self/maps");
#endif
    const Status entered = enterSandbox(readable, channel->socket);
    if (!entered.isOk()) {
      writeError("unitnames: " + plan.mapPath + ": cannot enter the sandbox: " + entered.message() +
                 "\n");
      _exit(kExitFailure);
    }
    sandboxEntered = true;
  }
  Worker worker(channel);
  const int status = work(worker);
  std::exit(status);
}

}  // namespace

int runWorker(const WorkerPlan& plan, const WorkFunction& work) {
  openStandardDescriptors();
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
    writeError("unitnames: " + plan.mapPath +
               ": cannot start the reading process: " + errnoText(errno) + "\n");
    return kExitFailure;
  }
  UniqueFd parentEnd(sockets[0]);
  UniqueFd workerEnd(sockets[1]);
  // Nothing buffered may be written twice, by both processes.
  std::fflush(nullptr);
  const pid_t parent = getpid();

  Ending ending;
  {
    const SignalRouting routing;
    const pid_t worker = fork();
    if (worker < 0) {
      writeError("unitnames: " + plan.mapPath +
                 ": cannot start the reading process: " + errnoText(errno) + "\n");
      return kExitFailure;
    }
    if (worker == 0) {
      routing.restore();
      parentEnd.reset();
      Worker::Channel channel;
      channel.mapPath = plan.mapPath;
      channel.socket = workerEnd.get();
      runInWorker(plan, work, &channel, parent);
    }
    workerEnd.reset();
    ending = monitor(plan, worker, parentEnd.get(), routing);
  }
  return conclude(plan, ending);
}

}  // namespace unitnames

#ifdef UNITNAMES_SANITIZED
// The leak check at exit needs calls that the sandbox forbids (a tracer
// thread that stops the others); a sandboxed worker skips it, and the
// sanitized suite checks leaks in runs without the sandbox.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer runtime looks up
extern "C" int __lsan_is_turned_off() { return unitnames::sandboxEntered ? 1 : 0; }

// The worker's fatal signals must end it, for the parent to see them, not
// the address sanitizer's own report.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer runtime looks up
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}
#endif
