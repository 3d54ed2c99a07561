#ifndef UNITNAMES_APP_MAP_ENTRY_BUFFER_H_
#define UNITNAMES_APP_MAP_ENTRY_BUFFER_H_

#include <cstddef>
#include <string>

#include "app/base/status.h"
#include "app/map/map_source.h"

namespace unitnames {

// What every kind of map does to read an entry whole: one buffer of its full
// size, and the messages for when that fails.

// Makes `bytes` a buffer of `size` zero bytes for the entry `entry`, a valid
// one for a size of 0 too. Zeroed: on a damaged archive StormLib may report
// as read bytes that it never wrote. Its pages are zeroed only when touched,
// so a size that lies costs only what is read.
Status allocateEntry(const std::string& entry, size_t size, EntryBytes* bytes);

// "cannot read <entry> (read <got> of <size> bytes): <why>".
Status entryReadFailure(const std::string& entry, size_t got, size_t size, const std::string& why);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_ENTRY_BUFFER_H_
