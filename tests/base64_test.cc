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

TEST(DecodeBase64Test, ReadsBackEveryEncodingAndNothingElse) {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) {
    bytes.push_back(static_cast<char>(byte));
    std::string base64;
    appendBase64(bytes.substr(bytes.size() - 1 - byte % 5), &base64);
    std::string decoded = "kept:";
    EXPECT_TRUE(decodeBase64(base64, &decoded)) << base64;
    EXPECT_EQ(decoded, "kept:" + bytes.substr(bytes.size() - 1 - byte % 5));
  }
  // Not one of appendBase64's forms: a wrong length, a character outside
  // the alphabet, padding in the wrong place or too long, padded bits set.
  for (const char* refused : {"Zg", "Zg=", "Zm9", "Zm9v=", "Zm 9", "Zm9-",
                              "Z===", "====", "Zg==Zg==", "=Zm9", "Zh==", "Zm9=", "Zm8=x\n"}) {
    std::string decoded = "kept";
    EXPECT_FALSE(decodeBase64(refused, &decoded)) << refused;
    EXPECT_EQ(decoded, "kept");
  }
}

}  // namespace
}  // namespace unitnames
