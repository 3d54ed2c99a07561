#include "mapdata/string_table_edit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;

// A map editor's table: a byte-order mark, CR LF, comments and a blank line.
const std::string kCrLfTable =
    "\xEF\xBB\xBFSTRING 1\r\n// Units\\Footman\r\n{\r\nFootman\r\n}\r\n\r\n"
    "STRING 2\r\n{\r\nCaptain\r\nof the Guard\r\n}\r\n";
const std::string kLfTable = "STRING 1\n{\nFootman\n}\nSTRING 2\n{\nCaptain\nof the Guard\n}\n";

TableTextEdit edit(int32_t number, std::string current, std::string translation,
                   uint64_t line = 1) {
  return {number, std::move(current), false, std::move(translation), line, "h unam"};
}

TableTextEdit added(int32_t number, std::string translation, uint64_t line = 1) {
  return {number, "", true, std::move(translation), line, "h unam"};
}

TEST(TableTextOfTest, WritesEachLineWithTheBlocksLineEnd) {
  struct Case {
    std::string translation;
    bool crLf;
    std::string text;
  };
  const Case cases[] = {
      {"Capitaine", true, "Capitaine\r"},
      {"Capitaine\r", true, "Capitaine\r"},
      {"un\ndeux", true, "un\r\r\ndeux\r"},
      {"un\r\ndeux", true, "un\r\r\ndeux\r"},
      {"", true, "\r"},
      {"a\n", true, "a\r\r\n\r"},
      {"Capitaine", false, "Capitaine"},
      {"un\r\ndeux", false, "un\r\ndeux"},
      {"un\ndeux", false, "un\r\ndeux"},
      {"x\r", false, "x\r"},
      {"a\r\r\nb", false, "a\r\r\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(tableTextOf(c.translation, c.crLf), c.text);
}

TEST(EditStringTableTest, ChangesOnlyTheTextsAndAddsMissingOnesAtTheEnd) {
  struct Case {
    std::string table;
    std::vector<TableTextEdit> edits;
    std::string expected;
  };
  const Case cases[] = {
      {kCrLfTable,
       {edit(2, "Captain\r\r\nof the Guard\r", "Capitaine\nde la garde"),
        edit(1, "Footman\r", "Fantassin")},
       "\xEF\xBB\xBFSTRING 1\r\n// Units\\Footman\r\n{\r\nFantassin\r\n}\r\n\r\n"
       "STRING 2\r\n{\r\nCapitaine\r\nde la garde\r\n}\r\n"},
      {kLfTable,
       {edit(1, "Footman", "Fantassin\xC3\xA9")},
       "STRING 1\n{\nFantassin\xC3\xA9\n}\nSTRING 2\n{\nCaptain\nof the Guard\n}\n"},
      // Added in number order, in the line end of the table's last line.
      {kCrLfTable,
       {added(9, "neuf"), added(7, "sept\nlignes")},
       kCrLfTable + "STRING 7\r\n{\r\nsept\r\nlignes\r\n}\r\nSTRING 9\r\n{\r\nneuf\r\n}\r\n"},
      {kLfTable, {added(-3, "x")}, kLfTable + "STRING -3\n{\nx\n}\n"},
      // An empty text where the table has none: the report gives it already.
      {kLfTable, {added(4, "")}, kLfTable},
      // A line end first where the last line has none; CR LF where none is.
      {"STRING 1\n{\na\n}", {added(2, "b")}, "STRING 1\n{\na\n}\nSTRING 2\n{\nb\n}\n"},
      {"", {added(2, "b")}, "STRING 2\r\n{\r\nb\r\n}\r\n"},
      // The last block of a number is the one the report reads.
      {"STRING 5\n{\nfirst\n}\n{\nsecond\n}\n",
       {edit(5, "second", "deux")},
       "STRING 5\n{\nfirst\n}\n{\ndeux\n}\n"},
      // Two records of one text that agree.
      {kLfTable,
       {edit(1, "Footman", "Fantassin", 1), edit(1, "Footman", "Fantassin", 2)},
       "STRING 1\n{\nFantassin\n}\nSTRING 2\n{\nCaptain\nof the Guard\n}\n"},
  };
  for (const Case& c : cases) {
    EditedTable out;
    const RecordError error = editStringTable(c.table, c.edits, &out);
    ASSERT_TRUE(error.ok()) << error.why;
    EXPECT_EQ(out.bytes, c.expected);
    // What the new table gives for each edited number.
    const TriggerStringTable table(out.bytes);
    for (const auto& [number, text] : out.texts) EXPECT_EQ(table.lookup(number), text);
  }
}

// Each text given back as the report gives it changes no byte, however
// odd the table: a zero byte in a block, an inner LF block line ending in
// CR, mixed line ends, a header without a number, a block never closed.
TEST(EditStringTableTest, TheReportsOwnTextsChangeNoByte) {
  const std::string tables[] = {
      kCrLfTable,
      kLfTable,
      "STRING\n{\n\n}\nSTRING 1\n{\na\0b\n}\nSTRING 2\r\n{\nx\r\ny\n}\r\nSTRING 3\n{\nopen\n"s,
  };
  for (const std::string& bytes : tables) {
    const TriggerStringTable table(bytes);
    std::vector<TableTextEdit> edits;
    for (int32_t number = 0; number <= 3; ++number) {
      std::string text;
      if (table.appendText(number, &text)) edits.push_back(edit(number, text, text));
    }
    EXPECT_FALSE(edits.empty());
    EditedTable out;
    ASSERT_TRUE(editStringTable(bytes, edits, &out).ok());
    EXPECT_EQ(out.bytes, bytes);
  }
}

// The new table's report gives each translation in tableTextOf's form.
TEST(EditStringTableTest, TheReportOfTheNewTableGivesTheTranslations) {
  const std::string data = fixture::encodeUnitData(
      2,
      {fixture::unitObject("hfoo\0\0\0\0"s, {fixture::stringModification("unam", "TRIGSTR_1"),
                                             fixture::stringModification("upro", "TRIGSTR_2"),
                                             fixture::stringModification("unam", "TRIGSTR_3")})},
      {});
  for (const bool crLf : {true, false}) {
    EditedTable out;
    ASSERT_TRUE(
        editStringTable(crLf ? kCrLfTable : kLfTable,
                        {edit(1, crLf ? "Footman\r" : "Footman", "Fantassin"),
                         edit(2, crLf ? "Captain\r\r\nof the Guard\r" : "Captain\r\nof the Guard",
                              "Capitaine\nde la garde"),
                         added(3, "Nouveau")},
                        &out)
            .ok());
    std::istringstream in(data);
    std::ostringstream report;
    exportUnitNames(in, TriggerStringTable(out.bytes), report);
    EXPECT_EQ(report.str(), "\"hfoo\": unam=" + tableTextOf("Fantassin", crLf) + "\n" +
                                "\"hfoo\": upro=" + tableTextOf("Capitaine\nde la garde", crLf) +
                                "\n\"hfoo\": unam=" + tableTextOf("Nouveau", crLf) + "\n");
  }
}

TEST(EditStringTableTest, RefusesWithTheRecordsLineAndWhy) {
  struct Case {
    std::string table;
    std::vector<TableTextEdit> edits;
    uint64_t line;
    std::string why;
  };
  const Case cases[] = {
      {kLfTable, {edit(1, "Footmen", "x", 4)}, 4, R"(h unam: the map's text is now "Footman")"},
      {kLfTable,
       {edit(1, "Footman", "x", 1), added(2, "y", 5)},
       5,
       R"(h unam: the map's string table has this text now: "Captain\r\nof the Guard")"},
      {kLfTable, {edit(3, "", "x", 6)}, 6, "h unam: the map's string table lacks this text now"},
      {kLfTable,
       {edit(1, "Footman", "x", 2), edit(1, "Footman", "y", 7)},
       7,
       "h unam: another translation of this text than line 2's"},
      {kLfTable,
       {edit(1, "Footman", "a\0b"s, 3)},
       3,
       "h unam: the translation holds a zero byte, where the text would end"},
      {kLfTable,
       {edit(1, "Footman", "}", 3)},
       3,
       "h unam: line 1 of the translation starts with '}', which would close its block"},
      {kCrLfTable,
       {edit(1, "Footman\r", "a\r\n}b", 3)},
       3,
       "h unam: line 2 of the translation starts with '}', which would close its block"},
      {"STRING 1\n{\nopen\n",
       {added(2, "b", 8)},
       8,
       "h unam: the map's string table ends inside a block that is never closed, which would "
       "take in a text added after it"},
  };
  for (const Case& c : cases) {
    EditedTable out;
    const RecordError error = editStringTable(c.table, c.edits, &out);
    EXPECT_EQ(error.line, c.line) << c.why;
    EXPECT_EQ(error.why, c.why);
  }
}

}  // namespace
}  // namespace unitnames
