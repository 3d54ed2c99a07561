#ifndef UNITNAMES_APP_READ_GUARD_H_
#define UNITNAMES_APP_READ_GUARD_H_

#include <cstdint>
#include <string>

namespace unitnames {

// How long reading an archive of `archiveBytes` bytes may take, in seconds.
// A good map reads in milliseconds, so the limit only needs to end an
// endless loop in reasonable time while never cutting a slow honest read:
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

// Turns a crash, an abort or a hang of the archive library into an ordinary
// read failure while it is alive: one line on stderr,
//   "unitnames: <archive>: cannot read the archive: damaged archive (<what>)",
// and exit status 1. The library runs in this process, so a good map pays
// nothing for it; it is armed only around the reading of the archive, so the
// program's own faults elsewhere stay faults. Library output to stderr while
// armed (such as an assertion's text) is discarded, keeping that one line.
// Where the platform offers no such means, the guard does nothing.
class ReadGuard {
 public:
  // Arms the guard for reading `archivePath`, for at most
  // `timeLimitSeconds` (0: no time limit). One guard at a time.
  ReadGuard(const std::string& archivePath, unsigned timeLimitSeconds);
  // Disarms it: the earlier signal handlers, signal stack, timer and stderr
  // come back.
  ~ReadGuard();  // NOLINT(performance-trivially-destructible): empty only in the stand-in
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_READ_GUARD_H_
