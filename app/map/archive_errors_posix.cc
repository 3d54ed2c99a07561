// Error codes of the archive library on POSIX systems: its own, else errno
// values.

#include "app/map/archive_errors.h"
#include "app/platform/system_error.h"

namespace unitnames {

std::string describeSystemError(unsigned long code) { return errnoWords(static_cast<int>(code)); }

}  // namespace unitnames
