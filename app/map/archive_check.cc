/*
 * Gathers the archive library's verdicts on an archive and turns the codes into a rank or words. A
 * failed check is no failed Status: checkArchive fails only when the archive cannot be opened, so
 * callers must look at the codes, which signatureBadness and entryErrorWords interpret without
 * touching the archive.
 */
#include "app/map/archive_check.h"

#include <StormLib.h>

#include "app/map/archive_errors.h"

namespace unitnames {

Status checkArchive(const NativePath& libraryPath, bool entries, ArchiveChecks* checks) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(libraryPath.c_str(), 0, STREAM_FLAG_READ_ONLY | STREAM_FLAG_WRITE_SHARE,
                        &archive)) {
    return lastArchiveError("cannot open the archive");
  }
  *checks = {};
  SFILE_FIND_DATA found{};
  HANDLE search = entries ? SFileFindFirstFile(archive, "*", &found, nullptr) : nullptr;
  // Without `entries` the search stays null, so the loop is skipped and `entryErrors` stays empty.
  for (bool more = search != nullptr; more; more = SFileFindNextFile(search, &found)) {
    // The mask drops the bits that only tell which checksums an entry has; a name listed twice
    // keeps its last result.
    checks->entryErrors[found.cFileName] =
        SFileVerifyFile(archive, found.cFileName, SFILE_VERIFY_ALL) & VERIFY_FILE_ERROR_MASK;
  }
  if (search != nullptr) SFileFindClose(search);
  checks->signature = SFileVerifyArchive(archive);
  SFileCloseArchive(archive);
  return Status::ok();
}

int signatureBadness(uint32_t signature) {
  switch (signature) {
    case ERROR_WEAK_SIGNATURE_OK:
    case ERROR_STRONG_SIGNATURE_OK:
      return 0;
    case ERROR_NO_SIGNATURE:
      return 1;
    // Every other code ranks worst, an unfamiliar one too.
    default:
      return 2;
  }
}

std::string entryErrorWords(uint32_t errors) {
  std::string words;
  // Joins the words in the order tested: CRC32 and MD5 bits together give "its CRC32 does not
  // match, its MD5 does not match", and 0 gives an empty string.
  const auto add = [&words](const char* what) {
    if (!words.empty()) words += ", ";
    words += what;
  };
  if ((errors & VERIFY_OPEN_ERROR) != 0) add("it cannot be opened");
  if ((errors & VERIFY_READ_ERROR) != 0) add("it cannot be read whole");
  if ((errors & VERIFY_FILE_SECTOR_CRC_ERROR) != 0) add("a sector's checksum does not match");
  if ((errors & VERIFY_FILE_CHECKSUM_ERROR) != 0) add("its CRC32 does not match");
  if ((errors & VERIFY_FILE_MD5_ERROR) != 0) add("its MD5 does not match");
  if ((errors & VERIFY_FILE_RAW_MD5_ERROR) != 0) add("its raw MD5 does not match");
  return words;
}

}  // namespace unitnames
