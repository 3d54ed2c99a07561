// apply_floor [--write] MAP NEW: the least that making a new map of
// translations must do, for comparison with --apply. It copies the archive
// MAP to NEW, exports MAP, verifies every entry of NEW once, and exports NEW:
// what checking a new map against its old one cannot do without. No
// translation is put in and nothing is written into the archive; no second
// process, no sandbox.
//
// The copy is made in the kernel (copy_file_range), into NEW created or
// truncated. Each export opens the archive read only through the archive
// library, reads war3map.w3u and war3map.wts (and war3mapSkin.w3u where the
// map has one) with one SFileReadFile each into buffers of their full size,
// reads the string table and walks the unit data into a stream that keeps
// nothing, with the report's default record form. The verification opens
// NEW read only, lists it and runs SFileVerifyFile with SFILE_VERIFY_ALL on
// each entry listed; an entry that fails fails the floor.
//
// With --write the floor also writes what MAP's export read back into NEW
// before verifying it, each entry in place of its old one with the old
// one's flags and zlib, through SFileCreateFile and one SFileWriteFile, as
// a new map's changed entries are written: no floor of the brief's, but
// what writing the entries costs by itself. The export of MAP then reads a
// copy of the string table, so that its bytes stay for the write.
//
// Prints on stdout, one a line: "records N" (the records of each export;
// both must agree), "entries N" (the entries verified), and the time of each
// step in nanoseconds: "copy_ns", "export_ns" (twice, MAP's then NEW's),
// "verify_ns", and with --write "write_ns".

#include <StormLib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapdata/byte_buffer.h"
#include "mapdata/memory_stream.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"

namespace {

using unitnames::ByteBuffer;

// A stream buffer that takes every byte and keeps none.
class DiscardingBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type byte) override { return traits_type::not_eof(byte); }
  std::streamsize xsputn(const char* /*bytes*/, std::streamsize count) override { return count; }
};

struct Entry {
  ByteBuffer bytes;
  size_t size = 0;
};

// Reads the entry `name` whole; nullopt when the archive lacks it or it
// cannot be read whole.
std::optional<Entry> readEntry(HANDLE archive, const char* name) {
  HANDLE file = nullptr;
  if (!SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &file)) return std::nullopt;
  const DWORD size = SFileGetFileSize(file, nullptr);
  std::optional<Entry> entry;
  if (size != SFILE_INVALID_SIZE) {
    Entry read{unitnames::zeroedBytes(size), size};
    DWORD got = 0;
    if (read.bytes != nullptr && SFileReadFile(file, read.bytes.get(), size, &got, nullptr) &&
        got == size) {
      entry = std::move(read);
    }
  }
  SFileCloseFile(file);
  return entry;
}

// An entry's name and bytes, kept for a write.
struct NamedEntry {
  const char* name;
  Entry entry;
};

// Exports the archive at `path` into nothing; the count of its records, or
// -1 when it cannot be read. With `kept`, the entries read are moved there.
int64_t exportArchive(const char* path, std::vector<NamedEntry>* kept = nullptr) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(path, 0, STREAM_FLAG_WRITE_SHARE | MPQ_OPEN_READ_ONLY, &archive)) {
    return -1;
  }
  std::optional<Entry> unitData = readEntry(archive, "war3map.w3u");
  std::optional<Entry> stringTable = readEntry(archive, "war3map.wts");
  std::optional<Entry> skinUnitData;
  if (SFileHasFile(archive, "war3mapSkin.w3u")) {
    skinUnitData = readEntry(archive, "war3mapSkin.w3u");
    if (!skinUnitData) unitData.reset();
  }
  SFileCloseArchive(archive);
  if (!unitData || !stringTable) return -1;

  const unitnames::TriggerStringTable table =
      kept == nullptr
          ? unitnames::TriggerStringTable(std::move(stringTable->bytes), stringTable->size)
          : unitnames::TriggerStringTable(
                std::string_view(stringTable->bytes.get(), stringTable->size));
  DiscardingBuffer discarded;
  std::ostream report(&discarded);
  int64_t records = 0;
  for (const Entry* entry : {&*unitData, skinUnitData ? &*skinUnitData : nullptr}) {
    if (entry == nullptr) continue;
    unitnames::MemoryInputStream stream({entry->bytes.get(), entry->size});
    const unitnames::WalkOutcome outcome = unitnames::exportUnitNames(stream, table, report);
    if (outcome.result != unitnames::WalkOutcome::Result::kComplete) return -1;
    records += static_cast<int64_t>(outcome.linesWritten);
  }
  if (kept != nullptr) {
    kept->push_back({"war3map.w3u", std::move(*unitData)});
    kept->push_back({"war3map.wts", std::move(*stringTable)});
    if (skinUnitData) kept->push_back({"war3mapSkin.w3u", std::move(*skinUnitData)});
  }
  return records;
}

