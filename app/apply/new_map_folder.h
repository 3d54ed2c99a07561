#ifndef UNITNAMES_APP_APPLY_NEW_MAP_FOLDER_H_
#define UNITNAMES_APP_APPLY_NEW_MAP_FOLDER_H_

// The new map of a folder map, in the parent: a new folder beside the path
// it is to have, holding a copy of every file of the map's folder, its
// entries opened to be written anew, and renamed to that path once checked;
// removed again, whole, when the run fails.

#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/platform/descriptor.h"

namespace unitnames {

class NewMapFolder {
 public:
  NewMapFolder() = default;
  ~NewMapFolder();
  NewMapFolder(const NewMapFolder&) = delete;
  NewMapFolder& operator=(const NewMapFolder&) = delete;

  // Makes the folder beside `path`, which must not exist, and copies into it
  // every file of the folder at `mapFolder`: folders and regular files with
  // their permissions, links as links (never followed).
  Status make(const std::string& path, const std::string& mapFolder);

  // Opens the copies of the files `names` (of the map's folder), emptied,
  // for the worker to write the entries into, in that order.
  Status openEntries(const std::vector<std::string>& names, std::vector<UniqueFd>* files);

  // Renames the folder to the path given to make(), where nothing may have
  // come to be meanwhile.
  Status handOver();

 private:
  std::string path_;
  std::string temporaryPath_;  // empty once handed over
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_APPLY_NEW_MAP_FOLDER_H_
