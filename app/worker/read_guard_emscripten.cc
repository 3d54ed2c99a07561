// The read guard under WebAssembly, where nothing inside the instance can
// catch a trap or end a loop that does not end: the JavaScript host that runs
// the instance in a Worker of its own guards the read from outside. It is
// told here when the read begins, with the lines to give for a crash, an
// abort and an overrun of the time limit, and when it ends; it discards what
// the archive library writes to stderr meanwhile, and ends the Worker with
// the matching line when the instance traps or the time runs out (see
// js/host.js).

#include <emscripten/emscripten.h>

#include "app/base/messages.h"
#include "app/worker/read_guard.h"

// The JavaScript below is no C++: clang-format would split its operators.
// clang-format off

// The host may set its own limit (Module.readTimeLimitSeconds, 0 for none).
EM_JS(unsigned, unitnames_host_time_limit, (unsigned programLimit), {
  const limit = Module["readTimeLimitSeconds"];
  return typeof limit === "number" ? limit >>> 0 : programLimit;
});

// Memory may grow past 2 GB, where a pointer arrives as a negative number.
EM_JS(void, unitnames_read_begins,
      (unsigned timeLimitSeconds, const char* crashed, size_t crashedSize,
       const char* aborted, size_t abortedSize, const char* timedOut, size_t timedOutSize), {
  if (!Module["readBegins"]) return;
  const bytes = (at, size) => HEAPU8.slice(at >>> 0, (at >>> 0) + (size >>> 0));
  Module["readBegins"](timeLimitSeconds, {
    crashed: bytes(crashed, crashedSize),
    aborted: bytes(aborted, abortedSize),
    timedOut: bytes(timedOut, timedOutSize)
  });
});

EM_JS(void, unitnames_read_ends, (), {
  if (Module["readEnds"]) Module["readEnds"]();
});

// clang-format on

namespace unitnames {

ReadGuard::ReadGuard(const std::string& archivePath, unsigned timeLimitSeconds) {
  const unsigned limit = unitnames_host_time_limit(timeLimitSeconds);
  const std::string crashed = readFaultLine(archivePath, ReadFault::kCrashed, limit);
  const std::string aborted = readFaultLine(archivePath, ReadFault::kAborted, limit);
  const std::string timedOut = readFaultLine(archivePath, ReadFault::kTimedOut, limit);
  unitnames_read_begins(limit, crashed.data(), crashed.size(), aborted.data(), aborted.size(),
                        timedOut.data(), timedOut.size());
}

ReadGuard::~ReadGuard() { unitnames_read_ends(); }

}  // namespace unitnames
