/*
 * Tests the walk over binary unit data that writes a record for each "unam" or "upro" string
 * value, with references looked up in a string table. Most tests encode objects with the fixture,
 * pass the bytes to walk(), and compare the report and the outcome; walk() itself runs the export
 * through two kinds of stream and requires them to agree. The tests go from complete data in both
 * layouts, through data cut short at known offsets, to the JSON and zero-ended forms and a report
 * that cannot be written. Expected texts for references come from kTable, which many tests share.
 */
#include "mapdata/unit_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/memory_stream.h"
#include "tools/fixture/json_report_reader.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using fixture::encodeUnitData;
using fixture::integerModification;
using fixture::Modification;
using fixture::ReportRecord;
using fixture::stringModification;
using fixture::UnitObject;
using fixture::unitObject;
using Result = WalkOutcome::Result;

struct Walk {
  WalkOutcome outcome;
  std::string report;
};

// Walks the data through a stream, and once more through a stream over
// memory, read in place, which must end the same way with the same report.
Walk walk(const std::string& unitData, const std::string& stringTable = "",
          const RecordForm& form = {}) {
  // One table serves both walks, so a difference between them can only come from how the stream is
  // read.
  const TriggerStringTable table(stringTable);
  std::istringstream in(unitData);
  std::ostringstream report;
  Walk result;
  result.outcome = exportUnitNames(in, table, report, form);
  result.report = report.str();

  std::ostringstream inPlaceReport;
  // The stream reads the caller's bytes where they lie; they outlive it, as the reference stays
  // valid until this function returns.
  MemoryInputStream inPlaceStream(unitData);
  const WalkOutcome inPlace = exportUnitNames(inPlaceStream, table, inPlaceReport, form);
  // These checks do not stop the test, so a disagreement shows each part that differs and the
  // caller still gets the first walk's result to check.
  EXPECT_EQ(inPlace.result, result.outcome.result);
  EXPECT_EQ(inPlace.offset, result.outcome.offset);
  EXPECT_EQ(inPlace.field, result.outcome.field);
  EXPECT_EQ(inPlace.linesWritten, result.outcome.linesWritten);
  EXPECT_EQ(inPlaceReport.str(), result.report);
  return result;
}

// Shared by many tests, whose expected reports change with it. 12 and 20 keep the CR of their
// lines, while 21 has the same lines without. 30 is valid UTF-8 and 31 is not, which decides
// between plain text and base64 in JSON. 40 is filed with an empty text, 41 is an empty block and
// so not filed. Numbers such as 2, 23 and 99 must stay absent, as tests count on them to be
// missing.
const char kTable[] =
    "STRING 0\n{\nzero\n}\n"
    "STRING 5\n{\nfive\n}\n"
    "STRING 12\r\n{\r\nCaptain\r\n}\r\n"
    "STRING 20\r\n{\r\na\r\nb\r\n}\r\n"
    "STRING 21\n{\na\nb\n}\n"
    "STRING 30\n{\nK\xC3\xB6nig\n}\n"
    "STRING 31\n{\nK\xF6nig\n}\n"
    "STRING 40\n{\n\n}\n"
    "STRING 41\n{\n}\n";

// A JSON record of a referenced text names the number, for putting a
// translation back; the text report stays as it is.
TEST(ExportUnitNamesTest, AJsonRecordOfAReferenceNamesItsNumber) {
  // The five values cover a found text, a number not filed, a text filed empty, a text that is not
  // UTF-8, and a literal. Only 23 is marked missing; 40 is empty too, but found. The bytes 4B F6
  // 6E 69 67 of text 31 become "S/ZuaWc=". The literal "Captain" names no number, so its record
  // has no "trigstr".
  const std::string data =
      encodeUnitData(2,
                     {unitObject("aaaaA001", {stringModification("unam", "TRIGSTR_12"),
                                              stringModification("unam", "TRIGSTR_23"),
                                              stringModification("upro", "TRIGSTR_040"),
                                              stringModification("upro", "TRIGSTR_31"),
                                              stringModification("unam", "Captain")})},
                     {});
  EXPECT_EQ(walk(data, kTable, {ReportFormat::kJson, '\n'}).report,
            R"({"id":"aaaaA001","field":"unam","text":"Captain\r","trigstr":12})"
            "\n"
            R"({"id":"aaaaA001","field":"unam","text":"","trigstr":23,"missing":true})"
            "\n"
            R"({"id":"aaaaA001","field":"upro","text":"","trigstr":40})"
            "\n"
            R"({"id":"aaaaA001","field":"upro","text_base64":"S/ZuaWc=","trigstr":31})"
            "\n"
            R"({"id":"aaaaA001","field":"unam","text":"Captain"})"
            "\n");
  // In the text form the missing 23 and the empty 40 look alike, both with nothing after the
  // equals sign.
  EXPECT_EQ(walk(data, kTable).report,
            "\"aaaaA001\": unam=Captain\r\n\"aaaaA001\": unam=\n\"aaaaA001\": upro=\n"
            "\"aaaaA001\": upro=K\xF6nig\n\"aaaaA001\": unam=Captain\n");
}

