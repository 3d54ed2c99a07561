/*
 * Fills one buffer of an entry's stated size through the caller's read function; readWholeEntry()
 * leaves the 32-bit size check to its caller.
 */
#include "app/folder_entry_bytes.h"

#include <limits>
#include <memory>
#include <new>
#include <utility>

namespace unitnames {

Status checkEntrySize(const std::string& entry, uint64_t size) {
  if (size <= std::numeric_limits<uint32_t>::max()) return Status::ok();
  return Status::error("cannot read " + entry + ": " + std::to_string(size) +
                       " bytes, more than an entry can hold");
}

Status readWholeEntry(const std::string& entry, uint64_t size64, const ReadSome& readSome,
                      EntryBytes* bytes) {
  // Without that check before it, a 32-bit size_t would cut a larger size short here.
  const auto size = static_cast<size_t>(size64);
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
  if (!buffer) {
    return Status::error("cannot allocate " + std::to_string(size) + " bytes for " + entry +
                         ": out of memory");
  }
  size_t got = 0;
  const auto failure = [&](const std::string& why) {
    return Status::error("cannot read " + entry + " (read " + std::to_string(got) + " of " +
                         std::to_string(size) + " bytes): " + why);
  };
  // For 10 bytes, a read of 6 leaves 4 to ask for at offset 6; a size of 0 reads nothing and
  // succeeds.
  while (got < size) {
    size_t read = 0;
    std::string why;
    if (!readSome(buffer.get() + got, size - got, &read, &why)) return failure(why);
    if (read == 0) return failure("entry data ends early");
    got += read;
  }
  // Reached only with the buffer full, so a failure leaves `*bytes` as it was.
  bytes->data = std::move(buffer);
  bytes->size = size;
  return Status::ok();
}

}  // namespace unitnames
