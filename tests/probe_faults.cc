#include "tests/probe_faults.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace unitnames::testing {

namespace {

volatile int never = 0;

// Not inlined into itself, so that each frame is about the kilobyte it holds:
// a stack overflow must leave the handler room in the page it hits.
__attribute__((noinline)) int overflowTheStack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (never != 0) return frame[0];
  return overflowTheStack(depth + 1) + frame[0];
}

}  // namespace

// The undefined-behaviour checks stay out of the code that faults on
// purpose: the faults must reach the handlers, as they do in the program.
__attribute__((no_sanitize("undefined"))) void meetFault(const std::string& fault) {
  if (fault == "segv") {
    volatile int* volatile nowhere = nullptr;
    // cppcheck-suppress nullPointer ; the probe faults on purpose
    *nowhere = 1;
  } else if (fault == "stack") {
    overflowTheStack(0);
  } else if (fault == "fpe") {
    volatile int zero = 0;
    volatile int one = 1;
    // cppcheck-suppress zerodiv ; the probe faults on purpose
    never = one / zero;
  } else if (fault == "ill") {
    __builtin_trap();
  } else if (fault == "bus") {
#ifdef _WIN32
    // What reading a mapped file gives when the file cannot be read.
    RaiseException(EXCEPTION_IN_PAGE_ERROR, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    raise(SIGBUS);
#endif
  } else if (fault == "abort") {
    // As a failed assertion does: its text first, then abort().
    std::fputs("library.cpp:1: check: Assertion `false' failed.\n", stderr);
    std::abort();
  } else if (fault == "loop") {
    while (never == 0) {
    }
  } else if (fault == "block") {
#ifdef _WIN32
    Sleep(INFINITE);
#else
    pause();
#endif
  } else if (fault == "wait") {
    // Past a time limit, awake: reading never needs to sleep, so the
    // sandbox does not allow it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
    }
  } else if (fault == "heap-overflow") {
    // For the address sanitizer to report, from inside the sandbox too.
    char* volatile bytes = new char[16];
    volatile int past = 16;
    // cppcheck-suppress arrayIndexOutOfBounds ; the probe overruns on purpose
    bytes[past] = 1;
    delete[] bytes;
  } else if (fault == "leak") {
    // For the leak check at the process's exit.
    char* volatile lost = new char[64];
    lost[0] = 1;
    // cppcheck-suppress memleak ; the probe leaks on purpose
  }
}

}  // namespace unitnames::testing
