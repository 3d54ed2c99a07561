#ifndef UNITNAMES_APP_PLATFORM_UTF8_COMMAND_LINE_H_
#define UNITNAMES_APP_PLATFORM_UTF8_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace unitnames {

// The command line that Windows hands to wmain as UTF-16, as the program's
// entry takes it on every system: argc and argv, each argument UTF-8.
class Utf8CommandLine {
 public:
  Utf8CommandLine(int argc, wchar_t** argv);
  Utf8CommandLine(const Utf8CommandLine&) = delete;
  Utf8CommandLine& operator=(const Utf8CommandLine&) = delete;

  int argc() const { return static_cast<int>(arguments_.size()); }
  // Ends with a null pointer, as argv does.
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> arguments_;
  std::vector<char*> pointers_;
};

// The command line that starts `program` with `arguments` (UTF-8), each
// quoted so that the C library's parsing of it (and CommandLineToArgvW's)
// gives it back whole: Utf8CommandLine's inverse.
std::wstring commandLineOf(const std::wstring& program, const std::vector<std::string>& arguments);

}  // namespace unitnames

#endif  // UNITNAMES_APP_PLATFORM_UTF8_COMMAND_LINE_H_
