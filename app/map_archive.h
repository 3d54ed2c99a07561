#ifndef UNITNAMES_APP_MAP_ARCHIVE_H_
#define UNITNAMES_APP_MAP_ARCHIVE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/status.h"

namespace unitnames {

inline constexpr char kUnitDataEntry[] = "war3map.w3u";
inline constexpr char kStringTableEntry[] = "war3map.wts";
// Maps saved by newer editors keep the skinnable unit fields, the names among
// them, in a second unit data entry of the same layout. Older maps lack it.
inline constexpr char kSkinUnitDataEntry[] = "war3mapSkin.w3u";

// An entry's bytes, kept in the buffer that the archive read filled, so
// that no copy of a large entry is ever made.
struct EntryBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;

  std::string_view view() const { return {data.get(), size}; }
};

// The entries of a map that the export needs, each read whole.
struct MapEntries {
  EntryBytes unitData;
  EntryBytes stringTable;
  std::optional<EntryBytes> skinUnitData;  // absent when the map has no such entry
};

// Opens the map archive at `archivePath` (read only; nothing is ever written
// to it) and reads its entries: the unit data and the string table, which
// must be there, and the skin unit data where the map has it. On failure the message says what
// failed and why, e.g. "cannot open war3map.wts: no such entry in the archive".
Status readMapEntries(const std::string& archivePath, MapEntries* entries);

// Words for an error code that the archive library leaves in GetLastError().
std::string describeArchiveError(unsigned long code);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_ARCHIVE_H_
