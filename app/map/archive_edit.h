#ifndef UNITNAMES_APP_MAP_ARCHIVE_EDIT_H_
#define UNITNAMES_APP_MAP_ARCHIVE_EDIT_H_

// A new map's archive, changed in place through the archive library: the
// copy of the old map that the parent made, whose entries the translations
// change are written anew, every other byte left as it was.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/base/status.h"
#include "app/platform/native_path.h"

namespace unitnames {

// How an entry is stored, as a replacement keeps it.
struct EntryStorage {
  uint32_t flags = 0;        // MPQ_FILE_*, without the library's own "exists" bit
  uint32_t compression = 0;  // MPQ_COMPRESSION_* of its sectors, for a compressed entry
  uint32_t locale = 0;
  uint64_t fileTime = 0;
};

// Reads `size` raw bytes of the archive's file at byte `offset` (of the
// file, not of the archive); false when they cannot all be had.
using RawReader = std::function<bool(uint64_t offset, char* bytes, size_t size)>;

class EditableArchive {
 public:
  // Opens the archive at `libraryPath` for writing. Refused, with
  // `*mapRefused` set, where the library opens it read only, as it does a
  // damaged or protected archive, and where it is signed: no signature can
  // be made anew here.
  static Status open(const NativePath& libraryPath, std::unique_ptr<EditableArchive>* archive,
                     bool* mapRefused);

  ~EditableArchive();
  EditableArchive(const EditableArchive&) = delete;
  EditableArchive& operator=(const EditableArchive&) = delete;

  // How the entry `name` is stored: its flags, locale and file time as the
  // archive holds them, and the compression of its first compressed sector,
  // found in its raw bytes through `readRaw` (zlib where no sector is).
  Status storageOf(const char* name, const RawReader& readRaw, EntryStorage* storage) const;

  // Writes `bytes` as the entry `name` in place of the old one, stored as
  // `storage` says. The old bytes stay in the file, unused: the archive is
  // never compacted, which would need a second file.
  Status replaceEntry(const char* name, std::string_view bytes, const EntryStorage& storage);

  // Writes the archive's tables and the library's own entries ((listfile),
  // (attributes), a weak (signature)) and closes it.
  Status close();

 private:
  explicit EditableArchive(void* handle) : handle_(handle) {}
  void* handle_;
};

// The flags that the game takes for an entry of a map: a single-unit entry
// and a patch entry are not among them, and are written in sectors.
uint32_t flagsForMap(uint32_t flags);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_ARCHIVE_EDIT_H_
