// apply_floor MAP NEW: the least that making a new map of translations must
// do, for comparison with --apply. It copies the archive MAP to NEW, exports
// MAP, verifies every entry of NEW once, and exports NEW: what checking a new
// map against its old one cannot do without. No translation is put in and
// nothing is written into the archive; no second process, no sandbox.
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
// Prints on stdout, one a line: "records N" (the records of each export;
// both must agree), "entries N" (the entries verified), and the time of each
// step in nanoseconds: "copy_ns", "export_ns" (twice, MAP's then NEW's),
// "verify_ns".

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

// Exports the archive at `path` into nothing; the count of its records, or
// -1 when it cannot be read.
int64_t exportArchive(const char* path) {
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

  const unitnames::TriggerStringTable table(std::move(stringTable->bytes), stringTable->size);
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
  return records;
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
  if (argc != 3) {
    std::cerr << "usage: apply_floor MAP NEW\n";
    return 2;
  }
  const char* map = argv[1];
  const char* newMap = argv[2];

  Clock::time_point start = Clock::now();
  if (!copyArchive(map, newMap)) {
    std::cerr << "apply_floor: cannot copy " << map << " to " << newMap << '\n';
    return 1;
  }
  const int64_t copyNs = nanosecondsSince(start);

  start = Clock::now();
  const int64_t oldRecords = exportArchive(map);
  const int64_t oldExportNs = nanosecondsSince(start);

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
  return 0;
}
