#ifndef UNITNAMES_APP_BASE_STATUS_H_
#define UNITNAMES_APP_BASE_STATUS_H_

#include <string>
#include <utility>

#include "app/base/exit_status.h"

namespace unitnames {

// The result of a step that can fail: ok, or a failure that carries the exit
// status it ends the run with and a message.
//
// The message says what failed and why, ready to follow
// "unitnames: <subject>: " on stderr. It may be empty where the line has been
// written already; the failure stays a failure, of its kind.
class Status {
 public:
  static Status ok() { return {}; }
  // Status 1: the map could not be read, or the report not written.
  static Status error(std::string message) { return {kExitFailure, std::move(message)}; }
  // Status 64, as for a usage error: what was asked is refused before
  // anything is read or written (a report over the map, a path that the
  // archive library would take for two).
  static Status refused(std::string message) { return {kExitUsage, std::move(message)}; }

  bool isOk() const { return exitStatus_ == kExitSuccess; }
  // The status the run ends with for this: kExitSuccess when ok.
  ExitStatus exitStatus() const { return exitStatus_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  Status(ExitStatus exitStatus, std::string message)
      : exitStatus_(exitStatus), message_(std::move(message)) {}

  ExitStatus exitStatus_ = kExitSuccess;
  std::string message_;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_BASE_STATUS_H_
