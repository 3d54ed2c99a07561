/*
 * One helper puts the shared text and the line feed around each cause, so the three lines differ
 * only within the parentheses; a limit of 10 gives "(reading took longer than 10 seconds)".
 */
#include "app/read_guard_messages.h"

namespace unitnames {

namespace {

std::string failureLine(const std::string& archivePath, const std::string& whatHappened) {
  return "unitnames: " + archivePath + ": cannot read the archive: damaged archive (" +
         whatHappened + ")\n";
}

}  // namespace

ReadGuardMessages readGuardMessages(const std::string& archivePath, unsigned timeLimitSeconds) {
  return {failureLine(archivePath, "the archive library crashed"),
          failureLine(archivePath, "the archive library aborted"),
          failureLine(archivePath,
                      "reading took longer than " + std::to_string(timeLimitSeconds) + " seconds")};
}

}  // namespace unitnames
