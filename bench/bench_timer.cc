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
// floor, -z, JSON, the archive exporter with --no-sandbox), so that a change in the machine's load
// falls on all of them alike. Each run is timed from just before fork to the return of wait4, with
// the floor's own preload time taken off (see floor.cc). Before each run the previous out.txt is
// removed, so that none pays for truncating it.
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

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/program_runs.h"

namespace {

using unitnames::bench::absolutePath;
using unitnames::bench::firstDifference;
using unitnames::bench::median;
using unitnames::bench::runProgram;
using unitnames::bench::RunResult;

// A subject of this timer: one program run on one map, checked against its
// report and timed in every round.
struct TimedSubject : unitnames::bench::Subject {
  std::string expected;  // the report it must write, byte for byte
  // Filled by the timed rounds.
  std::vector<double> seconds;
  long maxResidentKib = 0;
};

// Runs `subject` once and checks its report; false, with a line on stderr,
// when it fails.
bool runAndCheck(const TimedSubject& subject) {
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
void printPair(const char* label, const TimedSubject& exporter, const TimedSubject& floor) {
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
  std::vector<TimedSubject> subjects;
  const auto add = [&](const char* name, const char* directory, std::vector<std::string> command,
                       const std::string& report, bool isFloor) {
    TimedSubject& subject = subjects.emplace_back();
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
  for (const TimedSubject& subject : subjects) {
    if (!runAndCheck(subject)) return 1;
  }

  for (int round = 0; round < rounds; ++round) {
    for (TimedSubject& subject : subjects) {
      const RunResult run = runProgram(subject.command, subject.directory);
      if (!run.succeeded) {
        std::cerr << "bench_timer: a timed run of " << subject.name << " failed\n";
        return 1;
      }
      subject.seconds.push_back(unitnames::bench::ownTimes(subject, run).wall);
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
