// bench_timer ROUNDS MAPDIR EXPORTER FLOOR: times the exporter against the
// floor on one map written by make_bench_map into MAPDIR, once as the archive
// (map.w3x) and once as the folder of the same entries (map-folder.w3x), and
// times the exporter's other record forms, -z and --format=json, on the
// archive.
//
// Each run happens in its own directory under MAPDIR/run. Every subject is
// run once first and its out.txt compared byte for byte with the report it
// must write: expected.txt for the text reports of exporter and floor,
// expected-null.txt for -z, expected.json for JSON. A failed run or a
// difference ends the timer with status 1. Then ROUNDS rounds are timed, each running every subject
// once in the same order (archive exporter, its floor, folder exporter, its
// floor, -z, JSON, the archive exporter with --no-sandbox), so that a change in the machine's load falls on all of
// them alike. Each run is timed from just before fork to the return of
// wait4, with the floor's own preload time taken off (see floor.cc). Before
// each run the previous out.txt is removed, so that none pays for
// truncating it.
//
// Prints four lines, times in seconds, peak resident sizes in KiB
// (ru_maxrss, the largest of the runs):
//   archive EXPORTER FLOOR RATIO EXPORTER_KIB FLOOR_KIB PAIR_RATIO OWN OWN_MIN OWN_MAX
//   folder  EXPORTER FLOOR RATIO EXPORTER_KIB FLOOR_KIB PAIR_RATIO OWN OWN_MIN OWN_MAX
//   forms   TEXT NULL JSON
//   unsandboxed EXPORTER FLOOR RATIO ... (as archive, the exporter with --no-sandbox)
// EXPORTER and FLOOR are medians, RATIO theirs; PAIR_RATIO is the median of
// each round's exporter / floor, OWN that of each round's exporter - floor:
// the exporter's own time. OWN_MIN and OWN_MAX are the least and the most of
// the rounds' own times: a small difference of two long runs on a busy
// machine spreads widely. TEXT is the archive exporter's median again, NULL
// and JSON those of -z and --format=json.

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
#include <utility>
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

