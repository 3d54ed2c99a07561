#ifndef UNITNAMES_TESTS_BLOCK_TABLE_H_
#define UNITNAMES_TESTS_BLOCK_TABLE_H_

#include <cstdint>
#include <string>

namespace unitnames::testing {

// Edits the block table of a format-1 archive held in `archive`: the entry
// whose file size is `size` gets the file size `claimedSize`, with the
// table encrypted again as the format wants. Returns false when the archive
// holds no such entry (or is no format-1 archive).
bool changeClaimedSize(std::string* archive, uint32_t size, uint32_t claimedSize);

// The same, and the entry's flags get `addedFlags` (MPQ_FILE_*) too: an
// entry stored as it is can so be made to claim that its bytes are
// compressed.
bool changeClaimedSizeAndFlags(std::string* archive, uint32_t size, uint32_t claimedSize,
                               uint32_t addedFlags);

// Files the entry `from` of a format-1 archive held in `archive` under the
// name `to` in its hash table, as the archive library would never write
// it (a name of its own, such as "(signature)"). False when there is no
// such entry, or no room.
bool renameEntry(std::string* archive, const std::string& from, const std::string& to);

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_BLOCK_TABLE_H_