TEST(ExportUnitNamesTest, WorkedExampleResolvesAReference) {
  const Walk w = walk(
      encodeUnitData(2, {unitObject("aaaaA001", {stringModification("unam", "TRIGSTR_12")})}, {}),
      kTable);
  EXPECT_EQ(w.outcome.result, Result::kComplete);
  EXPECT_EQ(w.outcome.linesWritten, 1u);
  // The CR belongs to the text that the table holds; the line feed after it is the end of the
  // record.
  EXPECT_EQ(w.report, "\"aaaaA001\": unam=Captain\r\n");
}

// Both tables are given apart so that a case can show their order in the report; the fixture adds
// the leading word and the counts.
struct LinesCase {
  const char* name;
  std::vector<UnitObject> firstTable;
  std::vector<UnitObject> secondTable;
  std::string expected;
};

TEST(ExportUnitNamesTest, WritesOneLinePerNameValue) {
  // A line needs both a matching field code and a string value: "unam" with another value type
  // gives none, but its value must still be stepped over so that the "after" behind it is found.
  // Codes match by all four bytes, so "Unam" and "upr" with a zero byte do not count. An empty
  // value or a number not filed still gives its line. The text form escapes nothing, so quotes and
  // line feeds of an identity or a value appear as they are.
  const LinesCase cases[] = {
      {"two empty tables", {}, {}, ""},
      {"object without modifications", {unitObject("hfooA000", {})}, {}, ""},
      {"literal names of both fields",
       {unitObject("hfooA000",
                   {stringModification("unam", "Guard"), stringModification("upro", "Sir")})},
       {},
       "\"hfooA000\": unam=Guard\n\"hfooA000\": upro=Sir\n"},
      {"other fields and value types are skipped",
       {unitObject("hfooA000",
                   {integerModification("unam", 0x6d616e75), stringModification("utip", "tip"),
                    Modification{"upro", 1, "\x01\x02\x03\x04", 9},
                    Modification{"unam", 2, "TRIG", 0}, stringModification("unam", "after")})},
       {},
       "\"hfooA000\": unam=after\n"},
      {"field codes compare byte for byte",
       {unitObject("hfooA000",
                   {stringModification("UNAM", "a"), stringModification("Unam", "b"),
                    stringModification("upr\0"s, "c"), stringModification("unam", "d")})},
       {},
       "\"hfooA000\": unam=d\n"},
      {"empty value",
       {unitObject("hfooA000", {stringModification("unam", "")})},
       {},
       "\"hfooA000\": unam=\n"},
      {"references",
       {unitObject(
           "hfooA000",
           {stringModification("unam", "TRIGSTR_"), stringModification("unam", "TRIGSTR_5"),
            stringModification("unam", "TRIGSTR_005 x"), stringModification("unam", "trigstr_5"),
            stringModification("unam", "TRIGSTR"), stringModification("unam", "TRIGSTR_99")})},
       {},
       "\"hfooA000\": unam=zero\n\"hfooA000\": unam=five\n\"hfooA000\": unam=five\n"
       "\"hfooA000\": unam=trigstr_5\n\"hfooA000\": unam=TRIGSTR\n\"hfooA000\": unam=\n"},
      {"texts of several lines are written whole",
       {unitObject("hfooA000", {stringModification("unam", "TRIGSTR_20"),
                                stringModification("upro", "TRIGSTR_21")})},
       {},
       "\"hfooA000\": unam=a\r\r\nb\r\n\"hfooA000\": upro=a\r\nb\n"},
      {"identities end at their first zero byte",
       {unitObject("aaaa\0\0\0\0"s, {stringModification("unam", "x")}),
        unitObject("\0aaaA001"s, {stringModification("unam", "y")}),
        unitObject("ab\0cdefg"s, {stringModification("unam", "z")})},
       {},
       "\"aaaa\": unam=x\n\"\": unam=y\n\"ab\": unam=z\n"},
      {"bytes pass unchanged",
       {unitObject("\xFF\x01\"\n\r\t\x80z", {stringModification("upro", "\r\n\xC3\xA9\x7F\"=")})},
       {},
       "\"\xFF\x01\"\n\r\t\x80z\": upro=\r\n\xC3\xA9\x7F\"=\n"},
      {"both tables in order, each change its own line",
       {unitObject("hfooA000",
                   {stringModification("unam", "one"), stringModification("unam", "two")}),
        unitObject("hfooA001", {stringModification("upro", "three")})},
       {unitObject("hfoo\0\0\0\0"s, {stringModification("unam", "four")})},
       "\"hfooA000\": unam=one\n\"hfooA000\": unam=two\n\"hfooA001\": upro=three\n\"hfoo\": "
       "unam=four\n"},
  };
  for (const LinesCase& c : cases) {
    // The leading word 2 selects the layout without sets, where the modifications follow the
    // object directly.
    const Walk w = walk(encodeUnitData(2, c.firstTable, c.secondTable), kTable);
    EXPECT_EQ(w.outcome.result, Result::kComplete) << c.name << ": " << w.outcome.field;
    EXPECT_EQ(w.report, c.expected) << c.name;
  }
}

