// apply_timer ROUNDS MAPDIR EXPORTER FLOOR TRANSLATIONS EXPECTED: times
// EXPORTER --apply=TRANSLATIONS -o new.w3x MAPDIR/map.w3x against the floor
// (apply_floor MAPDIR/map.w3x new.w3x), and the same apply with
// --no-sandbox and the floor with --write (which writes the entries back
// too), on a map written by make_bench_map.
//
// Each subject runs in its own directory under MAPDIR/run. Each runs once
// first and is checked: an apply must exit 0, and the export of its new map
// (EXPORTER --no-sandbox --format=json) must equal EXPECTED byte for byte;
// the floor must exit 0, and each of its exports give as many records as
// EXPECTED has lines; without --write its copy must equal the map. A failure ends the timer with
// status 1, except that a sandboxed apply that this system cannot run (no
// Landlock) is left out: its line says "unavailable". Then ROUNDS rounds are
// timed, each running every subject once, a different one first each round.
// Each run is timed from just before fork to the return of wait4; its
// new.w3x is removed before it starts, so that none replaces an earlier one.
//
// Prints, times in seconds, peak resident sizes in KiB (ru_maxrss, the
// largest of the runs):
//   apply WALL CPU KIB          medians of the sandboxed apply ("apply unavailable")
//   unsandboxed WALL CPU KIB    of the apply with --no-sandbox
//   floor WALL CPU KIB          of the floor
//   floor-write WALL CPU KIB    of the floor with --write
//   steps floor COPY EXPORT EXPORT VERIFY        medians of the floor's steps
//   steps floor-write COPY EXPORT EXPORT VERIFY WRITE
//   ratio RATIO PAIR MIN MAX    apply / floor: of the medians, then the median,
//                               least and most of the rounds' own ratios
//                               (the unsandboxed apply's where the sandboxed
//                               one is unavailable)
//   ratio-write RATIO PAIR MIN MAX  apply / floor with --write, likewise

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

using unitnames::bench::absolutePath;
using unitnames::bench::firstDifference;
using unitnames::bench::median;
using unitnames::bench::RunOptions;
using unitnames::bench::runProgram;
using unitnames::bench::RunResult;

struct TimedSubject {
  std::string name;
  std::string directory;
  std::vector<std::string> command;
  bool isFloor = false;
  bool available = true;
  // Filled by the timed rounds.
  std::vector<double> wall;
  std::vector<double> cpu;
  long maxResidentKib = 0;
  std::vector<std::vector<double>> steps;  // the floor's, by step
};

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The numbers after each "KEY " at the start of a line of `output`, in order.
std::vector<double> numbersAfter(const std::string& output, const std::string& key) {
  std::vector<double> numbers;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, key.size() + 1, key + " ") == 0) {
      numbers.push_back(std::strtod(line.c_str() + key.size() + 1, nullptr));
    }
  }
  return numbers;
}

RunResult runOnce(const TimedSubject& subject) {
  const std::string newMap = subject.directory + "/new.w3x";
  unlink(newMap.c_str());
  return runProgram(subject.command, subject.directory,
                    RunOptions{"", "", subject.directory + "/errors.txt"});
}

// Runs `subject` once and checks what it made; false, with a line on
// stderr, when it failed. A sandboxed apply that the system refuses leaves
// the subject unavailable and passes.
bool check(TimedSubject* subject, const std::string& map, const std::string& exporter,
           const std::string& expected, int64_t expectedRecords) {
  const RunResult run = runOnce(*subject);
  const std::string errors = readWhole(subject->directory + "/errors.txt");
  const std::string newMap = subject->directory + "/new.w3x";
  if (!run.succeeded) {
    if (subject->name == "apply" && errors.find("in the sandbox here") != std::string::npos) {
      std::cerr << "apply_timer: the sandboxed apply is left out: " << errors;
      subject->available = false;
      return true;
    }
    std::cerr << "apply_timer: " << subject->name << " exited with " << run.exitStatus << ": "
              << errors;
    return false;
  }
  if (subject->isFloor) {
    const std::vector<double> records = numbersAfter(run.output, "records");
    if (records.size() != 1 || static_cast<int64_t>(records[0]) != expectedRecords) {
      std::cerr << "apply_timer: the floor's exports do not give " << expectedRecords
                << " records\n";
      return false;
    }
    if (subject->name == "floor" && firstDifference(newMap, map) != -1) {
      std::cerr << "apply_timer: the floor's copy is not the map\n";
      return false;
    }
    return true;
  }
  const std::string report = subject->directory + "/new.json";
  const RunResult exported = runProgram(
      {exporter, "--no-sandbox", "--format=json", "-o", report, newMap}, subject->directory);
  if (!exported.succeeded) {
    std::cerr << "apply_timer: " << subject->name << "'s new map cannot be exported\n";
    return false;
  }
  const int64_t difference = firstDifference(report, expected);
  if (difference != -1) {
    std::cerr << "apply_timer: the export of " << subject->name
              << "'s new map differs from the expected one at byte " << difference << '\n';
    return false;
  }
  return true;
}

