// Error codes of the archive library on Windows: its own, else those of
// GetLastError().

#include <windows.h>

#include <system_error>

#include "app/map/archive_errors.h"

namespace unitnames {

std::string describeSystemError(unsigned long code) {
  if (code == ERROR_PATH_NOT_FOUND) return "no such folder";
  const std::string words = std::system_category().message(static_cast<int>(code));
  return words + " (error " + std::to_string(code) + ")";
}

}  // namespace unitnames
