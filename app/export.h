#ifndef UNITNAMES_APP_EXPORT_H_
#define UNITNAMES_APP_EXPORT_H_

#include "app/options.h"

namespace unitnames {

// Exports the unit names of the map at `options.mapPath` into the report,
// and returns the exit status (app/base/exit_status.h). The entries are
// read before the report is created, so a map that cannot be read leaves an
// existing report untouched; a report path that leads to the map itself, or
// to one of its entries, is refused before anything is read. Failures are
// reported on stderr as one line each.
int runExport(const Options& options);

}  // namespace unitnames

#endif  // UNITNAMES_APP_EXPORT_H_