TEST(ExportUnitNamesTest, LeadingWordOtherThanThreeWalksTheSameLayout) {
  const std::vector<UnitObject> objects = {
      unitObject("hfooA000", {stringModification("unam", "Guard")})};
  // Of the leading words only 3 brings in sets, so its neighbours 2 and 4 and both ends of the
  // unsigned range must all read alike.
  for (const uint32_t leadingWord : {0u, 1u, 2u, 4u, 0xFFFFFFFFu}) {
    const Walk w = walk(encodeUnitData(leadingWord, objects, objects));
    EXPECT_EQ(w.outcome.result, Result::kComplete) << leadingWord;
    EXPECT_EQ(w.report, "\"hfooA000\": unam=Guard\n\"hfooA000\": unam=Guard\n") << leadingWord;
  }
}

TEST(ExportUnitNamesTest, LeadingWordThreeWalksSetsInOrder) {
  UnitObject knight;
  knight.identity = "hkniA001";
  knight.setFlag = 0x12345678;
  // The empty set in the middle has a flag and a count of zero but no modifications. It gives no
  // line, and the walk must go on to the third set rather than take it for the end of the object.
  knight.sets = {{stringModification("unam", "first"), integerModification("uhpm", 5)},
                 {},
                 {stringModification("upro", "TRIGSTR_5"), stringModification("unam", "third")}};
  const Walk w = walk(
      encodeUnitData(3, {knight}, {unitObject("hfoo\0\0\0\0"s, {stringModification("unam", "x")})}),
      kTable);
  EXPECT_EQ(w.outcome.result, Result::kComplete) << w.outcome.field;
  EXPECT_EQ(w.report,
            "\"hkniA001\": unam=first\n\"hkniA001\": upro=five\n\"hkniA001\": unam=third\n"
            "\"hfoo\": unam=x\n");
}

TEST(ExportUnitNamesTest, NothingAfterTheSecondTableIsRead) {
  // Both tables are empty, so the walk needs just the leading word and two counts; the bytes after
  // them must neither fail it nor reach the report.
  const Walk w = walk(encodeUnitData(2, {}, {}) + "trailing garbage");
  EXPECT_EQ(w.outcome.result, Result::kComplete);
  EXPECT_EQ(w.report, "");
}

