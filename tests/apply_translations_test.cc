/*
 * Tests translations on their way through a small map and back. reportOf exports the map as JSON
 * records, translated adds a translation to each, and apply reads that file and applies it to the
 * same three entries. A second reportOf on the resulting map then shows what took effect. The
 * tests count on the order of the records: four from the unit data, then one from the skin data.
 */
#include "mapdata/apply_translations.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mapdata/json_record.h"
#include "mapdata/string_table_edit.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using fixture::encodeUnitData;
using fixture::stringModification;
using fixture::unitObject;

// Holds strings 1 and 2 but no 3, so the reference TRIGSTR_3 in the unit data finds no text. Lines
// end in CR LF, which matters for a translation of several lines.
const std::string kTable =
    "\xEF\xBB\xBFSTRING 1\r\n// Units\\Footman\r\n{\r\nFootman\r\n}\r\n\r\n"
    "STRING 2\r\n{\r\nCaptain\r\nof the Guard\r\n}\r\n";
// The s suffix keeps the zero bytes of the identity, which the report then cuts to "hfoo". Records
// 1 to 3 are references into the table, and record 4, "Knight", is a literal value in the second
// object table.
const std::string kUnitData =
    encodeUnitData(2,
                   {unitObject("hfoo\0\0\0\0"s, {stringModification("unam", "TRIGSTR_1"),
                                                 stringModification("upro", "TRIGSTR_2"),
                                                 stringModification("unam", "TRIGSTR_3")})},
                   {unitObject("h000hfoo", {stringModification("unam", "Knight")})});
const std::string kSkinUnitData =
    encodeUnitData(3, {unitObject("hkni\0\0\0\0"s, {stringModification("upro", "Arthur")})}, {});

// The map's report in JSON, from both unit data entries.
std::string reportOf(const TranslatableEntries& map) {
  // A map without a string table is read as one with an empty table, but both unit data entries
  // must be set, as they are dereferenced unchecked.
  const TriggerStringTable table(map.stringTable.value_or(""));
  std::ostringstream report;
  for (const std::string_view data : {*map.unitData, *map.skinUnitData}) {
    std::istringstream in{std::string(data)};
    exportUnitNames(in, table, report, {ReportFormat::kJson, '\n'});
  }
  return report.str();
}

// The report with a translation added to each record by `translate`, as a
// translator's tool adds them.
template <typename Translate>
std::string translated(const std::string& report, Translate translate) {
  std::string file;
  std::istringstream lines(report);
  int number = 0;
  for (std::string line; std::getline(lines, line); ++number) {
    // Takes off the closing brace so that one more member fits, and puts it back below:
    // {...,"text":"Knight"} becomes {...,"text":"Knight","translation":"x"}. One line is one
    // record, because JSON escapes the line breaks inside a text.
    line.pop_back();
    line.push_back(',');
    appendJsonBytesMember("translation", translate(number), &line);
    file += line + "}\n";
  }
  return file;
}

// The error is that of applyTranslations alone; a file that cannot be read fails the test inside
// apply.
struct Applied {
  RecordError error;
  TranslatedEntries entries;
  TranslatableEntries map;
};

Applied apply(const std::string& file) {
  std::vector<TranslationRecord> records;
  const RecordError read = readTranslations(file, &records);
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
  // return one.
  EXPECT_TRUE(read.ok()) << read.why;
  Applied applied;
  applied.error = applyTranslations(records, {kTable, kUnitData, kSkinUnitData}, &applied.entries);
  // An entry left unset was not changed, so the original bytes stand in for it and the new map is
  // whole.
  applied.map = {applied.entries.stringTable ? *applied.entries.stringTable : kTable,
                 applied.entries.unitData ? *applied.entries.unitData : kUnitData,
                 applied.entries.skinUnitData ? *applied.entries.skinUnitData : kSkinUnitData};
  return applied;
}

TEST(ApplyTranslationsTest, TheReportsOwnTextsChangeNoEntry) {
  std::vector<TranslationRecord> records;
  const std::string report = reportOf({kTable, kUnitData, kSkinUnitData});
  ASSERT_TRUE(readTranslations(report, &records).ok());
  ASSERT_EQ(records.size(), 5u);
  // Each translation equals the text already there, so none of the three entries may be written
  // anew.
  for (TranslationRecord& record : records) record.translation = record.text;
  TranslatedEntries out;
  ASSERT_TRUE(applyTranslations(records, {kTable, kUnitData, kSkinUnitData}, &out).ok());
  EXPECT_FALSE(out.stringTable || out.unitData || out.skinUnitData);
}

// The new map's report gives every translation: a table text with the
// table's line ends (tableTextOf), a unit value as its bytes; the text that
// was missing is added.
TEST(ApplyTranslationsTest, TheNewMapsReportGivesTheTranslations) {
  const std::string report = reportOf({kTable, kUnitData, kSkinUnitData});
  // In record order: the first three go to strings 1, 2 and 3 of the table, the fourth replaces
  // "Knight" and the fifth "Arthur". Hence the i < 3 below, which expects the table's form of a
  // text for those alone.
  const std::string translations[] = {"Fantassin", "Capitaine\nde la garde", "Nouveau", "Chevalier",
                                      "Arthur \xC3\xA9"};
  const Applied applied =
      apply(translated(report, [&](int number) { return translations[number]; }));
  ASSERT_TRUE(applied.error.ok()) << applied.error.why;
  // The translations touch all three entries, so each must come back set.
  EXPECT_TRUE(applied.entries.stringTable && applied.entries.unitData &&
              applied.entries.skinUnitData);
  std::vector<TranslationRecord> records;
  ASSERT_TRUE(readTranslations(reportOf(applied.map), &records).ok());
  // Has to stop the test on a mismatch, as the loop indexes translations by record.
  ASSERT_EQ(records.size(), std::size(translations));
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].text, i < 3 ? tableTextOf(translations[i], true) : translations[i]);
    // Record 3 was missing before, so this shows that its string was added.
    EXPECT_FALSE(records[i].missing);
  }
}

TEST(ApplyTranslationsTest, RefusesARecordThatNoValueMatches) {
  const std::string report = reportOf({kTable, kUnitData, kSkinUnitData});
  // The fourth record's text as the map no longer holds it.
  std::string stale = report;
  stale.replace(stale.find("Knight"), 6, "Knave");
  const Applied applied = apply(translated(stale, [](int) { return std::string("x"); }));
  // Lines count from 1: three hfoo records come before the altered one.
  EXPECT_EQ(applied.error.line, 4u);
  EXPECT_EQ(applied.error.why, R"(h000hfoo unam: no value of the map's unit data is "Knave" now)");
}

}  // namespace
}  // namespace unitnames
