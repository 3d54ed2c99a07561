#ifndef UNITNAMES_APP_MAP_ZEROED_ENTRY_H_
#define UNITNAMES_APP_MAP_ZEROED_ENTRY_H_

// An entry's buffer of zero bytes, made as each system makes it cheapest:
// zeroed_entry_linux.cc on Linux, zeroed_entry_emscripten.cc under
// emscripten, zeroed_entry_other.cc elsewhere (chosen in CMakeLists.txt).

#include <cstddef>

#include "mapdata/byte_buffer.h"

namespace unitnames {

// `size` zero bytes, non-null for 0 too, or null when out of memory. A size
// that lies costs only what is read: calloc's large blocks are fresh pages,
// zeroed when first touched (on Linux a large entry's pages are dropped,
// which zeroes them as well); under emscripten, whose calloc clears every
// byte, only what the heap held before is cleared.
ByteBuffer zeroedEntryBytes(size_t size);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_ZEROED_ENTRY_H_
