#include "app/worker/error_relay_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "app/base/messages.h"
#include "app/platform/error_output.h"

namespace unitnames {

namespace {

// A line longer than this is passed on in pieces of it, so that what the
// parent keeps stays small.
constexpr std::size_t kLongestLine = 4096;

}  // namespace

ErrorRelay::ErrorRelay() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readEnd_.reset(ends[0]);
  writeEnd_.reset(ends[1]);
  // The worker's end blocks, as a stderr does.
  fcntl(ends[1], F_SETFL, 0);
}

void ErrorRelay::passOn(const std::string& line) { writeErrorLine(quotedForMessage(line) + "\n"); }

bool ErrorRelay::relay() {
  char bytes[4096];
  for (;;) {
    const ssize_t got = read(readEnd_.get(), bytes, sizeof bytes);
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == '\n') {
        passOn(pending_);
        pending_.clear();
        continue;
      }
      pending_.push_back(bytes[i]);
      if (pending_.size() == kLongestLine) {
        passOn(pending_);
        pending_.clear();
      }
    }
  }
}

void ErrorRelay::finish() {
  if (!valid()) return;
  // A worker that has ended writes no more: what the pipe holds is all
  // (should a process it left hold the pipe open, there is no waiting for it).
  relay();
  if (!pending_.empty()) passOn(pending_);
  pending_.clear();
}

}  // namespace unitnames
