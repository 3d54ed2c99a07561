/*
 * Builds an old report of three records, the translations for it and the new report they should
 * lead to, then passes that report and five altered ones to differenceFromTranslated. Small
 * helpers make the records, and a table pairs each new report with the exact message expected,
 * empty when nothing differs.
 */
#include "mapdata/translated_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unitnames {
namespace {

ReportRecord literal(std::string identity, std::string field, std::string text) {
  return {std::move(identity), std::move(field), std::move(text), std::nullopt};
}

// The text and the missing flag are set apart, so a case can pair a full text with a reference
// still marked missing.
ReportRecord fromTable(std::string identity, std::string text, int32_t number, bool missing) {
  return {std::move(identity), "unam", std::move(text), TextReference{number, missing}};
}

TranslationRecord unitTranslation(std::string identity, std::string text, std::string translation) {
  TranslationRecord record;
  record.identity = std::move(identity);
  record.field = "upro";
  record.text = std::move(text);
  record.translation = std::move(translation);
  return record;
}

// The new map's report is checked against the old one's with the
// translations put in: each way it can differ is told.
TEST(TranslatedReportTest, TellsTheFirstRecordThatIsNotAsTranslated) {
  const std::vector<ReportRecord> before = {literal("hfoo", "upro", "Smith"),
                                            fromTable("hkni", "Knight\r", 2, false),
                                            fromTable("hpea", "", 9, true)};
  const std::vector<TranslationRecord> translations = {
      unitTranslation("hfoo", "Smith", "Forgeron")};
  // Table texts go by number, not by unit: 2 turns "Knight\r" into "Chevalier\r", and 9, missing
  // before, gains a text, so its flag must be false in the right report.
  TranslatedEntries translated;
  translated.tableTexts = {{2, "Chevalier\r"}, {9, "Paysan\r"}};
  const std::vector<ReportRecord> right = {literal("hfoo", "upro", "Forgeron"),
                                           fromTable("hkni", "Chevalier\r", 2, false),
                                           fromTable("hpea", "Paysan\r", 9, false)};
  struct Case {
    const char* name;
    std::vector<ReportRecord> after;
    std::string why;
  };
  // Each failing case departs from the right report in one record, so its message has one cause.
  // "still missing" differs by the flag alone, which the message does not print: both sides read
  // hpea unam.
  const Case cases[] = {
      {"as translated", right, ""},
      {"a record fewer", {right[0], right[1]}, "the new map's report holds 2 records, not 3"},
      {"a unit value untranslated",
       {before[0], right[1], right[2]},
       R"(record 1 (hfoo upro) gives "Smith", not "Forgeron")"},
      {"a table text untranslated",
       {right[0], before[1], right[2]},
       R"(record 2 (hkni unam) gives "Knight\r", not "Chevalier\r")"},
      {"still missing",
       {right[0], right[1], fromTable("hpea", "Paysan\r", 9, true)},
       "record 3 (hpea unam) is not the old map's record 3 (hpea unam)"},
      {"another object",
       {literal("hmpr", "upro", "Forgeron"), right[1], right[2]},
       "record 1 (hmpr upro) is not the old map's record 1 (hfoo upro)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(differenceFromTranslated(before, c.after, translations, translated), c.why) << c.name;
  }
}

}  // namespace
}  // namespace unitnames
