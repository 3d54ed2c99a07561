#ifndef UNITNAMES_MAPDATA_BYTE_BUFFER_H_
#define UNITNAMES_MAPDATA_BYTE_BUFFER_H_

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace unitnames {

struct FreeBytes {
  void operator()(char* bytes) const noexcept { std::free(bytes); }
};

// Bytes in a buffer of their own: an entry as its reader filled it, and the
// string table's text, which keeps that buffer.
using ByteBuffer = std::unique_ptr<char[], FreeBytes>;

// A buffer of `size` zero bytes, or null when there is no memory for it.
// Zeroed, so that a reader that reports bytes as read that it never wrote
// (an archive library, on a damaged archive) passes on zeros and never what
// the heap held before. calloc takes large blocks fresh from the system,
// whose pages are zeroed when first touched, so a size that lies costs only
// what is read. A size of 0 still gets a valid, non-null buffer.
inline ByteBuffer zeroedBytes(size_t size) {
  return ByteBuffer(static_cast<char*>(std::calloc(size == 0 ? 1 : size, 1)));
}

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_BYTE_BUFFER_H_
