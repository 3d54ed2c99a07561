#ifndef UNITNAMES_MAPDATA_CHUNKED_READER_H_
#define UNITNAMES_MAPDATA_CHUNKED_READER_H_

#include <cstddef>
#include <cstring>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

#include "mapdata/find_byte.h"
#include "mapdata/memory_stream.h"

namespace unitnames {

// Reads an input stream's bytes through its buffer, a large chunk at a time,
// so that the many small fields of map data cost a copy from memory each
// rather than a stream call each. Bytes taken into the chunk but not read
// are handed back when the reader ends, where the stream can seek, so the
// stream is left just past the last byte read. A stream over memory
// (MemoryStreamBuffer) is read in place, as one chunk.
class ChunkedReader {
 public:
  explicit ChunkedReader(std::istream& in);
  ~ChunkedReader();
  ChunkedReader(const ChunkedReader&) = delete;
  ChunkedReader& operator=(const ChunkedReader&) = delete;

  // The next `size` bytes, valid until the next call: in place when the
  // chunk holds them all, else put together in `spill` (room for `size`).
  // When the data ends first, nullptr, with the count there was in `got`.
  const char* take(size_t size, char* spill, size_t* got) {
    if (static_cast<size_t>(end_ - next_) >= size) {
      const char* bytes = next_;
      next_ += size;
      *got = size;
      return bytes;
    }
    *got = readAcrossChunks(spill, size);
    return *got == size ? spill : nullptr;
  }

  // The bytes up to the next zero byte, which is consumed and not part of
  // them, or up to the end of the data. `terminated` tells which. The view
  // is valid until the next call.
  std::string_view readString(bool* terminated) {
    const char* zero = findByte(next_, end_, '\0');
    if (zero != nullptr) {
      const std::string_view bytes(next_, static_cast<size_t>(zero - next_));
      next_ = zero + 1;
      *terminated = true;
      return bytes;
    }
    return readStringAcrossChunks(terminated);
  }

 private:
  size_t readAcrossChunks(char* out, size_t size);
  std::string_view readStringAcrossChunks(bool* terminated);
  // Takes the next chunk from the stream; false at its end.
  bool refill();

  std::streambuf* source_ = nullptr;
  // For a stream over memory: its buffer, and where reading began in it.
  MemoryStreamBuffer* memory_ = nullptr;
  const char* memoryStart_ = nullptr;
  std::unique_ptr<char[]> chunk_;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  // A string that spans chunks is put together here.
  std::string spanning_;
};

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_CHUNKED_READER_H_
