// The zeroed entry buffer on Linux: a large one in transparent huge pages
// where the system offers them. A worker reads each entry into memory that
// it never had, and there one fault of a 2 MiB page costs a fraction of the
// 512 faults of small pages it stands for.

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "app/map/zeroed_entry.h"

namespace unitnames {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
// Below this, the small pages that an entry touches cost less than
// clearing a whole huge page.
constexpr size_t kLeastHugeEntry = size_t{256} << 10;

}  // namespace

ByteBuffer zeroedEntryBytes(size_t size) {
  if (size < kLeastHugeEntry || size > SIZE_MAX - kHugePage) return zeroedBytes(size);
  const size_t whole = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* bytes = nullptr;
  if (posix_memalign(&bytes, kHugePage, whole) != 0) return zeroedBytes(size);
  // Its pages dropped, they come back zeroed when first touched, huge where
  // the advice holds: a size that lies still costs only what is read.
  madvise(bytes, whole, MADV_HUGEPAGE);
  if (madvise(bytes, whole, MADV_DONTNEED) != 0) {
    std::free(bytes);
    return zeroedBytes(size);
  }
  return ByteBuffer(static_cast<char*>(bytes));
}

}  // namespace unitnames
