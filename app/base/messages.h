#ifndef UNITNAMES_APP_BASE_MESSAGES_H_
#define UNITNAMES_APP_BASE_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace unitnames {

// How bytes from outside (a path, an argument, a line of the worker's) show
// in a message, so that one message stays one line and sends no control to
// the terminal: as they are, unless they hold a byte below 0x20 or DEL
// (0x7F). Then in the shell's $'...' form, which bash, zsh, ksh and
// POSIX.1-2024 sh read back as the same bytes: \n \r \t \e, \\ and \' for
// the backslash and the quote, and \xHH (lower-case hexadecimal digits) for
// the other such bytes; every other byte, those from 0x80 too, as it is.
std::string quotedForMessage(std::string_view bytes);

// The one form of every line on stderr: "unitnames: <subject>: <why>\n",
// the subject (a path, an argument) quoted by quotedForMessage. `why` is a
// Status's message, or the like: the program's own words.
std::string errorLine(const std::string& subject, const std::string& why);

// What a line of that form says after "unitnames: ", without its line feed:
// a map's message in its outcome object.
std::string errorLineBody(const std::string& line);

// The last line of a run of many maps where some failed:
//   "unitnames: 3 of 1000 maps failed\n".
std::string failedMapsLine(std::uint64_t failed, std::uint64_t total);

// The line for a map of many whose own process ended by `signal` after its
// worker had read the map (a fault of the program's, not of the map's):
//   "unitnames: <map>: cannot export the map: its process ended by signal 11\n".
std::string mapProcessEndedLine(const std::string& mapPath, int signal);

// What ended a read of the archive that the archive library did not survive.
enum class ReadFault {
  kCrashed,   // a fatal signal: a bad address, an illegal instruction, ...
  kAborted,   // abort(): a failed assertion or heap check
  kTimedOut,  // the read ran past its time limit, in processor time
  kStalled,   // the read ran past the backstop on the wall clock
};

// The one line on stderr for such a read, a read failure like any other:
//   "unitnames: <archive>: cannot read the archive: damaged archive (<what>)\n".
// `timeLimitSeconds` is the limit that a read of kTimedOut or kStalled ran
// past.
std::string readFaultLine(const std::string& archivePath, ReadFault fault,
                          unsigned timeLimitSeconds);

// The line for a reading process that the sandbox ended because it made a
// system call that reading a map never needs:
//   "unitnames: <archive>: cannot read the archive: sandbox violation (...)\n".
std::string sandboxViolationLine(const std::string& archivePath);

// The line for a reading process that broke the protocol with its parent
// (sent a message out of order, or a malformed one), which a map that took
// it over may make it do; `why` names the fault ("a message out of order"):
//   "unitnames: <archive>: cannot read the archive: protocol violation (<why>)\n".
std::string protocolViolationLine(const std::string& archivePath, const std::string& why);

}  // namespace unitnames

#endif  // UNITNAMES_APP_BASE_MESSAGES_H_
