#ifndef UNITNAMES_APP_MAP_MAP_SOURCE_H_
#define UNITNAMES_APP_MAP_MAP_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/status.h"
#include "app/platform/file_identity.h"
#include "mapdata/byte_buffer.h"

namespace unitnames {

struct OpenedFile;

inline constexpr char kUnitDataEntry[] = "war3map.w3u";
inline constexpr char kStringTableEntry[] = "war3map.wts";
// Maps saved by newer editors keep the skinnable unit fields, the names among
// them, in a second unit data entry of the same layout. Older maps lack it.
inline constexpr char kSkinUnitDataEntry[] = "war3mapSkin.w3u";

// An entry's bytes, kept in the buffer that the read filled, so that no copy
// of a large entry is ever made.
struct EntryBytes {
  ByteBuffer data;
  size_t size = 0;

  std::string_view view() const { return {data.get(), size}; }
};

// The entries of a map that the export needs, each read whole.
struct MapEntries {
  EntryBytes unitData;
  EntryBytes stringTable;
  std::optional<EntryBytes> skinUnitData;  // absent when the map has no such entry
};

// A map to export: an archive, or a folder that holds the entries as files.
// Messages of both follow "unitnames: <map path>: ".
class MapSource {
 public:
  virtual ~MapSource() = default;

  // The files that make up the map as far as they are known before reading:
  // a report must never be written over one of them.
  struct File {
    std::string description;  // "the map itself", "war3map.w3u of the map folder"
    FileIdentity identity;
  };
  virtual std::vector<File> files() const = 0;

  // What reading it needs where it is read in a sandbox: the files that may
  // be opened again by path, given by their open descriptors, and the
  // descriptors opened for it beforehand. An error when it cannot be read
  // there at all.
  struct SandboxNeeds {
    std::vector<int> readableFiles;
    std::vector<int> descriptors;
  };
  virtual Status sandboxNeeds(SandboxNeeds* needs) const = 0;

  // Its size in bytes as far as it can be known before reading, for the
  // time that reading may take; 0 when unknown.
  virtual uint64_t byteSize() const = 0;

  // The archive's file as the program opened it, for a copy of it whole;
  // none for a folder map, or an archive under a prefix of the library's.
  virtual const OpenedFile* archiveFile() const { return nullptr; }

  // For a folder map: the name in the folder of each entry that read()
  // reads, in its order (unit data, string table, skin unit data where
  // there is one); empty for an archive.
  virtual std::vector<std::string> entryFileNames() const { return {}; }

  // Reads the unit data and the string table, which must be there, and the
  // skin unit data where the map has it.
  virtual Status read(MapEntries* entries) = 0;
};

// Opens the map at `path` once, before anything is read, and decides on
// what was opened: a folder map when it is a directory (through links too),
// an archive when it is a regular file, else an error. A folder's entries
// are found and opened here. A failure carries its exit status.
Status openMapSource(const std::string& path, std::unique_ptr<MapSource>* source);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_MAP_SOURCE_H_
