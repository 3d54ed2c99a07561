// many_maps_timer ROUNDS JOBS LIST EXPORTER FLOOR FLOOR_LOOP WORKDIR: the cost
// per map of exporting a set of many maps, one process per map against one
// run over them all.
// many_maps_timer --rss EXPORTER LIST FIRST TOTAL WORKDIR: the resident size
// of one run over many maps as it goes on.
//
// LIST holds a line a map, "MAP<tab>EXPECTED<tab>LINES" (absolute paths):
// the map, the report it must give and the byte length of each record.
// WORKDIR takes the timer's files: the list of paths as --files0-from reads
// it, the many-maps reports, the floor's run directory.
//
// Six subjects, each over the whole set:
//   each           EXPORTER -o MAP.names.txt -- MAP, a run per map, one at a time
//   each-parallel  the same, JOBS runs at a time
//   batch-1        EXPORTER -j 1 --files0-from=- -o OUT, the paths on its stdin
//   batch-N        the same with -j JOBS
//   floor-each     FLOOR MAP EXPECTED LINES, a run per map, one at a time
//   floor-loop     FLOOR_LOOP: the floor's work for every map in one process
// Each runs once first and is checked: every MAP.names.txt must equal its
// EXPECTED, and the batch's OUT the floor_loop's, byte for byte (the floor
// and floor_loop write what they are given). A failed run or a difference
// ends the timer with status 1. Then ROUNDS rounds, each running every
// subject once, a different one first each round. A subject's time is the
// sum of its runs' wall times (from fork to the return of wait4) and of
// their CPU times (user and system, children included), the floor's preload
// taken off; for each-parallel, from the first fork to the last wait. For
// each subject prints
//   SUBJECT WALL_MS CPU_MS
// the medians of the rounds per map, in milliseconds. Where the exporter
// refuses the many-maps command line (status 64), the batch subjects print
//   SUBJECT unavailable
//
// With --rss the timer starts EXPORTER --format=json -o - --files0-from=-
// with its stdin a pipe that the timer holds, writes FIRST paths of LIST,
// waits until FIRST outcome objects have come out (lines with
// ',"status":'), reads the process's VmRSS and VmHWM from /proc/PID/status,
// then writes paths up to TOTAL, cycling through LIST, waits for all their
// outcome objects and reads them again; the same of its children, the map
// processes that fork the workers where it has them (the largest of each,
// -1 for none). Prints
//   rss MAPS VMRSS_KIB VMHWM_KIB CHILD_VMRSS_KIB CHILD_VMHWM_KIB
// for FIRST and TOTAL maps, or "rss unavailable" where the exporter refuses
// the command line.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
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
using unitnames::bench::Subject;
using unitnames::bench::Times;

struct MapEntry {
  std::string map;
  std::string expected;
  std::string lines;
};

bool readList(const char* path, std::vector<MapEntry>* entries) {
  std::ifstream list(path);
  for (std::string line; std::getline(list, line);) {
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    entries->push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                        line.substr(second + 1)});
  }
  return !entries->empty();
}

double secondsOf(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The CPU time of the timer's children that have been waited for.
double childrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

// Runs every command, at most `width` at a time, from `directory`; the wall
// time from the first fork to the last wait and the children's CPU time.
// False when a run failed.
bool runAll(const std::vector<std::vector<std::string>>& commands, size_t width,
            const std::string& directory, Times* times) {
  const double cpuBefore = childrenCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  size_t next = 0;
  size_t running = 0;
  bool succeeded = true;
  while (next < commands.size() || running > 0) {
    while (running < width && next < commands.size() && succeeded) {
      std::vector<char*> argv;
      for (const std::string& argument : commands[next]) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      const pid_t child = fork();
      if (child == 0) {
        if (chdir(directory.c_str()) == 0) execv(argv[0], argv.data());
        _exit(127);
      }
      if (child < 0) {
        succeeded = false;
        break;
      }
      ++running;
      ++next;
    }
    if (running == 0) break;
    int status = 0;
    const pid_t waited = wait(&status);
    if (waited < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    --running;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) succeeded = false;
  }
  const auto end = std::chrono::steady_clock::now();
  times->wall = std::chrono::duration<double>(end - start).count();
  times->cpu = childrenCpuSeconds() - cpuBefore;
  return succeeded;
}

// A subject of the rounds: one pass over the set, its times; false when it failed.
struct Measured {
  std::string name;
  std::function<bool(Times*)> pass;
  std::vector<double> wall;
  std::vector<double> cpu;
};

std::string lastLineOf(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) last = line;
  return last;
}

