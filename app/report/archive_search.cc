#include "app/report/archive_search.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include "app/platform/descriptor.h"

namespace unitnames {

namespace {

constexpr size_t kSignatureSize = 4;

bool signatureAt(const char* bytes, const char (&signature)[kSignatureSize + 1]) {
  return std::memcmp(bytes, signature, kSignatureSize) == 0;
}

// Read in blocks of whole steps, so that every place looked at lies in one
// block; large enough that a report of a hundred megabytes takes few reads.
constexpr size_t kBlockSize = size_t{256} << 10;
static_assert(kBlockSize % kArchiveSearchStep == 0);
static_assert(kArchiveSearchEnd % kBlockSize == 0);

// Fills `block` from `fd` as far as the file goes: the count read, or -1 on an
// error.
long readBlock(int fd, char* block, size_t size) {
  size_t got = 0;
  while (got < size) {
    const long some = readSome(fd, block + got, static_cast<unsigned>(size - got));
    if (some < 0 && errno == EINTR) continue;
    if (some < 0) return -1;
    if (some == 0) break;
    got += static_cast<size_t>(some);
  }
  return static_cast<long>(got);
}

// Whether `bytes` (`count` of them, read at `offset`) begin with such a header.
bool holdsArchiveHeader(const char* bytes, size_t count, uint64_t offset) {
  if (count < kSignatureSize) return false;
  if (offset == 0 && signatureAt(bytes, "HM3W")) return true;
  return signatureAt(bytes, "MPQ\x1A") || signatureAt(bytes, "MPQ\x1B") ||
         signatureAt(bytes, "MPK\x1A");
}

// The block read into, cleared before it goes back to the heap: it may hold
// the start of a map archive, and on Linux the process that checks a report
// forks the next map's worker, which inherits its heap.
class ReadBlock {
 public:
  ReadBlock() : bytes_(new char[kBlockSize]) {}
  ~ReadBlock() {
    // Called through a volatile pointer, so that the clearing stays though
    // nothing reads the block after it.
    static void* (*const volatile clear)(void*, int, size_t) = std::memset;
    clear(bytes_.get(), 0, used_);
  }
  ReadBlock(const ReadBlock&) = delete;
  ReadBlock& operator=(const ReadBlock&) = delete;

  char* get() const { return bytes_.get(); }
  void used(size_t size) { used_ = std::max(used_, size); }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t used_ = 0;
};

}  // namespace

bool fileHoldsArchiveHeader(int fd) {
  ReadBlock block;
  for (uint64_t start = 0; start < kArchiveSearchEnd; start += kBlockSize) {
    const long got = readBlock(fd, block.get(), kBlockSize);
    // A read that failed may have filled some of it.
    block.used(got < 0 ? kBlockSize : static_cast<size_t>(got));
    if (got < 0) return false;
    const auto size = static_cast<size_t>(got);
    for (size_t at = 0; at < size; at += kArchiveSearchStep) {
      if (holdsArchiveHeader(block.get() + at, size - at, start + at)) return true;
    }
    if (size < kBlockSize) return false;
  }
  return false;
}

}  // namespace unitnames
