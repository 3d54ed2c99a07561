// The zeroed entry buffer under emscripten: only what the heap held before
// is cleared, since its calloc clears every byte.

#include "app/map/zeroed_entry.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace unitnames {

// emscripten's malloc (dlmalloc without mmap, which never gives memory back)
// takes memory only by moving the break, and memory above the break has
// never been handed out: WebAssembly grows memory zeroed. Its calloc still
// clears every byte, which for an entry size that lies means touching
// gigabytes; so only the part below the break as it was, which the heap may
// have held, is cleared here.
ByteBuffer zeroedEntryBytes(size_t size) {
  const auto fresh = reinterpret_cast<uintptr_t>(sbrk(0));
  ByteBuffer bytes(static_cast<char*>(std::malloc(size == 0 ? 1 : size)));
  if (!bytes) return bytes;
  const auto begin = reinterpret_cast<uintptr_t>(bytes.get());
  const uintptr_t end = begin + (size == 0 ? 1 : size);
  if (begin < fresh) std::memset(bytes.get(), 0, (end < fresh ? end : fresh) - begin);
  return bytes;
}

}  // namespace unitnames