int timeSet(int rounds, size_t jobs, const std::vector<MapEntry>& entries,
            const std::vector<std::string>& programs, const std::string& work) {
  const std::string& exporter = programs[0];
  const std::string& floor = programs[1];
  const std::string& floorLoop = programs[2];
  const std::string floorDirectory = work + "/floor-each";
  mkdir(floorDirectory.c_str(), 0777);

  const std::string pathList = work + "/paths0";
  {
    std::ofstream out(pathList, std::ios::binary | std::ios::trunc);
    for (const MapEntry& entry : entries) out << entry.map << '\0';
  }
  const std::string floorList = work + "/floor-loop.list";
  {
    std::ofstream out(floorList, std::ios::trunc);
    for (const MapEntry& entry : entries) {
      out << entry.map << '\t' << entry.expected << '\t' << entry.lines << '\n';
    }
  }

  std::vector<std::vector<std::string>> eachCommands;
  std::vector<std::string> reports;
  for (const MapEntry& entry : entries) {
    reports.push_back(entry.map + ".names.txt");
    eachCommands.push_back({exporter, "-o", reports.back(), "--", entry.map});
  }
  const auto removeReports = [&] {
    for (const std::string& report : reports) unlink(report.c_str());
  };
  const size_t count = entries.size();

  // A run per map, one at a time: the sum of the runs' times.
  const auto each = [&](Times* times) {
    removeReports();
    *times = Times{};
    for (const auto& command : eachCommands) {
      const RunResult run = runProgram(command, work);
      if (!run.succeeded) {
        std::cerr << "many_maps_timer: " << command.back() << ": the exporter failed\n";
        return false;
      }
      times->wall += run.seconds;
      times->cpu += run.cpuSeconds;
    }
    return true;
  };
  const auto eachParallel = [&](Times* times) {
    removeReports();
    if (runAll(eachCommands, jobs, work, times)) return true;
    std::cerr << "many_maps_timer: a run of the exporter failed\n";
    return false;
  };
  const Subject floorSubject{"floor", floorDirectory, {}, true};
  const auto floorEach = [&](Times* times) {
    *times = Times{};
    for (const MapEntry& entry : entries) {
      const RunResult run =
          runProgram({floor, entry.map, entry.expected, entry.lines}, floorDirectory);
      if (!run.succeeded) {
        std::cerr << "many_maps_timer: " << entry.map << ": the floor failed\n";
        return false;
      }
      const Times own = unitnames::bench::ownTimes(floorSubject, run);
      times->wall += own.wall;
      times->cpu += own.cpu;
    }
    return true;
  };
  const std::string floorOut = work + "/floor-loop.txt";
  const auto floorLoopPass = [&](Times* times) {
    unlink(floorOut.c_str());
    const RunResult run = runProgram({floorLoop, floorList, floorOut}, work);
    if (!run.succeeded) {
      std::cerr << "many_maps_timer: floor_loop failed\n";
      return false;
    }
    *times = unitnames::bench::ownTimes(floorSubject, run);
    return true;
  };
  const std::string batchOut = work + "/batch.txt";
  const std::string batchErrors = work + "/batch-errors.txt";
  const auto batchRun = [&](size_t width) {
    unlink(batchOut.c_str());
    return runProgram({exporter, "-j", std::to_string(width), "--files0-from=-", "-o", batchOut},
                      work, RunOptions{"", pathList, batchErrors});
  };
  const auto batch = [&](size_t width) {
    return [&, width](Times* times) {
      const RunResult run = batchRun(width);
      if (!run.succeeded) {
        std::cerr << "many_maps_timer: the batch with -j " << width << " failed with status "
                  << run.exitStatus << ": " << lastLineOf(batchErrors) << '\n';
        return false;
      }
      *times = Times{run.seconds, run.cpuSeconds};
      return true;
    };
  };

  // The checks, which also bring every file into the page cache.
  Times unused;
  if (!each(&unused)) return 1;
  for (size_t i = 0; i < count; ++i) {
    const int64_t difference = firstDifference(reports[i], entries[i].expected);
    if (difference >= 0) {
      std::cerr << "many_maps_timer: " << reports[i] << " differs from " << entries[i].expected
                << " at byte " << difference << '\n';
      return 1;
    }
  }
  if (!floorEach(&unused) || !floorLoopPass(&unused)) return 1;
  const RunResult probe = batchRun(1);
  const bool batchAvailable = probe.exitStatus != 64;
  if (batchAvailable) {
    if (!probe.succeeded) {
      std::cerr << "many_maps_timer: the batch failed with status " << probe.exitStatus << ": "
                << lastLineOf(batchErrors) << '\n';
      return 1;
    }
    const int64_t difference = firstDifference(batchOut, floorOut);
    if (difference >= 0) {
      std::cerr << "many_maps_timer: the batch's report " << batchOut << " differs from "
                << floorOut << " at byte " << difference << '\n';
      return 1;
    }
  }

  const std::string parallelName = "batch-" + std::to_string(jobs);
  std::vector<Measured> subjects;
  subjects.push_back({"each", each, {}, {}});
  subjects.push_back({"each-parallel", eachParallel, {}, {}});
  if (batchAvailable) {
    subjects.push_back({"batch-1", batch(1), {}, {}});
    subjects.push_back({parallelName, batch(jobs), {}, {}});
  }
  subjects.push_back({"floor-each", floorEach, {}, {}});
  subjects.push_back({"floor-loop", floorLoopPass, {}, {}});
  for (int round = 0; round < rounds; ++round) {
    for (size_t turn = 0; turn < subjects.size(); ++turn) {
      Measured& subject = subjects[(static_cast<size_t>(round) + turn) % subjects.size()];
      Times times;
      if (!subject.pass(&times)) return 1;
      subject.wall.push_back(times.wall * 1000 / static_cast<double>(count));
      subject.cpu.push_back(times.cpu * 1000 / static_cast<double>(count));
    }
  }
  removeReports();
  for (const Measured& subject : subjects) {
    std::printf("%s %.4f %.4f\n", subject.name.c_str(), median(subject.wall), median(subject.cpu));
  }
  if (!batchAvailable) {
    std::printf("batch-1 unavailable\n%s unavailable\n", parallelName.c_str());
  }
  return 0;
}

