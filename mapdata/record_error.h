#ifndef UNITNAMES_MAPDATA_RECORD_ERROR_H_
#define UNITNAMES_MAPDATA_RECORD_ERROR_H_

#include <cstdint>
#include <string>

namespace unitnames {

// Why a translations file, or what one of its records asks of a map, is
// refused: the line of the file that is to blame (counted from 1), and why,
// as one line. The program writes it after the file's name:
//
//   unitnames: names.jsonl:12: hfoo unam: the map's text is now "Footman"
//
// An empty `why` is no error.
struct RecordError {
  uint64_t line = 0;
  std::string why;

  bool ok() const { return why.empty(); }
};

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_RECORD_ERROR_H_
