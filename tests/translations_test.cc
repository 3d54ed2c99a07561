/*
 * Tests how lines of JSON become translation records: first a file made with the report's own
 * writers, then a hand-written one that uses the liberties of JSON, then a table of lines that
 * must be refused. The accepting tests go through readAll, which reports an error but still
 * returns what was read; the refusing test calls readTranslations itself, since it checks the
 * error and the records together. The last test checks the words by which a record is named.
 */
#include "mapdata/translations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mapdata/json_record.h"

namespace unitnames {
namespace {

using namespace std::string_literals;

// A failed read marks the test as failed but does not stop it, so callers assert the number of
// records before they index into them.
std::vector<TranslationRecord> readAll(const std::string& file) {
  std::vector<TranslationRecord> records;
  const RecordError error = readTranslations(file, &records);
  EXPECT_TRUE(error.ok()) << error.line << ": " << error.why;
  return records;
}

// Every record that the report writes reads back as its bytes, whatever
// they are: in JSON, in base64, with a number, missing, after "map".
TEST(ReadTranslationsTest, ReadsBackWhatTheReportWrites) {
  // Every byte value once, the zero byte and the line feed among them. The text is not valid
  // UTF-8, and its record must still fill a single line, or the line numbers checked below would
  // not be i + 1.
  std::string everyByte;
  for (int byte = 0; byte < 256; ++byte) everyByte.push_back(static_cast<char>(byte));
  struct Written {
    std::string identity;
    std::string text;
    std::optional<TextReference> reference;
  };
  const Written written[] = {
      {"hfooA000", "Captain\r", TextReference{12, false}},
      {"h\xFF", everyByte, std::nullopt},
      {"h\"\\\x01", "\x7f\t\xC3\xA9\xF0\x9F\x98\x80", TextReference{-2147483647 - 1, false}},
      {"h", "", TextReference{23, true}},
  };
  std::string file;
  for (const Written& w : written) {
    appendJsonRecord(w.identity, "unam", w.text, w.reference ? &*w.reference : nullptr, '\n',
                     &file);
  }
  // As a report of many maps writes them, with the map's closing object.
  std::string leading;
  appendJsonBytesMember("map", "maps/a\xFF.w3x", &leading);
  // The member comes without the comma that parts it from the record's own members, so it is added
  // here.
  appendJsonRecord("hkni", "upro", "Knight", nullptr, '\n', &file, leading + ",");
  const std::string_view message = "unitnames: maps/b.w3x: not a map";
  appendJsonOutcome("maps/b.w3x", 65, 0, &message, '\n', &file);

  const std::vector<TranslationRecord> records = readAll(file);
  // Four written records and the "hkni" one make five; the map's closing object on the sixth line
  // is accepted but gives no record.
  ASSERT_EQ(records.size(), std::size(written) + 1);
  for (size_t i = 0; i < std::size(written); ++i) {
    EXPECT_EQ(records[i].line, i + 1);
    EXPECT_EQ(records[i].identity, written[i].identity);
    EXPECT_EQ(records[i].field, "unam");
    EXPECT_EQ(records[i].text, written[i].text);
    EXPECT_EQ(records[i].trigstr.has_value(), written[i].reference.has_value());
    if (written[i].reference) {
      EXPECT_EQ(*records[i].trigstr, written[i].reference->number);
      EXPECT_EQ(records[i].missing, written[i].reference->missing);
    }
    EXPECT_FALSE(records[i].translation.has_value());
  }
  EXPECT_EQ(records.back().identity, "hkni");
  EXPECT_EQ(records.back().text, "Knight");
}

// What a translator's tools may make of the export: members in another
// order, white space, CR LF line ends, blank lines, a byte-order mark, the
// escapes that the report never writes, no last LF.
TEST(ReadTranslationsTest, TakesTheFreedomsOfJsonLines) {
  const std::vector<TranslationRecord> records = readAll(
      "\xEF\xBB\xBF{\"id\":\"hfoo\",\"field\":\"unam\",\"text\":\"Footman\","
      "\"translation\":\"Fantassin\"}\r\n"
      "\r\n"
      "  \t\n"
      "{ \"translation\" : \"\\u00e9\\u4E2D\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\\\"\\\\\\u0000\" ,"
      " \"trigstr\" : 7, \"text\":\"\", \"missing\":true, \"field\":\"upro\", \"id\":\"x\" }\n"
      "{\"id\":\"h\",\"field\":\"unam\",\"text\":\"a\",\"translation_base64\":\"6Q==\"}");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].line, 1u);
  EXPECT_EQ(records[0].translation, "Fantassin");
  EXPECT_EQ(records[1].line, 4u);
  EXPECT_EQ(records[1].identity, "x");
  EXPECT_EQ(records[1].field, "upro");
  EXPECT_EQ(records[1].trigstr, 7);
  EXPECT_TRUE(records[1].missing);
  EXPECT_EQ(records[1].translation, "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80/\b\f\n\r\t\"\\\0"s);
  EXPECT_EQ(records[2].line, 5u);
  // In "6Q==" the digits are 58 and 16, in bits 111010 010000, whose first eight make 0xE9. That
  // byte alone is not UTF-8, so it can only come in base64.
  EXPECT_EQ(records[2].translation, "\xE9");
}

