#ifndef UNITNAMES_MAPDATA_APPLY_TRANSLATIONS_H_
#define UNITNAMES_MAPDATA_APPLY_TRANSLATIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapdata/record_error.h"
#include "mapdata/translations.h"

namespace unitnames {

// The bytes of the entries of a map that translations change; none for an
// entry that the map lacks.
struct TranslatableEntries {
  std::optional<std::string_view> stringTable;   // war3map.wts
  std::optional<std::string_view> unitData;      // war3map.w3u
  std::optional<std::string_view> skinUnitData;  // war3mapSkin.w3u
};

struct TranslatedEntries {
  // The new bytes of each entry that changes; none for one that stays as it
  // is, byte for byte. A map without a string table gets one where a
  // record adds a text that it lacks.
  std::optional<std::string> stringTable;
  std::optional<std::string> unitData;
  std::optional<std::string> skinUnitData;
  // Each string-table text edited, as the new map's report is to give it,
  // in number order, each number once (EditedTable::texts).
  std::vector<std::pair<int32_t, std::string>> tableTexts;
};

// Puts the translations of `records` into the entries of `map`. A record
// without a translation changes nothing and is not checked. A record with a
// number ("trigstr") changes the string table's text of that number
// (editStringTable); one without changes every value of its field, in both
// unit data entries, of every object whose identity is the record's, whose
// bytes are the record's text (editUnitData).
//
// Refused, with the line of the record to blame and why: what those edits
// refuse, and a record without a number whose text no value holds in either
// entry (the map changed since the report, or the record was never of it).
RecordError applyTranslations(const std::vector<TranslationRecord>& records,
                              const TranslatableEntries& map, TranslatedEntries* out);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_APPLY_TRANSLATIONS_H_
