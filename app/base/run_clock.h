#ifndef UNITNAMES_APP_BASE_RUN_CLOCK_H_
#define UNITNAMES_APP_BASE_RUN_CLOCK_H_

// Clock readings at the steps of one run, for the benchmarks' breakdown of a
// run (bench/run). Only a build configured with UNITNAMES_RUN_CLOCKS takes
// them; in every other build these are empty inline functions.

namespace unitnames {

// The steps, in the order a good run passes them. The parent takes some, the
// worker the others.
enum class RunClock {
  kMain,             // main() entered
  kForking,          // the command line read and checked, the map opened
  kWorkerStarted,    // the worker's first step after fork
  kEnteringSandbox,  // descriptors closed, no_new_privs set
  kLandlockEntered,
  kSeccompEntered,
  kEntriesRead,
  kTableBuilt,
  kReportOpening,  // the parent has the request
  kReportOpened,   // the parent has created the report
  kReportReceived,
  kReportClosed,
  kWorkerReaped,
  kMainReturns,
  kCount
};

#ifdef UNITNAMES_RUN_CLOCKS
// Takes the reading of `clock` (CLOCK_MONOTONIC). The first call maps the
// shared page that the worker's readings go to.
void markRunClock(RunClock clock);
// Appends "<step> <nanoseconds>" lines, one a reading taken, to the file that
// the environment variable UNITNAMES_RUN_CLOCKS_FILE names, if any.
void writeRunClocks();
#else
inline void markRunClock(RunClock) {}
inline void writeRunClocks() {}
#endif

}  // namespace unitnames

#endif  // UNITNAMES_APP_BASE_RUN_CLOCK_H_
