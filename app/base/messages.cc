#include "app/base/messages.h"

namespace unitnames {

std::string errorLine(const std::string& subject, const std::string& why) {
  return "unitnames: " + subject + ": " + why + "\n";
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
  }
  return readFailureLine(archivePath, "damaged archive (" + whatHappened + ")");
}

std::string sandboxViolationLine(const std::string& archivePath) {
  return readFailureLine(archivePath, "sandbox violation (a forbidden system call)");
}

}  // namespace unitnames
