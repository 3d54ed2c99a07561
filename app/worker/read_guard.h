#ifndef UNITNAMES_APP_WORKER_READ_GUARD_H_
#define UNITNAMES_APP_WORKER_READ_GUARD_H_

#include <string>

namespace unitnames {

// Turns a crash, an abort or a hang of the archive library into an ordinary
// read failure while it is alive: one line on stderr,
//   "unitnames: <archive>: cannot read the archive: damaged archive (<what>)",
// and exit status 1. The library runs in this process, so a good map pays
// nothing for it; it is armed only around the reading of the archive, so the
// program's own faults elsewhere stay faults. Library output to stderr while
// armed (such as an assertion's text) is discarded, keeping that one line.
class ReadGuard {
 public:
  // Arms the guard for reading `archivePath`, for at most
  // `timeLimitSeconds` of processor time (0: no time limit) and the
  // backstop's time on the wall clock (readBackstopSeconds() in worker.h).
  // One guard at a time.
  ReadGuard(const std::string& archivePath, unsigned timeLimitSeconds);
  // Disarms it: the earlier signal handlers, signal stack, timer and stderr
  // come back.
  ~ReadGuard();
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_READ_GUARD_H_
