#ifndef UNITNAMES_APP_REPORT_ARCHIVE_SEARCH_H_
#define UNITNAMES_APP_REPORT_ARCHIVE_SEARCH_H_

#include <cstdint>

namespace unitnames {

// Where the archive library looks for an archive when it opens a file: at
// every multiple of kArchiveSearchStep below the smaller of the file's size
// and kArchiveSearchEnd. A report must never land on a file it would open.
inline constexpr uint64_t kArchiveSearchStep = 0x200;
inline constexpr uint64_t kArchiveSearchEnd = uint64_t{128} << 20;

// Whether the file open for reading at `fd`, read from its start, holds a
// header at which the library's search would stop or go on, where it looks:
// an archive's ("MPQ\x1A", or "MPK\x1A"), or user data ("MPQ\x1B"), whose
// archive lies further on, at any offset, and is found from there; and at the
// file's start also a map header ("HM3W"). Taken wider than the library takes
// them (it wants a header size of at least 32 bytes, and skips user data
// after a map header): what it would open is always among them. A file that
// cannot be read to there is taken for another: the library could not read
// it either.
bool fileHoldsArchiveHeader(int fd);

}  // namespace unitnames

#endif  // UNITNAMES_APP_REPORT_ARCHIVE_SEARCH_H_
