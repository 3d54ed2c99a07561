#ifndef UNITNAMES_MAPDATA_UNIT_DATA_EDIT_H_
#define UNITNAMES_MAPDATA_UNIT_DATA_EDIT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/record_error.h"

namespace unitnames {

// A new value for unit data, as a record of translations asks: every
// string value of field `field` whose bytes are `currentValue`, of every
// object whose identity as the report prints it (cut at its first zero
// byte) is `identity`, becomes `newValue`.
struct UnitValueEdit {
  std::string identity;
  std::string field;
  std::string currentValue;
  std::string newValue;
  // For messages: the record's line, and the words that name it
  // (subjectOf, translations.h).
  uint64_t line = 0;
  std::string subject;
};

struct EditedUnitData {
  std::string bytes;
  // For each edit, in the order given, the values it matched; 0 for an edit
  // that matched nothing (stale, or meant for the other unit data entry).
  std::vector<uint64_t> matches;
};

// Writes `edits` into unit data `data` (war3map.w3u, war3mapSkin.w3u),
// walked as exportUnitNames walks it (either layout), and puts the new data
// in `out`. Only the "unam" and "upro" values that the report gives as they
// are count: a value that begins with "TRIGSTR_" stands for a string-table
// text and is left to that table. Only the bytes of the changed values
// differ, and where the lengths follow from them; a value keeps its
// terminating zero byte, and one that runs to the end of the data stays
// without. Where the walk stops (data that ends early), the rest of the
// bytes are kept as they are. An edit whose value equals the current one
// changes nothing.
//
// Refused, with the line of the record to blame and why: a new value with a
// zero byte (it would end the value there) or that begins with "TRIGSTR_"
// (the report would give a string-table text instead), and two edits of
// one value with different new values.
RecordError editUnitData(std::string_view data, const std::vector<UnitValueEdit>& edits,
                         EditedUnitData* out);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_UNIT_DATA_EDIT_H_