int64_t lineCount(const std::string& path) {
  const std::string bytes = readWhole(path);
  return std::count(bytes.begin(), bytes.end(), '\n');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::cerr << "usage: apply_timer ROUNDS MAPDIR EXPORTER FLOOR TRANSLATIONS EXPECTED\n";
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  const std::string mapDir = absolutePath(argv[2]);
  const std::string exporter = absolutePath(argv[3]);
  const std::string floor = absolutePath(argv[4]);
  const std::string translations = absolutePath(argv[5]);
  const std::string expected = absolutePath(argv[6]);
  if (rounds < 1 || mapDir.empty() || exporter.empty() || floor.empty() || translations.empty() ||
      expected.empty()) {
    std::cerr << "apply_timer: ROUNDS must be positive and every path must exist\n";
    return 2;
  }
  const std::string map = mapDir + "/map.w3x";
  const std::string runs = mapDir + "/run";
  mkdir(runs.c_str(), 0777);

  const std::string apply = "--apply=" + translations;
  std::vector<TimedSubject> subjects(4);
  subjects[0].name = "apply";
  subjects[0].command = {exporter, apply, "-o", "new.w3x", map};
  subjects[1].name = "unsandboxed";
  subjects[1].command = {exporter, "--no-sandbox", apply, "-o", "new.w3x", map};
  subjects[2].name = "floor";
  subjects[2].command = {floor, map, "new.w3x"};
  subjects[2].isFloor = true;
  subjects[3].name = "floor-write";
  subjects[3].command = {floor, "--write", map, "new.w3x"};
  subjects[3].isFloor = true;
  for (TimedSubject& subject : subjects) subject.directory = runs + "/" + subject.name;
  const int64_t expectedRecords = lineCount(expected);
  for (TimedSubject& subject : subjects) {
    mkdir(subject.directory.c_str(), 0777);
    if (!check(&subject, map, exporter, expected, expectedRecords)) return 1;
  }

  std::vector<double> pairRatios;
  std::vector<double> writePairRatios;
  const size_t count = subjects.size();
  for (int round = 0; round < rounds; ++round) {
    double applyWall = 0;
    double floorWall = 0;
    double floorWriteWall = 0;
    for (size_t turn = 0; turn < count; ++turn) {
      TimedSubject& subject = subjects[(static_cast<size_t>(round) + turn) % count];
      if (!subject.available) continue;
      const RunResult run = runOnce(subject);
      if (!run.succeeded) {
        std::cerr << "apply_timer: " << subject.name << " failed in round " << round + 1 << ": "
                  << readWhole(subject.directory + "/errors.txt");
        return 1;
      }
      subject.wall.push_back(run.seconds);
      subject.cpu.push_back(run.cpuSeconds);
      subject.maxResidentKib = std::max(subject.maxResidentKib, run.maxResidentKib);
      if (subject.isFloor) {
        (subject.name == "floor" ? floorWall : floorWriteWall) = run.seconds;
        std::vector<double> steps;
        for (const char* key : {"copy_ns", "export_ns", "verify_ns", "write_ns"}) {
          for (const double nanoseconds : numbersAfter(run.output, key)) {
            steps.push_back(nanoseconds);
          }
        }
        subject.steps.resize(steps.size());
        for (size_t step = 0; step < steps.size(); ++step) {
          subject.steps[step].push_back(steps[step] / 1e9);
        }
      } else if (subject.name == "apply" || !subjects[0].available) {
        applyWall = run.seconds;
      }
    }
    pairRatios.push_back(applyWall / floorWall);
    writePairRatios.push_back(applyWall / floorWriteWall);
  }

  for (const TimedSubject& subject : subjects) {
    std::cout << subject.name;
    if (subject.available) {
      std::cout << ' ' << median(subject.wall) << ' ' << median(subject.cpu) << ' '
                << subject.maxResidentKib;
    } else {
      std::cout << " unavailable";
    }
    std::cout << '\n';
  }
  for (const TimedSubject* floorSubject : {&subjects[2], &subjects[3]}) {
    std::cout << "steps " << floorSubject->name;
    for (const std::vector<double>& step : floorSubject->steps) std::cout << ' ' << median(step);
    std::cout << '\n';
  }
  const TimedSubject& timed = subjects[0].available ? subjects[0] : subjects[1];
  const auto printRatio = [&timed](const char* label, const TimedSubject& under,
                                   const std::vector<double>& ratios) {
    std::cout << label << ' ' << median(timed.wall) / median(under.wall) << ' ' << median(ratios)
              << ' ' << *std::min_element(ratios.begin(), ratios.end()) << ' '
              << *std::max_element(ratios.begin(), ratios.end()) << '\n';
  };
  printRatio("ratio", subjects[2], pairRatios);
  printRatio("ratio-write", subjects[3], writePairRatios);
  return 0;
}
