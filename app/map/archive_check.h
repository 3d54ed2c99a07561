#ifndef UNITNAMES_APP_MAP_ARCHIVE_CHECK_H_
#define UNITNAMES_APP_MAP_ARCHIVE_CHECK_H_

// The archive library's own checks of an archive: each entry's checksums and
// the archive's signature, for a new map held against the old.

#include <cstdint>
#include <map>
#include <string>

#include "app/base/status.h"
#include "app/platform/native_path.h"

namespace unitnames {

struct ArchiveChecks {
  // Each entry the archive lists, with the error bits (VERIFY_*, of
  // VERIFY_FILE_ERROR_MASK) that SFileVerifyFile finds with every check
  // it offers; 0: it passes.
  std::map<std::string, uint32_t> entryErrors;
  // What SFileVerifyArchive says of its signature (ERROR_*_SIGNATURE_*).
  uint32_t signature = 0;
};

// Opens the archive at `libraryPath` read only and checks its signature, and
// with `entries` every entry too.
Status checkArchive(const NativePath& libraryPath, bool entries, ArchiveChecks* checks);

// How a signature's check compares: 0 one that verifies, 1 none, 2 one that
// fails; a new map's may be no worse than its old map's.
int signatureBadness(uint32_t signature);

// Words for the error bits of an entry: "its CRC32 does not match", ...
std::string entryErrorWords(uint32_t errors);

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_ARCHIVE_CHECK_H_
