#include "mapdata/byte_mask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace unitnames {
namespace {

// The mask, bit by bit, the slow way.
uint64_t maskByHand(const char* block, char byte) {
  uint64_t mask = 0;
  for (size_t i = 0; i < kMaskBlockSize; ++i) {
    if (block[i] == byte) mask |= uint64_t{1} << i;
  }
  return mask;
}

TEST(ByteMaskTest, BothWaysMarkExactlyTheMatchingBytes) {
  std::mt19937 random(7);
  char block[kMaskBlockSize];
  // Blocks of few byte values, so that matches come in runs and next to
  // every other byte, among them 0x00, 0x80, 0xFF and the neighbours of LF.
  const char values[] = {'\n', '\0', '\x80', '\xFF', '\x0B', '\x09', '\x8A', 'S'};
  for (int round = 0; round < 2000; ++round) {
    for (char& c : block) c = values[random() % (round % 8 + 1)];
    for (const char byte : values) {
      const uint64_t expected = maskByHand(block, byte);
      EXPECT_EQ(byteMaskPortable(block, byte), expected) << "round " << round;
      EXPECT_EQ(byteMask(block, byte), expected) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace unitnames
