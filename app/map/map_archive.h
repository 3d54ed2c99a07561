#ifndef UNITNAMES_APP_MAP_MAP_ARCHIVE_H_
#define UNITNAMES_APP_MAP_MAP_ARCHIVE_H_

#include <memory>
#include <string>

#include "app/map/map_source.h"
#include "app/platform/native_path.h"
#include "app/platform/opened_file.h"

namespace unitnames {

// Map archives, read through the archive library, read only; nothing is
// ever written to them.

// The local file that the archive library would read for `path`: the path
// itself, or what follows a prefix under which the library reads one local
// file ("file://", "flat-file:" and the like). Empty when the path has
// another prefix of the library's ("blk4-", "map:", "http:", ...).
std::string localArchivePath(const std::string& path);

// The archive in `file`, which the program opened at the map's local path.
Status openArchiveSource(OpenedFile file, std::unique_ptr<MapSource>* source);

// An archive under another prefix of the library's: its path goes to the
// library as given (outside the sandbox only). A path that holds '*' is
// refused (Status::refused): the library would open a second file after it.
Status openPrefixedArchiveSource(const std::string& path, std::unique_ptr<MapSource>* source);

// Opens the archive at `libraryPath` and reads its entries. Messages say
// what failed and why, e.g. "cannot open war3map.wts: no such entry in the
// archive".
Status readMapEntries(const NativePath& libraryPath, MapEntries* entries);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_MAP_ARCHIVE_H_
