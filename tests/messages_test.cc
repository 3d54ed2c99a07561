#include "app/base/messages.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace unitnames {
namespace {

using namespace std::string_literals;

struct QuotingCase {
  std::string bytes;
  std::string shown;
};

const QuotingCase kCases[] = {
    {"", ""},
    {"maps/Arena.w3x", "maps/Arena.w3x"},
    // Blanks, quotes, backslashes and bytes from 0x80 alone need nothing.
    {"it's a \\ \"map\" \xC3\xA9\xFF.w3x", "it's a \\ \"map\" \xC3\xA9\xFF.w3x"},
    {"a\nb", R"($'a\nb')"},
    {"\r\t\x1B[31m", R"($'\r\t\e[31m')"},
    {"it's\\\n", R"($'it\'s\\\n')"},
    {"\x01\x1F\x7F\x0B", R"($'\x01\x1f\x7f\x0b')"},
    {"\0x"s, "$'\\x00x'"},
    // Two hexadecimal digits always, so a digit after one is its own byte.
    {"\x01"
     "1f\xC3\xA9",
     "$'\\x011f\xC3\xA9'"},
};

TEST(QuotedForMessageTest, ControlBytesAloneTurnAPathIntoTheShellsForm) {
  for (const QuotingCase& c : kCases) EXPECT_EQ(quotedForMessage(c.bytes), c.shown) << c.shown;
}

// A word in single quotes, for sh: every byte stands for itself.
std::string singleQuoted(const std::string& bytes) {
  std::string quoted = "'";
  for (const char c : bytes) quoted += c == '\'' ? "'\\''"s : std::string(1, c);
  return quoted + "'";
}

// bash reads each form back as the bytes it came from (but for a zero byte,
// which no argument holds).
TEST(QuotedForMessageTest, TheShellReadsTheFormBackAsTheSameBytes) {
  for (const QuotingCase& c : kCases) {
    if (c.bytes.find('\0') != std::string::npos || c.bytes.empty()) continue;
    const std::string shown = quotedForMessage(c.bytes);
    // A plain form is a word of its own once quoted; the $'...' form is one.
    const std::string word = shown.rfind("$'", 0) == 0 ? shown : singleQuoted(shown);
    const std::string command = "bash -c " + singleQuoted("printf %s " + word);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string read;
    char buffer[256];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) read.append(buffer, got);
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0) << shown;
    EXPECT_EQ(read, c.bytes) << shown;
  }
}

// The subject of every line, and the map of the line about ignored
// arguments, are quoted alike; the program's own words are not.
TEST(ErrorLineTest, FramesEveryLineAndQuotesItsPaths) {
  EXPECT_EQ(errorLine("maps/a.w3x", "cannot open the archive: no such file"),
            "unitnames: maps/a.w3x: cannot open the archive: no such file\n");
  EXPECT_EQ(
      errorLine("a\nb.w3x", "war3map.w3u: unit data ends early at byte 4 (leading word)"),
      "unitnames: $'a\\nb.w3x': war3map.w3u: unit data ends early at byte 4 (leading word)\n");
  EXPECT_EQ(readFaultLine("\x1b]0;x\x07.w3x", ReadFault::kAborted, 10),
            "unitnames: $'\\e]0;x\\x07.w3x': cannot read the archive: damaged archive (the "
            "archive library aborted)\n");
  EXPECT_EQ(failedMapsLine(1, 1), "unitnames: 1 of 1 map failed\n");
  EXPECT_EQ(failedMapsLine(3, 1000), "unitnames: 3 of 1000 maps failed\n");
  EXPECT_EQ(mapProcessEndedLine("a\tb.w3x", 11),
            "unitnames: $'a\\tb.w3x': cannot export the map: its process ended by signal 11\n");
}

}  // namespace
}  // namespace unitnames