// `path` made absolute, since each run starts in a directory of its own; ""
// when it does not exist.
std::string absolutePath(const char* path) {
  char* resolved = realpath(path, nullptr);
  if (resolved == nullptr) return "";
  std::string absolute = resolved;
  std::free(resolved);  // realpath allocates with malloc
  return absolute;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One program run on one map, timed in every round.
struct Subject {
  std::string name;
  std::string directory;  // where it runs, under MAPDIR/run
  std::vector<std::string> command;
  std::string expected;  // the report it must write, byte for byte
  bool isFloor = false;
  // Filled by the timed rounds.
  std::vector<double> seconds;
  long maxResidentKib = 0;
};

// Runs `subject` once and checks its report; false, with a line on stderr,
// when it fails.
bool runAndCheck(const Subject& subject) {
  if (!runProgram(subject.command, subject.directory).succeeded) {
    std::cerr << "bench_timer: " << subject.name << " failed\n";
    return false;
  }
  const int64_t difference = firstDifference(subject.directory + "/out.txt", subject.expected);
  if (difference < 0) return true;
  std::cerr << "bench_timer: the report of " << subject.name << " differs from " << subject.expected
            << " at byte " << difference << '\n';
  return false;
}

// Prints the line of an exporter and its floor.
void printPair(const char* label, const Subject& exporter, const Subject& floor) {
  std::vector<double> pairRatios;
  std::vector<double> ownSeconds;
  for (size_t i = 0; i < exporter.seconds.size(); ++i) {
    pairRatios.push_back(exporter.seconds[i] / floor.seconds[i]);
    ownSeconds.push_back(exporter.seconds[i] - floor.seconds[i]);
  }
  const double exporterMedian = median(exporter.seconds);
  const double floorMedian = median(floor.seconds);
  const auto [ownLeast, ownMost] = std::minmax_element(ownSeconds.begin(), ownSeconds.end());
  std::printf("%s %.6f %.6f %.3f %ld %ld %.3f %.6f %.6f %.6f\n", label, exporterMedian, floorMedian,
              exporterMedian / floorMedian, exporter.maxResidentKib, floor.maxResidentKib,
              median(pairRatios), median(ownSeconds), *ownLeast, *ownMost);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: bench_timer ROUNDS MAPDIR EXPORTER FLOOR\n";
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const std::string mapDirectory = absolutePath(argv[2]);
  const std::string exporter = absolutePath(argv[3]);
  const std::string floor = absolutePath(argv[4]);
  if (rounds < 1) {
    std::cerr << "bench_timer: ROUNDS must be at least 1\n";
    return 2;
  }
  for (const auto& [path, given] : {std::pair{mapDirectory, argv[2]}, std::pair{exporter, argv[3]},
                                    std::pair{floor, argv[4]}}) {
    if (path.empty()) {
      std::cerr << "bench_timer: " << given << ": no such file or directory\n";
      return 2;
    }
  }

  const std::string archive = mapDirectory + "/map.w3x";
  const std::string folder = mapDirectory + "/map-folder.w3x";
  const std::string expected = mapDirectory + "/expected.txt";
  const std::string expectedNull = mapDirectory + "/expected-null.txt";
  const std::string expectedJson = mapDirectory + "/expected.json";
  const std::string lines = mapDirectory + "/expected.lines";

  const std::string runDirectory = mapDirectory + "/run";
  mkdir(runDirectory.c_str(), 0777);
  std::vector<Subject> subjects;
  const auto add = [&](const char* name, const char* directory, std::vector<std::string> command,
                       const std::string& report, bool isFloor) {
    Subject& subject = subjects.emplace_back();
    subject.name = name;
    subject.directory = runDirectory + "/" + directory;
    subject.command = std::move(command);
    subject.expected = report;
    subject.isFloor = isFloor;
    mkdir(subject.directory.c_str(), 0777);
  };
  // In this order in every round.
  add("exporter on the archive", "archive", {exporter, archive}, expected, false);
  add("floor on the archive", "archive-floor", {floor, archive, expected, lines}, expected, true);
  add("exporter on the folder", "folder", {exporter, folder}, expected, false);
  add("floor on the folder", "folder-floor", {floor, folder, expected, lines}, expected, true);
  add("exporter -z", "null", {exporter, "-z", archive}, expectedNull, false);
  add("exporter --format=json", "json", {exporter, "--format=json", archive}, expectedJson, false);
  add("exporter --no-sandbox", "no-sandbox", {exporter, "--no-sandbox", archive}, expected, false);
  enum { kArchive, kArchiveFloor, kFolder, kFolderFloor, kNull, kJson, kUnsandboxed };

  // The first runs check the reports and bring the files into the page cache.
  for (const Subject& subject : subjects) {
    if (!runAndCheck(subject)) return 1;
  }

  for (int round = 0; round < rounds; ++round) {
    for (Subject& subject : subjects) {
      const RunResult run = runProgram(subject.command, subject.directory);
      if (!run.succeeded) {
        std::cerr << "bench_timer: a timed run of " << subject.name << " failed\n";
        return 1;
      }
      subject.seconds.push_back(subject.isFloor ? run.seconds - preloadSeconds(run.output)
                                                : run.seconds);
      subject.maxResidentKib = std::max(subject.maxResidentKib, run.maxResidentKib);
    }
  }

  printPair("archive", subjects[kArchive], subjects[kArchiveFloor]);
  printPair("folder", subjects[kFolder], subjects[kFolderFloor]);
  std::printf("forms %.6f %.6f %.6f\n", median(subjects[kArchive].seconds),
              median(subjects[kNull].seconds), median(subjects[kJson].seconds));
  printPair("unsandboxed", subjects[kUnsandboxed], subjects[kArchiveFloor]);
  return 0;
}
