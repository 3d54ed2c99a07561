#include <filesystem>
#include <system_error>
#include <utility>

#include "app/map/archive_errors.h"
#include "app/map/map_archive.h"
#include "app/map/map_folder.h"
#include "app/map/map_source.h"
#include "app/platform/native_path.h"
#include "app/platform/opened_file.h"

namespace unitnames {

Status openMapSource(const std::string& path, std::unique_ptr<MapSource>* source) {
  const std::string local = localArchivePath(path);
  if (local.empty()) return openPrefixedArchiveSource(path, source);
  OpenedFile file;
  if (const unsigned long error = openForReading(local, &file); error != 0) {
    // A folder that cannot be opened says so in a folder's words.
    std::error_code noStatus;
    if (local == path && std::filesystem::is_directory(nativePath(path), noStatus)) {
      return openFolderSource(path, source);
    }
    return Status::error("cannot open the archive: " + describeArchiveError(error));
  }
  switch (file.kind) {
    case OpenedFile::Kind::kRegular:
      return openArchiveSource(std::move(file), source);
    case OpenedFile::Kind::kDirectory:
      // Its entries are opened by their names inside it, never through a link.
      file.descriptor.reset();
      return openFolderSource(local, source);
    case OpenedFile::Kind::kOther:
      break;
  }
  return Status::error("not a file or folder (a map must be a file it can seek, or a map folder)");
}

}  // namespace unitnames
