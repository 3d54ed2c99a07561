#include "app/platform/utf8_command_line.h"

#include "app/platform/native_path.h"

namespace unitnames {

Utf8CommandLine::Utf8CommandLine(int argc, wchar_t** argv) {
  arguments_.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments_.push_back(utf8FromWide(argv[i]));
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

}  // namespace unitnames
