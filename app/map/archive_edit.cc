#include "app/map/archive_edit.h"

#include <StormLib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/map/archive_errors.h"

namespace unitnames {

namespace {

// The archive format's table for its block cipher, made from its seed.
std::array<uint32_t, 0x500> makeCryptTable() {
  std::array<uint32_t, 0x500> table{};
  uint32_t seed = 0x00100001;
  for (uint32_t first = 0; first < 0x100; ++first) {
    for (uint32_t index = first, round = 0; round < 5; ++round, index += 0x100) {
      seed = (seed * 125 + 3) % 0x2AAAAB;
      const uint32_t high = (seed & 0xFFFF) << 16;
      seed = (seed * 125 + 3) % 0x2AAAAB;
      table[index] = high | (seed & 0xFFFF);
    }
  }
  return table;
}

// Deciphers the little-endian words of `bytes` in place with `key`, as the
// archive format enciphers an entry's sectors and its sector offsets; bytes
// past the last whole word are not enciphered.
void decipher(uint32_t key, char* bytes, size_t size) {
  static const std::array<uint32_t, 0x500> table = makeCryptTable();
  uint32_t seed = 0xEEEEEEEE;
  for (size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
      word |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    seed += table[0x400 + (key & 0xFF)];
    word ^= key + seed;
    key = ((~key << 0x15) + 0x11111111) | (key >> 0x0B);
    seed = word + seed + (seed << 5) + 3;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(word >> (8 * i));
  }
}

uint32_t wordAt(const std::vector<char>& bytes, size_t index) {
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) {
    word |= uint32_t{static_cast<unsigned char>(bytes[4 * index + i])} << (8 * i);
  }
  return word;
}

// What an entry's raw bytes say of it.
struct RawEntry {
  uint64_t start = 0;  // in the archive's file
  uint32_t flags = 0;
  uint32_t size = 0;
  uint32_t storedSize = 0;
  uint32_t key = 0;
  uint32_t sectorSize = 0;
};

// The compression byte that leads the compressed sector of `entry` that
// starts at `offset` (of the entry) and has `storedSize` bytes, sector
// `sector` of the entry; 0 when it cannot be read.
uint32_t compressionAt(const RawEntry& entry, uint32_t offset, uint32_t storedSize, uint32_t sector,
                       const RawReader& readRaw) {
  std::array<char, 4> lead{};
  const size_t size = std::min<size_t>(lead.size(), storedSize);
  if (size == 0 || !readRaw(entry.start + offset, lead.data(), size)) return 0;
  if ((entry.flags & MPQ_FILE_ENCRYPTED) != 0) decipher(entry.key + sector, lead.data(), size);
  return static_cast<unsigned char>(lead[0]);
}

// The compression of the first sector of `entry` that is stored compressed;
// 0 when none of the first few is (a sector that compression would not
// shrink is stored as it is).
uint32_t firstCompression(const RawEntry& entry, const RawReader& readRaw) {
  if ((entry.flags & MPQ_FILE_SINGLE_UNIT) != 0) {
    if (entry.storedSize >= entry.size) return 0;
    return compressionAt(entry, 0, entry.storedSize, 0, readRaw);
  }
  if (entry.sectorSize == 0) return 0;
  constexpr uint32_t kMostSectorsLooked = 16;
  const uint32_t sectors = (entry.size + entry.sectorSize - 1) / entry.sectorSize;
  const uint32_t looked = std::min(sectors, kMostSectorsLooked);
  std::vector<char> offsets(4 * (size_t{looked} + 1));
  if (looked == 0 || !readRaw(entry.start, offsets.data(), offsets.size())) return 0;
  if ((entry.flags & MPQ_FILE_ENCRYPTED) != 0)
    decipher(entry.key - 1, offsets.data(), offsets.size());
  for (uint32_t sector = 0; sector < looked; ++sector) {
    const uint32_t from = wordAt(offsets, sector);
    const uint32_t to = wordAt(offsets, sector + 1);
    const uint32_t plain = std::min(entry.sectorSize, entry.size - sector * entry.sectorSize);
    if (to <= from) return 0;
    if (to - from < plain) return compressionAt(entry, from, to - from, sector, readRaw);
  }
  return 0;
}

template <typename Value>
bool infoOf(HANDLE handle, SFileInfoClass what, Value* value) {
  return SFileGetFileInfo(handle, what, value, sizeof(Value), nullptr);
}

}  // namespace

uint32_t flagsForMap(uint32_t flags) {
  return flags & MPQ_FILE_VALID_FLAGS_W3X & ~static_cast<uint32_t>(MPQ_FILE_EXISTS);
}

