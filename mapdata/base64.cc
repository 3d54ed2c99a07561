/*
 * Turns bytes into base64 text and back, three bytes to four characters, by way of a 24-bit group.
 * Both functions append to `out` and keep what it already holds; the decoder cuts it back to its
 * former size when a later group proves bad.
 */
#include "mapdata/base64.h"

#include <cstddef>
#include <cstdint>

namespace unitnames {

void appendBase64(std::string_view bytes, std::string* out) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Goes through unsigned char because a signed char of 0x80 or more would extend its sign over
  // the other bytes of the group.
  const auto byteAt = [&bytes](size_t i) { return uint32_t{static_cast<unsigned char>(bytes[i])}; };
  out->reserve(out->size() + (bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Each three bytes become four characters of six bits each.
  for (; bytes.size() - i >= 3; i += 3) {
    const uint32_t group = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
    out->push_back(kAlphabet[group >> 18]);
    out->push_back(kAlphabet[(group >> 12) & 0x3F]);
    out->push_back(kAlphabet[(group >> 6) & 0x3F]);
    out->push_back(kAlphabet[group & 0x3F]);
  }
  // One or two bytes left: their bits padded with zero bits, then '='.
  const size_t left = bytes.size() - i;
  if (left == 0) return;
  // The single byte 0x4D gives the group 0x4D0000, whose first two digits are 19 and 16: "TQ==".
  const uint32_t group = byteAt(i) << 16 | (left == 2 ? byteAt(i + 1) << 8 : 0);
  out->push_back(kAlphabet[group >> 18]);
  out->push_back(kAlphabet[(group >> 12) & 0x3F]);
  out->push_back(left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
  out->push_back('=');
}

bool decodeBase64(std::string_view base64, std::string* out) {
  if (base64.size() % 4 != 0) return false;
  // Only the last two places can count as padding; a '=' anywhere else reaches valueOf and is
  // refused there.
  const size_t padding =
      base64.size() >= 4 && base64.back() == '=' ? (base64[base64.size() - 2] == '=' ? 2 : 1) : 0;
  const auto valueOf = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  const size_t originalSize = out->size();
  for (size_t i = 0; i < base64.size(); i += 4) {
    // The last group holds its padding as zero bits, then drops them.
    const bool last = i + 4 == base64.size();
    const size_t digits = last ? 4 - padding : 4;
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      const int value = j < digits ? valueOf(base64[i + j]) : 0;
      if (value < 0) {
        out->resize(originalSize);
        return false;
      }
      group = group << 6 | static_cast<uint32_t>(value);
    }
    const size_t bytes = digits - 1;
    // With one byte, the low 16 bits must be zero: "TQ==" gives 0x4D0000 and is read, "TR==" gives
    // 0x4D1000 and is refused. With three bytes the mask is 0.
    if ((group & ((uint32_t{1} << (8 * (3 - bytes))) - 1)) != 0) {
      out->resize(originalSize);
      return false;
    }
    for (size_t j = 0; j < bytes; ++j) out->push_back(static_cast<char>(group >> (16 - 8 * j)));
  }
  return true;
}

}  // namespace unitnames
