#ifndef UNITNAMES_APP_ENTRY_STREAM_H_
#define UNITNAMES_APP_ENTRY_STREAM_H_

#include <istream>
#include <streambuf>
#include <utility>

#include "app/map_archive.h"

namespace unitnames {

// An input stream over an entry's bytes, which it owns: the walk reads the
// buffer that the archive read filled, with no copy in between.
class EntryStream : public std::istream {
 public:
  explicit EntryStream(EntryBytes bytes)
      : std::istream(nullptr), bytes_(std::move(bytes)), buffer_(bytes_) {
    rdbuf(&buffer_);
  }
  EntryStream(const EntryStream&) = delete;
  EntryStream& operator=(const EntryStream&) = delete;

 private:
  class ByteBuffer : public std::streambuf {
   public:
    explicit ByteBuffer(const EntryBytes& bytes) {
      char* begin = bytes.data.get();
      setg(begin, begin, begin + bytes.size);
    }
  };

  EntryBytes bytes_;
  ByteBuffer buffer_;
};

}  // namespace unitnames

#endif  // UNITNAMES_APP_ENTRY_STREAM_H_
