/*
 * Tests the table of numbered texts and the references that point into it. The first tests feed
 * whole tables through expectTable, which builds each one in two ways and checks its size, lookup
 * and appendText against the same expected map. The later ones build a small table and ask for
 * numbers, directly or through a "TRIGSTR_" value. Throughout, lookup gives an empty text for a
 * number that is not filed, while the result of the append functions tells that apart from a text
 * filed empty.
 */
#include "mapdata/trigger_string_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace unitnames {
namespace {

using namespace std::string_literals;

struct TableCase {
  const char* name;
  std::string text;
  std::map<int32_t, std::string> expected;  // the whole table
};

// Reads the case's text both ways: from a view, which the table copies, and
// from a buffer that the table takes over; appending a text keeps what the
// string held before.
void expectTable(const TableCase& c) {
  ByteBuffer bytes = zeroedBytes(c.text.size());
  ASSERT_TRUE(bytes);
  std::copy(c.text.begin(), c.text.end(), bytes.get());
  // The length is given along with the buffer and taken from the text, as some cases hold zero
  // bytes that do not end the table.
  const TriggerStringTable tables[] = {TriggerStringTable(c.text),
                                       TriggerStringTable(std::move(bytes), c.text.size())};
  for (const TriggerStringTable& table : tables) {
    // The size catches a number filed beyond the expected ones, which looking up the expected
    // numbers alone would miss.
    EXPECT_EQ(table.size(), c.expected.size()) << c.name;
    for (const auto& [number, text] : c.expected) {
      EXPECT_EQ(table.lookup(number), text) << c.name << ", number " << number;
      std::string appended = "\"x\": unam=";
      EXPECT_TRUE(table.appendText(number, &appended)) << c.name << ", number " << number;
      EXPECT_EQ(appended, "\"x\": unam=" + text) << c.name << ", number " << number;
    }
  }
}

TEST(TriggerStringTableTest, ReadsBlocksUnderTheirHeaders) {
  // Only the line feed ends a line, so a CR before it stays in the text, and lines are joined by
  // CR LF whatever ended them: the lines "a\r" and "b\r" give "a\r\r\nb\r". A block of one empty
  // line files an empty text, but a block without lines files nothing, so an earlier text under
  // its number stays. A number holds until another header replaces it, which is why a second block
  // without a header overwrites the first.
  const TableCase cases[] = {
      {"empty text", "", {}},
      {"CR LF line ends keep each line's CR",
       "STRING 3\r\n{\r\nCaptain\r\n}\r\n",
       {{3, "Captain\r"}}},
      {"LF line ends", "STRING 3\n{\nCaptain\n}\n", {{3, "Captain"}}},
      {"CR LF lines are joined by CR LF", "STRING 1\r\n{\r\na\r\nb\r\n}\r\n", {{1, "a\r\r\nb\r"}}},
      {"LF lines are joined by CR LF", "STRING 1\n{\na\nb\n}\n", {{1, "a\r\nb"}}},
      {"last line without a line feed", "STRING 1\n{\nx\n}", {{1, "x"}}},
      {"several strings with comments and blank lines",
       "// header comment\nSTRING 1\n// Units: hfoo\n{\none\n}\n\nSTRING 2\n{\ntwo\n}\n",
       {{1, "one"}, {2, "two"}}},
      {"empty line in a block is body", "STRING 1\n{\na\n\nb\n}\n", {{1, "a\r\n\r\nb"}}},
      {"a block of one empty line files an empty text",
       "STRING 1\n{\n\n}\nSTRING 2\r\n{\r\n\r\n}\r\n",
       {{1, ""}, {2, "\r"}}},
      {"rest of the opening line is ignored", "STRING 1\n{ note\nx\n}\n", {{1, "x"}}},
      {"a closing line with more text closes", "STRING 1\n{\nx\n} trailing\ny\n}\n", {{1, "x"}}},
      {"a header inside a block is body", "STRING 1\n{\nSTRING 2\n}\n", {{1, "STRING 2"}}},
      {"a block without its own header reuses the number",
       "STRING 4\n{\nfirst\n}\n{\nsecond\n}\n",
       {{4, "second"}}},
      {"numbers in any order, the last text of a number wins",
       "STRING 5\n{\na\n}\nSTRING 2\n{\nb\n}\nSTRING 5\n{\nc\n}\nSTRING -1\n{\nd\n}\n"
       "STRING 100\n{\ne\n}\nSTRING 2\n{\nf\n}\n",
       {{5, "c"}, {2, "f"}, {-1, "d"}, {100, "e"}}},
      {"the later text under one number wins",
       "STRING 4\n{\nfirst\n}\nSTRING 4\n{\nsecond\n}\n",
       {{4, "second"}}},
      {"an empty block files nothing and keeps the text",
       "STRING 4\n{\nkept\n}\nSTRING 4\n{\n}\n",
       {{4, "kept"}}},
      {"an unterminated block is dropped", "STRING 1\n{\nx\n}\nSTRING 2\n{\nlost\n", {{1, "x"}}},
      {"a block before any header files under 0", "{\nnone\n}\n", {{0, "none"}}},
      {"negative number", "STRING -5\n{\nneg\n}\n", {{-5, "neg"}}},
      {"leading zeros and trailing text", "STRING 0012 // note\n{\nx\n}\n", {{12, "x"}}},
      {"seven-byte header gives number 0",
       "STRING 9\n{\na\n}\nSTRING \n{\nb\n}\n",
       {{9, "a"}, {0, "b"}}},
      {"CR LF seven-byte header gives number 0", "STRING\r\n{\r\nb\r\n}\r\n", {{0, "b\r"}}},
      {"bare six-byte header keeps the current number",
       "STRING 9\n{\na\n}\nSTRING\n{\nb\n}\n",
       {{9, "b"}}},
      {"a line starting S but not STRING is ignored",
       "STRING 2\nSTRIN 3\nSomething\n{\nx\n}\n",
       {{2, "x"}}},
      {"header in other letter case is ignored", "STRING 2\nstring 3\n{\nx\n}\n", {{2, "x"}}},
      {"number saturates", "STRING 99999999999\n{\nbig\n}\n", {{2147483647, "big"}}},
      {"a zero byte cuts the body", "STRING 1\n{\nab\0cd\ne\n}\n"s, {{1, "ab"}}},
      {"a zero byte in the first body line leaves it empty", "STRING 1\n{\n\0x\n}\n"s, {{1, ""}}},
      {"a zero byte in a later line cuts there",
       "STRING 1\n{\nab\r\ncd\0e\nf\n}\nSTRING 2\n{\nab\n\0\n}\n"s,
       {{1, "ab\r\r\ncd"}, {2, "ab\r\n"}}},
      {"bytes of any value pass through",
       "STRING 1\n{\n\xFF\xC3\xA9\x01\x7F\n}\n",
       {{1, "\xFF\xC3\xA9\x01\x7F"}}},
  };
  for (const TableCase& c : cases) expectTable(c);
}

TEST(TriggerStringTableTest, ByteOrderMarkAtTheStartIsSkipped) {
  // Past the first three bytes a mark is ordinary text, so a header behind it no longer begins
  // with STRING and is ignored. With two marks at the start no number is ever set and the block
  // files under 0; with a mark before the second header, number 1 stays current.
  const TableCase cases[] = {
      {"mark before the first header",
       "\xEF\xBB\xBFSTRING 1\r\n{\r\nname\r\n}\r\n",
       {{1, "name\r"}}},
      {"mark before a comment", "\xEF\xBB\xBF// c\nSTRING 1\n{\nname\n}\n", {{1, "name"}}},
      {"only the first three bytes count as a mark",
       "\xEF\xBB\xBF\xEF\xBB\xBFSTRING 1\n{\nx\n}\n",
       {{0, "x"}}},
      {"a mark later in the text is an ordinary line",
       "STRING 1\n\xEF\xBB\xBFSTRING 2\n{\nx\n}\n",
       {{1, "x"}}},
  };
  for (const TableCase& c : cases) expectTable(c);
}

TEST(TriggerStringTableTest, NumbersNotFiledAreEmpty) {
  const TriggerStringTable table("STRING 2\n{\nb\n}\nSTRING 3\n{\nc\n}\nSTRING 9\n{\ni\n}\n");
  // The table files 2, 3 and 9, so these numbers lie below, between and above them, next to each
  // one, and at both ends of the 32-bit range.
  for (const int32_t number : {-2147483647 - 1, -1, 0, 1, 4, 5, 8, 10, 2147483647}) {
    EXPECT_EQ(table.lookup(number), "") << number;
    std::string appended = "kept";
    EXPECT_FALSE(table.appendText(number, &appended)) << number;
    EXPECT_EQ(appended, "kept") << number;
  }
  std::string appended = "kept";
  EXPECT_TRUE(table.appendText(9, &appended));
  EXPECT_EQ(appended, "kepti");
}

TEST(ResolveTriggerStringTest, ReadsTheNumberAfterThePrefix) {
  const TriggerStringTable table("STRING 0\n{\nzero\n}\nSTRING 7\n{\nseven\n}\n");
  // The number is read as far as it goes: leading zeros and a blank are passed over, and letters
  // end it. With no digits it is 0, which this table files as "zero". "TRIGSTR_-7" names -7, not
  // 7, so it finds nothing.
  const std::pair<std::string, std::string> cases[] = {
      {"TRIGSTR_7", "seven"}, {"TRIGSTR_007", "seven"}, {"TRIGSTR_7abc", "seven"},
      {"TRIGSTR_", "zero"},   {"TRIGSTR_x", "zero"},    {"TRIGSTR_8", ""},
      {"TRIGSTR_-7", ""},     {"TRIGSTR_ 7", "seven"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(resolveTriggerString(table, value), text) << value;
  }
}

// A reference names a number whether or not the table files a text under
// it; one filed empty is found, with its empty text.
TEST(ResolveTriggerStringTest, TellsANumberNotFiledFromAnEmptyText) {
  // Block 8 holds one empty line and is filed with an empty text; block 9 holds no line and is not
  // filed. Both append nothing, and only the returned value differs.
  const TriggerStringTable table("STRING 7\n{\nseven\n}\nSTRING 8\n{\n\n}\nSTRING 9\n{\n}\n");
  struct ReferenceCase {
    const char* value;
    int32_t number;
    bool filed;
    const char* text;
  };
  // Numbers beyond 32 bits stop at the nearest limit instead of wrapping. 0 is not filed here, so
  // the bare prefix names a number without finding a text.
  const ReferenceCase cases[] = {
      {"TRIGSTR_7", 7, true, "seven"},
      {"TRIGSTR_008", 8, true, ""},
      {"TRIGSTR_9", 9, false, ""},
      {"TRIGSTR_", 0, false, ""},
      {"TRIGSTR_-7", -7, false, ""},
      {"TRIGSTR_99999999999", 2147483647, false, ""},
      {"TRIGSTR_-99999999999", -2147483647 - 1, false, ""},
  };
  for (const ReferenceCase& c : cases) {
    EXPECT_EQ(referencedNumber(c.value), c.number) << c.value;
    std::string appended = "kept:";
    EXPECT_EQ(appendReferencedText(table, c.value, &appended), c.filed) << c.value;
    EXPECT_EQ(appended, std::string("kept:") + c.text) << c.value;
  }
}

// The prefix must stand at the very start, in capitals and with its underscore; digits after it
// are not needed for a value to count as a reference.
TEST(ResolveTriggerStringTest, OnlyTheExactPrefixIsAReference) {
  EXPECT_TRUE(isTriggerStringReference("TRIGSTR_"));
  EXPECT_TRUE(isTriggerStringReference("TRIGSTR_12"));
  EXPECT_FALSE(isTriggerStringReference("trigstr_12"));
  EXPECT_FALSE(isTriggerStringReference("TRIGSTR"));
  EXPECT_FALSE(isTriggerStringReference(" TRIGSTR_1"));
  EXPECT_FALSE(isTriggerStringReference(""));
}

}  // namespace
}  // namespace unitnames
