#include "app/platform/error_output.h"

#ifdef _WIN32
#include <windows.h>

#include "app/platform/native_path.h"
#else
#include <iostream>
#endif

#include "app/base/messages.h"

namespace unitnames {

void writeError(const std::string& subject, const std::string& why) {
  writeErrorLine(errorLine(subject, why));
}

#ifdef _WIN32

void writeErrorLine(void* handle, std::string_view bytes, std::wstring_view characters) {
  DWORD written = 0;
  DWORD consoleMode = 0;
  if (GetConsoleMode(handle, &consoleMode)) {
    WriteConsoleW(handle, characters.data(), static_cast<DWORD>(characters.size()), &written,
                  nullptr);
  } else {
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

void writeErrorLine(const std::string& line) {
  writeErrorLine(GetStdHandle(STD_ERROR_HANDLE), line, wideFromUtf8(line));
}

#else

void writeErrorLine(const std::string& line) { std::cerr << line; }

#endif

}  // namespace unitnames
