#ifndef UNITNAMES_APP_FOLDER_ENTRY_NAMES_H_
#define UNITNAMES_APP_FOLDER_ENTRY_NAMES_H_

#include <optional>
#include <string>
#include <vector>

#include "app/status.h"

namespace unitnames {

// Which of a folder's file `names` stands for the map entry `entry`: the
// exact name, else the one name that differs from it only in ASCII letter
// case, as an archive looks entries up. None when there is none; an error
// naming both when two such names are there and neither is exact.
Status findFolderEntry(const std::vector<std::string>& names, const std::string& entry,
                       std::optional<std::string>* found);

}  // namespace unitnames

#endif  // UNITNAMES_APP_FOLDER_ENTRY_NAMES_H_
