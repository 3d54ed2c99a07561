// small_map_timer ROUNDS MAPDIR EXPORTER FLOOR [CLOCKED_EXPORTER]: the cost of
// one whole run on a small map, where the run's fixed cost outweighs the walk.
// MAPDIR holds the archive map.w3x, the report it must give (expected.txt)
// and the byte length of each of its records (expected.lines).
//
// Four subjects: the exporter as a user runs it (sandboxed), the floor, the
// exporter with --no-sandbox, and the floor with --in-child (its work in a
// forked child: what a second process costs by itself). Each runs once first
// and its out.txt is compared byte for byte with expected.txt; a failed run
// or a difference ends the timer with status 1. Then ROUNDS rounds are timed,
// each running every subject once, the first of them in turn; each run is
// timed from fork to the return of wait4 (wall) and by the user and system
// time of the process and its children (CPU), the floor's preload taken off
// (floor.cc). For each subject but the floor, prints
//   SUBJECT wall MEDIAN MIN MAX TIME FLOOR
//   SUBJECT cpu  MEDIAN MIN MAX TIME FLOOR
// with SUBJECT "exporter", "unsandboxed" or "floor-in-child": MEDIAN, MIN
// and MAX are those of the rounds' subject / floor ratios, TIME and FLOOR the
// medians of the two times in seconds.
//
// With CLOCKED_EXPORTER (the exporter built with UNITNAMES_RUN_CLOCKS), ROUNDS
// rounds of it, the floor and the floor in a child give the clock readings of
// their steps, and a breakdown of one run follows, a line a step,
// tab-separated:
//   step PROGRAM LABEL MEDIAN_US MIN_US MAX_US

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/program_runs.h"

