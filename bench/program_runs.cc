/*
 * Launches a program with fork and execv, waits for it with wait4, and gathers its exit status,
 * resource usage and piped stdout into a RunResult. A run's result then goes to ownTimes, which
 * reads the floor's preload figures out of that captured output. The remaining functions compare
 * report files, resolve paths and take medians for the timers.
 */
#include "bench/program_runs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fstream>

namespace unitnames::bench {

namespace {

double secondsOf(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The key must be followed by a space. A missing key gives 0, so subtracting the result changes
// nothing.
double numberAfter(const std::string& output, const std::string& key) {
  const size_t at = output.find(key + " ");
  if (at == std::string::npos) return 0;
  return std::strtod(output.c_str() + at + key.size() + 1, nullptr);
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& arguments, const std::string& directory,
                     const std::string& environment) {
  return runProgram(arguments, directory, RunOptions{environment, "", ""});
}

RunResult runProgram(const std::vector<std::string>& arguments, const std::string& directory,
                     const RunOptions& options) {
  RunResult result;
  const std::string report = directory + "/out.txt";
  unlink(report.c_str());

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  // Opened before the fork, so the child's chdir does not affect a relative path. Here -1 means
  // either not requested or failed to open; the child tells them apart by whether the option is
  // empty.
  const int input = options.input.empty() ? -1 : open(options.input.c_str(), O_RDONLY | O_CLOEXEC);
  const int errors = options.errors.empty() ? -1
                                            : open(options.errors.c_str(),
                                                   O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  // These pointers borrow from `arguments`, and execv needs the null entry at the end.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // Taken after the files are opened and argv is built, so that set-up is not timed.
  result.start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (!options.input.empty() && (input < 0 || dup2(input, STDIN_FILENO) < 0)) _exit(127);
    if (!options.errors.empty() && (errors < 0 || dup2(errors, STDERR_FILENO) < 0)) _exit(127);
    // Set only in the child, so the timer's own environment stays as it was.
    if (!options.environment.empty()) putenv(const_cast<char*>(options.environment.c_str()));
    // The chdir comes first, so a relative program path would be looked up from `directory`.
    if (chdir(directory.c_str()) == 0) execv(argv[0], argv.data());
    // _exit skips flushing stdio buffers copied from the parent, which would otherwise be written
    // twice.
    _exit(127);
  }
  // While the parent held this write end, its read loop would never see end of file.
  close(pipeEnds[1]);
  if (input >= 0) close(input);
  if (errors >= 0) close(errors);
  int status = 0;
  rusage usage{};
  const pid_t waited = child < 0 ? -1 : wait4(child, &status, 0, &usage);
  result.end = std::chrono::steady_clock::now();

  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);

  result.seconds = std::chrono::duration<double>(result.end - result.start).count();
  result.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
  result.maxResidentKib = usage.ru_maxrss;
  if (waited == child && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  result.succeeded = result.exitStatus == 0;
  return result;
}

Times ownTimes(const Subject& subject, const RunResult& run) {
  Times times{run.seconds, run.cpuSeconds};
  if (subject.isFloor) {
    // The floor reports nanoseconds: 2500000 takes off 0.0025 s.
    times.wall -= numberAfter(run.output, "preload_ns") / 1e9;
    times.cpu -= numberAfter(run.output, "preload_cpu_ns") / 1e9;
  }
  return times;
}

int64_t firstDifference(const std::string& left, const std::string& right) {
  std::ifstream a(left, std::ios::binary);
  std::ifstream b(right, std::ios::binary);
  // A file that cannot be opened counts as a difference at byte 0, never as equal.
  if (!a || !b) return 0;
  std::vector<char> chunkA(1 << 20);
  std::vector<char> chunkB(1 << 20);
  int64_t offset = 0;
  while (true) {
    a.read(chunkA.data(), static_cast<std::streamsize>(chunkA.size()));
    b.read(chunkB.data(), static_cast<std::streamsize>(chunkB.size()));
    const auto gotA = static_cast<size_t>(a.gcount());
    const auto gotB = static_cast<size_t>(b.gcount());
    const size_t common = std::min(gotA, gotB);
    const auto commonEnd = chunkA.begin() + static_cast<std::ptrdiff_t>(common);
    const auto mismatch = std::mismatch(chunkA.begin(), commonEnd, chunkB.begin());
    if (mismatch.first != commonEnd) return offset + (mismatch.first - chunkA.begin());
    // One file is a prefix of the other: "abc" against "abcd" gives 3.
    if (gotA != gotB) return offset + static_cast<int64_t>(common);
    if (gotA == 0) return -1;
    offset += static_cast<int64_t>(gotA);
  }
}

std::string absolutePath(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return "";
  std::string absolute = resolved;
  std::free(resolved);  // realpath allocates with malloc
  return absolute;
}

// Sorts its own copy, so callers' round-by-round order survives. For 4, 1, 3, 2 the middle pair is
// 2 and 3, giving 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace unitnames::bench
