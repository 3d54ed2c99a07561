// floor MAP EXPECTED LINES [--in-child]: the least that any exporter must do
// under this program's I/O contract, for comparison with the real one. It reads both
// entries of the map whole into buffers of their full size, and writes the
// report it already knows (EXPECTED, cut into lines by the lengths in LINES)
// to "out.txt", flushing after every report line. No parsing, no lookups.
//
// MAP is read as the exporter reads it: an archive is opened through the
// archive library and each entry read with one SFileReadFile; a folder (MAP
// names a directory) holds the entries as files, each read with read() calls
// until it is whole. The folder floor opens the entries by their exact names
// and lists nothing: finding a name in another letter case is the exporter's
// own work.
//
// With --in-child the read and the write are done in a child forked for
// them, which the floor waits for: what a second process costs by itself,
// with no sandbox and nothing passed between the two. Its clock readings add
// "child-exits", the child's last, and "child-reaped", the parent's.
//
// Loading EXPECTED and LINES is not part of the floor: the time it takes is
// printed on stdout as "preload_ns N", and the CPU time as "preload_cpu_ns
// N", for the timer to subtract.
//
// Where the environment variable UNITNAMES_RUN_CLOCKS_FILE names a file, the
// floor appends to it the clock readings (CLOCK_MONOTONIC) of its steps, as
// the exporter's bench build does (app/base/run_clock.h): "main",
// "preloaded", "entries-read", "report-written", "main-returns".

#include <StormLib.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

int64_t nanosecondsOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// The readings of the steps, written at the end.
struct StepClocks {
  std::vector<std::pair<const char*, int64_t>> readings;
  void mark(const char* step) { readings.emplace_back(step, nanosecondsOf(CLOCK_MONOTONIC)); }
  void write() const {
    const char* path = std::getenv("UNITNAMES_RUN_CLOCKS_FILE");
    if (path == nullptr) return;
    std::ofstream out(path, std::ios::app);
    for (const auto& [step, nanoseconds] : readings) out << step << ' ' << nanoseconds << '\n';
  }
};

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

bool readArchiveEntry(HANDLE archive, const char* name, std::unique_ptr<char[]>* buffer) {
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

bool readArchive(const char* path, std::unique_ptr<char[]>* unitData,
                 std::unique_ptr<char[]>* stringTable) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(path, 0, STREAM_FLAG_WRITE_SHARE | MPQ_OPEN_READ_ONLY, &archive)) {
    return false;
  }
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

// Writes the known report as an exporter must: every line reaches the file
// before the next one is written.
bool writeReport(const MappedFile& report, const std::vector<uint64_t>& lineLengths) {
  std::ofstream out("out.txt", std::ios::out | std::ios::trunc);
  const char* line = report.data();
  for (const uint64_t length : lineLengths) {
    out.write(line, static_cast<std::streamsize>(length));
    out.flush();
    line += length;
  }
  out.close();
  return !out.fail();
}

bool readAndWrite(const char* path, const MappedFile& report,
                  const std::vector<uint64_t>& lineLengths, StepClocks* clocks) {
  // The exporter tells a folder from an archive the same way.
  struct stat mapStatus {};
  const bool folder = stat(path, &mapStatus) == 0 && S_ISDIR(mapStatus.st_mode);
  std::unique_ptr<char[]> unitData;
  std::unique_ptr<char[]> stringTable;
  const bool read = folder ? readFolder(path, &unitData, &stringTable)
                           : readArchive(path, &unitData, &stringTable);
  if (!read) {
    std::cerr << "floor: cannot read the entries of " << path << '\n';
    return false;
  }
  clocks->mark("entries-read");
  if (!writeReport(report, lineLengths)) {
    std::cerr << "floor: cannot write out.txt\n";
    return false;
  }
  clocks->mark("report-written");
  return true;
}

// The work in a child of its own; true when it succeeded. The child's
// readings come back through a page the two share, as the exporter's
// worker's do, so that the child's end writes no file.
bool readAndWriteInChild(const char* path, const MappedFile& report,
                         const std::vector<uint64_t>& lineLengths, StepClocks* clocks) {
  struct Shared {
    size_t count;
    std::pair<const char*, int64_t> readings[8];  // the names are the parent's too
  };
  void* page =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return false;
  auto* shared = static_cast<Shared*>(page);
  shared->count = 0;
  const size_t before = clocks->readings.size();
  std::cout.flush();
  const pid_t child = fork();
  if (child < 0) {
    munmap(page, sizeof(Shared));
    return false;
  }
  if (child == 0) {
    const bool done = readAndWrite(path, report, lineLengths, clocks);
    clocks->mark("child-exits");
    for (size_t i = before; i < clocks->readings.size() && shared->count < 8; ++i) {
      shared->readings[shared->count++] = clocks->readings[i];
    }
    _exit(done ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  clocks->readings.insert(clocks->readings.end(), shared->readings,
                          shared->readings + shared->count);
  clocks->mark("child-reaped");
  munmap(page, sizeof(Shared));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool inChild = argc == 5 && std::string(argv[4]) == "--in-child";
  if (argc != 4 && !inChild) {
    std::cerr << "usage: floor MAP EXPECTED LINES [--in-child]\n";
    return 2;
  }
  StepClocks clocks;
  clocks.mark("main");
  const auto preloadStart = std::chrono::steady_clock::now();
  const int64_t preloadCpuStart = nanosecondsOf(CLOCK_PROCESS_CPUTIME_ID);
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
  const int64_t preloadCpuEnd = nanosecondsOf(CLOCK_PROCESS_CPUTIME_ID);
  clocks.mark("preloaded");

  const bool done = inChild ? readAndWriteInChild(argv[1], report, lineLengths, &clocks)
                            : readAndWrite(argv[1], report, lineLengths, &clocks);
  if (!done) return 1;

  std::cout
      << "preload_ns "
      << std::chrono::duration_cast<std::chrono::nanoseconds>(preloadEnd - preloadStart).count()
      << "\npreload_cpu_ns " << preloadCpuEnd - preloadCpuStart << '\n';
  clocks.mark("main-returns");
  clocks.write();
  return 0;
}
