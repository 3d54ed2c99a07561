#include "tests/bzip2_stream.h"

#include <bzlib.h>

#include <vector>

namespace unitnames::testing {

namespace {

// The stream's bits, most significant first in each byte.
class BitReader {
 public:
  explicit BitReader(const std::string& bytes) : bytes_(bytes) {}
  bool atEnd() const { return position_ >= bytes_.size() * 8; }
  uint32_t bit() {
    if (atEnd()) return 0;
    const auto byte = static_cast<unsigned char>(bytes_[position_ / 8]);
    const uint32_t value = (byte >> (7 - position_ % 8)) & 1U;
    ++position_;
    return value;
  }
  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | bit();
    return value;
  }

 private:
  const std::string& bytes_;
  size_t position_ = 0;
};

class BitWriter {
 public:
  void bit(uint32_t value) {
    if (count_ % 8 == 0) bytes_.push_back('\0');
    if (value != 0) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (count_ % 8)));
    ++count_;
  }
  void bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1U);
  }
  // The rest of `reader`, padded with zero bits to a whole byte as before.
  void rest(BitReader* reader) {
    while (!reader->atEnd()) bit(reader->bit());
  }
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t count_ = 0;
};

}  // namespace

std::string bzip2Compressed(const std::string& data) {
  std::vector<char> out(data.size() + data.size() / 100 + 600);
  auto size = static_cast<unsigned int>(out.size());
  std::string in = data;
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, in.data(), static_cast<unsigned int>(in.size()),
                               9, 0, 0) != BZ_OK) {
    return "";
  }
  return {out.data(), size};
}

std::string withSelectors(const std::string& stream, uint32_t selectors) {
  BitReader reader(stream);
  BitWriter writer;
  // "BZh" and the block size, then the block's magic, its CRC, the
  // randomised bit and the origin pointer.
  const uint32_t signature = reader.bits(24);
  const uint32_t level = reader.bits(8);
  const uint32_t magicHigh = reader.bits(24);
  const uint32_t magicLow = reader.bits(24);
  if (signature != 0x425A68 || magicHigh != 0x314159 || magicLow != 0x265359) return "";
  writer.bits(signature, 24);
  writer.bits(level, 8);
  writer.bits(magicHigh, 24);
  writer.bits(magicLow, 24);
  writer.bits(reader.bits(32), 32);
  writer.bits(reader.bits(1), 1);
  writer.bits(reader.bits(24), 24);
  // The map of the bytes in use: 16 bits, then 16 for each one set.
  const uint32_t used = reader.bits(16);
  writer.bits(used, 16);
  for (int i = 0; i < 16; ++i) {
    if ((used >> (15 - i)) & 1U) writer.bits(reader.bits(16), 16);
  }
  writer.bits(reader.bits(3), 3);  // the number of tables
  const uint32_t had = reader.bits(15);
  if (selectors < had || selectors > 0x7FFF) return "";
  writer.bits(selectors, 15);
  // Each selector in unary, move-to-front coded: 0 repeats the last table.
  for (uint32_t i = 0; i < had; ++i) {
    uint32_t ones = 0;
    while (reader.bit() == 1) {
      if (++ones > 6) return "";
    }
    for (uint32_t j = 0; j < ones; ++j) writer.bit(1);
    writer.bit(0);
  }
  for (uint32_t i = had; i < selectors; ++i) writer.bit(0);
  writer.rest(&reader);
  return writer.bytes();
}

}  // namespace unitnames::testing
