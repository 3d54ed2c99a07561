#include "tests/windows_expectations.h"

#include <stdexcept>

namespace unitnames::testing {

namespace {

struct WindowsDifference {
  const char* testCase;
  const char* message;        // Windows's own words, where they differ
  int faultStatus;            // how a fault that no handler takes ends the program
  const char* noWindowsForm;  // when set, why the case is left out
};

constexpr char kFifo[] =
    R"(a FIFO is a POSIX file; Windows pipes live under \\.\pipe\, apart from files)";
constexpr char kNoUsersOrModes[] =
    "file modes and other users: Wine, run as root here, opens every file for every access";

const WindowsDifference kDifferences[] = {
    // Windows's own words. The C library's _wopen gives EACCES for a folder.
    {"report is a folder", "permission denied", 0, nullptr},
    // No Windows file name holds a byte below 0x20: ERROR_INVALID_NAME, which
    // _wopen gives as EINVAL.
    {"map path with control bytes", "invalid file name", 0, nullptr},
    {"report path with control bytes", "invalid argument", 0, nullptr},
    // Wine hands a program whose standard output is closed a handle that
    // takes no write: the report's first write fails.
    {"closed standard output", "bad file descriptor", 0, nullptr},
    // Wine looks each name up among the entries of its folder, where one
    // longer than the file system holds is never found.
    {"name too long", "no such file", 0, nullptr},
    // ERROR_PATH_NOT_FOUND: Windows tells a missing folder from a missing file.
    {"map in a missing folder", "cannot open the archive: no such folder", 0, nullptr},
    // The damaged-archive sweep's kept faults: a cut pkware stream overruns a
    // heap buffer, which glibc's malloc finds and aborts on; msvcrt's heap
    // does not check, and the overrun goes on to fault.
    {"v1_pkware, cut at 7670", "the archive library crashed", 0, nullptr},
    // A fault after disarming ends the program with the exception's code, of
    // which Wine passes on the low byte; the C library's abort() exits 3.
    {"disarmed-segv", nullptr, 0x05, nullptr},  // STATUS_ACCESS_VIOLATION
    {"disarmed-fpe", nullptr, 0x94, nullptr},   // STATUS_INTEGER_DIVIDE_BY_ZERO
    {"disarmed-abort", nullptr, 3, nullptr},
    // No Windows form.
    {"map the user cannot read", nullptr, 0, kNoUsersOrModes},
    {"map the user cannot write", nullptr, 0, kNoUsersOrModes},
    {"report folder the user cannot write", nullptr, 0, kNoUsersOrModes},
    {"named pipe as the map", nullptr, 0, kFifo},
    {"named pipe as an entry", nullptr, 0, kFifo},
    {"named pipe as the report", nullptr, 0, kFifo},
    {"device as an entry", nullptr, 0,
     R"(Windows devices live under \\.\, apart from the files of a folder)"},
    {"device that refuses the report", nullptr, 0,
     R"(Windows devices live under \\.\, apart from files)"},
    // Windows links are reparse points, which the folder map refuses; Wine 8
    // makes none, and it shows a Unix link as the file it leads to.
    {"link as an entry", nullptr, 0,
     "Wine 8 makes no reparse points: its CreateSymbolicLinkW makes nothing"},
    // Windows resolves a link, a reparse point, in the final path of the
    // file that the program holds; Wine names the handle by the path as it
    // was opened, through a Unix link that may lead elsewhere by then.
    {"map path flipped by a link", nullptr, 0,
     "Wine shows a Unix link as the file it leads to, and names an open file by the link"},
    {"limit on address space", nullptr, 0,
     "a limit on address space would bind Wine itself, which reserves far more than the "
     "program"},
    {"path bytes that are not UTF-8", nullptr, 0,
     "Windows paths are UTF-16: Wine converts the command line by the Unix locale (UTF-8), so "
     "bytes that are no UTF-8 never reach the program"},
    {"alarm-blocked-loop", nullptr, 0, "signal masks are POSIX"},
    {"alarm-blocked-block", nullptr, 0, "signal masks are POSIX"},
};

// The WebAssembly program under Node (npx unitnames) meets every case as the
// POSIX program does, but for these.
const WindowsDifference kNodeDifferences[] = {
    {"limit on address space", nullptr, 0,
     "a limit on address space binds Node itself, which reserves far more (its code range) "
     "before the program starts; the program's own memory ends at 4 GB"},
    {"path bytes that are not UTF-8", nullptr, 0,
     "Node's command line is strings: bytes that are no UTF-8 become U+FFFD before the "
     "program sees them"},
    {"closed standard output", nullptr, 0,
     "Node opens /dev/null on a closed standard descriptor before the program starts"},
    {"stopped read", nullptr, 0,
     "the host counts the read's time limit in wall-clock time: a stopped Node is still "
     "reading"},
    {"faults of the archive library", nullptr, 0,
     "WebAssembly memory has no protection within it: a stray access that faults natively "
     "reads or writes the instance's own memory, so these damaged archives end otherwise; "
     "traps and aborts are met in the module's tests (js/test)"},
};

const WindowsDifference* windowsDifference(const std::string& testCase) {
  const auto find = [&testCase](const auto& differences) -> const WindowsDifference* {
    for (const WindowsDifference& difference : differences) {
      if (testCase == difference.testCase) return &difference;
    }
    return nullptr;
  };
  switch (targetSystem()) {
    case TargetSystem::kWindows:
      return find(kDifferences);
    case TargetSystem::kNode:
      return find(kNodeDifferences);
    case TargetSystem::kPosix:
      break;
  }
  return nullptr;
}

}  // namespace

std::string expectedMessage(const std::string& testCase, const std::string& posixMessage) {
  const WindowsDifference* difference = windowsDifference(testCase);
  return difference != nullptr && difference->message != nullptr ? difference->message
                                                                 : posixMessage;
}

int windowsFaultStatus(const std::string& testCase) {
  const WindowsDifference* difference = windowsDifference(testCase);
  if (difference == nullptr || difference->faultStatus == 0) {
    throw std::invalid_argument("no Windows exit status for " + testCase);
  }
  return difference->faultStatus;
}

const char* withoutForm(const std::string& testCase) {
  const WindowsDifference* difference = windowsDifference(testCase);
  return difference != nullptr ? difference->noWindowsForm : nullptr;
}

}  // namespace unitnames::testing