TEST(ExportUnitNamesTest, TheStreamIsLeftJustAfterTheSecondTable) {
  const std::string tables =
      encodeUnitData(2, {unitObject("hfooA000", {stringModification("unam", "x")})}, {});
  const std::string data = tables + "trailing garbage";
  const TriggerStringTable table("");
  std::istringstream chunked(data);
  MemoryInputStream inPlace(data);
  // The casts give both pointers one type, without which the list of the loop could not be
  // deduced.
  for (std::istream* in :
       {static_cast<std::istream*>(&chunked), static_cast<std::istream*>(&inPlace)}) {
    std::ostringstream report;
    EXPECT_EQ(exportUnitNames(*in, table, report).result, Result::kComplete);
    std::string rest;
    // Reads on from where the walk left the stream. A walk that had read ahead and not given the
    // bytes back would lose the start of this text, and one that stopped early would put table
    // bytes before it.
    std::getline(*in, rest);
    EXPECT_EQ(rest, "trailing garbage");
  }
}

// Values of every length around 64 KiB and far beyond, among fixed-size
// fields, so that values and words fall across any boundary of the walk's
// reading.
TEST(ExportUnitNamesTest, LargeDataIsReadWhole) {
  std::vector<UnitObject> objects;
  std::string expected;
  // Seven lengths with four shifts each make 28 objects, the number that the cut walk below names.
  // The lengths lie just under, at and just over 65536, and the shifts move what follows by one
  // byte at a time, so that four-byte words meet a boundary at different places.
  for (const size_t length : {size_t{1}, size_t{65500}, size_t{65531}, size_t{65536}, size_t{65537},
                              size_t{70001}, size_t{300000}}) {
    for (size_t shift = 0; shift < 4; ++shift) {
      // The letter changes with the shift, so a value mixed up with its neighbour shows by its
      // content and not just its length.
      const std::string value(length + shift, static_cast<char>('a' + shift));
      // The same long value stands under "uico" as well, which is not reported, so skipping a long
      // string is tested beside copying one.
      objects.push_back(
          unitObject("hfooA000", {integerModification("uhpm", 1), stringModification("unam", value),
                                  stringModification("uico", value)}));
      expected += "\"hfooA000\": unam=" + value + "\n";
    }
  }
  const std::string data = encodeUnitData(2, objects, objects);
  const Walk w = walk(data);
  EXPECT_EQ(w.outcome.result, Result::kComplete);
  EXPECT_EQ(w.report, expected + expected);

  // The data ends with a four-byte trailing word, of which two bytes are left. The offset given is
  // where that word begins, four bytes before the full end, and not where the data stops.
  const Walk cut = walk(data.substr(0, data.size() - 2));
  EXPECT_EQ(cut.outcome.result, Result::kEndsEarly);
  EXPECT_EQ(cut.outcome.offset, data.size() - 4);
  EXPECT_EQ(cut.outcome.field, "trailing word of modification 3 of object 28 in table 2");
}

// `offset` is where the field that ran short begins, which is at or before `cut`; `report` is what
// was already written by then and must stay.
struct ShortDataCase {
  size_t cut;  // bytes of the data that are kept
  uint64_t offset;
  const char* field;
  std::string report;
};

// Goes through walk(), so each cut is tried on both kinds of stream.
void expectEndsEarly(const std::string& data, const ShortDataCase& c) {
  const Walk w = walk(data.substr(0, c.cut));
  EXPECT_EQ(w.outcome.result, Result::kEndsEarly) << "cut at " << c.cut;
  EXPECT_EQ(w.outcome.offset, c.offset) << "cut at " << c.cut;
  EXPECT_EQ(w.outcome.field, c.field) << "cut at " << c.cut;
  EXPECT_EQ(w.report, c.report) << "cut at " << c.cut;
}

