/*
 * Chooses a map's reader: a directory goes to openFolderSource, any other path, even one stat()
 * fails on, to openArchiveSource.
 */
#include "app/map_source.h"

#include <sys/stat.h>

#include "app/map_archive.h"
#include "app/map_folder.h"

namespace unitnames {

Status openMapSource(const std::string& path, std::unique_ptr<MapSource>* source) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return openFolderSource(path, source);
  }
  *source = openArchiveSource(path);
  return Status::ok();
}

}  // namespace unitnames
