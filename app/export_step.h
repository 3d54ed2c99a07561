#ifndef UNITNAMES_APP_EXPORT_STEP_H_
#define UNITNAMES_APP_EXPORT_STEP_H_

#include <string>

#include "app/map/map_source.h"
#include "app/worker/worker.h"
#include "mapdata/unit_names.h"

namespace unitnames {

// What the worker is to make of the map.
struct ExportStep {
  std::string mapPath;     // as the user named it, for the messages
  std::string reportPath;  // likewise
  RecordForm recordForm;
};

// The worker's part of an export: reads the map, builds the string table,
// asks the parent for the report and walks the unit data into it. Returns
// the exit status; every failure is its line on stderr.
int runExportStep(const ExportStep& step, MapSource& map, Worker& worker);

}  // namespace unitnames

#endif  // UNITNAMES_APP_EXPORT_STEP_H_
