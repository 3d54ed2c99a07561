#include "mapdata/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace unitnames {
namespace {

using namespace std::string_literals;

TEST(AppendBase64Test, EncodesWithTheStandardAlphabetAndPadding) {
  const std::pair<std::string, std::string> cases[] = {
      // The test vectors of RFC 4648.
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // Bytes of any value; the last two characters of the alphabet.
      {"\0"s, "AA=="},
      {"\0\0\0"s, "AAAA"},
      {"\xFF", "/w=="},
      {"\xFB\xFF", "+/8="},
      {"\xFF\xFE\xFD\xFC", "//79/A=="},
      {"\x80\r\n\x01", "gA0KAQ=="},
  };
  for (const auto& [bytes, expected] : cases) {
    std::string out = "kept:";
    appendBase64(bytes, &out);
    EXPECT_EQ(out, "kept:" + expected) << expected;
  }
}

}  // namespace
}  // namespace unitnames
