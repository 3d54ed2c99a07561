#include "app/report/archive_search.h"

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

}  // namespace

bool fileHoldsArchiveHeader(int fd) {
  const std::unique_ptr<char[]> block(new char[kBlockSize]);
  for (uint64_t start = 0; start < kArchiveSearchEnd; start += kBlockSize) {
    const long got = readBlock(fd, block.get(), kBlockSize);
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
