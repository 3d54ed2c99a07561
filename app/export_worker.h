#ifndef UNITNAMES_APP_EXPORT_WORKER_H_
#define UNITNAMES_APP_EXPORT_WORKER_H_

// The worker's side of an export: runs in the worker process (on Linux, in
// its sandbox), which reads the map and writes the report that the parent
// opened for it (export_parent.h). Where the system has no worker processes,
// it runs in the program's own process under the read guard.

#include <string>

#include "app/map/map_source.h"
#include "app/worker/worker.h"
#include "mapdata/unit_names.h"

namespace unitnames {

// What the worker is to make of the map, as the parent planned it.
struct WorkerExport {
  std::string mapPath;     // as the user named it, for the messages
  std::string reportPath;  // likewise
  RecordForm recordForm;
  // Whether the parent is told how many records the report holds: for a
  // map of many, whose outcome counts them.
  bool countsRecords = false;
};

// Exports in the worker: reads the map, builds the string table, asks the
// parent for the report and walks the unit data into it. Returns the exit
// status; every failure is its line on stderr.
int exportInWorker(const WorkerExport& task, MapSource& map, Worker& worker);

}  // namespace unitnames

#endif  // UNITNAMES_APP_EXPORT_WORKER_H_