TEST(ExportUnitNamesTest, StopsAtTheFieldThatRunsShort) {
  // Offsets: leading word 0, object count 4, identity 8, modification count
  // 16; first modification at 20 (code, type 24, "Ab\0" 28, trailing 31);
  // second at 35 (code, type 39, value 43, trailing 47); second table 51.
  const std::string data = encodeUnitData(
      2,
      {unitObject("hfooA000", {stringModification("unam", "Ab"), integerModification("uhpm", 1)})},
      {});
  // Holds the offsets above to the encoder: the second table's count starts at 51 and takes four
  // bytes, which makes 55. If the fixture's layout changes, this fails before the cases do.
  ASSERT_EQ(data.size(), 55u);
  const std::string line = "\"hfooA000\": unam=Ab\n";
  // A fixed-size field is reported from its start however much of it is left, so cuts at 10 and 14
  // both give offset 8. A string has no fixed end: cut at 30 it keeps "Ab" without its zero byte,
  // ends there, and the trailing word is missed at 30 instead of 31. Cut at 28 it is empty, yet
  // its line is still written.
  const ShortDataCase cases[] = {
      {0, 0, "leading word", ""},
      {3, 0, "leading word", ""},
      {4, 4, "object count of table 1", ""},
      {10, 8, "identity of object 1 in table 1", ""},
      {14, 8, "identity of object 1 in table 1", ""},
      {17, 16, "modification count of object 1 in table 1", ""},
      {22, 20, "field code of modification 1 of object 1 in table 1", ""},
      {26, 24, "value type of modification 1 of object 1 in table 1", ""},
      // A string cut off by the end is still written, then its trailing word runs short.
      {28, 28, "trailing word of modification 1 of object 1 in table 1", "\"hfooA000\": unam=\n"},
      {30, 30, "trailing word of modification 1 of object 1 in table 1", line},
      {33, 31, "trailing word of modification 1 of object 1 in table 1", line},
      {37, 35, "field code of modification 2 of object 1 in table 1", line},
      {45, 43, "value of modification 2 of object 1 in table 1", line},
      {49, 47, "trailing word of modification 2 of object 1 in table 1", line},
      {52, 51, "object count of table 2", line},
  };
  for (const ShortDataCase& c : cases) expectEndsEarly(data, c);
}

TEST(ExportUnitNamesTest, StopsAtTheFieldThatRunsShortInTheSetLayout) {
  // Offsets: set count 16; first set: flag 20, count 24, modification 28;
  // second set: flag 42, count 46, modification 50.
  UnitObject object;
  object.identity = "hfooA000";
  object.sets = {{stringModification("unam", "A")}, {stringModification("upro", "B")}};
  const std::string data = encodeUnitData(3, {object}, {});
  // Each set takes 22 bytes: flag 4, count 4, and a modification of 14 with its two-byte string.
  // So the sets run from 20 to 42 and from 42 to 64, and the second table's count ends at 68.
  ASSERT_EQ(data.size(), 68u);
  // In this layout a modification is counted within its set, and the message names the set. The
  // cuts at 44 and 52 fall in the second set, so the first set's line has already been written.
  const ShortDataCase cases[] = {
      {18, 16, "set count of object 1 in table 1", ""},
      {22, 20, "set flag of set 1 of object 1 in table 1", ""},
      {26, 24, "modification count of set 1 of object 1 in table 1", ""},
      {44, 42, "set flag of set 2 of object 1 in table 1", "\"hfooA000\": unam=A\n"},
      {52, 50, "field code of modification 1 in set 2 of object 1 in table 1",
       "\"hfooA000\": unam=A\n"},
  };
  for (const ShortDataCase& c : cases) expectEndsEarly(data, c);
}

TEST(ExportUnitNamesTest, CountLargerThanTheDataEndsEarly) {
  std::string data =
      encodeUnitData(2, {unitObject("hfooA000", {stringModification("unam", "x")})}, {});
  // With this count the walk goes on after the only object and takes the second table's count for
  // the identity of object 2. That leaves four bytes where eight are needed, so the walk ends
  // there, having written the line of object 1.
  data[4] = data[5] = data[6] = data[7] = '\xFF';  // object count 0xFFFFFFFF
  const Walk w = walk(data);
  EXPECT_EQ(w.outcome.result, Result::kEndsEarly);
  EXPECT_EQ(w.outcome.field, "identity of object 2 in table 1");
  EXPECT_EQ(w.report, "\"hfooA000\": unam=x\n");
}

// The forms besides the default one. The zero-ended ones let a record hold line feeds and still be
// split exactly.
constexpr RecordForm kTextToZero{ReportFormat::kText, '\0'};
constexpr RecordForm kJsonToLineFeed{ReportFormat::kJson, '\n'};
constexpr RecordForm kJsonToZero{ReportFormat::kJson, '\0'};

