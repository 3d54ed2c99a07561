#ifndef UNITNAMES_APP_DRIVER_H_
#define UNITNAMES_APP_DRIVER_H_

#include "app/options.h"

namespace unitnames {

// Exit statuses of a run.
enum ExitStatus : int {
  kExitSuccess = 0,            // the report is complete
  kExitFailure = 1,            // the map could not be read, or the report not written
  kExitUnitDataEndsEarly = 2,  // the report holds the lines before the damage
  kExitUsage = 64,             // the command line is wrong (sysexits.h's EX_USAGE)
};

// Exports the unit names of the map at `options.mapPath` into the report.
// The entries are read before the report is created, so a map that cannot be
// read leaves an existing report untouched; a report path that leads to the
// map itself, or to one of its entries, is refused before anything is read.
// Failures are reported on stderr as one line each.
int runExport(const Options& options);

}  // namespace unitnames

#endif  // UNITNAMES_APP_DRIVER_H_
