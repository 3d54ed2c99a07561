#ifndef UNITNAMES_BENCH_PROGRAM_RUNS_H_
#define UNITNAMES_BENCH_PROGRAM_RUNS_H_

// Running a program as a whole process and timing it, for the benchmark
// timers; and the few helpers they share.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace unitnames::bench {

struct RunResult {
  std::chrono::steady_clock::time_point start;  // just before fork
  std::chrono::steady_clock::time_point end;    // wait4 returned
  double seconds = 0;                           // from fork to the return of wait4
  double cpuSeconds = 0;  // user and system time of the process and its children
  long maxResidentKib = 0;
  bool succeeded = false;  // exited with status 0
  int exitStatus = -1;     // the status it exited with; -1 when a signal ended it
  std::string output;      // what the program wrote on stdout
};

// Runs `arguments` (the program's path first) in `directory`, after removing
// the out.txt there so that no run pays for truncating an earlier one. With
// `environment` ("NAME=VALUE"), the program gets that variable besides.
RunResult runProgram(const std::vector<std::string>& arguments, const std::string& directory,
                     const std::string& environment = "");

// What else a run may be given: its standard input read from the file
// `input`, its standard error written to the file `errors` (both paths as
// seen from where the timer runs; "" leaves the timer's own).
struct RunOptions {
  std::string environment;
  std::string input;
  std::string errors;
};
RunResult runProgram(const std::vector<std::string>& arguments, const std::string& directory,
                     const RunOptions& options);

// A program that a timer runs: its name in the timer's lines, where it runs,
// and its command. The floor's times leave out its preload.
struct Subject {
  std::string name;
  std::string directory;             // where it runs, under MAPDIR/run
  std::vector<std::string> command;  // the program's path first
  bool isFloor = false;
};

// A run's wall and CPU time (RunResult's seconds and cpuSeconds), less the
// time that the floor reports on stdout as spent loading what it writes
// ("preload_ns N", "preload_cpu_ns N"), which is no part of its work.
struct Times {
  double wall = 0;
  double cpu = 0;
};
Times ownTimes(const Subject& subject, const RunResult& run);

// The offset of the first byte where two files differ; -1 when they are equal.
int64_t firstDifference(const std::string& left, const std::string& right);

// `path` made absolute; "" when it does not exist.
std::string absolutePath(const char* path);

double median(std::vector<double> values);

}  // namespace unitnames::bench

#endif  // UNITNAMES_BENCH_PROGRAM_RUNS_H_
