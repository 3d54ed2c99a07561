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
// own work. The read and the write are floor_work's, which floor_loop shares.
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

#include <sys/mman.h>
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

#include "bench/floor_work.h"

namespace {

using unitnames::bench::KnownReport;
using unitnames::bench::loadKnownReport;
using unitnames::bench::readMapEntries;
using unitnames::bench::writeKnownRecords;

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

// Writes the known report as an exporter must: every line reaches the file
// before the next one is written.
bool writeReport(const KnownReport& report) {
  std::ofstream out("out.txt", std::ios::out | std::ios::trunc);
  writeKnownRecords(out, report, "");
  out.close();
  return !out.fail();
}

bool readAndWrite(const char* path, const KnownReport& report, StepClocks* clocks) {
  std::unique_ptr<char[]> unitData;
  std::unique_ptr<char[]> stringTable;
  if (!readMapEntries(path, &unitData, &stringTable)) {
    std::cerr << "floor: cannot read the entries of " << path << '\n';
    return false;
  }
  clocks->mark("entries-read");
  if (!writeReport(report)) {
    std::cerr << "floor: cannot write out.txt\n";
    return false;
  }
  clocks->mark("report-written");
  return true;
}

// The work in a child of its own; true when it succeeded. The child's
// readings come back through a page the two share, as the exporter's
// worker's do, so that the child's end writes no file.
bool readAndWriteInChild(const char* path, const KnownReport& report, StepClocks* clocks) {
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
    const bool done = readAndWrite(path, report, clocks);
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
  const std::unique_ptr<KnownReport> report = loadKnownReport(argv[2], argv[3]);
  if (report == nullptr) {
    std::cerr << "floor: cannot read " << argv[2] << " and " << argv[3] << " as one report\n";
    return 1;
  }
  const auto preloadEnd = std::chrono::steady_clock::now();
  const int64_t preloadCpuEnd = nanosecondsOf(CLOCK_PROCESS_CPUTIME_ID);
  clocks.mark("preloaded");

  const bool done = inChild ? readAndWriteInChild(argv[1], *report, &clocks)
                            : readAndWrite(argv[1], *report, &clocks);
  if (!done) return 1;

  std::cout
      << "preload_ns "
      << std::chrono::duration_cast<std::chrono::nanoseconds>(preloadEnd - preloadStart).count()
      << "\npreload_cpu_ns " << preloadCpuEnd - preloadCpuStart << '\n';
  clocks.mark("main-returns");
  clocks.write();
  return 0;
}
