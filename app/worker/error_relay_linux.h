#ifndef UNITNAMES_APP_WORKER_ERROR_RELAY_LINUX_H_
#define UNITNAMES_APP_WORKER_ERROR_RELAY_LINUX_H_

#include <string>

#include "app/platform/descriptor.h"

namespace unitnames {

// The worker's stderr, as the parent passes it on: the worker writes into a
// pipe, and the parent writes what comes out of it to its own stderr, line
// by line, each line as quotedForMessage() shows bytes from outside, so that
// a worker a map took over sends no control bytes to the terminal and no
// more than lines.
class ErrorRelay {
 public:
  // Opens the pipe; `valid()` is false when that failed (then the worker
  // keeps the parent's stderr).
  ErrorRelay();

  bool valid() const { return readEnd_.valid(); }
  // The worker's end, for its descriptor 2, and the parent's, to wait on.
  int workerEnd() const { return writeEnd_.get(); }
  int parentEnd() const { return readEnd_.get(); }
  // In the parent, once the worker runs.
  void closeWorkerEnd() { writeEnd_.reset(); }

  // Passes on the lines that have come; false once the worker's end is
  // closed and all is passed on.
  bool relay();
  // Passes on what is left once the worker has ended, a last line without
  // its line feed too.
  void finish();

 private:
  void passOn(const std::string& line);

  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  std::string pending_;  // the start of a line whose end has not come
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_ERROR_RELAY_LINUX_H_