// Checks that `report` holds `expected`, record by record, each ended by the
// form's end byte. A JSON record is read back through a parser of its own.
void expectRecords(const std::string& report, const RecordForm& form,
                   const std::vector<ReportRecord>& expected) {
  // The records are views into `report`, so that string must outlive them, as the caller's does.
  std::vector<std::string_view> records;
  ASSERT_TRUE(fixture::splitRecords(report, form.recordEnd, &records)) << "a record lacks its end";
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    // A text line cannot tell a missing text from an empty one or show the number of a reference,
    // so it is compared whole with the line that the expected record would give.
    if (form.format == ReportFormat::kText) {
      EXPECT_EQ(records[i], fixture::textLineOf(expected[i])) << "record " << i;
      continue;
    }
    ReportRecord read;
    // An empty string means that the record was read; otherwise it holds the reason, which the
    // failure then prints.
    ASSERT_EQ(fixture::readJsonRecord(records[i], &read), "") << records[i];
    EXPECT_EQ(read.identity, expected[i].identity) << records[i];
    EXPECT_EQ(read.field, expected[i].field) << records[i];
    EXPECT_EQ(read.text, expected[i].text) << records[i];
    // Bytes sent in base64 without need would read back the same, so whether it was used is
    // checked apart from the contents.
    EXPECT_EQ(read.identityInBase64, expected[i].identityInBase64) << records[i];
    EXPECT_EQ(read.textInBase64, expected[i].textInBase64) << records[i];
    EXPECT_EQ(read.trigstr, expected[i].trigstr) << records[i];
    EXPECT_EQ(read.missing, expected[i].missing) << records[i];
  }
}

TEST(ExportUnitNamesTest, EveryFormHoldsTheRecordsOfTheData) {
  // Valid UTF-8 of two, three and four bytes a character.
  const std::string utf8Text =
      "\xC3\xA9p\xC3\xA9"
      "e \xE2\x82\xAC \xF0\x9F\x97\xA1";
  // The literal is split because a hex escape takes all hex digits that follow: in one piece,
  // \xA9A01 would be a single escape. The identity fills its eight bytes exactly.
  const std::string utf8Identity =
      "\xC3\xA9t\xC3\xA9"
      "A01";
  // Base64 is for bytes that are not UTF-8, not for awkward ones: quotes, a line feed and control
  // bytes stay plain with escapes. "hfooA0\xE2\x82" ends inside a three-byte character and so
  // needs it, while "ab" does not, since the 0xFF bytes after its zero byte are not part of the
  // identity. The second table runs through references: found, missing, empty, without digits,
  // negative, and past the 32-bit limit.
  const std::string data = encodeUnitData(
      2,
      {unitObject("hfooA000",
                  {stringModification("unam", "Guard"), stringModification("upro", "TRIGSTR_20")}),
       unitObject("h\"\\\n\x01o\0\0"s, {stringModification("unam", "\x1b[1m\x7f\t\"q\"\\")}),
       unitObject("hkniA001",
                  {stringModification("unam", utf8Text), stringModification("upro", "TRIGSTR_30"),
                   stringModification("unam", "TRIGSTR_31"), stringModification("upro", "Ep\xE9")}),
       unitObject("\xFFhfoA001", {stringModification("unam", "plain")}),
       unitObject("hfooA0\xE2\x82", {stringModification("unam", "cut form")}),
       unitObject("ab\0\xFF\xFF\xFF\xFF\xFF"s, {stringModification("unam", "")})},
      {unitObject(
          utf8Identity,
          {stringModification("unam", "TRIGSTR_12"), stringModification("upro", "TRIGSTR_99"),
           stringModification("unam", "TRIGSTR_40"), stringModification("upro", "TRIGSTR_41"),
           stringModification("unam", "TRIGSTR_"), stringModification("upro", "TRIGSTR_-0012x"),
           stringModification("unam", "TRIGSTR_99999999999"),
           stringModification("upro", "trigstr_12")})});
  // Identity, field, text; whether identity and text are not UTF-8; the
  // number of a referenced text, and whether the table lacks it.
  const std::vector<ReportRecord> expected = {
      {"hfooA000", "unam", "Guard", false, false, {}, false},
      {"hfooA000", "upro", "a\r\r\nb\r", false, false, 20, false},
      {"h\"\\\n\x01o", "unam", "\x1b[1m\x7f\t\"q\"\\", false, false, {}, false},
      {"hkniA001", "unam", utf8Text, false, false, {}, false},
      {"hkniA001", "upro", "K\xC3\xB6nig", false, false, 30, false},
      {"hkniA001", "unam", "K\xF6nig", false, true, 31, false},
      {"hkniA001", "upro", "Ep\xE9", false, true, {}, false},
      {"\xFFhfoA001", "unam", "plain", true, false, {}, false},
      {"hfooA0\xE2\x82", "unam", "cut form", true, false, {}, false},
      {"ab", "unam", "", false, false, {}, false},
      {utf8Identity, "unam", "Captain\r", false, false, 12, false},
      {utf8Identity, "upro", "", false, false, 99, true},
      {utf8Identity, "unam", "", false, false, 40, false},
      {utf8Identity, "upro", "", false, false, 41, true},
      {utf8Identity, "unam", "zero", false, false, 0, false},
      {utf8Identity, "upro", "", false, false, -12, true},
      {utf8Identity, "unam", "", false, false, 2147483647, true},
      {utf8Identity, "upro", "trigstr_12", false, false, {}, false},
  };
  for (const RecordForm& form : {kTextToZero, kJsonToLineFeed, kJsonToZero}) {
    const Walk w = walk(data, kTable, form);
    EXPECT_EQ(w.outcome.result, Result::kComplete) << w.outcome.field;
    // Counts records and not line feeds; text 20 holds a line feed of its own and still counts
    // once.
    EXPECT_EQ(w.outcome.linesWritten, expected.size());
    expectRecords(w.report, form, expected);
  }
}

