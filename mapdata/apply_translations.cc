/*
 * Sorts translation records into edits of the string table and edits of unit data, applies each
 * group in one go per entry, and hands back new bytes just for the entries that change. The string
 * table goes first; the two unit data entries follow and add to one shared list of match counts,
 * so an edit is refused for lack of a match only after both have been searched. The first error
 * ends the work, and `out` may by then hold entries already edited.
 */
#include "mapdata/apply_translations.h"

#include <cstddef>

#include "mapdata/message_bytes.h"
#include "mapdata/string_table_edit.h"
#include "mapdata/unit_data_edit.h"

namespace unitnames {

namespace {

// Edits one unit data entry, where the map has it; adds what each edit
// matched to `matches`.
RecordError editEntry(const std::optional<std::string_view>& data,
                      const std::vector<UnitValueEdit>& edits, std::optional<std::string>* out,
                      std::vector<uint64_t>* matches) {
  if (!data || edits.empty()) return {};
  EditedUnitData edited;
  RecordError error = editUnitData(*data, edits, &edited);
  if (!error.ok()) return error;
  // Count i belongs to edit i for both entries, so the edits must keep one order across the calls.
  for (size_t i = 0; i < edits.size(); ++i) (*matches)[i] += edited.matches[i];
  if (edited.bytes != *data) *out = std::move(edited.bytes);
  return {};
}

}  // namespace

RecordError applyTranslations(const std::vector<TranslationRecord>& records,
                              const TranslatableEntries& map, TranslatedEntries* out) {
  *out = {};
  std::vector<TableTextEdit> tableEdits;
  std::vector<UnitValueEdit> unitEdits;
  for (const TranslationRecord& record : records) {
    if (!record.translation) continue;
    if (record.trigstr) {
      tableEdits.push_back({*record.trigstr, record.text, record.missing, *record.translation,
                            record.line, subjectOf(record)});
    } else {
      unitEdits.push_back({record.identity, record.field, record.text, *record.translation,
                           record.line, subjectOf(record)});
    }
  }

  if (!tableEdits.empty()) {
    const std::string_view table = map.stringTable.value_or(std::string_view());
    EditedTable edited;
    RecordError error = editStringTable(table, std::move(tableEdits), &edited);
    if (!error.ok()) return error;
    // A missing table was edited as an empty one, so comparing bytes alone would not show that the
    // map had none.
    if (edited.bytes != table || !map.stringTable) out->stringTable = std::move(edited.bytes);
    out->tableTexts = std::move(edited.texts);
  }

  std::vector<uint64_t> matches(unitEdits.size(), 0);
  for (const auto& [data, edited] : {std::pair{&map.unitData, &out->unitData},
                                     std::pair{&map.skinUnitData, &out->skinUnitData}}) {
    RecordError error = editEntry(*data, unitEdits, edited, &matches);
    if (!error.ok()) return error;
  }
  // Counts of 0 and 2 from the two entries sum to 2 and pass; 0 and 0 refuse the record.
  for (size_t i = 0; i < unitEdits.size(); ++i) {
    if (matches[i] != 0) continue;
    std::string why = unitEdits[i].subject + ": no value of the map's unit data is ";
    appendQuotedBytes(unitEdits[i].currentValue, &why);
    why.append(" now");
    return {unitEdits[i].line, std::move(why)};
  }
  return {};
}

}  // namespace unitnames
