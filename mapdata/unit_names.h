#ifndef UNITNAMES_MAPDATA_UNIT_NAMES_H_
#define UNITNAMES_MAPDATA_UNIT_NAMES_H_

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "mapdata/trigger_string_table.h"

namespace unitnames {

// How a walk over unit data ended.
struct WalkOutcome {
  enum class Status {
    kComplete,      // both object tables were read
    kEndsEarly,     // a fixed-size field found fewer bytes than it needs
    kReportFailed,  // the report stream went bad after a line was written
  };

  Status status = Status::kComplete;
  // For kEndsEarly: the offset of the field that ran short, and what it is,
  // e.g. "modification count of object 17 in table 1".
  uint64_t offset = 0;
  std::string field;
  // Lines written and flushed to the report.
  uint64_t linesWritten = 0;
};

// Walks unit object data front to back and writes one report line for every
// string value of a "unam" or "upro" field:
//
//   "<identity>": unam=<text>\n
//
// where the identity is the object's eight identity bytes up to the first
// zero byte, and the text is the value itself or, when the value begins with
// "TRIGSTR_", the text that `table` holds for the number that follows. Each
// line is flushed as it is written.
//
// The layout is a leading word, then two object tables. A leading word of 3
// marks the newer layout in which each object groups its modifications into
// sets. The walk stops at the first field that the data cannot fill, and at
// the first line that the report fails to take. A stream over memory
// (MemoryInputStream) is read in place.
WalkOutcome exportUnitNames(std::istream& unitStream, const TriggerStringTable& table,
                            std::ostream& report);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_UNIT_NAMES_H_
