#ifndef UNITNAMES_MAPDATA_TRANSLATIONS_H_
#define UNITNAMES_MAPDATA_TRANSLATIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/record_error.h"

namespace unitnames {

// One record of a translations file: a report record as --format=json
// writes it (appendJsonRecord), where it came from in the map, and the text
// that is to replace it there, if any.
struct TranslationRecord {
  // Its line in the file, counted from 1.
  uint64_t line = 0;
  std::string identity;
  std::string field;
  // What the map held there when the report was written.
  std::string text;
  // "trigstr": the number of the string-table text it was resolved from.
  std::optional<int32_t> trigstr;
  // "missing": the table had no text under that number.
  bool missing = false;
  // "translation" (or "translation_base64"): the new text; none, and the
  // record changes nothing.
  std::optional<std::string> translation;
};

// Reads a translations file: JSON Lines, one flat JSON object a line
// (readFlatJsonObject), each a report record that may carry a translation:
//
//   {"id":"hfoo","field":"unam","text":"Footman","translation":"Fantassin"}
//
// The file is untrusted: it is passed between translators and its texts
// come from hostile maps. So it is read strictly:
//
// - Lines end at LF; a last line without one is read too. A CR before the
//   LF is JSON white space, so lines that end in CR LF read the same. A line
//   of white space only is skipped. A UTF-8 byte-order mark at the very
//   start is skipped. Records ended by zero bytes (a report written with
//   -z) are refused: a zero byte is no JSON.
// - The members are the report's: "id", "field" and "text" (each required),
//   "trigstr" (a 32-bit integer), "missing" (true, with "trigstr" only), and
//   "translation"; each string member may come as "<key>_base64" instead,
//   strict base64 (decodeBase64) of its bytes, but not as both. In any
//   order. Any other key is refused, so that a misspelt "translaton" is
//   never silently dropped.
// - A report of many maps leads each record with "map" (or "map_base64"):
//   it is read and ignored, so that records can be moved between such
//   reports and a report of one map as they are; a map's closing object
//   (it has "status", with "map", "records" and "message") is skipped, so
//   that a report of many maps serves as it is.
//
// Appends the records in file order to `records`; returns the first line
// that is not such a record, with why. `records` then holds those before it.
RecordError readTranslations(std::string_view file, std::vector<TranslationRecord>* records);

// The words that name a record in a message: its identity and its field,
// "hfoo unam" (appendNameBytes), and the text number for a text of the
// string table, "hfoo unam (text 12)".
std::string subjectOf(const TranslationRecord& record);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_TRANSLATIONS_H_
