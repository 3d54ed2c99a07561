#ifndef UNITNAMES_APP_MAP_ARCHIVE_ERRORS_H_
#define UNITNAMES_APP_MAP_ARCHIVE_ERRORS_H_

#include <string>

#include "app/base/status.h"

namespace unitnames {

// Words for an error code that the archive library leaves in GetLastError().
std::string describeArchiveError(unsigned long code);

// "<whatFailed>: <words>" for the code that the archive library's last
// call left, as a failure (status 1).
Status lastArchiveError(const std::string& whatFailed);

// The system's half (archive_errors_posix.cc, archive_errors_windows.cc):
// words for a code that is the operating system's own, which the library
// passes on.
std::string describeSystemError(unsigned long code);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_ARCHIVE_ERRORS_H_
