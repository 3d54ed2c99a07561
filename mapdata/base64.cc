#include "mapdata/base64.h"

#include <cstddef>
#include <cstdint>

namespace unitnames {

void appendBase64(std::string_view bytes, std::string* out) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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
  const uint32_t group = byteAt(i) << 16 | (left == 2 ? byteAt(i + 1) << 8 : 0);
  out->push_back(kAlphabet[group >> 18]);
  out->push_back(kAlphabet[(group >> 12) & 0x3F]);
  out->push_back(left == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
  out->push_back('=');
}

}  // namespace unitnames
