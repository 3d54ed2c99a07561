#include "mapdata/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace unitnames {

namespace {

// What a lead byte of a sequence of several bytes allows: the length of the
// sequence and the range of its second byte, which is where the overlong
// forms, the surrogates and the values beyond U+10FFFF are told apart. Every
// later byte is a plain continuation byte, 0x80..0xBF.
struct LeadByte {
  size_t length;  // 0: no sequence starts with this byte
  unsigned char secondLow;
  unsigned char secondHigh;
};

LeadByte describeLead(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};  // below 0xA0: overlong
  if (lead == 0xED) return {3, 0x80, 0x9F};  // above 0x9F: surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};  // below 0x90: overlong
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};  // above 0x8F: beyond U+10FFFF
  // Continuation bytes, 0xC0 and 0xC1 (overlong two-byte forms) and
  // 0xF5..0xFF (beyond U+10FFFF, or no form at all).
  return {0, 0, 0};
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* const end = next + bytes.size();
  while (next != end) {
    // Names are mostly ASCII: eight of those bytes at a time.
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    if (end - next >= 8) {
      uint64_t word;
      std::memcpy(&word, next, 8);
      if ((word & kHighBits) == 0) {
        next += 8;
        continue;
      }
    }
    if (*next < 0x80) {
      ++next;
      continue;
    }
    const LeadByte lead = describeLead(*next);
    if (lead.length == 0 || static_cast<size_t>(end - next) < lead.length) return false;
    if (next[1] < lead.secondLow || next[1] > lead.secondHigh) return false;
    for (size_t i = 2; i < lead.length; ++i) {
      if (!isContinuation(next[i])) return false;
    }
    next += lead.length;
  }
  return true;
}

}  // namespace unitnames
