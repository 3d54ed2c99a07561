#ifndef UNITNAMES_APP_EXPORT_PARENT_H_
#define UNITNAMES_APP_EXPORT_PARENT_H_

// The parent's side of an export: runs in the process that the program
// starts in, which opens the map and the report but leaves reading the map
// to the worker (export_worker.h). Where the system has no worker processes
// (app/worker/worker.h), both sides run in this one process.

#include "app/options.h"

namespace unitnames {

// Exports the unit names of the map at `options.mapPath` into the report;
// returns the exit status (app/base/exit_status.h).
//
// Opens the map, refuses a report path that leads to the map itself or to
// one of its entries, plans the worker and runs it, opens the report when
// the worker asks for it, and concludes with the worker's status. The report
// is refused before anything is read, and opened only after the entries were
// read, so a map that cannot be read leaves an existing report untouched.
// Every failure is one line on stderr.
int runExport(const Options& options);

}  // namespace unitnames

#endif  // UNITNAMES_APP_EXPORT_PARENT_H_
