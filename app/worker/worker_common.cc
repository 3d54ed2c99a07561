// What the worker is on every system: its read limits, and the one line of
// an allocation that fails.

#include <cstdlib>
#include <limits>
#include <new>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/platform/error_output.h"
#include "app/worker/worker.h"

namespace unitnames {

unsigned readBackstopSeconds(unsigned timeLimitSeconds) {
  constexpr unsigned kFactor = 10;
  const unsigned most = std::numeric_limits<unsigned>::max() / kFactor;
  unsigned seconds = timeLimitSeconds < most ? timeLimitSeconds * kFactor : most * kFactor;
  // Only ever shortened, and never below the limit itself.
  if (const char* shorter = std::getenv(kReadBackstopVariable)) {
    const unsigned long asked = std::strtoul(shorter, nullptr, 10);
    if (asked >= timeLimitSeconds && asked < seconds) seconds = static_cast<unsigned>(asked);
  }
  return seconds;
}

int outOfMemoryIsOneLine(const std::string& mapPath, const std::function<int()>& work) {
  // Made first: once memory has run out, the line must need none.
  const std::string line = errorLine(mapPath, "out of memory");
  try {
    return work();
  } catch (const std::bad_alloc&) {
    writeErrorLine(line);
    return kExitFailure;
  }
}

}  // namespace unitnames
