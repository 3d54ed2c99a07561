#ifndef UNITNAMES_APP_WORKER_FAULT_SIGNALS_H_
#define UNITNAMES_APP_WORKER_FAULT_SIGNALS_H_

#include <signal.h>  // NOLINT(modernize-deprecated-headers): SIGBUS is POSIX

#include <algorithm>
#include <iterator>

namespace unitnames {

// The signals by which reading a damaged map fails rather than the program:
// a fault of the archive library (a bad address, an illegal instruction, a
// division by zero) or its abort(), while the map is read.
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

inline bool isFaultSignal(int signal) {
  return std::find(std::begin(kFaultSignals), std::end(kFaultSignals), signal) !=
         std::end(kFaultSignals);
}

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_FAULT_SIGNALS_H_
