// Builds a string table from arbitrary bytes and checks what holds for every
// table: a text never holds a zero byte nor more bytes than its lines gave,
// a number that no header in the input names has an empty text, numbers are
// read as the C library reads them (saturated to 32 bits), and a reference
// resolves to the text of the number it spells. A plain reading of the same
// bytes, which builds every text whole as it goes, must give the same texts
// under the same numbers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz/split_lines.h"
#include "mapdata/decimal.h"
#include "mapdata/trigger_string_table.h"

namespace {

using unitnames::fuzzing::splitLines;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "trigger_string_table_fuzzer: %s\n", what);
  std::abort();
}

// strtoll skips the same white space (0x20, 0x09..0x0D in the C locale) and
// takes the same sign and digits; a zero byte, where it stops reading, is no
// digit either. Only its limits are 64-bit, so clamp them to 32 bits.
int32_t decimalByTheCLibrary(std::string_view text) {
  const std::string terminated(text);
  const long long value = std::strtoll(terminated.c_str(), nullptr, 10);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The table read the plain way: a map from number to text, each text joined
// from its lines with CR LF and cut at its first zero byte, the later text
// of a number replacing the earlier one.
std::map<int32_t, std::string> plainReading(const std::vector<std::string_view>& lines) {
  constexpr std::string_view kHeader = "STRING";
  std::map<int32_t, std::string> texts;
  int32_t number = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.substr(0, kHeader.size()) == kHeader && line.size() > kHeader.size()) {
      number = decimalByTheCLibrary(line.substr(kHeader.size() + 1));
    }
    if (line.empty() || line[0] != '{') continue;
    std::string body;
    size_t bodyLines = 0;
    bool closed = false;
    for (++i; i < lines.size(); ++i) {
      if (!lines[i].empty() && lines[i][0] == '}') {
        closed = true;
        break;
      }
      if (bodyLines++ > 0) body += "\r\n";
      body += lines[i];
    }
    if (closed && bodyLines > 0) texts[number] = body.substr(0, body.find('\0'));
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const unitnames::TriggerStringTable table(input);

  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  constexpr std::string_view kHeader = "STRING";
  constexpr std::string_view kPrefix = "TRIGSTR_";
  const std::string_view text =
      input.substr(0, kByteOrderMark.size()) == kByteOrderMark ? input.substr(3) : input;
  const std::vector<std::string_view> lines = splitLines(text);

  // Every number a text can be filed under: that of a header line (or of a
  // body line that looks like one) or 0, the number of an empty key text.
  std::unordered_set<int32_t> possibleNumbers = {0};
  size_t closingLines = 0;
  for (const std::string_view line : lines) {
    if (line.substr(0, kHeader.size()) == kHeader && line.size() > kHeader.size()) {
      possibleNumbers.insert(decimalByTheCLibrary(line.substr(kHeader.size() + 1)));
    }
    if (!line.empty() && line[0] == '}') ++closingLines;

    require(unitnames::readDecimal(line) == decimalByTheCLibrary(line),
            "readDecimal differs from the C library");

    // A reference made of the line resolves to the number the line spells.
    const std::string reference = std::string(kPrefix) + std::string(line);
    require(unitnames::isTriggerStringReference(reference), "a prefixed value is no reference");
    require(unitnames::isTriggerStringReference(line) == (line.rfind(kPrefix, 0) == 0),
            "reference test disagrees with the prefix");
    require(unitnames::resolveTriggerString(table, reference) ==
                table.lookup(decimalByTheCLibrary(line)),
            "reference resolves to another number's text");
  }

  require(table.size() <= possibleNumbers.size(), "more texts than numbers in the input");
  require(table.size() <= closingLines, "more texts than closed blocks");

  for (const int32_t number : possibleNumbers) {
    const std::string found = table.lookup(number);
    require(found.find('\0') == std::string::npos, "a text holds a zero byte");
    // Each body line comes with at most two joining bytes in place of its LF.
    require(found.size() <= size + lines.size(), "a text is longer than its lines");
  }

  // The same texts as the plain reading, also when appended to a line.
  const std::map<int32_t, std::string> plain = plainReading(lines);
  require(table.size() == plain.size(), "another count of texts than the plain reading");
  for (const auto& [number, plainText] : plain) {
    require(table.lookup(number) == plainText, "another text than the plain reading");
    std::string line = "\"x\": unam=";
    table.appendText(number, &line);
    require(line == "\"x\": unam=" + plainText, "an appended text differs from the plain reading");
  }

  // A number that no header names: start anywhere and step to a free one.
  uint32_t absent = size >= 4 ? uint32_t{data[0]} | uint32_t{data[1]} << 8 |
                                    uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24
                              : 1;
  while (possibleNumbers.count(static_cast<int32_t>(absent)) != 0) ++absent;
  require(table.lookup(static_cast<int32_t>(absent)).empty(), "an absent number has a text");
  return 0;
}
