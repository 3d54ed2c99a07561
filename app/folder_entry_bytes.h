#ifndef UNITNAMES_APP_FOLDER_ENTRY_BYTES_H_
#define UNITNAMES_APP_FOLDER_ENTRY_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/map_source.h"
#include "app/status.h"

namespace unitnames {

// An archive holds entries of less than 4 GiB; so must a folder map: an
// error for an entry file of `size` bytes beyond that.
Status checkEntrySize(const std::string& entry, uint64_t size);

// One read of an open entry file: at most `most` bytes into `into`, their
// count in `*got` (0 at the end of the file). False on failure, with the
// system's words in `*why`.
using ReadSome = std::function<bool(char* into, size_t most, size_t* got, std::string* why)>;

// Reads the folder entry `entry` of `size` bytes whole, with as many reads
// as it takes; a file that ends before `size` bytes is an error.
Status readWholeEntry(const std::string& entry, uint64_t size, const ReadSome& readSome,
                      EntryBytes* bytes);

}  // namespace unitnames

#endif  // UNITNAMES_APP_FOLDER_ENTRY_BYTES_H_
