// floor_loop LIST OUT: the floor's work (floor_work.h) for many maps, one
// after another in one process, with no second process and no sandbox: the
// least that a run over many maps must do, for comparison with the
// exporter's many-maps form.
//
// LIST holds a line a map, "MAP<tab>EXPECTED<tab>LINES": the map, the report
// it must give and the byte length of each of its records, as the floor
// takes them. For each map in turn the floor_loop reads both entries whole
// and writes the map's known records to OUT, opened once, each record
// preceded by the map's path and ": " as the exporter's text form with many
// maps writes them, flushing after every record. So OUT is the exporter's
// many-maps report, byte for byte.
//
// Loading the known reports (each once, however many maps share it) is not
// part of the work: its time is printed on stdout as "preload_ns N", and the
// CPU time as "preload_cpu_ns N", as the floor prints them.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/floor_work.h"

namespace {

using unitnames::bench::KnownReport;

int64_t cpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

struct Entry {
  std::string map;
  std::string expected;
  std::string lines;
  const KnownReport* report = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: floor_loop LIST OUT\n";
    return 2;
  }
  std::vector<Entry> entries;
  std::ifstream list(argv[1]);
  for (std::string line; std::getline(list, line);) {
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) {
      std::cerr << "floor_loop: " << argv[1] << ": a line is not MAP<tab>EXPECTED<tab>LINES\n";
      return 2;
    }
    entries.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                       line.substr(second + 1)});
  }

  const auto preloadStart = std::chrono::steady_clock::now();
  const int64_t preloadCpuStart = cpuNanoseconds();
  std::map<std::pair<std::string, std::string>, std::unique_ptr<KnownReport>> reports;
  for (Entry& entry : entries) {
    std::unique_ptr<KnownReport>& report = reports[{entry.expected, entry.lines}];
    if (report == nullptr) {
      report = unitnames::bench::loadKnownReport(entry.expected.c_str(), entry.lines.c_str());
    }
    if (report == nullptr) {
      std::cerr << "floor_loop: cannot read " << entry.expected << " and " << entry.lines
                << " as one report\n";
      return 1;
    }
    entry.report = report.get();
  }
  const auto preloadEnd = std::chrono::steady_clock::now();
  const int64_t preloadCpuEnd = cpuNanoseconds();

  std::ofstream out(argv[2], std::ios::out | std::ios::trunc);
  for (const Entry& entry : entries) {
    std::unique_ptr<char[]> unitData;
    std::unique_ptr<char[]> stringTable;
    if (!unitnames::bench::readMapEntries(entry.map.c_str(), &unitData, &stringTable)) {
      std::cerr << "floor_loop: cannot read the entries of " << entry.map << '\n';
      return 1;
    }
    if (!unitnames::bench::writeKnownRecords(out, *entry.report, entry.map + ": ")) break;
  }
  out.close();
  if (out.fail()) {
    std::cerr << "floor_loop: cannot write " << argv[2] << '\n';
    return 1;
  }
  std::cout
      << "preload_ns "
      << std::chrono::duration_cast<std::chrono::nanoseconds>(preloadEnd - preloadStart).count()
      << "\npreload_cpu_ns " << preloadCpuEnd - preloadCpuStart << '\n';
  return 0;
}
