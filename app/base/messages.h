#ifndef UNITNAMES_APP_BASE_MESSAGES_H_
#define UNITNAMES_APP_BASE_MESSAGES_H_

#include <string>

namespace unitnames {

// The one form of every line on stderr: "unitnames: <subject>: <why>\n".
// `why` is a Status's message, or the like.
std::string errorLine(const std::string& subject, const std::string& why);

// What ended a read of the archive that the archive library did not survive.
enum class ReadFault {
  kCrashed,   // a fatal signal: a bad address, an illegal instruction, ...
  kAborted,   // abort(): a failed assertion or heap check
  kTimedOut,  // the read ran past its time limit
};

// The one line on stderr for such a read, a read failure like any other:
//   "unitnames: <archive>: cannot read the archive: damaged archive (<what>)\n".
// `timeLimitSeconds` is the limit that a read of kTimedOut ran past.
std::string readFaultLine(const std::string& archivePath, ReadFault fault,
                          unsigned timeLimitSeconds);

// The line for a reading process that the sandbox ended because it made a
// system call that reading a map never needs:
//   "unitnames: <archive>: cannot read the archive: sandbox violation (...)\n".
std::string sandboxViolationLine(const std::string& archivePath);

}  // namespace unitnames

#endif  // UNITNAMES_APP_BASE_MESSAGES_H_