Status EditableArchive::open(const NativePath& libraryPath,
                             std::unique_ptr<EditableArchive>* archive, bool* mapRefused) {
  *mapRefused = false;
  HANDLE opened = nullptr;
  if (!SFileOpenArchive(libraryPath.c_str(), 0, STREAM_FLAG_WRITE_SHARE, &opened)) {
    return lastArchiveError("cannot open the new map's archive");
  }
  archive->reset(new EditableArchive(opened));
  DWORD flags = 0;
  if (!infoOf(opened, SFileMpqFlags, &flags))
    return lastArchiveError("cannot open the new map's archive");
  if ((flags & MPQ_FLAG_READ_ONLY) != 0) {
    *mapRefused = true;
    return Status::error(
        "the archive library opens its archive read only (a damaged or protected map): it can "
        "only be read, and no new map is made of it");
  }
  // A signature could not be made anew: a strong one needs its maker's
  // key, and this library's weak signing fails (or, built on the system's
  // cryptography library, crashes) when it closes the archive.
  DWORD signatures = 0;
  if (infoOf(opened, SFileMpqSignatures, &signatures) &&
      (signatures & (SIGNATURE_TYPE_WEAK | SIGNATURE_TYPE_STRONG)) != 0) {
    *mapRefused = true;
    return Status::error(std::string("the archive is signed (a ") +
                         ((signatures & SIGNATURE_TYPE_STRONG) != 0 ? "strong" : "weak") +
                         " signature), which the archive library cannot make anew; no new map "
                         "is made of it");
  }
  return Status::ok();
}

EditableArchive::~EditableArchive() {
  if (handle_ != nullptr) SFileCloseArchive(handle_);
}

Status EditableArchive::storageOf(const char* name, const RawReader& readRaw,
                                  EntryStorage* storage) const {
  const std::string entry = name;
  HANDLE file = nullptr;
  if (!SFileOpenFileEx(handle_, name, SFILE_OPEN_FROM_MPQ, &file)) {
    return lastArchiveError("cannot open " + entry);
  }
  RawEntry raw;
  DWORD flags = 0;
  DWORD locale = 0;
  ULONGLONG fileTime = 0;
  ULONGLONG byteOffset = 0;
  ULONGLONG headerOffset = 0;
  DWORD size = 0;
  DWORD storedSize = 0;
  DWORD key = 0;
  DWORD sectorSize = 0;
  const bool known =
      infoOf(file, SFileInfoFlags, &flags) && infoOf(file, SFileInfoLocale, &locale) &&
      infoOf(file, SFileInfoFileTime, &fileTime) &&
      infoOf(file, SFileInfoByteOffset, &byteOffset) && infoOf(file, SFileInfoFileSize, &size) &&
      infoOf(file, SFileInfoCompressedSize, &storedSize) &&
      infoOf(file, SFileInfoEncryptionKey, &key) &&
      infoOf(handle_, SFileMpqHeaderOffset, &headerOffset) &&
      infoOf(handle_, SFileMpqSectorSize, &sectorSize);
  SFileCloseFile(file);
  if (!known) return lastArchiveError("cannot tell how " + entry + " is stored");
  raw = {headerOffset + byteOffset, flags, size, storedSize, key, sectorSize};
  storage->flags = flags & ~static_cast<uint32_t>(MPQ_FILE_EXISTS);
  storage->locale = locale;
  storage->fileTime = fileTime;
  storage->compression = MPQ_COMPRESSION_ZLIB;
  if ((flags & MPQ_FILE_COMPRESS) != 0) {
    const uint32_t found = firstCompression(raw, readRaw);
    if (found != 0) storage->compression = found;
  }
  return Status::ok();
}

Status EditableArchive::replaceEntry(const char* name, std::string_view bytes,
                                     const EntryStorage& storage) {
  const std::string entry = name;
  if (bytes.size() > 0xFFFFFFFFU) return Status::error("cannot write " + entry + ": too large");
  const auto size = static_cast<DWORD>(bytes.size());
  HANDLE file = nullptr;
  if (!SFileCreateFile(handle_, name, storage.fileTime, size, storage.locale,
                       flagsForMap(storage.flags) | MPQ_FILE_REPLACEEXISTING, &file)) {
    return lastArchiveError("cannot write " + entry);
  }
  const bool written = size == 0 || SFileWriteFile(file, bytes.data(), size, storage.compression);
  Status failure = written ? Status::ok() : lastArchiveError("cannot write " + entry);
  const bool finished = SFileFinishFile(file);
  if (!failure.isOk()) return failure;
  return finished ? Status::ok() : lastArchiveError("cannot finish " + entry);
}

Status EditableArchive::close() {
  HANDLE handle = handle_;
  handle_ = nullptr;
  if (!SFileCloseArchive(handle))
    return lastArchiveError("cannot write the new map's archive tables");
  return Status::ok();
}

}  // namespace unitnames
