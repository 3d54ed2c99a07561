// The worker's side of the worker process on Linux: what it closes and
// enters before the work, and what the work asks of the parent over the
// socket (worker_channel_linux.h, monitor_protocol_linux.h).

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/base/exit_status.h"
#include "app/base/run_clock.h"
#include "app/platform/error_output.h"
#include "app/platform/system_error.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/monitor_protocol_linux.h"
#include "app/worker/worker.h"
#include "app/worker/worker_channel_linux.h"

#ifdef UNITNAMES_SANITIZED  // set by the sanitized build
#include <sanitizer/common_interface_defs.h>
#endif

namespace unitnames {

namespace {

// Whether the sandbox is in place in this (worker) process.
bool sandboxEntered = false;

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

// Gives the worker /dev/null for standard input and output (the report
// comes over the socket anyway) and `errorPipe`, the parent's relay, for
// stderr, where there is one.
void takeStandardDescriptors(int errorPipe) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  if (errorPipe >= 0) dup2(errorPipe, STDERR_FILENO);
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

// Ends the worker once its work is done. Its report is closed and its stderr
// unbuffered, so past the C library's streams nothing is left to finish:
// the exit handlers and the libraries' destructors would only touch pages
// that the fork shares, each a fault, for a process about to go. The
// sanitized build keeps them, for the leak check of an unsandboxed worker.
[[noreturn]] void exitWorker(int status) {
#ifdef UNITNAMES_SANITIZED
  std::exit(status);
#else
  std::fflush(nullptr);
  _exit(status);
#endif
}

// The worker in the worker process: the parent guards its read from
// outside; here the archive library's stderr is discarded while it reads.
class WorkerProcess final : public Worker {
 public:
  // `discard`: /dev/null; `errorOutput`: a copy of the real stderr. With
  // either missing (-1), the library's stderr stays as it is.
  WorkerProcess(const std::string& mapPath, int socket, int discard, int errorOutput)
      : mapPath_(mapPath), socket_(socket), discard_(discard), errorOutput_(errorOutput) {}

  Status requestReport(UniqueFd* report) override;

  // Unanswered: a worker that fails to send it has its map's outcome
  // without the count.
  void tellRecordsWritten(std::uint64_t records) override {
    sendToMonitor(socket_, MessageType::kRecordsWritten, recordsWrittenPayload(records));
  }

  bool tellNewMapChecked() override {
    return sendToMonitor(socket_, MessageType::kNewMapChecked, {});
  }

 private:
  void beginGuardedRead() override {
    if (discard_ >= 0 && errorOutput_ >= 0) dup2(discard_, STDERR_FILENO);
  }
  void endGuardedRead() override {
    if (discard_ >= 0 && errorOutput_ >= 0) dup2(errorOutput_, STDERR_FILENO);
  }

  const std::string& mapPath_;
  int socket_;
  int discard_;
  int errorOutput_;
  bool reportRequested_ = false;
};

Status WorkerProcess::requestReport(UniqueFd* report) {
  if (reportRequested_) return Status::error("");
  reportRequested_ = true;
  if (!sendToMonitor(socket_, MessageType::kAskForReport, {})) {
    writeError(mapPath_, "cannot ask for the report: " + errnoWords(errno));
    return Status::error("");
  }
  // Static: on the stack, stack-clash protection would touch each of its
  // pages, a fault apiece in a freshly forked worker.
  static FrameRoom room;
  Frame answer;
  Violation violation = Violation::kNone;
  Taken taken = Taken::kNothing;
  do {
    taken = takeFrame(socket_, 0, true, &room, &answer, &violation);
  } while (taken == Taken::kNothing);
  markRunClock(RunClock::kReportReceived);
  // The parent has said why there is none, or has gone.
  if (taken != Taken::kFrame ||
      expectAnswer(MessageType::kAskForReport, answer) != Violation::kNone)
    return Status::error("");
  if (answer.type == static_cast<std::uint32_t>(MessageType::kReportRefused))
    return Status::refused("");
  if (answer.type != static_cast<std::uint32_t>(MessageType::kReport)) return Status::error("");
  *report = std::move(answer.descriptor);
  return Status::ok();
}

}  // namespace

void runInWorker(const WorkerPlan& plan, const WorkFunction& work, const WorkerChannel& channel,
                 pid_t parent) {
  // The worker must not outlive the parent, which may have died already.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kExitFailure);

  takeStandardDescriptors(channel.errorPipe);
  const int sanitizerReports = takeOverSanitizerReports();
  std::vector<int> kept = plan.keptDescriptors;
  kept.push_back(channel.socket);
  if (sanitizerReports >= 0) kept.push_back(sanitizerReports);
  closeInheritedDescriptors(kept);
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int errorOutput = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);

  // The sandbox's precondition (sandbox.h), set in every worker alike.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    writeError(plan.mapPath,
               "cannot enter the sandbox: cannot set no_new_privs: " + errnoWords(errno));
    _exit(kExitFailure);
  }
  markRunClock(RunClock::kEnteringSandbox);
  if (plan.sandboxed) {
    std::vector<int> readable = plan.readableFiles;
#ifdef UNITNAMES_SANITIZED
    // A sanitizer's report reads the memory map (see seccomp_filter.cc).
    readable.push_back(open("/proc/self/maps", O_PATH | O_CLOEXEC));
#endif
    const Status entered = enterSandbox(readable, channel.socket, plan.writableFile);
    if (!entered.isOk()) {
      writeError(plan.mapPath, "cannot enter the sandbox: " + entered.message());
      _exit(kExitFailure);
    }
    sandboxEntered = true;
  }
  WorkerProcess worker(plan.mapPath, channel.socket, discard, errorOutput);
  const int status = outOfMemoryIsOneLine(plan.mapPath, [&] { return work(worker); });
  exitWorker(status);
}

}  // namespace unitnames

#ifdef UNITNAMES_SANITIZED
// The leak check at exit needs calls that the sandbox forbids (a tracer
// thread that stops the others); a sandboxed worker skips it, and the
// sanitized suite checks leaks in runs without the sandbox.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer runtime looks up
extern "C" int __lsan_is_turned_off() { return unitnames::sandboxEntered ? 1 : 0; }

// The worker's fatal signals must end it, for the parent to see them, not
// the address sanitizer's own report. Its allocator fills blocks with zeros,
// as the program's malloc gives them elsewhere (platform/zeroed_heap_linux.cc),
// those of up to 64 MiB (the default fills 4 KiB, with 0xBE).
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer runtime looks up
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
         "malloc_fill_byte=0:max_malloc_fill_size=67108864";
}
#endif
