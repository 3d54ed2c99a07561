#ifndef UNITNAMES_MAPDATA_UNIT_NAMES_H_
#define UNITNAMES_MAPDATA_UNIT_NAMES_H_

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

#include "mapdata/json_record.h"
#include "mapdata/trigger_string_table.h"

namespace unitnames {

// How a walk over unit data ended.
struct WalkOutcome {
  enum class Result {
    kComplete,      // both object tables were read
    kEndsEarly,     // a fixed-size field found fewer bytes than it needs
    kReportFailed,  // the report stream went bad after a line was written
  };

  Result result = Result::kComplete;
  // For kEndsEarly: the offset of the field that ran short, and what it is,
  // e.g. "modification count of object 17 in table 1".
  uint64_t offset = 0;
  std::string field;
  // Records written and flushed to the report.
  uint64_t linesWritten = 0;
};

// How each report record is written.
enum class ReportFormat {
  // "<identity>": <field>=<text>, every byte as it is.
  kText,
  // {"id":"<identity>","field":"<field>","text":"<text>"}: a JSON object,
  // written by appendJsonRecord (json_record.h); a text resolved from a
  // trigger-string reference adds its number, "trigstr", and "missing"
  // when the table lacks it.
  kJson,
};

// The form of the report's records: their format, and the byte that ends
// each one, a line feed or, for scripts that split records on it (as with
// find -print0 and xargs -0), a zero byte. The walk writes bytes as they
// are; a report that is to split exactly is opened in binary mode, so that
// no line end is translated.
//
// A text record can span several physical lines: a string-table text keeps
// its line breaks. A JSON record never does: it escapes every byte below
// 0x20, a zero byte too (\u0000). A zero byte ends a record of either format
// exactly, since no record holds one: a string value ends at its zero byte,
// an identity is cut at its first, and the string table cuts each text at
// its first (TriggerStringTable), so a zero byte in a block of the table ends
// the text there, in every form alike.
struct RecordForm {
  ReportFormat format = ReportFormat::kText;
  char recordEnd = '\n';
  // Where each record written also goes as its parts, when set: for a
  // program that takes the records apart rather than reading the report
  // (the WebAssembly module).
  class RecordSink* sink = nullptr;
  // The map whose records these are, in a report that holds those of many:
  // each record names it first, "<map>: " before a text record and the
  // member "map" first in a JSON one. Empty: a report of one map.
  std::string_view mapName = {};

  // Whether the records must reach the report byte for byte, so that they
  // split exactly: a report opened in binary mode, where line feeds stay.
  bool splitsExactly() const { return format != ReportFormat::kText || recordEnd != '\n'; }
};

// Takes each record that reached the report, as its parts: the identity,
// the field code, the text, and the reference it was resolved from (null
// for a literal value). The views are valid during the call only.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  virtual void take(std::string_view identity, std::string_view field, std::string_view text,
                    const TextReference* reference) = 0;
};

// Walks unit object data front to back and writes one report record for
// every string value of a "unam" or "upro" field, by default
//
//   "<identity>": unam=<text>\n
//
// where the identity is the object's eight identity bytes up to the first
// zero byte, and the text is the value itself or, when the value begins with
// "TRIGSTR_", the text that `table` holds for the number that follows.
// `form` gives the format and the end of each record (RecordForm). Each record
// is written whole with its end, and flushed, before the walk goes on.
//
// The layout is a leading word, then two object tables. A leading word of 3
// marks the newer layout in which each object groups its modifications into
// sets. The walk stops at the first field that the data cannot fill, and at
// the first record that the report fails to take. A stream over memory
// (MemoryInputStream) is read in place.
WalkOutcome exportUnitNames(std::istream& unitStream, const TriggerStringTable& table,
                            std::ostream& report, const RecordForm& form = {});

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_UNIT_NAMES_H_
