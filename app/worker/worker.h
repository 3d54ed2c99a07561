#ifndef UNITNAMES_APP_WORKER_WORKER_H_
#define UNITNAMES_APP_WORKER_WORKER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/platform/descriptor.h"

namespace unitnames {

// How long reading an archive of `archiveBytes` bytes may take, in seconds
// of the reading process's (or thread's) processor time, which stands still
// while the machine is busy elsewhere or the program is stopped. A good map
// reads in milliseconds, so the limit only needs to end an endless loop in
// reasonable time while never cutting a slow honest read:
// the base covers start-up and a cold cache on a loaded 2-core CI machine
// (or a sanitizer build, several times slower), and a second per MiB is
// more than ten times what the slowest decompression there (bzip2) needs
// for an entry that fills the whole archive.
constexpr unsigned readTimeLimitSeconds(std::uintmax_t archiveBytes) {
  constexpr unsigned kBaseSeconds = 10;
  constexpr std::uintmax_t kBytesPerSecond = std::uintmax_t{1} << 20;
  constexpr std::uintmax_t kMostSeconds = std::uintmax_t{24} * 60 * 60;
  const std::uintmax_t extra = archiveBytes / kBytesPerSecond;
  return static_cast<unsigned>(extra < kMostSeconds ? kBaseSeconds + extra
                                                    : kBaseSeconds + kMostSeconds);
}

// A reader taken over by a map may wait instead of working (in a lock, or a
// read that never returns), so that its processor time stands still: a
// backstop on the wall clock ends it too, ten times the time limit. The
// variable shortens it, for the tests.
inline constexpr char kReadBackstopVariable[] = "UNITNAMES_TEST_READ_BACKSTOP_SECONDS";
unsigned readBackstopSeconds(unsigned timeLimitSeconds);

// The report as the parent opened it: a descriptor open for writing, or the
// failure, for the line "unitnames: <subject>: <why>" and its exit status
// (Status::refused for a report refused).
struct OpenedReport {
  UniqueFd descriptor;
  std::string subject;
  Status status = Status::ok();
};

// What the parent tells the worker to do.
struct WorkerPlan {
  // The map as the user named it, for the lines of a read that failed.
  std::string mapPath;
  // How long the worker may take until it asks for the report, in seconds
  // of its processor time (and ten times as long on the wall clock); 0: no
  // limit.
  unsigned readTimeLimitSeconds = 0;
  // The only files the sandboxed worker may open (read only), by their
  // descriptors: the archive. Each is among the kept descriptors too.
  std::vector<int> readableFiles;
  // Descriptors the parent opened that the worker keeps (for a folder map,
  // its entry files); every other one but 0, 1 and 2 is closed in it.
  std::vector<int> keptDescriptors;
  // The new map's temporary file, for a worker that writes one: the one file
  // that the sandboxed worker may open read-write (by its descriptor, among
  // the kept ones) and write; -1: none.
  int writableFile = -1;
  // false: no Landlock and no seccomp, but the worker and its monitor alike.
  bool sandboxed = true;
  // Runs in the parent when the worker asks for the report: creates it, or
  // hands over a duplicate of standard output. The parent closes its copy.
  std::function<OpenedReport()> openReport;
  // Runs in the parent when the worker, a map's of many, says how many
  // records its report holds; unset for a run of one map.
  std::function<void(std::uint64_t records)> recordsWritten;
  // Runs in the parent when the worker says that the new map is written and
  // has passed every check: only then may the parent hand it over.
  std::function<void()> newMapChecked;
};

// The worker's side: what the work function can ask for. Each system has
// its own: a process of its own on Linux (worker_linux.cc), the work in
// process elsewhere (worker_in_process.cc).
class Worker {
 public:
  // Guards the archive library's read of the map for as long as it lives.
  // What the library writes to stderr (an assertion's text, a heap check)
  // is discarded, so that a fault leaves the guard's one line; where the map
  // is read in process, the read guard is armed too (a worker process is
  // guarded from outside: runWorker()). The worker's own messages go to
  // stderr after it.
  class GuardedRead {
   public:
    ~GuardedRead() { worker_->endGuardedRead(); }
    GuardedRead(const GuardedRead&) = delete;
    GuardedRead& operator=(const GuardedRead&) = delete;

   private:
    friend class Worker;
    explicit GuardedRead(Worker* worker) : worker_(worker) { worker_->beginGuardedRead(); }
    Worker* worker_;
  };

  GuardedRead guardRead() { return GuardedRead(this); }

  // Asks the parent for the report, once, after both entries were read:
  // from here on the time limit is gone and a fault is the program's own.
  // Puts a descriptor open for writing in `*report`; else the failure that
  // the work ends with (the report could not be opened, or was refused),
  // whose line is on stderr already: its message may be empty.
  virtual Status requestReport(UniqueFd* report) = 0;

  // Tells the parent, once the report is closed, how many records it holds
  // (WorkerPlan::recordsWritten).
  virtual void tellRecordsWritten(std::uint64_t records) = 0;

  // Tells the parent that the new map is written and has passed every
  // check (WorkerPlan::newMapChecked); false when it could not be told.
  virtual bool tellNewMapChecked() = 0;

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

 protected:
  // Made by runWorker() alone.
  Worker() = default;
  virtual ~Worker() = default;

 private:
  virtual void beginGuardedRead() = 0;
  virtual void endGuardedRead() = 0;
};

// The work that reads the map and writes the report; returns the program's
// exit status.
using WorkFunction = std::function<int(Worker&)>;

// Runs `work` and returns its status; where an allocation fails in it (and
// memory that the failed step held is given back as it unwinds), the line
// "unitnames: <map>: out of memory" and status 1 instead, written without
// allocating. Allocations that report failure themselves (an entry's
// buffer) have their own line.
int outOfMemoryIsOneLine(const std::string& mapPath, const std::function<int()>& work);

// Runs `work` in a worker process under the sandbox of `plan` and monitors
// it; returns the exit status for the program, or ends the program as the
// worker ended:
// - Until the worker asks for the report, the read guard's rules hold from
//   outside: a worker killed by a fault signal (SIGSEGV, SIGBUS, SIGILL,
//   SIGFPE, SIGABRT), or one that overran the time limit or the backstop
//   (the parent kills it), ends in the guard's read failure line and status
//   1.
// - After the request there is no time limit, and a worker ended by a
//   signal, a fault of the program's own, ends the program by that signal.
// - SIGINT, SIGTERM and SIGHUP go to the worker as well; a worker they end is
//   no crash, and the program ends by the same signal.
// - A worker that the sandbox ended gives the sandbox violation line and
//   status 1; one that exits gives its exit status.
// Where there are no worker processes, `work` runs in this process under
// the read guard (see GuardedRead).
int runWorker(const WorkerPlan& plan, const WorkFunction& work);

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_WORKER_H_
