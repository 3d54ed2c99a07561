/*
 * Gives the map readers a zeroed buffer for an entry and one wording for reads that fall short.
 */
#include "app/map/entry_buffer.h"

#include "app/map/zeroed_entry.h"

namespace unitnames {

Status allocateEntry(const std::string& entry, size_t size, EntryBytes* bytes) {
  ByteBuffer buffer = zeroedEntryBytes(size);
  if (!buffer) {
    return Status::error("cannot allocate " + std::to_string(size) + " bytes for " + entry +
                         ": out of memory");
  }
  // Set only once the buffer exists, so a failed allocation leaves `*bytes` as it was.
  bytes->data = std::move(buffer);
  bytes->size = size;
  return Status::ok();
}

Status entryReadFailure(const std::string& entry, size_t got, size_t size, const std::string& why) {
  return Status::error("cannot read " + entry + " (read " + std::to_string(got) + " of " +
                       std::to_string(size) + " bytes): " + why);
}

}  // namespace unitnames
