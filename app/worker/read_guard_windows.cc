// The read guard on Windows: a vectored exception handler, which Windows
// calls before any other for every exception of the process, so that it
// sees a stack overflow too (an unhandled-exception filter is not reached
// then); a SIGABRT handler for abort() and the C library's failed
// assertions; and a watchdog thread for the time limit, kept on the reading
// thread's processor time, and the backstop on the wall clock. All are in
// place only while the guard is armed.

#include "app/worker/read_guard.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/platform/error_output.h"
#include "app/platform/native_path.h"
#include "app/worker/worker.h"

namespace unitnames {

namespace {

// A message in both forms that a handler may write, made before arming.
struct GuardLine {
  std::string bytes;
  std::wstring characters;
};

GuardLine guardLine(std::string bytes) {
  std::wstring characters = wideFromUtf8(bytes);
  return {std::move(bytes), std::move(characters)};
}

struct GuardState {
  GuardLine crashed;
  GuardLine aborted;
  GuardLine timedOut;
  GuardLine stalled;
  HANDLE errorOutput = nullptr;  // the real stderr, also while the library's is discarded
  int realStderr = -1;           // its C library descriptor while it is
  PVOID exceptionHandler = nullptr;
  void (*earlierAbortHandler)(int) = SIG_DFL;
  UINT earlierErrorMode = 0;
  ULONGLONG timeLimitMilliseconds = 0;
  ULONGLONG backstopMilliseconds = 0;
  HANDLE reader = nullptr;    // the thread that reads, whose processor time counts
  HANDLE disarmed = nullptr;  // an event, set when the read is over
  HANDLE watchdog = nullptr;
  LONG ending = 0;
};

GuardState state;

// Writes the line and ends the process with the read failure's status. Only
// the first handler gets that far; another (the timer's thread, while the
// reading thread faults) waits for the end.
[[noreturn]] void endWith(const GuardLine& line) {
  if (InterlockedExchange(&state.ending, 1) == 0) {
    writeErrorLine(state.errorOutput, line.bytes, line.characters);
    TerminateProcess(GetCurrentProcess(), kExitFailure);
  }
  for (;;) Sleep(INFINITE);
}

// The exceptions of code that faults, those that POSIX systems raise as
// SIGSEGV, SIGBUS, SIGILL and SIGFPE. Every other exception passes on: C++
// exceptions and debugger notices are exceptions too.
bool isFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_GUARD_PAGE:  // another thread's stack, met by a stray pointer
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
      return true;
    default:
      return false;
  }
}

