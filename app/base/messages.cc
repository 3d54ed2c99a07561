/*
 * Builds the one-line messages of a run and returns them as strings; nothing here writes to a
 * stream. The functions for archive faults put their cause into a reason and pass it through
 * readFailureLine to errorLine, which quotes the subject and adds the prefix and the line feed.
 * errorLineBody goes the other way and strips both again. Only the subject is quoted: a `why` goes
 * out byte for byte, so a caller must quote any outside bytes it puts there.
 */
#include "app/base/messages.h"

#include <algorithm>

namespace unitnames {

namespace {

// The cast matters where char is signed: bytes from 0x80 would be negative there and count as
// below 0x20, so that UTF-8 text would be escaped.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7F'; }

}  // namespace

std::string quotedForMessage(std::string_view bytes) {
  // A backslash or a quote alone does not bring on the quoted form: a'b comes back as it is, and
  // only a control byte somewhere in the text makes the escapes of both apply.
  if (std::none_of(bytes.begin(), bytes.end(), isControl)) return std::string(bytes);
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string quoted = "$'";
  for (const char c : bytes) {
    switch (c) {
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\x1B':
        quoted += "\\e";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\'':
        quoted += "\\'";
        break;
      default:
        if (isControl(c)) {
          const auto byte = static_cast<unsigned char>(c);
          quoted += "\\x";
          // The high half goes first, and both digits are always written: byte 0x07 gives \x07.
          quoted += kHexDigits[byte >> 4];
          quoted += kHexDigits[byte & 0x0F];
        } else {
          quoted += c;
        }
    }
  }
  quoted += '\'';
  return quoted;
}

std::string errorLine(const std::string& subject, const std::string& why) {
  return "unitnames: " + quotedForMessage(subject) + ": " + why + "\n";
}

std::string errorLineBody(const std::string& line) {
  const std::string_view start = "unitnames: ";
  std::string_view body = line;
  // A line without the prefix or the line feed keeps the rest as it is, and at most one line feed
  // is dropped.
  if (body.substr(0, start.size()) == start) body.remove_prefix(start.size());
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  return std::string(body);
}

std::string failedMapsLine(std::uint64_t failed, std::uint64_t total) {
  // The noun follows the total, not the failures: 1 of 3 gives "maps failed", 1 of 1 "map failed".
  return "unitnames: " + std::to_string(failed) + " of " + std::to_string(total) +
         (total == 1 ? " map failed\n" : " maps failed\n");
}

std::string mapProcessEndedLine(const std::string& mapPath, int signal) {
  return errorLine(mapPath,
                   "cannot export the map: its process ended by signal " + std::to_string(signal));
}

namespace {

std::string readFailureLine(const std::string& archivePath, const std::string& why) {
  return errorLine(archivePath, "cannot read the archive: " + why);
}

}  // namespace

std::string readFaultLine(const std::string& archivePath, ReadFault fault,
                          unsigned timeLimitSeconds) {
  std::string whatHappened;
  switch (fault) {
    case ReadFault::kCrashed:
      whatHappened = "the archive library crashed";
      break;
    case ReadFault::kAborted:
      whatHappened = "the archive library aborted";
      break;
    case ReadFault::kTimedOut:
      whatHappened = "reading took longer than " + std::to_string(timeLimitSeconds) + " seconds";
      break;
    case ReadFault::kStalled:
      whatHappened = "reading did not end within " + std::to_string(timeLimitSeconds) + " seconds";
      break;
  }
  return readFailureLine(archivePath, "damaged archive (" + whatHappened + ")");
}

std::string sandboxViolationLine(const std::string& archivePath) {
  return readFailureLine(archivePath, "sandbox violation (a forbidden system call)");
}

std::string protocolViolationLine(const std::string& archivePath, const std::string& why) {
  return readFailureLine(archivePath, "protocol violation (" + why + ")");
}

}  // namespace unitnames