// The resident and peak sizes of process `pid`, in KiB, from /proc.
bool readResidentSizes(pid_t pid, long* resident, long* peak) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  *resident = -1;
  *peak = -1;
  std::string key;
  for (long value = 0; status >> key;) {
    if (key == "VmRSS:" && status >> value) *resident = value;
    if (key == "VmHWM:" && status >> value) *peak = value;
  }
  return *resident >= 0 && *peak >= 0;
}

// The largest resident and peak sizes among the children of process `pid`
// (its map processes, where it has them), in KiB; -1 where it has none.
void readChildrenSizes(pid_t pid, long* resident, long* peak) {
  *resident = -1;
  *peak = -1;
  const std::string self = std::to_string(pid);
  std::ifstream children("/proc/" + self + "/task/" + self + "/children");
  for (pid_t child = 0; children >> child;) {
    long childResident = 0;
    long childPeak = 0;
    if (!readResidentSizes(child, &childResident, &childPeak)) continue;
    *resident = std::max(*resident, childResident);
    *peak = std::max(*peak, childPeak);
  }
}

// Counts the outcome objects in the JSON Lines read from the exporter. An
// outcome object is short: only the start of each line is kept.
class OutcomeCounter {
 public:
  void take(const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == '\n') {
        if (line_.find(",\"status\":") != std::string::npos) ++count_;
        line_.clear();
      } else if (line_.size() < 4096) {
        line_.push_back(bytes[i]);
      }
    }
  }
  size_t count() const { return count_; }

 private:
  std::string line_;
  size_t count_ = 0;
};

