#ifndef UNITNAMES_APP_MAP_MAP_ARCHIVE_H_
#define UNITNAMES_APP_MAP_MAP_ARCHIVE_H_

#include <memory>
#include <string>

#include "app/map/map_source.h"

namespace unitnames {

// A map archive, read through the archive library. It is opened read only;
// nothing is ever written to it. Its path goes to the library unchanged, so
// the library's path prefixes ("flat-file://" and the like) keep their
// meaning.
std::unique_ptr<MapSource> openArchiveSource(const std::string& archivePath);

// Opens the archive and reads its entries. Messages say what failed and
// why, e.g. "cannot open war3map.wts: no such entry in the archive".
Status readMapEntries(const std::string& archivePath, MapEntries* entries);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_MAP_ARCHIVE_H_
