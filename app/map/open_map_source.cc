#include "app/map/map_source.h"

#include <filesystem>
#include <system_error>

#include "app/map/map_archive.h"
#include "app/map/map_folder.h"
#include "app/platform/native_path.h"

namespace unitnames {

Status openMapSource(const std::string& path, std::unique_ptr<MapSource>* source) {
  std::error_code noStatus;  // then it is no folder, and the archive library will say why
  if (std::filesystem::is_directory(nativePath(path), noStatus)) {
    return openFolderSource(path, source);
  }
  *source = openArchiveSource(path);
  return Status::ok();
}

}  // namespace unitnames
