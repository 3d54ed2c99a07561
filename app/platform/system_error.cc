#include "app/platform/system_error.h"

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

// The number that the system itself gives for an error that emscripten
// numbers `code`, where the host tells it (npx unitnames: js/wasm-pre.js);
// else `code`.
// clang-format off
EM_JS(int, unitnames_system_error_number, (int code), {
  return Module["systemErrorNumber"] ? Module["systemErrorNumber"](code) : code;
});
// clang-format on
#endif

namespace unitnames {

namespace {

struct ErrorWords {
  unsigned long code;
  const char* words;
};

// Several codes may share words; the user guide's table lists them.
constexpr ErrorWords kErrnoWords[] = {
    {ENOENT, "no such file"},
    {EACCES, "permission denied"},
    {EPERM, "permission denied"},
    {EISDIR, "is a folder"},
    {ENOTDIR, "not a folder"},
    {ENOSPC, "no space left on the device"},
#ifdef EDQUOT
    {EDQUOT, "disk quota exceeded"},
#endif
    {EROFS, "read-only file system"},
    {EFBIG, "file too large"},
    {ENAMETOOLONG, "file name too long"},
    {ELOOP, "too many symbolic links"},
    {EMFILE, "too many open files"},
    {ENFILE, "too many open files"},
    {ENOMEM, "out of memory"},
    {EIO, "input/output error"},
    {ENXIO, "no such device"},
    {ENODEV, "no such device"},
    {EBUSY, "busy"},
    {ETXTBSY, "busy"},
    {EPIPE, "broken pipe"},
    {EBADF, "bad file descriptor"},
    {EINVAL, "invalid argument"},
    {EEXIST, "file exists"},
    {ENOTSUP, "not supported"},
    {ENOSYS, "not supported"},
};

#ifdef _WIN32
constexpr ErrorWords kWindowsWords[] = {
    {ERROR_FILE_NOT_FOUND, "no such file"},
    // Windows tells a missing folder on the path from a missing file.
    {ERROR_PATH_NOT_FOUND, "no such folder"},
    {ERROR_ACCESS_DENIED, "permission denied"},
    {ERROR_SHARING_VIOLATION, "in use by another program"},
    {ERROR_LOCK_VIOLATION, "in use by another program"},
    {ERROR_DIRECTORY, "not a folder"},
    {ERROR_DISK_FULL, "no space left on the device"},
    {ERROR_HANDLE_DISK_FULL, "no space left on the device"},
    {ERROR_WRITE_PROTECT, "read-only file system"},
    {ERROR_FILE_TOO_LARGE, "file too large"},
    {ERROR_FILENAME_EXCED_RANGE, "file name too long"},
    {ERROR_CANT_RESOLVE_FILENAME, "too many symbolic links"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many open files"},
    {ERROR_NOT_ENOUGH_MEMORY, "out of memory"},
    {ERROR_OUTOFMEMORY, "out of memory"},
    {ERROR_IO_DEVICE, "input/output error"},
    {ERROR_CRC, "input/output error"},
    {ERROR_BUSY, "busy"},
    {ERROR_BROKEN_PIPE, "broken pipe"},
    {ERROR_NO_DATA, "broken pipe"},
    {ERROR_INVALID_HANDLE, "bad file descriptor"},
    {ERROR_INVALID_PARAMETER, "invalid argument"},
    {ERROR_INVALID_NAME, "invalid file name"},
    {ERROR_FILE_EXISTS, "file exists"},
    {ERROR_ALREADY_EXISTS, "file exists"},
    {ERROR_NOT_SUPPORTED, "not supported"},
};
#endif

template <size_t kCount>
const char* wordsFor(const ErrorWords (&table)[kCount], unsigned long code) {
  for (const ErrorWords& entry : table) {
    if (entry.code == code) return entry.words;
  }
  return nullptr;
}

// The system's own words for a code outside the table, in the form of the
// table's: a first letter in lower case, no full stop or line end.
std::string systemWords(std::string words, unsigned long code) {
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.' ||
                            words.back() == ' ')) {
    words.pop_back();
  }
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  if (words.empty()) words = "unknown error";
  return words + " (error " + std::to_string(code) + ")";
}

}  // namespace

std::string errnoWords(int error) {
  if (const char* words = wordsFor(kErrnoWords, static_cast<unsigned long>(error))) return words;
#ifdef __EMSCRIPTEN__
  // The number shown is the system's, as the native program shows it.
  const int shown = unitnames_system_error_number(error);
#else
  const int shown = error;
#endif
  return systemWords(std::generic_category().message(error), static_cast<unsigned long>(shown));
}

#ifdef _WIN32
std::string windowsErrorWords(unsigned long code) {
  if (const char* words = wordsFor(kWindowsWords, code)) return words;
  return systemWords(std::system_category().message(static_cast<int>(code)), code);
}
#endif

}  // namespace unitnames
