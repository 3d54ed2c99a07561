// Error codes of the archive library on POSIX systems: its own, else errno
// values.

#include <cerrno>
#include <system_error>

#include "app/map/archive_errors.h"

namespace unitnames {

std::string describeSystemError(unsigned long code) {
  if (code == EACCES) return "permission denied";
  const std::string words = std::generic_category().message(static_cast<int>(code));
  return words + " (error " + std::to_string(code) + ")";
}

}  // namespace unitnames
