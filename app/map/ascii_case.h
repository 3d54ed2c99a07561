#ifndef UNITNAMES_APP_MAP_ASCII_CASE_H_
#define UNITNAMES_APP_MAP_ASCII_CASE_H_

#include <cstddef>
#include <string_view>

namespace unitnames {

// Letter case as the archive library ignores it: ASCII letters only, so that
// no locale and no encoding comes into it.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether `text` holds `prefix` at `at`, letter case ignored.
constexpr bool startsWithIgnoringAsciiCase(std::string_view text, size_t at,
                                           std::string_view prefix) {
  if (at > text.size() || text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (asciiLower(text[at + i]) != asciiLower(prefix[i])) return false;
  }
  return true;
}

constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && startsWithIgnoringAsciiCase(a, 0, b);
}

}  // namespace unitnames

#endif  // UNITNAMES_APP_MAP_ASCII_CASE_H_
