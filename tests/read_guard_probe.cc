// read_guard_probe FAULT: arms the read guard for the archive "map.w3x" with
// a time limit of one second, then meets FAULT for real, so that the tests
// see what the guard makes of it. Faults after "disarmed-" come after the
// guard is gone; after "alarm-blocked-" they come with the timers' signals
// SIGPROF and SIGALRM blocked (on POSIX systems). On Windows each fault is its exception there.

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/worker/read_guard.h"
#include "tests/probe_faults.h"

// In a sanitized build the faults must reach the guard's handlers, or the
// default ones once it is disarmed, as they do in the program: the address
// sanitizer leaves the fatal signals alone, and the undefined-behaviour checks
// stay out of the code that faults on purpose (see meetFault()).
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the sanitizer runtime looks up
extern "C" const char* __asan_default_options() {
  return "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

int main(int argc, char** argv) {
  if (argc != 2) return 3;
  std::string fault = argv[1];
  const std::string disarmed = "disarmed-";
  const bool afterwards = fault.rfind(disarmed, 0) == 0;
  if (afterwards) fault.erase(0, disarmed.size());
#ifndef _WIN32
  // As a parent process may leave them: the guard must unblock its timers.
  const std::string blocked = "alarm-blocked-";
  if (fault.rfind(blocked, 0) == 0) {
    fault.erase(0, blocked.size());
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigaddset(&alarm, SIGPROF);
    sigprocmask(SIG_BLOCK, &alarm, nullptr);
  }
#endif
  {
    std::optional<unitnames::ReadGuard> guard;
    guard.emplace("map.w3x", 1);
    if (!afterwards) unitnames::testing::meetFault(fault);
  }
  // The timer is gone too: a wait past its limit ends normally.
  if (fault == "wait") {
#ifdef _WIN32
    Sleep(2000);
#else
    sleep(2);
#endif
    std::fputs("stderr is back\n", stderr);
    return 0;
  }
  unitnames::testing::meetFault(fault);
  return 4;
}
