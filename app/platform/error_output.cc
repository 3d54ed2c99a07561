#include "app/platform/error_output.h"

#ifdef _WIN32
#include <windows.h>

#include "app/platform/native_path.h"
#else
#include <iostream>
#endif

#include <string>

#include "app/base/messages.h"

namespace unitnames {

namespace {

bool keepingLastLine = false;
std::string lastLine;
std::string footLine;

// Erases the terminal's line from its start: the foot line before a line.
constexpr char kEraseLine[] = "\r\x1b[K";

// Writes `bytes` to stderr as they are, or on a Windows console as the
// characters they stand for (app/platform/error_output.h).
void writeToStandardError(const std::string& bytes);

// The line to write, with the foot line erased before it and drawn after.
std::string withFootLine(const std::string& line) {
  if (keepingLastLine) lastLine = line;
  if (footLine.empty()) return line;
  return kEraseLine + line + footLine;
}

}  // namespace

void writeErrorLine(const std::string& line) { writeToStandardError(withFootLine(line)); }

void keepLastErrorLine() {
  keepingLastLine = true;
  lastLine.clear();
}

const std::string& lastErrorLine() { return lastLine; }

void setFootLine(const std::string& line) {
  const std::string erased = footLine.empty() ? std::string() : std::string(kEraseLine);
  footLine = line;
  const std::string drawn = line.empty() ? erased : erased + line;
  if (!drawn.empty()) writeToStandardError(drawn);
}

void forgetFootLine() { footLine.clear(); }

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

namespace {

void writeToStandardError(const std::string& bytes) {
  const std::wstring characters = wideFromUtf8(bytes);
  writeErrorLine(GetStdHandle(STD_ERROR_HANDLE), bytes, characters);
}

}  // namespace

#else

namespace {

void writeToStandardError(const std::string& bytes) { std::cerr << bytes << std::flush; }

}  // namespace

#endif

}  // namespace unitnames
