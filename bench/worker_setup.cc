// worker_setup MAP [ROUNDS]: what reading a map in a sandboxed worker
// process costs. Times, ROUNDS times each (default 200) and taking turns,
// three ways to read both entries of MAP and open a report (/dev/null):
// in this process, in a worker process without the sandbox, and in a
// sandboxed one. Prints the median of each in microseconds, and the
// differences: the worker's cost (socket pair, fork, the request for the
// report, waiting for its end) and the sandbox's (Landlock and seccomp).

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/map/map_source.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/worker.h"

namespace {

using unitnames::UniqueFd;

std::string mapPath;

unitnames::OpenedReport openDevNull() {
  unitnames::OpenedReport report;
  report.descriptor.reset(open("/dev/null", O_WRONLY | O_CLOEXEC));
  return report;
}

// The map opened as the program opens it, once per read.
std::unique_ptr<unitnames::MapSource> openMap() {
  std::unique_ptr<unitnames::MapSource> source;
  if (!unitnames::openMapSource(mapPath, &source).isOk()) return nullptr;
  return source;
}

int readInProcess() {
  const std::unique_ptr<unitnames::MapSource> source = openMap();
  unitnames::MapEntries entries;
  if (source == nullptr || !source->read(&entries).isOk()) return 1;
  const UniqueFd report = openDevNull().descriptor;
  return report.valid() ? 0 : 1;
}

int readInWorker(bool sandboxed) {
  const std::unique_ptr<unitnames::MapSource> source = openMap();
  unitnames::MapSource::SandboxNeeds needs;
  if (source == nullptr || !source->sandboxNeeds(&needs).isOk()) return 1;
  unitnames::WorkerPlan plan;
  plan.mapPath = mapPath;
  plan.readableFiles = needs.readableFiles;
  plan.keptDescriptors = needs.descriptors;
  plan.readTimeLimitSeconds = 10;
  plan.sandboxed = sandboxed;
  plan.openReport = openDevNull;
  return unitnames::runWorker(plan, [&source](unitnames::Worker& worker) {
    unitnames::MapEntries entries;
    {
      const unitnames::Worker::GuardedRead guarded = worker.guardRead();
      if (!source->read(&entries).isOk()) return 1;
    }
    UniqueFd report;
    return worker.requestReport(&report).isOk() ? 0 : 1;
  });
}

double medianMicroseconds(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: worker_setup MAP [ROUNDS]\n", stderr);
    return 64;
  }
  mapPath = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

  struct Way {
    const char* name;
    std::function<int()> read;
    std::vector<double> times;
  };
  Way ways[] = {
      {"in process", readInProcess, {}},
      {"worker, no sandbox", [] { return readInWorker(false); }, {}},
      {"worker, sandboxed", [] { return readInWorker(true); }, {}},
  };
  for (int round = 0; round < rounds; ++round) {
    for (Way& way : ways) {
      const auto start = std::chrono::steady_clock::now();
      if (way.read() != 0) {
        std::fprintf(stderr, "worker_setup: reading %s %s failed\n", mapPath.c_str(), way.name);
        return 1;
      }
      const std::chrono::duration<double, std::micro> took =
          std::chrono::steady_clock::now() - start;
      way.times.push_back(took.count());
    }
  }
  std::printf("%s; %d rounds, medians\n", unitnames::describeSandbox().c_str(), rounds);
  for (const Way& way : ways) {
    std::printf("%-20s %8.1f us\n", way.name, medianMicroseconds(way.times));
  }
  const double inProcess = medianMicroseconds(ways[0].times);
  const double unsandboxed = medianMicroseconds(ways[1].times);
  const double sandboxed = medianMicroseconds(ways[2].times);
  std::printf("worker's cost        %8.1f us\n", unsandboxed - inProcess);
  std::printf("sandbox's cost       %8.1f us\n", sandboxed - unsandboxed);
  return 0;
}
