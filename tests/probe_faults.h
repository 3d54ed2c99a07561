#ifndef UNITNAMES_TESTS_PROBE_FAULTS_H_
#define UNITNAMES_TESTS_PROBE_FAULTS_H_

#include <string>

namespace unitnames::testing {

// Meets the fault `fault` for real, as a damaged archive makes the archive
// library meet it, for the probes to see what the read guard or the worker
// makes of it:
// - "segv", "stack" (an overflow), "fpe", "ill", "bus" (on Windows its
//   exception for a mapped file that cannot be read): a crash;
// - "abort": a failed assertion's text on stderr, then abort();
// - "loop": a loop without end; "block": a wait without end, asleep;
//   "wait": three seconds, awake;
// - "heap-overflow", "leak": for the address sanitizer and its leak check.
// Any other name meets nothing.
void meetFault(const std::string& fault);

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_PROBE_FAULTS_H_
