/*
 * Reads the two entries of a map whole and writes out a report known beforehand, never looking at
 * what the entries hold. Callers load the report and its record lengths first, so that this cost
 * stays outside the work they time, then read the entries and write the records. The entries land
 * in buffers the caller owns, and a false result may leave one of them filled.
 */
#include "bench/floor_work.h"

#include <StormLib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace unitnames::bench {

namespace {

bool readArchiveEntry(HANDLE archive, const char* name, std::unique_ptr<char[]>* buffer) {
  HANDLE file = nullptr;
  if (!SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &file)) return false;
  const DWORD size = SFileGetFileSize(file, nullptr);
  DWORD read = 0;
  bool complete = size != SFILE_INVALID_SIZE;
  if (complete) {
    buffer->reset(new char[size]);
    // A short read counts as a failure, so success means the buffer holds the whole entry.
    complete = SFileReadFile(file, buffer->get(), size, &read, nullptr) && read == size;
  }
  SFileCloseFile(file);
  return complete;
}

bool readArchive(const char* path, std::unique_ptr<char[]>* unitData,
                 std::unique_ptr<char[]>* stringTable) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(path, 0, STREAM_FLAG_WRITE_SHARE | MPQ_OPEN_READ_ONLY, &archive)) {
    return false;
  }
  // The second entry is not tried once the first fails; the archive is closed either way.
  const bool read = readArchiveEntry(archive, "war3map.w3u", unitData) &&
                    readArchiveEntry(archive, "war3map.wts", stringTable);
  SFileCloseArchive(archive);
  return read;
}

bool readFolderEntry(const std::string& folder, const char* name, std::unique_ptr<char[]>* buffer) {
  const int fd = open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool complete = fstat(fd, &status) == 0;
  if (complete) {
    const auto size = static_cast<size_t>(status.st_size);
    buffer->reset(new char[size]);
    for (size_t got = 0; complete && got < size;) {
      const ssize_t read = ::read(fd, buffer->get() + got, size - got);
      if (read < 0 && errno == EINTR) continue;
      // Zero bytes before `size` is reached means the file ended early, which fails the entry; an
      // empty file never enters the loop and succeeds.
      complete = read > 0;
      if (complete) got += static_cast<size_t>(read);
    }
  }
  close(fd);
  return complete;
}

bool readFolder(const char* path, std::unique_ptr<char[]>* unitData,
                std::unique_ptr<char[]>* stringTable) {
  return readFolderEntry(path, "war3map.w3u", unitData) &&
         readFolderEntry(path, "war3map.wts", stringTable);
}

}  // namespace

MappedFile::MappedFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) == 0) size_ = static_cast<size_t>(status.st_size);
  if (size_ > 0) {
    // Populating the mapping brings the pages in now, during loading, rather than by faults while
    // the records are written. A length of zero would make mmap fail, hence the check above.
    void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped != MAP_FAILED) data_ = static_cast<const char*>(mapped);
  }
  // The mapping outlives its descriptor.
  close(fd);
  ok_ = size_ == 0 || data_ != nullptr;
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
}

std::unique_ptr<KnownReport> loadKnownReport(const char* reportPath, const char* linesPath) {
  auto report = std::make_unique<KnownReport>(reportPath);
  std::ifstream linesFile(linesPath);
  for (uint64_t length; linesFile >> length;) report->recordLengths.push_back(length);
  uint64_t total = 0;
  for (const uint64_t length : report->recordLengths) total += length;
  // The lengths must cover the report exactly: 5 and 7 fit only a report of 12 bytes. Text that is
  // no number stops the reading before the end of the file and is refused too.
  if (!report->bytes.ok() || !linesFile.eof() || total != report->bytes.size()) return nullptr;
  return report;
}

bool readMapEntries(const char* path, std::unique_ptr<char[]>* unitData,
                    std::unique_ptr<char[]>* stringTable) {
  // The exporter tells a folder from an archive the same way.
  struct stat mapStatus {};
  // A path that stat cannot resolve goes to the archive reader, whose open then fails.
  const bool folder = stat(path, &mapStatus) == 0 && S_ISDIR(mapStatus.st_mode);
  return folder ? readFolder(path, unitData, stringTable)
                : readArchive(path, unitData, stringTable);
}

bool writeKnownRecords(std::ostream& out, const KnownReport& report, std::string_view prefix) {
  const char* record = report.bytes.data();
  for (const uint64_t length : report.recordLengths) {
    if (!prefix.empty()) out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
    out.write(record, static_cast<std::streamsize>(length));
    out.flush();
    // Stays within the mapped bytes because loadKnownReport has checked the sum of the lengths.
    record += length;
  }
  // A stream error persists, so one check after the loop covers every record.
  return !out.fail();
}

}  // namespace unitnames::bench
