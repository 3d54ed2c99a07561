// Built only with UNITNAMES_RUN_CLOCKS (see run_clock.h).

#include "app/base/run_clock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace unitnames {

namespace {

constexpr const char* kNames[] = {"main",
                                  "forking",
                                  "worker-started",
                                  "entering-sandbox",
                                  "landlock-entered",
                                  "seccomp-entered",
                                  "entries-read",
                                  "table-built",
                                  "report-opening",
                                  "report-opened",
                                  "report-received",
                                  "report-closed",
                                  "worker-reaped",
                                  "main-returns"};
// The names are looked up by the enum's value, so a step added to RunClock without a name here
// does not compile. Only the count is checked: the order must be kept the same by hand.
static_assert(sizeof kNames / sizeof kNames[0] == static_cast<int>(RunClock::kCount));

// Shared with the worker, which is forked after the first reading.
std::int64_t* readings = nullptr;

}  // namespace

void markRunClock(RunClock clock) {
  // The first call must come before the fork. A shared mapping is inherited, so the parent sees
  // what the worker stores; mapped after the fork, the page would belong to one process alone.
  if (readings == nullptr) {
    void* page = mmap(nullptr, sizeof(std::int64_t) * static_cast<int>(RunClock::kCount),
                      PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Without the page the run goes on unmeasured; `readings` stays null, so the next call tries
    // again.
    if (page == MAP_FAILED) return;
    readings = static_cast<std::int64_t*>(page);
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before the multiplication, so that a 32-bit time_t cannot overflow: 5 s and 20 ns give
  // 5000000020.
  const std::int64_t nanoseconds = static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  readings[static_cast<int>(clock)] = nanoseconds;
}

void writeRunClocks() {
  const char* path = std::getenv("UNITNAMES_RUN_CLOCKS_FILE");
  if (path == nullptr || readings == nullptr) return;
  std::string lines;
  for (int i = 0; i < static_cast<int>(RunClock::kCount); ++i) {
    // An anonymous mapping starts as zeros, so zero marks a step that was not passed, and it gets
    // no line.
    if (readings[i] != 0)
      lines += std::string(kNames[i]) + " " + std::to_string(readings[i]) + "\n";
  }
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, lines.data(), lines.size()) < 0) {
    // Nothing to do: the breakdown then lacks this run.
  }
  close(fd);
}

}  // namespace unitnames
