#ifndef UNITNAMES_APP_MAP_ARCHIVE_H_
#define UNITNAMES_APP_MAP_ARCHIVE_H_

#include <string>

#include "app/status.h"

namespace unitnames {

inline constexpr char kUnitDataEntry[] = "war3map.w3u";
inline constexpr char kStringTableEntry[] = "war3map.wts";

// The two entries of a map that the export needs, each read whole.
struct MapEntries {
  std::string unitData;
  std::string stringTable;
};

// Opens the map archive at `archivePath` (read only; nothing is ever written
// to it) and reads both entries. On failure the message says what failed and
// why, e.g. "cannot open war3map.wts: no such entry in the archive".
Status readMapEntries(const std::string& archivePath, MapEntries* entries);

// Words for an error code that the archive library leaves in GetLastError().
std::string describeArchiveError(unsigned long code);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_ARCHIVE_H_
