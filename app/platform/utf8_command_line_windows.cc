#include "app/platform/utf8_command_line.h"

#include "app/platform/native_path.h"

namespace unitnames {

namespace {

// Quoted where it holds a blank, a quote or a wildcard; backslashes
// doubled only before a quote, which they escape, or the closing one.
void appendArgument(std::wstring* line, const std::wstring& argument) {
  line->push_back(L' ');
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"*?") == std::wstring::npos) {
    *line += argument;
    return;
  }
  line->push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line->append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}

}  // namespace

Utf8CommandLine::Utf8CommandLine(int argc, wchar_t** argv) {
  arguments_.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments_.push_back(utf8FromWide(argv[i]));
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

std::wstring commandLineOf(const std::wstring& program, const std::vector<std::string>& arguments) {
  // The program's name is read up to its closing quote, without escapes:
  // no path holds a quote.
  std::wstring line = L"\"" + program + L"\"";
  for (const std::string& argument : arguments) appendArgument(&line, wideFromUtf8(argument));
  return line;
}

}  // namespace unitnames
