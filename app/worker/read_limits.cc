/*
 * Derives a read's wall-clock backstop from its processor-time limit, capping the product instead
 * of letting it wrap, and lets an environment variable lower the result.
 */
#include <cstdlib>
#include <limits>

#include "app/worker/worker.h"

namespace unitnames {

unsigned readBackstopSeconds(unsigned timeLimitSeconds) {
  constexpr unsigned kFactor = 10;
  const unsigned most = std::numeric_limits<unsigned>::max() / kFactor;
  unsigned seconds = timeLimitSeconds < most ? timeLimitSeconds * kFactor : most * kFactor;
  // Only ever shortened, and never below the limit itself.
  if (const char* shorter = std::getenv(kReadBackstopVariable)) {
    // Text that is no number parses as 0, below any nonzero limit, so it changes nothing.
    const unsigned long asked = std::strtoul(shorter, nullptr, 10);
    if (asked >= timeLimitSeconds && asked < seconds) seconds = static_cast<unsigned>(asked);
  }
  return seconds;
}

}  // namespace unitnames
