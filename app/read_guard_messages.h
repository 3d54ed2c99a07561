#ifndef UNITNAMES_APP_READ_GUARD_MESSAGES_H_
#define UNITNAMES_APP_READ_GUARD_MESSAGES_H_

#include <string>

namespace unitnames {

// The lines that a read guard writes when it ends the program, one for each
// way the archive library can fail, made before the guard is armed: its
// handlers only write one of them and end the process.
struct ReadGuardMessages {
  std::string crashed;
  std::string aborted;
  std::string timedOut;
};

// Each line reads
//   "unitnames: <archive>: cannot read the archive: damaged archive (<what>)"
// and ends with a line feed.
ReadGuardMessages readGuardMessages(const std::string& archivePath, unsigned timeLimitSeconds);

}  // namespace unitnames

#endif  // UNITNAMES_APP_READ_GUARD_MESSAGES_H_