// Writes `entries` into the archive at `path`, each in place of its old one
// and stored with its flags, zlib where it is compressed.
bool writeEntries(const char* path, const std::vector<NamedEntry>& entries) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(path, 0, STREAM_FLAG_WRITE_SHARE, &archive)) return false;
  bool written = true;
  for (const NamedEntry& named : entries) {
    HANDLE old = nullptr;
    DWORD flags = 0;
    written = written && SFileOpenFileEx(archive, named.name, SFILE_OPEN_FROM_MPQ, &old) &&
              SFileGetFileInfo(old, SFileInfoFlags, &flags, sizeof flags, nullptr);
    if (old != nullptr) SFileCloseFile(old);
    const auto size = static_cast<DWORD>(named.entry.size);
    HANDLE file = nullptr;
    written = written && SFileCreateFile(archive, named.name, 0, size, 0,
                                         (flags & MPQ_FILE_VALID_FLAGS_W3X & ~MPQ_FILE_EXISTS) |
                                             MPQ_FILE_REPLACEEXISTING,
                                         &file);
    if (file == nullptr) continue;
    written = SFileWriteFile(file, named.entry.bytes.get(), size, MPQ_COMPRESSION_ZLIB) && written;
    written = SFileFinishFile(file) && written;
  }
  return SFileCloseArchive(archive) && written;
}

bool copyArchive(const char* from, const char* to) {
  const int source = open(from, O_RDONLY | O_CLOEXEC);
  const int target = open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  struct stat status {};
  bool copied = source >= 0 && target >= 0 && fstat(source, &status) == 0;
  for (auto left = static_cast<size_t>(status.st_size); copied && left > 0;) {
    const ssize_t sent = copy_file_range(source, nullptr, target, nullptr, left, 0);
    if (sent < 0 && errno == EINTR) continue;
    copied = sent > 0;
    if (copied) left -= static_cast<size_t>(sent);
  }
  if (source >= 0) close(source);
  if (target >= 0 && close(target) != 0) copied = false;
  return copied;
}

// Verifies every entry of the archive at `path`; the count of entries, or
// -1 when it cannot be opened or an entry fails (named on stderr).
int64_t verifyEntries(const char* path) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(path, 0, STREAM_FLAG_READ_ONLY | STREAM_FLAG_WRITE_SHARE, &archive)) {
    return -1;
  }
  int64_t entries = 0;
  SFILE_FIND_DATA found{};
  HANDLE search = SFileFindFirstFile(archive, "*", &found, nullptr);
  for (bool more = search != nullptr; more && entries >= 0;
       more = SFileFindNextFile(search, &found)) {
    const DWORD errors =
        SFileVerifyFile(archive, found.cFileName, SFILE_VERIFY_ALL) & VERIFY_FILE_ERROR_MASK;
    if (errors != 0) {
      std::cerr << "apply_floor: " << found.cFileName << " fails its check (" << errors << ")\n";
      entries = -1;
    } else {
      ++entries;
    }
  }
  if (search != nullptr) SFileFindClose(search);
  SFileCloseArchive(archive);
  return entries;
}

using Clock = std::chrono::steady_clock;

int64_t nanosecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool write = argc == 4 && std::string(argv[1]) == "--write";
  if (argc != 3 && !write) {
    std::cerr << "usage: apply_floor [--write] MAP NEW\n";
    return 2;
  }
  const char* map = argv[argc - 2];
  const char* newMap = argv[argc - 1];

  Clock::time_point start = Clock::now();
  if (!copyArchive(map, newMap)) {
    std::cerr << "apply_floor: cannot copy " << map << " to " << newMap << '\n';
    return 1;
  }
  const int64_t copyNs = nanosecondsSince(start);

  start = Clock::now();
  std::vector<NamedEntry> entriesRead;
  const int64_t oldRecords = exportArchive(map, write ? &entriesRead : nullptr);
  const int64_t oldExportNs = nanosecondsSince(start);

  int64_t writeNs = 0;
  if (write) {
    start = Clock::now();
    if (!writeEntries(newMap, entriesRead)) {
      std::cerr << "apply_floor: cannot write the entries into " << newMap << '\n';
      return 1;
    }
    writeNs = nanosecondsSince(start);
  }

  start = Clock::now();
  const int64_t entries = verifyEntries(newMap);
  const int64_t verifyNs = nanosecondsSince(start);

  start = Clock::now();
  const int64_t newRecords = exportArchive(newMap);
  const int64_t newExportNs = nanosecondsSince(start);

  if (oldRecords < 0 || newRecords != oldRecords || entries < 0) {
    std::cerr << "apply_floor: the exports or the checks failed (records " << oldRecords << " and "
              << newRecords << ", entries " << entries << ")\n";
    return 1;
  }
  std::cout << "records " << oldRecords << "\nentries " << entries << "\ncopy_ns " << copyNs
            << "\nexport_ns " << oldExportNs << "\nexport_ns " << newExportNs << "\nverify_ns "
            << verifyNs << '\n';
  if (write) std::cout << "write_ns " << writeNs << '\n';
  return 0;
}
