/*
 * Patches the tables of an archive image held in a string, in place and without changing its
 * length. Each edit checks the header, copies the table into words, deciphers them with a key
 * hashed from the table's own name, changes a few, then enciphers and writes the whole table back.
 * Nothing is written before the last check has passed, so a false return leaves the archive's
 * bytes as they were.
 */
#include "tests/block_table.h"

#include <cstring>
#include <optional>
#include <vector>

#include "mapdata/little_endian.h"
#include "tools/fixture/archive_cipher.h"

namespace unitnames::testing {

namespace {

using fixture::decipher;
using fixture::encipher;
using fixture::hashName;
using fixture::kHashKey;

// Does no bounds check: callers first make sure of the 32 header bytes, and of the table's extent
// before reading its words.
uint32_t wordAt(const std::string& bytes, size_t offset) {
  return decodeFixed32(bytes.data() + offset);
}

}  // namespace

bool changeClaimedSize(std::string* archive, uint32_t size, uint32_t claimedSize) {
  return changeClaimedSizeAndFlags(archive, size, claimedSize, 0);
}

bool changeClaimedSizeAndFlags(std::string* archive, uint32_t size, uint32_t claimedSize,
                               uint32_t addedFlags) {
  // Header: signature, header size, archive size, format (16 bits), sector
  // size shift (16 bits), hash table offset, block table offset, their counts.
  if (archive->size() < 32 || archive->compare(0, 4, "MPQ\x1A") != 0) return false;
  // The low half of this word is the format, where 0 means format 1; the high half, the sector
  // size shift, may hold anything.
  if ((wordAt(*archive, 12) & 0xFFFF) != 0) return false;
  const uint32_t tableOffset = wordAt(*archive, 20);
  const uint32_t entryCount = wordAt(*archive, 28);
  // Dividing the room left avoids a 32-bit product that could wrap: 0x10000000 entries times 16
  // would come out as 0.
  if (tableOffset > archive->size() || (archive->size() - tableOffset) / 16 < entryCount) {
    return false;
  }

  // Four words per entry: data offset, stored size, file size, flags.
  std::vector<uint32_t> words(size_t{entryCount} * 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = wordAt(*archive, tableOffset + 4 * i);
  const uint32_t key = hashName("(block table)", kHashKey);
  decipher(&words, key);
  bool found = false;
  // Stops at the first entry of that size, so later entries of equal size keep theirs.
  for (size_t entry = 0; entry < entryCount && !found; ++entry) {
    if (words[entry * 4 + 2] == size) {
      words[entry * 4 + 2] = claimedSize;
      words[entry * 4 + 3] |= addedFlags;
      found = true;
    }
  }
  if (!found) return false;
  encipher(&words, key);
  for (size_t i = 0; i < words.size(); ++i) {
    encodeFixed32(archive->data() + tableOffset + 4 * i, words[i]);
  }
  return true;
}

bool renameEntry(std::string* archive, const std::string& from, const std::string& to) {
  // Header: the hash table's offset is word 4, its count word 6.
  if (archive->size() < 32 || archive->compare(0, 4, "MPQ\x1A") != 0) return false;
  if ((wordAt(*archive, 12) & 0xFFFF) != 0) return false;
  const uint32_t tableOffset = wordAt(*archive, 16);
  const uint32_t count = wordAt(*archive, 24);
  // The masks below stand in for a modulo, which holds only for a power of two.
  if (count == 0 || (count & (count - 1)) != 0 || tableOffset > archive->size() ||
      (archive->size() - tableOffset) / 16 < count) {
    return false;
  }
  // Four words per entry: the name's two check hashes, its locale and
  // platform, and its block (0xFFFFFFFF: an empty slot, 0xFFFFFFFE: a
  // deleted one).
  std::vector<uint32_t> words(size_t{count} * 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = wordAt(*archive, tableOffset + 4 * i);
  const uint32_t key = hashName("(hash table)", kHashKey);
  decipher(&words, key);
  // Probes linearly from the name's hash and wraps round: with 8 slots and a start of 6 it visits
  // 6, 7, 0, 1. With `empty` set it takes the first free slot, deleted or never used; otherwise it
  // compares both check hashes.
  const auto slotOf = [&words, count](const std::string& name,
                                      bool empty) -> std::optional<size_t> {
    const uint32_t start = hashName(name, 0) & (count - 1);
    for (uint32_t step = 0; step < count; ++step) {
      const size_t slot = (start + step) & (count - 1);
      const uint32_t block = words[slot * 4 + 3];
      if (empty ? block >= 0xFFFFFFFE
                : words[slot * 4] == hashName(name, 1) && words[slot * 4 + 1] == hashName(name, 2))
        return slot;
      // A never used slot ends the probe chain; a deleted one does not.
      if (block == 0xFFFFFFFF) break;
    }
    return std::nullopt;
  };
  const std::optional<size_t> old = slotOf(from, false);
  if (!old) return false;
  const uint32_t locale = words[*old * 4 + 2];
  const uint32_t block = words[*old * 4 + 3];
  // Marked deleted, not empty, so that names filed further along the chain are still found. Done
  // before the second search, which may then reuse this slot even in a full table.
  words[*old * 4 + 3] = 0xFFFFFFFE;
  const std::optional<size_t> slot = slotOf(to, true);
  if (!slot) return false;
  words[*slot * 4] = hashName(to, 1);
  words[*slot * 4 + 1] = hashName(to, 2);
  words[*slot * 4 + 2] = locale;
  words[*slot * 4 + 3] = block;
  encipher(&words, key);
  for (size_t i = 0; i < words.size(); ++i) {
    encodeFixed32(archive->data() + tableOffset + 4 * i, words[i]);
  }
  return true;
}

}  // namespace unitnames::testing
