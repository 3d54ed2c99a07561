#ifndef UNITNAMES_APP_DRIVER_H_
#define UNITNAMES_APP_DRIVER_H_

#include <string>

namespace unitnames {

// Exit statuses of a run.
enum ExitStatus : int {
  kExitSuccess = 0,            // the report is complete
  kExitFailure = 1,            // the archive could not be read, or the report not written
  kExitUnitDataEndsEarly = 2,  // the report holds the lines before the damage
};

inline constexpr char kReportName[] = "out.txt";

// Exports the unit names of the map at `archivePath` into "out.txt" in the
// current directory. Both entries are read before the report is created, so
// a map that cannot be read leaves an existing report untouched. Failures
// are reported on stderr as one line each.
int runExport(const std::string& archivePath);

}  // namespace unitnames

#endif  // UNITNAMES_APP_DRIVER_H_
