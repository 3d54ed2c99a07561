#ifndef UNITNAMES_APP_MAP_MAP_FOLDER_H_
#define UNITNAMES_APP_MAP_MAP_FOLDER_H_

#include <memory>
#include <string>

#include "app/map/map_source.h"

namespace unitnames {

// A map saved as a folder: the entries are files directly inside it, found
// by their names with ASCII letter case ignored (a name in the exact case
// wins). Each must be a regular file; a link is never followed, so no file
// outside the folder reaches the report. The entries are opened here and
// only read later; nothing in the folder is ever written.
Status openFolderSource(const std::string& folderPath, std::unique_ptr<MapSource>* source);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_MAP_FOLDER_H_
