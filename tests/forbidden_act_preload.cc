// A library that the tests preload into unitnames (LD_PRELOAD) to try one
// forbidden act (tests/forbidden_acts.h) from inside the process that reads
// the map, at the point where the map's bytes are first handled there; it
// writes how the act went to standard output, one line ("allowed" or
// "refused: <why>"), and lets the read go on. Set by the environment:
//
//   UNITNAMES_PROBE_ACT       the act
//   UNITNAMES_PROBE_AT        read: at the first read() of UNITNAMES_PROBE_FILE,
//                             the archive library's first read of an archive
//                             (while it opens it) or the program's first of a
//                             folder map's entry;
//                             SFileReadFile: at the archive library's first
//                             read of an entry
//   UNITNAMES_PROBE_FILE      a file of the map (the archive, a folder map's
//                             unit data entry), which write-map opens for writing
//   UNITNAMES_PROBE_ARGUMENT  the act's argument (ActTargets::argument)
//
// Without UNITNAMES_PROBE_ACT it does nothing. In the sanitized build the
// sanitizer runtime is part of the program (clang links it statically),
// which precedes every preloaded library in the lookup order: its read()
// interceptor comes first and calls the one here as the next read().

#include <StormLib.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/forbidden_acts.h"

namespace {

struct Probe {
  std::string act;
  std::string at;
  unitnames::testing::ActTargets targets;
  struct stat file {};
  bool tried = false;
};

// Set up before main(), while everything may still be done; nullptr when
// no act is asked for.
Probe* probe = nullptr;

using ReadFunction = ssize_t (*)(int, void*, size_t);
using ReadEntryFunction = bool (*)(HANDLE, void*, DWORD, LPDWORD, LPOVERLAPPED);

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

ReadFunction realRead = nullptr;
ReadEntryFunction realReadEntry = nullptr;

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

__attribute__((constructor)) void setUpProbe() {
  realRead = next<ReadFunction>("read");
  realReadEntry = next<ReadEntryFunction>("SFileReadFile");
  const std::string act = variable("UNITNAMES_PROBE_ACT");
  if (act.empty()) return;
  static Probe setUp;
  setUp.act = act;
  setUp.at = variable("UNITNAMES_PROBE_AT");
  setUp.targets = {variable("UNITNAMES_PROBE_FILE"), variable("UNITNAMES_PROBE_ARGUMENT")};
  if (stat(setUp.targets.mapFile.c_str(), &setUp.file) != 0) return;
  probe = &setUp;
}

bool isTheMapFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && status.st_dev == probe->file.st_dev &&
         status.st_ino == probe->file.st_ino;
}

// Tries the act, once, if `point` is where it is asked for.
// Where the verdict goes: the worker's stderr, the pipe to its parent, which
// the worker holds aside while the archive library reads (its stderr is
// /dev/null then, and so is its standard output): the one pipe it holds.
// Outside a worker, standard output.
int verdictDescriptor() {
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat status {};
    if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) return fd;
  }
  return STDOUT_FILENO;
}

void tryAt(const std::string& point, int fd) {
  if (probe == nullptr || probe->tried || probe->at != point) return;
  if (fd >= 0 && !isTheMapFile(fd)) return;
  probe->tried = true;
  const std::optional<std::string> outcome =
      unitnames::testing::tryForbiddenAct(probe->act, probe->targets);
  const std::string line = outcome.value_or("no act named " + probe->act) + "\n";
  if (write(verdictDescriptor(), line.data(), line.size()) < 0) std::abort();
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  if (realRead == nullptr) realRead = next<ReadFunction>("read");
  tryAt("read", fd);
  return realRead(fd, buffer, size);
}

extern "C" bool WINAPI SFileReadFile(HANDLE file, void* buffer, DWORD toRead, LPDWORD read,
                                     LPOVERLAPPED overlapped) {
  tryAt("SFileReadFile", -1);
  return realReadEntry(file, buffer, toRead, read, overlapped);
}