namespace {

using unitnames::bench::absolutePath;
using unitnames::bench::median;
using unitnames::bench::runProgram;
using unitnames::bench::RunResult;
using unitnames::bench::Subject;
using unitnames::bench::Times;

bool runTimed(const Subject& subject, const std::string& environment, Times* times,
              RunResult* run) {
  *run = runProgram(subject.command, subject.directory, environment);
  if (!run->succeeded) {
    std::cerr << "small_map_timer: a run of " << subject.name << " failed\n";
    return false;
  }
  *times = unitnames::bench::ownTimes(subject, *run);
  return true;
}

// Runs every subject once a round, `rounds` rounds, a different one first
// each round, and hands each run to `take(which, times, run)`. With
// `clocksFile`, each run gets it named in UNITNAMES_RUN_CLOCKS_FILE, removed
// before the run. False when a run failed.
template <typename Take>
bool runInRounds(const std::vector<const Subject*>& subjects, int rounds,
                 const std::string& clocksFile, Take take) {
  const std::string environment =
      clocksFile.empty() ? "" : "UNITNAMES_RUN_CLOCKS_FILE=" + clocksFile;
  for (int round = 0; round < rounds; ++round) {
    for (size_t turn = 0; turn < subjects.size(); ++turn) {
      const size_t which = (static_cast<size_t>(round) + turn) % subjects.size();
      if (!clocksFile.empty()) unlink(clocksFile.c_str());
      Times times;
      RunResult run;
      if (!runTimed(*subjects[which], environment, &times, &run)) return false;
      take(which, times, run);
    }
  }
  return true;
}

bool runAndCheck(const Subject& subject, const std::string& expected) {
  Times times;
  RunResult run;
  if (!runTimed(subject, "", &times, &run)) return false;
  const int64_t difference =
      unitnames::bench::firstDifference(subject.directory + "/out.txt", expected);
  if (difference < 0) return true;
  std::cerr << "small_map_timer: the report of " << subject.name << " differs from " << expected
            << " at byte " << difference << '\n';
  return false;
}

void printRatios(const std::string& subject, const char* measure, const std::vector<double>& times,
                 const std::vector<double>& floor) {
  std::vector<double> ratios;
  for (size_t i = 0; i < times.size(); ++i) ratios.push_back(times[i] / floor[i]);
  const auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("%s %s %.3f %.3f %.3f %.6f %.6f\n", subject.c_str(), measure, median(ratios), *least,
              *most, median(times), median(floor));
}

// The clock readings of one run: the program's own, and "fork" and "reaped",
// the timer's.
using Readings = std::map<std::string, double>;

Readings readReadings(const std::string& path, const RunResult& run) {
  Readings readings;
  std::ifstream in(path);
  std::string step;
  for (long long nanoseconds = 0; in >> step >> nanoseconds;) {
    readings[step] = static_cast<double>(nanoseconds);
  }
  const auto nanosecondsOf = [](std::chrono::steady_clock::time_point at) {
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
  };
  readings["fork"] = nanosecondsOf(run.start);
  readings["reaped"] = nanosecondsOf(run.end);
  return readings;
}

struct Step {
  const char* label;
  const char* from;
  const char* to;
};

// The steps of a run, in the order they pass; "  " marks a part of the step
// above.
const Step kExporterSteps[] = {
    {"start-up to main (exec, dynamic loading)", "fork", "main"},
    {"options and checks, the map opened", "main", "forking"},
    {"fork to worker start", "forking", "worker-started"},
    {"worker set-up (descriptors, no_new_privs)", "worker-started", "entering-sandbox"},
    {"Landlock", "entering-sandbox", "landlock-entered"},
    {"seccomp", "landlock-entered", "seccomp-entered"},
    {"the read (archive opened, entries read)", "seccomp-entered", "entries-read"},
    {"the string table", "entries-read", "table-built"},
    {"the report request, round trip", "table-built", "report-received"},
    {"  of it the parent's creating the report", "report-opening", "report-opened"},
    {"the walk and write, report closed", "report-received", "report-closed"},
    {"the end", "report-closed", "reaped"},
    {"  of it the worker's exit until the parent has reaped it", "report-closed", "worker-reaped"},
    {"  of it the parent's exit", "worker-reaped", "reaped"},
    {"total", "fork", "reaped"},
};
const Step kFloorSteps[] = {
    {"start-up to main (exec, dynamic loading)", "fork", "main"},
    {"the read (archive opened, entries read)", "preloaded", "entries-read"},
    {"the write", "entries-read", "report-written"},
    {"the end", "report-written", "reaped"},
    {"total (less the preload)", "", ""},
};
const Step kFloorInChildSteps[] = {
    {"start-up to main (exec, dynamic loading)", "fork", "main"},
    {"fork and the read (archive opened, entries read)", "preloaded", "entries-read"},
    {"the write", "entries-read", "report-written"},
    {"the child's exit until the parent has reaped it", "child-exits", "child-reaped"},
    {"the parent's exit", "child-reaped", "reaped"},
    {"total (less the preload)", "", ""},
};

void printSteps(const char* program, const Step* steps, size_t count,
                const std::vector<Readings>& runs) {
  for (size_t i = 0; i < count; ++i) {
    const Step& step = steps[i];
    std::vector<double> micros;
    for (const Readings& readings : runs) {
      if (step.from[0] == '\0') {  // the floor's total
        if (readings.count("preloaded") == 0 || readings.count("main") == 0) continue;
        micros.push_back((readings.at("reaped") - readings.at("fork") -
                          (readings.at("preloaded") - readings.at("main"))) /
                         1000);
        continue;
      }
      const auto from = readings.find(step.from);
      const auto to = readings.find(step.to);
      if (from != readings.end() && to != readings.end()) {
        micros.push_back((to->second - from->second) / 1000);
      }
    }
    if (micros.empty()) continue;
    const auto [least, most] = std::minmax_element(micros.begin(), micros.end());
    std::printf("step\t%s\t%s\t%.0f\t%.0f\t%.0f\n", program, step.label, median(micros), *least,
                *most);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: small_map_timer ROUNDS MAPDIR EXPORTER FLOOR [CLOCKED_EXPORTER]\n";
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  if (rounds < 1) {
    std::cerr << "small_map_timer: ROUNDS must be at least 1\n";
    return 2;
  }
  std::vector<std::string> paths;
  for (int i = 2; i < argc; ++i) {
    paths.push_back(absolutePath(argv[i]));
    if (paths.back().empty()) {
      std::cerr << "small_map_timer: " << argv[i] << ": no such file or directory\n";
      return 2;
    }
  }
  const std::string& mapDirectory = paths[0];
  const std::string archive = mapDirectory + "/map.w3x";
  const std::string expected = mapDirectory + "/expected.txt";
  const std::string lines = mapDirectory + "/expected.lines";
  const std::string runDirectory = mapDirectory + "/run-small";
  mkdir(runDirectory.c_str(), 0777);
  const auto subject = [&](const char* name, const std::string& program, bool isFloor,
                           const char* option = nullptr) {
    Subject made{name, runDirectory + "/" + name, {program, archive}, isFloor};
    if (isFloor) made.command.insert(made.command.end(), {expected, lines});
    if (option != nullptr) {
      made.command.insert(isFloor ? made.command.end() : made.command.begin() + 1, option);
    }
    mkdir(made.directory.c_str(), 0777);
    return made;
  };
  const Subject floor = subject("floor", paths[2], true);
  const Subject exporter = subject("exporter", paths[1], false);
  const Subject unsandboxed = subject("unsandboxed", paths[1], false, "--no-sandbox");
  const Subject floorInChild = subject("floor-in-child", paths[2], true, "--in-child");
  // The floor first: the others' ratios are taken against it.
  const std::vector<const Subject*> subjects = {&floor, &exporter, &unsandboxed, &floorInChild};

  // The first runs check the reports and bring the files into the page cache.
  for (const Subject* each : subjects) {
    if (!runAndCheck(*each, expected)) return 1;
  }

  std::vector<std::vector<double>> wall(subjects.size()), cpu(subjects.size());
  const bool timed =
      runInRounds(subjects, rounds, "", [&](size_t which, const Times& times, const RunResult&) {
        wall[which].push_back(times.wall);
        cpu[which].push_back(times.cpu);
      });
  if (!timed) return 1;
  for (size_t which = 1; which < subjects.size(); ++which) {
    printRatios(subjects[which]->name, "wall", wall[which], wall[0]);
    printRatios(subjects[which]->name, "cpu", cpu[which], cpu[0]);
  }

  if (paths.size() < 4) return 0;
  const Subject clocked = subject("clocked", paths[3], false);
  if (!runAndCheck(clocked, expected)) return 1;
  const std::string clocksFile = runDirectory + "/clocks.txt";
  // The clocked exporter, the floor and the floor in a child, in turn.
  std::vector<Readings> runs[3];
  const bool clockedRuns = runInRounds({&clocked, &floor, &floorInChild}, rounds, clocksFile,
                                       [&](size_t which, const Times&, const RunResult& run) {
                                         runs[which].push_back(readReadings(clocksFile, run));
                                       });
  if (!clockedRuns) return 1;
  printSteps("exporter", kExporterSteps, std::size(kExporterSteps), runs[0]);
  printSteps("floor", kFloorSteps, std::size(kFloorSteps), runs[1]);
  printSteps("floor in a child", kFloorInChildSteps, std::size(kFloorInChildSteps), runs[2]);
  return 0;
}
