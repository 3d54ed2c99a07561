#include "mapdata/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace unitnames {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

struct DecimalCase {
  std::string text;
  int32_t expected;
};

TEST(ReadDecimalTest, FollowsTheReadingRule) {
  const DecimalCase cases[] = {
      {"", 0},
      {"7", 7},
      {"007", 7},
      {"+12", 12},
      {"-12", -12},
      {" \t\n\v\f\r42", 42},  // every white space byte is skipped
      {std::string("\0"
                   "5",
                   2),
       0},                    // a zero byte is not white space
      {"12 // comment", 12},  // text after the digits is ignored
      {"12\r", 12},           // the CR of a CR LF header line
      {"abc", 0},
      {"-", 0},
      {"+-3", 0},  // one sign only
      {"- 3", 0},  // no blank between sign and digits
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"99999999999999999999999", kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
      {"-99999999999999999999999", kMin},
      {"0000000000000000000000012", 12},  // leading zeros never saturate
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(readDecimal(c.text), c.expected) << "text: \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace unitnames
