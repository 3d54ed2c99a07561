/*
 * Checks isValidUtf8 from three sides. A table of named byte strings covers the edges of each form
 * and the ways a form can be broken, a loop tries the bytes from 0x80 up that cannot start a form,
 * and a sweep encodes every number up to 0x10FFFF in its shortest length and each longer one up to
 * four bytes. The sweep builds its input with encodeIn and shortestLength, so its verdicts rest on
 * those two helpers as well as on the validator.
 */
#include "mapdata/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace unitnames {
namespace {

using namespace std::string_literals;

struct Utf8Case {
  const char* name;
  // A std::string keeps its own length, so a case may hold a zero byte. Such a literal needs the s
  // suffix, since one converted from a plain char pointer would end at the first zero.
  std::string bytes;
  bool valid;
};

TEST(IsValidUtf8Test, FollowsRfc3629) {
  const Utf8Case cases[] = {
      {"empty", "", true},
      {"ASCII, zero byte and DEL included", "\0a\x1f\x7f"s, true},
      {"U+0080, the first two-byte form", "\xC2\x80", true},
      {"U+07FF, the last two-byte form", "\xDF\xBF", true},
      {"U+0800, the first three-byte form", "\xE0\xA0\x80", true},
      {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", true},
      {"U+E000, just above the surrogates", "\xEE\x80\x80", true},
      {"U+FFFF, the last three-byte form", "\xEF\xBF\xBF", true},
      {"U+10000, the first four-byte form", "\xF0\x90\x80\x80", true},
      {"U+10FFFF, the last scalar value", "\xF4\x8F\xBF\xBF", true},
      {"mixed forms", "a\xC3\xA9\xE2\x82\xAC\xF0\x90\x8D\x88z", true},
      {"overlong two-byte U+0000", "\xC0\x80", false},
      {"overlong two-byte U+007F", "\xC1\xBF", false},
      {"overlong three-byte U+0000", "\xE0\x80\x80", false},
      {"overlong three-byte U+07FF", "\xE0\x9F\xBF", false},
      {"overlong four-byte U+0000", "\xF0\x80\x80\x80", false},
      {"overlong four-byte U+FFFF", "\xF0\x8F\xBF\xBF", false},
      {"surrogate U+D800", "\xED\xA0\x80", false},
      {"surrogate U+DBFF", "\xED\xAF\xBF", false},
      {"surrogate U+DC00", "\xED\xB0\x80", false},
      {"surrogate U+DFFF", "\xED\xBF\xBF", false},
      {"surrogate pair written as two forms", "\xED\xA0\xBD\xED\xB8\x80", false},
      {"U+110000", "\xF4\x90\x80\x80", false},
      {"lead 0xF5", "\xF5\x80\x80\x80", false},
      {"lead 0xF7, as if U+1FFFFF", "\xF7\xBF\xBF\xBF", false},
      {"five-byte form", "\xF8\x88\x80\x80\x80", false},
      {"six-byte form", "\xFC\x84\x80\x80\x80\x80", false},
      {"two-byte form cut at the end", "ab\xC3", false},
      {"three-byte form cut at the end", "\xE2\x82", false},
      {"four-byte form cut at the end", "\xF0\x9F\x98", false},
      {"two-byte form cut by ASCII", "\xC3\x41", false},
      {"three-byte form cut by ASCII", "\xE2\x82\x41", false},
      {"four-byte form cut by a new lead", "\xF0\x9F\x98\xC3\xA9", false},
      {"stray continuation byte 0x80", "\x80", false},
      {"stray continuation byte 0xBF",
       "a\xBF"
       "b",
       false},
      {"continuation byte after a whole form", "\xC3\xA9\xA9", false},
      {"a bad byte after eight ASCII bytes", "abcdefgh\xFF", false},
      {"a bad byte among sixteen ASCII bytes", "abcdefgh\x80ijklmnop", false},
      {"a form across an eight-byte step", "abcdefg\xC3\xA9hijklmnop", true},
      {"a cut form after sixteen ASCII bytes", "abcdefghijklmnop\xE2\x82", false},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.name;
}

TEST(IsValidUtf8Test, NoLeadByteOutsideC2ToF4StartsAForm) {
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    // The bytes passed over are the real leads. Those left are continuation bytes (0x80 to 0xBF),
    // 0xC0 and 0xC1, which could only start overlong forms, and 0xF5 up, which would lead beyond
    // U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xF4) continue;
    // Followed by continuation bytes that leads such as 0xC3 and 0xF0 take.
    const std::string bytes = std::string(1, static_cast<char>(lead)) + "\x90\x90\x90";
    EXPECT_FALSE(isValidUtf8(bytes)) << "lead " << lead;
  }
}

// Encodes `codePoint` in `length` bytes, whether or not that is its
// shortest form.
std::string encodeIn(uint32_t codePoint, int length) {
  // Indexed by length, which must be 1 to 4; entry 0 only fills the place.
  static constexpr unsigned char kLeadMarks[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  std::string bytes(static_cast<size_t>(length), '\0');
  // Fills from the last byte back, six bits at a time. U+20AC in three bytes gives 0xAC, then
  // 0x82, and leaves 2 for the lead: 0xE0 | 2 = 0xE2.
  for (int i = length - 1; i > 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<char>(0x80 | (codePoint & 0x3F));
    codePoint >>= 6;
  }
  // The bits left fit under the mark only if length is at least the shortest for codePoint.
  bytes[0] = static_cast<char>(kLeadMarks[length] | codePoint);
  return bytes;
}

int shortestLength(uint32_t codePoint) {
  return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Every code point: valid in its shortest form unless a surrogate, never in a
// longer one.
TEST(IsValidUtf8Test, EveryCodePointInEveryLength) {
  for (uint32_t codePoint = 0; codePoint <= 0x10FFFF; ++codePoint) {
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    const int shortest = shortestLength(codePoint);
    // ASSERT ends the test at the first failure; EXPECT could report over a million.
    ASSERT_EQ(isValidUtf8(encodeIn(codePoint, shortest)), !surrogate) << codePoint;
    // U+0041 is tried here as C1 81, E0 81 81 and F0 80 81 81. From U+10000 up, the shortest
    // length is already four and the loop does not run.
    for (int length = shortest + 1; length <= 4; ++length) {
      ASSERT_FALSE(isValidUtf8(encodeIn(codePoint, length))) << codePoint << " in " << length;
    }
  }
}

}  // namespace
}  // namespace unitnames