LONG WINAPI onException(EXCEPTION_POINTERS* exception) {
  if (!isFault(exception->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  endWith(state.crashed);
}

extern "C" void onAbort(int /*signal*/) { endWith(state.aborted); }

// The processor time that `thread` has used, in milliseconds.
ULONGLONG processorMilliseconds(HANDLE thread) {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (GetThreadTimes(thread, &created, &exited, &kernel, &user) == 0) return 0;
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return (ticks(kernel) + ticks(user)) / 10000;  // FILETIME counts 100 ns
}

// A thread of the guard's own, joined when it goes, so that no thread is
// left starting or ending when the program exits (a timer queue's pool
// threads are). It sleeps for what is left of the time limit, and looks
// again: a thread that waits, or a program that is stopped, uses none.
DWORD WINAPI watchTheTime(LPVOID /*unused*/) {
  const ULONGLONG started = GetTickCount64();
  for (;;) {
    const ULONGLONG used = processorMilliseconds(state.reader);
    if (used >= state.timeLimitMilliseconds) endWith(state.timedOut);
    const ULONGLONG waited = GetTickCount64() - started;
    if (waited >= state.backstopMilliseconds) endWith(state.stalled);
    const ULONGLONG wait =
        (std::min)(state.timeLimitMilliseconds - used, state.backstopMilliseconds - waited);
    if (WaitForSingleObject(state.disarmed, static_cast<DWORD>(wait)) != WAIT_TIMEOUT) return 0;
  }
}

// Sends the library's own stderr output (the C library's assertion texts) to
// NUL, keeping the real stderr for the one line of a fault. The C library
// hands a new descriptor 2 to the process's standard handle too.
void divertStderr() {
  std::fflush(stderr);
  state.errorOutput = GetStdHandle(STD_ERROR_HANDLE);
  const int realStderr = _dup(_fileno(stderr));
  if (realStderr < 0) return;  // there is no stderr to divert
  const int discard = _open("NUL", _O_WRONLY);
  if (discard < 0 || _dup2(discard, _fileno(stderr)) != 0) {
    if (discard >= 0) _close(discard);
    _close(realStderr);
    return;
  }
  _close(discard);
  state.realStderr = realStderr;
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an intptr_t
  state.errorOutput = reinterpret_cast<HANDLE>(_get_osfhandle(realStderr));
}

void restoreStderr() {
  if (state.realStderr < 0) return;
  std::fflush(stderr);  // what the library left in the buffer goes to NUL
  _dup2(state.realStderr, _fileno(stderr));
  _close(state.realStderr);
  state.realStderr = -1;
}

}  // namespace

ReadGuard::ReadGuard(const std::string& archivePath, unsigned timeLimitSeconds) {
  state.crashed = guardLine(readFaultLine(archivePath, ReadFault::kCrashed, timeLimitSeconds));
  state.aborted = guardLine(readFaultLine(archivePath, ReadFault::kAborted, timeLimitSeconds));
  state.timedOut = guardLine(readFaultLine(archivePath, ReadFault::kTimedOut, timeLimitSeconds));
  const unsigned backstopSeconds = timeLimitSeconds > 0 ? readBackstopSeconds(timeLimitSeconds) : 0;
  state.stalled = guardLine(readFaultLine(archivePath, ReadFault::kStalled, backstopSeconds));
  divertStderr();

  // No error dialog, for a fault that got past the handler either: it would
  // hold up a batch run.
  state.earlierErrorMode = GetErrorMode();
  SetErrorMode(state.earlierErrorMode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  // Room for the handler after a stack overflow. The thread keeps it when
  // the guard goes: Windows lets a guarantee grow, never shrink.
  ULONG stackGuarantee = 64 * 1024;
  SetThreadStackGuarantee(&stackGuarantee);
  state.exceptionHandler = AddVectoredExceptionHandler(1, onException);
  state.earlierAbortHandler = std::signal(SIGABRT, onAbort);
  if (timeLimitSeconds > 0) {
    state.timeLimitMilliseconds = ULONGLONG{timeLimitSeconds} * 1000;
    state.backstopMilliseconds = ULONGLONG{backstopSeconds} * 1000;
    state.disarmed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &state.reader,
                    THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0);
    constexpr SIZE_T kWatchdogStack = SIZE_T{64} * 1024;
    if (state.disarmed != nullptr && state.reader != nullptr) {
      state.watchdog = CreateThread(nullptr, kWatchdogStack, watchTheTime, nullptr,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    }
  }
}

ReadGuard::~ReadGuard() {
  if (state.watchdog != nullptr) {
    SetEvent(state.disarmed);
    WaitForSingleObject(state.watchdog, INFINITE);
    CloseHandle(state.watchdog);
    state.watchdog = nullptr;
  }
  if (state.disarmed != nullptr) {
    CloseHandle(state.disarmed);
    state.disarmed = nullptr;
  }
  if (state.reader != nullptr) {
    CloseHandle(state.reader);
    state.reader = nullptr;
  }
  std::signal(SIGABRT, state.earlierAbortHandler);
  RemoveVectoredExceptionHandler(state.exceptionHandler);
  SetErrorMode(state.earlierErrorMode);
  restoreStderr();
}

}  // namespace unitnames
