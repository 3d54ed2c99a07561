// The conversions between the program's UTF-8 and the UTF-16 of Windows
// paths and command lines.

#include "app/platform/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace unitnames {
namespace {

TEST(Utf16Test, EveryLengthOfSequenceBothWays) {
  struct Case {
    std::u16string utf16;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"map.w3x", "map.w3x"},
      {u"K\u00E4rtchen", "K\xC3\xA4rtchen"},  // two bytes
      {u"\u5730\u56F3 \u30DE\u30C3\u30D7",
       "\xE5\x9C\xB0\xE5\x9B\xB3 \xE3\x83\x9E\xE3\x83\x83"
       "\xE3\x83\x97"},                     // three
      {u"\U0001F5FA", "\xF0\x9F\x97\xBA"},  // four: a surrogate pair
      {u"\u007F\u0080\u07FF\u0800\uFFFF", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {std::u16string(1, u'\0') + u"a", std::string(1, '\0') + "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8FromUtf16(c.utf16), c.utf8);
    EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16);
  }
}

TEST(Utf16Test, ASurrogateWithoutItsPartnerComesBackUnchanged) {
  // Windows allows such names; each unit keeps the three bytes of its number.
  const std::u16string names[] = {
      std::u16string(1, char16_t{0xD800}), std::u16string(1, char16_t{0xDFFF}) + u"x",
      u"a" + std::u16string(1, char16_t{0xDBFF}) + u"\u00E4",
      std::u16string{char16_t{0xDC00}, char16_t{0xD800}},  // trail before lead: no pair
  };
  EXPECT_EQ(utf8FromUtf16(names[0]), "\xED\xA0\x80");
  for (const std::u16string& name : names) {
    EXPECT_EQ(utf16FromUtf8(utf8FromUtf16(name)), name);
  }
}

TEST(Utf16Test, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\x80z", u"a\uFFFDz"},                            // a continuation byte alone
      {"\xC3", u"\uFFFD"},                                // cut short at the end
      {"\xE5\x9C", u"\uFFFD\uFFFD"},                      // cut short, two bytes
      {"\xC3(", u"\uFFFD("},                              // no continuation after the lead
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},            // overlong, three bytes
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
}

}  // namespace
}  // namespace unitnames
