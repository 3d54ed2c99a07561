#ifndef UNITNAMES_BENCH_SYNTHETIC_MAP_H_
#define UNITNAMES_BENCH_SYNTHETIC_MAP_H_

#include <cstdint>
#include <string>
#include <vector>

namespace unitnames::bench {

// The two entries of a generated map and the report that an exporter must
// write for it.
struct SyntheticMap {
  std::string unitData;     // war3map.w3u
  std::string stringTable;  // war3map.wts
  std::string report;       // the expected out.txt
  // The byte length of every report line, in order. A line whose text spans
  // several physical lines is still one entry here.
  std::vector<uint64_t> reportLineLengths;
  // For every report line, the string-table number its value referred to, or
  // -1 where the value was stored literally.
  std::vector<int64_t> reportReferences;
};

// Generates a map of `units` unit objects, the same for the same `seed`.
//
// A quarter of the objects go into the first table (changed standard units,
// identity padded with zero bytes), the rest into the second (new units).
// Every object changes its name "unam" and proper names "upro" among integer,
// real and other string fields; most names are string-table references (the
// proper names a two-line text), a few are stored literally. The string table
// is written as map editors write it: a UTF-8 byte-order mark, a comment
// before each block and CR LF line ends.
//
// Where the units' texts fill less than `stringTableBytes`, texts of the
// map's own (quests, hints, its description) follow them until the table
// holds about that many bytes; no name refers to them.
//
// The report is computed here from what was generated, following the rules
// of the formats, not by running any part of the exporter.
SyntheticMap makeSyntheticMap(uint64_t units, uint64_t seed, uint64_t stringTableBytes = 0);

}  // namespace unitnames::bench

#endif  // UNITNAMES_BENCH_SYNTHETIC_MAP_H_
