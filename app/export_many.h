#ifndef UNITNAMES_APP_EXPORT_MANY_H_
#define UNITNAMES_APP_EXPORT_MANY_H_

// A run of many maps: runs in the process that the program starts in, which
// takes the maps in their order, checks their reports, starts each map's
// export (export_parent.h) in a process of its own where the system has
// them (app/worker/map_processes.h), at most -j at once, and puts their
// records into the report in the maps' order.

#include "app/options.h"

namespace unitnames {

// Exports every map of `many`, each as `options` says; returns the run's
// exit status: 1 if any map could not be read or its report not written,
// else 2 if any map's unit data ended early, else 0; 64 for reports that
// conflict, known before anything is read. Each map that fails has its
// line on stderr, and the last line counts them.
int runManyMaps(const Options& options, const ManyMaps& many);

}  // namespace unitnames

#endif  // UNITNAMES_APP_EXPORT_MANY_H_
