// floor MAP EXPECTED LINES: the least that any exporter must do under this
// program's I/O contract, for comparison with the real one. It opens the
// archive as the exporter does, reads both entries with one read each into
// buffers of their full size, and writes the report it already knows
// (EXPECTED, cut into lines by the lengths in LINES) to "out.txt", flushing
// after every report line. No parsing, no lookups.
//
// Loading EXPECTED and LINES is not part of the floor: the time it takes is
// printed on stdout as "preload_ns N" for the timer to subtract.

#include <StormLib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The expected report, mapped with its pages in place: nothing is copied,
// and the process does not end by freeing a copy's worth of memory that the
// exporter would not have.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (fstat(fd, &status) == 0) size_ = static_cast<size_t>(status.st_size);
    if (size_ > 0) {
      void* mapped = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (mapped != MAP_FAILED) data_ = static_cast<const char*>(mapped);
    }
    close(fd);
    ok_ = size_ == 0 || data_ != nullptr;
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return ok_; }
  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
};

bool readEntry(HANDLE archive, const char* name, std::unique_ptr<char[]>* buffer) {
  HANDLE file = nullptr;
  if (!SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &file)) return false;
  const DWORD size = SFileGetFileSize(file, nullptr);
  DWORD read = 0;
  bool complete = size != SFILE_INVALID_SIZE;
  if (complete) {
    buffer->reset(new char[size]);
    complete = SFileReadFile(file, buffer->get(), size, &read, nullptr) && read == size;
  }
  SFileCloseFile(file);
  return complete;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: floor MAP EXPECTED LINES\n";
    return 2;
  }
  const auto preloadStart = std::chrono::steady_clock::now();
  const MappedFile report(argv[2]);
  std::vector<uint64_t> lineLengths;
  std::ifstream linesFile(argv[3]);
  for (uint64_t length; linesFile >> length;) lineLengths.push_back(length);
  uint64_t total = 0;
  for (const uint64_t length : lineLengths) total += length;
  if (!report.ok() || !linesFile.eof() || total != report.size()) {
    std::cerr << "floor: cannot read " << argv[2] << " and " << argv[3] << " as one report\n";
    return 1;
  }
  const auto preloadEnd = std::chrono::steady_clock::now();

  HANDLE archive = nullptr;
  if (!SFileOpenArchive(argv[1], 0, STREAM_FLAG_WRITE_SHARE | MPQ_OPEN_READ_ONLY, &archive)) {
    std::cerr << "floor: cannot open " << argv[1] << '\n';
    return 1;
  }
  std::unique_ptr<char[]> unitData;
  std::unique_ptr<char[]> stringTable;
  const bool read = readEntry(archive, "war3map.w3u", &unitData) &&
                    readEntry(archive, "war3map.wts", &stringTable);
  SFileCloseArchive(archive);
  if (!read) {
    std::cerr << "floor: cannot read the entries of " << argv[1] << '\n';
    return 1;
  }

  std::ofstream out("out.txt", std::ios::out | std::ios::trunc);
  const char* line = report.data();
  for (const uint64_t length : lineLengths) {
    out.write(line, static_cast<std::streamsize>(length));
    out.flush();
    line += length;
  }
  out.close();
  if (out.fail()) {
    std::cerr << "floor: cannot write out.txt\n";
    return 1;
  }

  std::cout
      << "preload_ns "
      << std::chrono::duration_cast<std::chrono::nanoseconds>(preloadEnd - preloadStart).count()
      << '\n';
  return 0;
}
