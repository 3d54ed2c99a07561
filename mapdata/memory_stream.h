#ifndef UNITNAMES_MAPDATA_MEMORY_STREAM_H_
#define UNITNAMES_MAPDATA_MEMORY_STREAM_H_

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string_view>

namespace unitnames {

// A stream buffer over bytes in memory, which it neither owns nor copies. A
// reader that knows it can take the unread bytes in place instead of through
// the stream's calls.
class MemoryStreamBuffer : public std::streambuf {
 public:
  explicit MemoryStreamBuffer(std::string_view bytes) {
    // The get area is only ever read; streambuf just has no const form.
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }

  std::string_view unread() const { return {gptr(), static_cast<size_t>(egptr() - gptr())}; }

  // Marks `count` of the unread bytes as read.
  void consume(size_t count) { setg(eback(), gptr() + count, egptr()); }
};

// A read-only input stream over bytes in memory; the bytes must outlive it.
class MemoryInputStream : public std::istream {
 public:
  explicit MemoryInputStream(std::string_view bytes) : std::istream(nullptr), buffer_(bytes) {
    rdbuf(&buffer_);
  }
  MemoryInputStream(const MemoryInputStream&) = delete;
  MemoryInputStream& operator=(const MemoryInputStream&) = delete;

 private:
  MemoryStreamBuffer buffer_;
};

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_MEMORY_STREAM_H_
