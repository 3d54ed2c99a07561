#ifndef UNITNAMES_TESTS_ARCHIVE_KINDS_H_
#define UNITNAMES_TESTS_ARCHIVE_KINDS_H_

#include <cstdint>

#include <StormLib.h>

namespace unitnames::testing {

// One way to store a map's entries: the archive format version and the
// StormLib flags and compression of its entries.
struct ArchiveKind {
  const char* name;
  int formatVersion;
  uint32_t flags;
  uint32_t compression;
  bool withSkin = false;  // a third entry, war3mapSkin.w3u, stored alike
};

// Every format, and every storage of the entries that maps use.
inline constexpr ArchiveKind kArchiveKinds[] = {
    {"v1_zlib", 1, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB},
    {"v1_bzip2", 1, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_BZIP2},
    {"v1_pkware", 1, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_PKWARE},
    {"v1_implode", 1, MPQ_FILE_IMPLODE, 0},
    {"v1_encrypted", 1, MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED, MPQ_COMPRESSION_ZLIB},
    {"v1_sector_crc", 1, MPQ_FILE_COMPRESS | MPQ_FILE_SECTOR_CRC, MPQ_COMPRESSION_ZLIB},
    {"v1_stored", 1, 0, 0},
    {"v2_bzip2", 2, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_BZIP2},
    {"v3_zlib", 3, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB},
    {"v3_single_unit", 3, MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT, MPQ_COMPRESSION_BZIP2},
    {"v4_zlib", 4, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB},
    {"v4_bzip2_sector_crc", 4, MPQ_FILE_COMPRESS | MPQ_FILE_SECTOR_CRC, MPQ_COMPRESSION_BZIP2},
    {"v4_encrypted", 4, MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY,
     MPQ_COMPRESSION_PKWARE},
    {"v4_stored", 4, 0, 0},
    {"v1_zlib_skin", 1, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB, true},
    {"v4_zlib_skin", 4, MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB, true},
};

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_ARCHIVE_KINDS_H_
