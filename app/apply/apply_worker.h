#ifndef UNITNAMES_APP_APPLY_APPLY_WORKER_H_
#define UNITNAMES_APP_APPLY_APPLY_WORKER_H_

// The worker's side of --apply: runs in the worker process (on Linux, in its
// sandbox, which lets it write the new map's file alone), which reads the
// map, puts the translations into its entries, writes them into the new
// map's file, the copy of the map that the parent made, and checks the new
// map before the parent may hand it over (apply_parent.h).

#include <string>
#include <vector>

#include "app/map/map_source.h"
#include "app/platform/native_path.h"
#include "app/worker/worker.h"
#include "mapdata/translations.h"

namespace unitnames {

struct WorkerApply {
  // As the user named them, for the messages.
  std::string mapPath;
  std::string translationsPath;
  std::string newMapPath;
  // Read by the parent.
  const std::vector<TranslationRecord>* translations = nullptr;
  // The old map's archive and the new map's file, for the archive library,
  // and the new map's descriptor, for its raw bytes.
  NativePath mapLibraryPath;
  NativePath newMapLibraryPath;
  int newMapDescriptor = -1;
  // For a folder map instead: the new folder's entry files, emptied, in the
  // order that the map's entries are read (MapSource::entryFileNames()).
  std::vector<int> newEntryFiles;
};

// Makes and checks the new map; returns the exit status, every failure its
// line on stderr. Tells the parent once the new map has passed every check.
int applyInWorker(const WorkerApply& task, MapSource& map, Worker& worker);

}  // namespace unitnames

#endif  // UNITNAMES_APP_APPLY_APPLY_WORKER_H_