// The string table cuts a text at its first zero byte, so no record holds
// one and a zero byte splits records exactly, in either format.
TEST(ExportUnitNamesTest, AZeroByteInATableTextEndsTheText) {
  const std::string data = encodeUnitData(
      2,
      {unitObject("hfooA000",
                  {stringModification("unam", "TRIGSTR_1"), stringModification("upro", "x")})},
      {});
  // The zero byte cuts the rest of its own line and the whole line after it, so the text is "ab"
  // and neither "cd" nor "ef" reaches a record.
  const std::string table = "STRING 1\n{\nab\0cd\nef\n}\n"s;
  EXPECT_EQ(walk(data, table).report, "\"hfooA000\": unam=ab\n\"hfooA000\": upro=x\n");
  EXPECT_EQ(walk(data, table, kTextToZero).report,
            "\"hfooA000\": unam=ab\0\"hfooA000\": upro=x\0"s);
  EXPECT_EQ(walk(data, table, kJsonToZero).report,
            "{\"id\":\"hfooA000\",\"field\":\"unam\",\"text\":\"ab\",\"trigstr\":1}\0"
            "{\"id\":\"hfooA000\",\"field\":\"upro\",\"text\":\"x\"}\0"s);
}

// Cut at every byte, the data still gives whole records only, each with its
// end, and the JSON records read back as the text ones.
TEST(ExportUnitNamesTest, AWalkThatEndsEarlyEndsEveryRecordItWrote) {
  // The value with 0xE9 changes form with the cut: kept up to "Ab" it is plain text, and with its
  // last byte it needs base64.
  const std::string data =
      encodeUnitData(2,
                     {unitObject("hfooA000", {stringModification("unam", "Ab\xE9"),
                                              stringModification("upro", "TRIGSTR_20")})},
                     {unitObject("hfooA001", {stringModification("unam", "\"x\"")})});
  // The upro value, cut short, is a reference once its prefix is whole:
  // "TRIGSTR_" names 0, "TRIGSTR_2" names 2, which the table lacks.
  const size_t reference = data.find("TRIGSTR_20");
  const auto referenceKept = [&](size_t cut) -> std::pair<std::optional<int32_t>, bool> {
    // A cut before the value counts as length 0, since the unsigned subtraction would wrap to a
    // huge number. From length 10 on, the value is whole and names 20.
    const size_t length = cut < reference ? 0 : cut - reference;
    if (length < 8) return {std::nullopt, false};
    // Number 0 is filed in kTable, so the bare prefix finds "zero" and is not missing.
    if (length == 8) return {0, false};
    if (length == 9) return {2, true};
    return {20, false};
  };
  // The last pass keeps all the data, so it alone expects a complete walk.
  for (size_t cut = 0; cut <= data.size(); ++cut) {
    const std::string kept = data.substr(0, cut);
    // Text 20 holds a line feed, so the records are ended by a zero byte here; split at line feeds
    // they would come apart.
    const Walk text = walk(kept, kTable, kTextToZero);
    EXPECT_EQ(text.outcome.result, cut < data.size() ? Result::kEndsEarly : Result::kComplete);
    std::vector<std::string_view> textRecords;
    ASSERT_TRUE(fixture::splitRecords(text.report, '\0', &textRecords)) << "cut at " << cut;
    ASSERT_EQ(textRecords.size(), text.outcome.linesWritten) << "cut at " << cut;
    std::vector<ReportRecord> expected;
    // Builds the expected JSON records from the text walk of the same cut, so the two formats are
    // checked against each other.
    for (const std::string_view record : textRecords) {
      // Identity and field are plain here; the text follows the first '='.
      const size_t equals = record.find('=');
      // In a line such as "hfooA000": unam=Ab the identity takes positions 1 to 8 after the
      // opening quote, and the closing quote, colon and blank bring the field to 12.
      const std::string field(record.substr(12, 4));
      // Only one value in the data has the field "upro", so the field is enough to tell the
      // reference from the two literals.
      const auto [number, missing] =
          field == "upro" ? referenceKept(cut) : std::pair<std::optional<int32_t>, bool>();
      expected.push_back({std::string(record.substr(1, 8)), field,
                          std::string(record.substr(equals + 1)), false,
                          record.find('\xE9') != std::string_view::npos, number, missing});
    }
    for (const RecordForm& form : {kJsonToLineFeed, kJsonToZero}) {
      const Walk json = walk(kept, kTable, form);
      EXPECT_EQ(json.outcome.result, text.outcome.result) << "cut at " << cut;
      expectRecords(json.report, form, expected);
    }
  }
}

