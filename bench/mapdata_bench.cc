// Microbenchmarks of the two map data readers on the entries of a synthetic
// map (100,000 units unless --units=N is given): building the string table,
// and the unit data walk alone, into a stream that discards what it is given
// and into /dev/null through a file stream flushed per line as the program
// does, and in the JSON form into the discarding stream. Throughput is in
// bytes of the entry read.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>

#include "bench/synthetic_map.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"

namespace {

uint64_t benchUnits = 100000;

const unitnames::bench::SyntheticMap& syntheticMap() {
  static const unitnames::bench::SyntheticMap map =
      unitnames::bench::makeSyntheticMap(benchUnits, 1);
  return map;
}

// Reads bytes in place, without a copy.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(const std::string& bytes) {
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

// Takes every byte and keeps none.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

void tableBuild(benchmark::State& state) {
  // The program hands the table the buffer that the archive read filled;
  // here each round gets a fresh one, filled before the clock runs.
  const std::string& text = syntheticMap().stringTable;
  for (auto _ : state) {
    state.PauseTiming();
    unitnames::ByteBuffer bytes = unitnames::zeroedBytes(text.size());
    std::memcpy(bytes.get(), text.data(), text.size());
    state.ResumeTiming();
    const unitnames::TriggerStringTable table(std::move(bytes), text.size());
    benchmark::DoNotOptimize(table.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(tableBuild)->Unit(benchmark::kMillisecond);

void walkInto(benchmark::State& state, std::ostream& report,
              const unitnames::RecordForm& form = {}) {
  const unitnames::TriggerStringTable table(syntheticMap().stringTable);
  const std::string& unitData = syntheticMap().unitData;
  for (auto _ : state) {
    ViewBuffer bytes(unitData);
    std::istream in(&bytes);
    const unitnames::WalkOutcome outcome = unitnames::exportUnitNames(in, table, report, form);
    if (outcome.result != unitnames::WalkOutcome::Result::kComplete ||
        outcome.linesWritten != syntheticMap().reportLineLengths.size()) {
      state.SkipWithError("the walk did not write every line");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * unitData.size()));
}

void walkDiscarding(benchmark::State& state) {
  DiscardBuffer discard;
  std::ostream report(&discard);
  walkInto(state, report);
}
BENCHMARK(walkDiscarding)->Unit(benchmark::kMillisecond);

void walkToDevNull(benchmark::State& state) {
  std::ofstream report("/dev/null");
  walkInto(state, report);
}
BENCHMARK(walkToDevNull)->Unit(benchmark::kMillisecond);

void walkJsonDiscarding(benchmark::State& state) {
  DiscardBuffer discard;
  std::ostream report(&discard);
  walkInto(state, report, {unitnames::ReportFormat::kJson, '\n'});
}
BENCHMARK(walkJsonDiscarding)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Takes --units=N out of the arguments before the library sees them.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--units=", 8) == 0) {
      benchUnits = std::strtoull(argv[i] + 8, nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  syntheticMap();  // generated before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
