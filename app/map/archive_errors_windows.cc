// Error codes of the archive library on Windows: its own, else those of
// GetLastError().

#include "app/map/archive_errors.h"
#include "app/platform/system_error.h"

namespace unitnames {

std::string describeSystemError(unsigned long code) { return windowsErrorWords(code); }

}  // namespace unitnames
