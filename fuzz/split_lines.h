#ifndef UNITNAMES_FUZZ_SPLIT_LINES_H_
#define UNITNAMES_FUZZ_SPLIT_LINES_H_

#include <string_view>
#include <vector>

namespace unitnames::fuzzing {

// The lines of `text`, each without its line feed; a last line without one
// counts too, an empty text has none.
inline std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace unitnames::fuzzing

#endif  // UNITNAMES_FUZZ_SPLIT_LINES_H_
