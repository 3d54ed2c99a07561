// bench_timer PAIRS WORKDIR MAP EXPECTED LINES EXPORTER FLOOR: times the
// exporter against the floor on one map.
//
// Each program runs in its own directory under WORKDIR. Both are run once
// first and their out.txt compared byte for byte with EXPECTED; a difference
// ends the timer with status 1. Then PAIRS pairs are timed, exporter then
// floor, each run from just before fork to the return of wait4, with the
// floor's own preload time taken off (see floor.cc). Before each run the
// previous out.txt is removed, so that neither pays for truncating it.
//
// Prints one line: the exporter's median wall time in seconds, the floor's,
// their ratio, the largest peak resident size of each in KiB (ru_maxrss) and
// the median of the pairs' own ratios.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct RunResult {
  double seconds = 0;
  long maxResidentKib = 0;
  bool succeeded = false;
  std::string output;  // what the program wrote on stdout
};

RunResult runProgram(const std::vector<std::string>& arguments, const std::string& directory) {
  RunResult result;
  const std::string report = directory + "/out.txt";
  unlink(report.c_str());

  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return result;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    if (chdir(directory.c_str()) == 0) execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  int status = 0;
  rusage usage{};
  const pid_t waited = child < 0 ? -1 : wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();

  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipeEnds[0]);

  result.seconds = std::chrono::duration<double>(end - start).count();
  result.maxResidentKib = usage.ru_maxrss;
  result.succeeded = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// The floor prints how long it spent loading what it writes; that is not
// part of its work.
double preloadSeconds(const std::string& output) {
  const std::string key = "preload_ns ";
  const size_t at = output.find(key);
  if (at == std::string::npos) return 0;
  return std::strtod(output.c_str() + at + key.size(), nullptr) / 1e9;
}

// Compares two files in chunks; returns the offset of the first difference,
// or -1 when they are equal.
int64_t firstDifference(const std::string& left, const std::string& right) {
  std::ifstream a(left, std::ios::binary);
  std::ifstream b(right, std::ios::binary);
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
    if (gotA != gotB) return offset + static_cast<int64_t>(common);
    if (gotA == 0) return -1;
    offset += static_cast<int64_t>(gotA);
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::cerr << "usage: bench_timer PAIRS WORKDIR MAP EXPECTED LINES EXPORTER FLOOR\n";
    return 2;
  }
  const int pairs = std::atoi(argv[1]);
  const std::string workDirectory = argv[2];
  const std::string map = argv[3];
  const std::string expected = argv[4];
  const std::string lines = argv[5];
  const std::string exporterDirectory = workDirectory + "/exporter";
  const std::string floorDirectory = workDirectory + "/floor";
  mkdir(workDirectory.c_str(), 0777);
  mkdir(exporterDirectory.c_str(), 0777);
  mkdir(floorDirectory.c_str(), 0777);
  const std::vector<std::string> exporter = {argv[6], map};
  const std::vector<std::string> floor = {argv[7], map, expected, lines};

  // The first runs check the reports and bring the files into the page cache.
  for (const auto& [command, directory] :
       {std::pair{exporter, exporterDirectory}, std::pair{floor, floorDirectory}}) {
    if (!runProgram(command, directory).succeeded) {
      std::cerr << "bench_timer: " << command[0] << " failed on " << map << '\n';
      return 1;
    }
    const int64_t difference = firstDifference(directory + "/out.txt", expected);
    if (difference >= 0) {
      std::cerr << "bench_timer: the report of " << command[0] << " on " << map << " differs from "
                << expected << " at byte " << difference << '\n';
      return 1;
    }
  }

  std::vector<double> exporterSeconds;
  std::vector<double> floorSeconds;
  std::vector<double> pairRatios;
  long exporterResident = 0;
  long floorResident = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    const RunResult a = runProgram(exporter, exporterDirectory);
    const RunResult b = runProgram(floor, floorDirectory);
    if (!a.succeeded || !b.succeeded) {
      std::cerr << "bench_timer: a timed run failed on " << map << '\n';
      return 1;
    }
    const double floorTime = b.seconds - preloadSeconds(b.output);
    exporterSeconds.push_back(a.seconds);
    floorSeconds.push_back(floorTime);
    pairRatios.push_back(a.seconds / floorTime);
    exporterResident = std::max(exporterResident, a.maxResidentKib);
    floorResident = std::max(floorResident, b.maxResidentKib);
  }

  const double exporterMedian = median(exporterSeconds);
  const double floorMedian = median(floorSeconds);
  std::printf("%.6f %.6f %.3f %ld %ld %.3f\n", exporterMedian, floorMedian,
              exporterMedian / floorMedian, exporterResident, floorResident, median(pairRatios));
  return 0;
}
