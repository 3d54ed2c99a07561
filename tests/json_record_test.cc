/*
 * Checks the JSON writers from the smallest piece up: escaped strings, then a member that turns to
 * base64 for bytes that are not UTF-8, then whole records. Expected values are exact bytes, so
 * member order, spacing and the form of each escape all count. The nlohmann parser gives an
 * independent reading of the same JSON.
 */
#include "mapdata/json_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace unitnames {
namespace {

using namespace std::string_literals;

struct JsonStringCase {
  std::string bytes;
  std::string expected;
};

TEST(AppendJsonStringTest, EscapesOnlyQuoteBackslashAndBytesBelow0x20) {
  // The s suffix keeps the lone zero byte; the plain literal would convert to an empty string.
  const JsonStringCase cases[] = {
      {"", R"("")"},
      {"Captain of the Guard", R"("Captain of the Guard")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"\0"s, R"("\u0000")"},
      {"\x01\x1b\x1f", R"("\u0001\u001b\u001f")"},
      {"\x0b", R"("\u000b")"},
      {"line\r\nnext\r\n", R"("line\r\nnext\r\n")"},
      // Raw: DEL, '/', and the bytes of multi-byte forms.
      {"\x7f/\xC3\xA9\xE2\x82\xAC\xF0\x90\x8D\x88",
       "\"\x7f/\xC3\xA9\xE2\x82\xAC\xF0\x90\x8D\x88\""},
  };
  for (const JsonStringCase& c : cases) {
    // Text already in the string must survive, which shows that the function appends.
    std::string out = "kept:";
    appendJsonString(c.bytes, &out);
    EXPECT_EQ(out, "kept:" + c.expected) << c.expected;
  }
}

TEST(AppendJsonStringTest, EveryAsciiByteReadsBackAsItself) {
  std::string ascii;
  for (int byte = 0; byte < 0x80; ++byte) ascii.push_back(static_cast<char>(byte));
  std::string json;
  appendJsonString(ascii, &json);
  EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), ascii);
  // JSON allows no raw byte below 0x20 inside a string, so each must have been escaped.
  for (const char c : json) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << json;
}

TEST(AppendJsonBytesMemberTest, BytesThatAreNotUtf8GoInBase64) {
  // In "caf\xE9" the last byte opens a multi-byte form that nothing continues, so the whole value
  // is encoded under the other key: 63 61 66 gives Y2Fm, and E9 gives 6Q==.
  const JsonStringCase cases[] = {
      {"", R"("text":"")"},
      {"caf\xC3\xA9", "\"text\":\"caf\xC3\xA9\""},
      {"caf\xE9", R"("text_base64":"Y2Fm6Q==")"},
      {"\xED\xA0\x80", R"("text_base64":"7aCA")"},  // a surrogate
      {"\xC0\x80", R"("text_base64":"wIA=")"},      // an overlong zero byte
  };
  for (const JsonStringCase& c : cases) {
    std::string out;
    appendJsonBytesMember("text", c.bytes, &out);
    EXPECT_EQ(out, c.expected) << c.expected;
  }
}

TEST(AppendJsonRecordTest, WritesTheMembersInOrderWithoutSpacesThenTheEnd) {
  // Both records go into one string, the second ended by a zero byte, which the s suffix keeps in
  // the expected text. The id turns to base64 too: 68 FF gives aP8=.
  std::string out;
  appendJsonRecord("hfooA000", "unam", "Captain\r", nullptr, '\n', &out);
  appendJsonRecord("h\xFF", "upro", "", nullptr, '\0', &out);
  EXPECT_EQ(out,
            "{\"id\":\"hfooA000\",\"field\":\"unam\",\"text\":\"Captain\\r\"}\n"
            "{\"id_base64\":\"aP8=\",\"field\":\"upro\",\"text\":\"\"}\0"s);
}

TEST(AppendJsonRecordTest, AReferencedTextIsFollowedByItsNumber) {
  struct ReferenceCase {
    std::string text;
    TextReference reference;
    std::string expected;
  };
  // A reference numbered 0 is still written, so 0 does not stand for "no reference"; nullptr does.
  // The lowest int is spelt as a subtraction because 2147483648 does not fit an int.
  const ReferenceCase cases[] = {
      {"Captain", {12, false}, R"({"id":"h","field":"unam","text":"Captain","trigstr":12})"},
      {"", {23, true}, R"({"id":"h","field":"unam","text":"","trigstr":23,"missing":true})"},
      {"", {0, false}, R"({"id":"h","field":"unam","text":"","trigstr":0})"},
      {"",
       {-2147483647 - 1, true},
       R"({"id":"h","field":"unam","text":"","trigstr":-2147483648,"missing":true})"},
      {"x", {2147483647, false}, R"({"id":"h","field":"unam","text":"x","trigstr":2147483647})"},
      {"caf\xE9", {5, false}, R"({"id":"h","field":"unam","text_base64":"Y2Fm6Q==","trigstr":5})"},
  };
  for (const ReferenceCase& c : cases) {
    std::string out;
    appendJsonRecord("h", "unam", c.text, &c.reference, '\n', &out);
    EXPECT_EQ(out, c.expected + "\n");
    // The same bytes as a parser of its own writes them.
    EXPECT_EQ(nlohmann::ordered_json::parse(c.expected).dump(), c.expected);
  }
}

}  // namespace
}  // namespace unitnames