// Accepts a fixed number of bytes, then fails every write.
class FullBuffer : public std::streambuf {
 public:
  explicit FullBuffer(size_t room) : room_(room) {}
  std::string written;

 protected:
  // No buffer area is ever set, so the stream hands over its bytes through here one by one, and
  // the limit holds to the byte.
  int_type overflow(int_type c) override {
    // An end-of-file argument carries no byte to store, so it is refused before the room is looked
    // at. Returning end-of-file is how a stream buffer reports failure, which puts the stream in a
    // failed state.
    if (traits_type::eq_int_type(c, traits_type::eof()) || written.size() >= room_)
      return traits_type::eof();
    written.push_back(traits_type::to_char_type(c));
    return c;
  }

 private:
  size_t room_;
};

TEST(ExportUnitNamesTest, StopsWhenTheReportFails) {
  const std::string data = encodeUnitData(
      2,
      {unitObject("hfooA000",
                  {stringModification("unam", "one"), stringModification("unam", "two")})},
      {});
  const TriggerStringTable table("");
  std::istringstream in(data);
  // The first line takes 21 bytes: 17 up to the equals sign, 3 for "one" and the line feed. That
  // leaves 4 bytes, so the second line begins but cannot be finished.
  FullBuffer buffer(25);  // room for the first line only
  std::ostream report(&buffer);
  const WalkOutcome outcome = exportUnitNames(in, table, report);
  EXPECT_EQ(outcome.result, Result::kReportFailed);
  // The line that was begun and not finished is not counted.
  EXPECT_EQ(outcome.linesWritten, 1u);
  // Looks at the first line and one byte of the second, and leaves open how many of the remaining
  // bytes were taken before the failure.
  EXPECT_EQ(buffer.written.substr(0, 22), "\"hfooA000\": unam=one\n\"");
}

}  // namespace
}  // namespace unitnames