// Among the base64 cases, "YR==" fails for its unused bits: R is 17, 010001, and the last four
// bits belong to no byte but are not zero, as they are in "YQ==".
TEST(ReadTranslationsTest, RefusesAMalformedLineByItsNumberAndWhy) {
  const std::string good = R"({"id":"h","field":"unam","text":"a"})";
  const std::string head = R"({"id":"h","field":"unam","text":"a",)";
  struct Case {
    std::string line;
    std::string why;
  };
  // Byte numbers count from 1 within the line. `head` takes 36 bytes, so the next key opens at 37;
  // after "translation" the colon is at 50, the value's quote at 51 and its first byte at 52,
  // while a value of "trigstr" or "missing" starts at 47. A change to `head` shifts them all.
  const Case cases[] = {
      {head + R"("translaton":"b"})", R"(unknown member "translaton")"},
      {head + R"("translation":"b","translation":"c"})", R"("translation" given twice at byte 55)"},
      {R"({"id":"h","id_base64":"aA==","field":"unam","text":"a"})",
       R"(both "id" and "id_base64")"},
      {head + R"("trigstr_base64":"MQ=="})", R"(unknown member "trigstr_base64")"},
      {head + R"("translation":"\ud800"})", "a lone surrogate in a string at byte 52"},
      {head + R"("translation":"\udc00\ud800"})", "a lone surrogate in a string at byte 52"},
      {head + R"("translation":"\ud800\u0041"})", "a lone surrogate in a string at byte 52"},
      {head + R"("translation":"\ud800x"})", "a lone surrogate in a string at byte 52"},
      {head + R"("translation":"\u12"})", R"(a \u escape of fewer than four digits at byte 52)"},
      {head + R"("translation":"\x41"})", "an unknown escape in a string at byte 52"},
      {head + "\"translation\":\"a\tb\"}", "a raw control byte in a string at byte 53"},
      {head + "\"translation\":\"\xFF\"}", "not valid UTF-8"},
      {head + "\"translation\":\"\xED\xA0\x80\"}", "not valid UTF-8"},
      {head + R"("translation":"b")", "a ',' or '}' expected at byte 54"},
      {head + R"("translation":"b)", "a string is not closed at byte 51"},
      {head + R"("translation":"b"} x)", "more after the object at byte 56"},
      {head + R"("translation":"b",})", "a key expected at byte 55"},
      {head + R"("translation" "b"})", "a ':' expected at byte 51"},
      {head + R"("translation":5})", R"("translation" is not a string)"},
      {head + R"("translation":null})",
       R"("translation" is not a string, an integer or true at byte 51)"},
      {head + R"("translation":["b"]})",
       R"("translation" is not a string, an integer or true at byte 51)"},
      {head + R"("trigstr":2147483648})", R"("trigstr" is not a 32-bit integer)"},
      {head + R"("trigstr":-2147483649})", R"("trigstr" is not a 32-bit integer)"},
      {head + R"("trigstr":1.5})", R"("trigstr" is not an integer at byte 47)"},
      {head + R"("trigstr":1e3})", R"("trigstr" is not an integer at byte 47)"},
      {head + R"("trigstr":012})", "an integer with a leading zero at byte 47"},
      {head + R"("trigstr":"12"})", R"("trigstr" is not an integer)"},
      {head + R"("missing":false})", R"("missing" is not a string, an integer or true at byte 47)"},
      {head + R"("missing":true})", R"("missing" without "trigstr")"},
      {R"({"id":"h","field":"unam"})", R"(no "text")"},
      {R"({"field":"unam","text":"a"})", R"(no "id")"},
      {head + R"("text_base64":"YQ"})", R"(both "text" and "text_base64")"},
      {R"({"id":"h","field":"unam","text_base64":"YR=="})", R"("text_base64" is not base64)"},
      {R"({"id":"h","field":"unam","text_base64":"Y Q=="})", R"("text_base64" is not base64)"},
      {R"({"map":"a.w3x","status":0,"records":1,"translation":"b"})",
       R"("translation" in a map's closing object)"},
      {head + R"("records":3})", R"("records" in a record)"},
      {"[1]", "not a JSON object at byte 1"},
      {"\"a\"", "not a JSON object at byte 1"},
      {"{\"id\":\"h\"}\0"s, "more after the object at byte 11"},
  };
  for (const Case& c : cases) {
    // The bad line third, after a good one and a blank one.
    std::vector<TranslationRecord> records;
    std::string file = good;
    file.append("\n\n").append(c.line).append("\n").append(good);
    const RecordError error = readTranslations(file, &records);
    EXPECT_EQ(error.line, 3u) << c.line;
    EXPECT_EQ(error.why, c.why) << c.line;
    // The good first line has given its record and keeps it; reading stops at the bad line, so the
    // good line after it adds none.
    EXPECT_EQ(records.size(), 1u) << c.line;
  }
}

TEST(SubjectOfTest, NamesTheRecordInPlainWordsWherePlain) {
  TranslationRecord record;
  record.identity = "hfoo";
  record.field = "unam";
  EXPECT_EQ(subjectOf(record), "hfoo unam");
  record.trigstr = 12;
  EXPECT_EQ(subjectOf(record), "hfoo unam (text 12)");
  // A blank and a line feed keep the identity from standing bare, so it is quoted with escapes.
  // The field is not UTF-8, so its bytes 75 6E FF are given in base64, "dW7/".
  record.identity = "h fo\n";
  record.field = "un\xFF";
  record.trigstr.reset();
  EXPECT_EQ(subjectOf(record), R"("h fo\n" base64 "dW7/")");
}

}  // namespace
}  // namespace unitnames