int measureResidentSize(const std::string& exporter, const std::vector<MapEntry>& entries,
                        size_t first, size_t total, const std::string& work) {
  signal(SIGPIPE, SIG_IGN);
  int toChild[2];
  int fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
    std::perror("many_maps_timer: pipe");
    return 1;
  }
  const std::string errorsPath = work + "/rss-errors.txt";
  const int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const pid_t child = fork();
  if (child == 0) {
    dup2(toChild[0], STDIN_FILENO);
    dup2(fromChild[1], STDOUT_FILENO);
    if (errors >= 0) dup2(errors, STDERR_FILENO);
    const char* argv[] = {exporter.c_str(), "--format=json", "-o", "-", "--files0-from=-", nullptr};
    if (chdir(work.c_str()) == 0) execv(argv[0], const_cast<char**>(argv));
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  if (errors >= 0) close(errors);
  if (child < 0) {
    std::perror("many_maps_timer: fork");
    return 1;
  }
  fcntl(toChild[1], F_SETFL, O_NONBLOCK);

  OutcomeCounter counter;
  std::string pending;  // paths written to the pipe as it takes them
  size_t queued = 0;
  bool childOpen = true;  // the exporter's stdout has not ended
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  // Queues paths up to `target` and reads until as many outcome objects came.
  const auto feed = [&](size_t target) {
    for (; queued < target; ++queued) {
      pending.append(entries[queued % entries.size()].map).push_back('\0');
    }
    while (childOpen && counter.count() < target) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fds[2] = {{fromChild[0], POLLIN, 0}, {toChild[1], POLLOUT, 0}};
      const nfds_t watched = pending.empty() || toChild[1] < 0 ? 1 : 2;
      if (poll(fds, watched, 1000) < 0 && errno != EINTR) return false;
      if (watched == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
        const ssize_t written = write(toChild[1], pending.data(), pending.size());
        if (written > 0) {
          pending.erase(0, static_cast<size_t>(written));
        } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
          pending.clear();  // the exporter no longer reads: it ended
        }
      }
      if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        char buffer[65536];
        const ssize_t got = read(fromChild[0], buffer, sizeof buffer);
        if (got > 0) counter.take(buffer, static_cast<size_t>(got));
        if (got == 0) childOpen = false;
      }
    }
    return counter.count() >= target;
  };

  long sizes[4] = {-1, -1, -1, -1};
  long mapProcesses[4] = {-1, -1, -1, -1};
  const auto measure = [&](long* own, long* children) {
    if (!readResidentSizes(child, &own[0], &own[1])) return false;
    readChildrenSizes(child, &children[0], &children[1]);
    return true;
  };
  const bool fed = feed(first) && measure(&sizes[0], &mapProcesses[0]) && feed(total) &&
                   measure(&sizes[2], &mapProcesses[2]);
  close(toChild[1]);
  if (!fed) kill(child, SIGTERM);  // what it printed so far is all the timer waits for
  char buffer[65536];
  while (read(fromChild[0], buffer, sizeof buffer) > 0) {
  }
  close(fromChild[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (exitStatus == 64) {
    std::printf("rss unavailable\n");
    return 0;
  }
  if (!fed || exitStatus != 0) {
    std::cerr << "many_maps_timer: the batch of " << total << " maps ended with status "
              << exitStatus << " after " << counter.count()
              << " outcome objects: " << lastLineOf(errorsPath) << '\n';
    return 1;
  }
  std::printf("rss %zu %ld %ld %ld %ld\nrss %zu %ld %ld %ld %ld\n", first, sizes[0], sizes[1],
              mapProcesses[0], mapProcesses[1], total, sizes[2], sizes[3], mapProcesses[2],
              mapProcesses[3]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto usage = [] {
    std::cerr << "usage: many_maps_timer ROUNDS JOBS LIST EXPORTER FLOOR FLOOR_LOOP WORKDIR\n"
                 "       many_maps_timer --rss EXPORTER LIST FIRST TOTAL WORKDIR\n";
    return 2;
  };
  const bool rss = argc == 7 && std::string(argv[1]) == "--rss";
  if (argc != 8 && !rss) return usage();
  std::vector<MapEntry> entries;
  if (!readList(argv[3], &entries)) {
    std::cerr << "many_maps_timer: " << argv[3] << ": not a list of MAP<tab>EXPECTED<tab>LINES\n";
    return 2;
  }
  if (rss) {
    const std::string exporter = absolutePath(argv[2]);
    const std::string work = absolutePath(argv[6]);
    const long first = std::atol(argv[4]);
    const long total = std::atol(argv[5]);
    if (exporter.empty() || work.empty() || first < 1 || total < first) return usage();
    return measureResidentSize(exporter, entries, static_cast<size_t>(first),
                               static_cast<size_t>(total), work);
  }
  const int rounds = std::atoi(argv[1]);
  const int jobs = std::atoi(argv[2]);
  std::vector<std::string> programs;  // the exporter, the floor, floor_loop, then WORKDIR
  for (int i = 4; i < 8; ++i) {
    programs.push_back(absolutePath(argv[i]));
    if (programs.back().empty()) {
      std::cerr << "many_maps_timer: " << argv[i] << ": no such file or directory\n";
      return 2;
    }
  }
  if (rounds < 1 || jobs < 1) return usage();
  return timeSet(rounds, static_cast<size_t>(jobs), entries, programs, programs[3]);
}
