// The read guard against real faults, met by a probe process that arms it.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "app/worker/worker.h"
#include "tests/run_program.h"
#include "tests/target_program.h"
#include "tests/windows_expectations.h"

namespace unitnames {
namespace {

using testing::ProgramRun;

// The probe's time limit is one second, its backstop ten. Only a fault that
// waits meets the backstop, shortened then: one that works must not, on a
// machine so loaded that its second of work takes long.
ProgramRun probe(const std::string& fault) {
  testing::RunOptions options;
  options.timeoutSeconds = 30;
  if (fault.find("block") != std::string::npos) {
    options.environment = {std::string(kReadBackstopVariable) + "=4"};
  }
  return testing::runReadGuardProbe({fault}, options);
}

const std::string kDamaged = "unitnames: map.w3x: cannot read the archive: damaged archive (";

TEST(ReadGuardTest, FaultsWhileArmedBecomeAReadFailure) {
  struct Case {
    const char* fault;
    const char* whatHappened;
  };
  const Case cases[] = {
      {"segv", "the archive library crashed"},
      {"stack", "the archive library crashed"},
      {"fpe", "the archive library crashed"},
      {"ill", "the archive library crashed"},
      {"bus", "the archive library crashed"},
      {"abort", "the archive library aborted"},
      // The time limit counts processor time, which a reader that waits
      // does not use: that one meets the backstop.
      {"loop", "reading took longer than 1 seconds"},
      {"block", "reading did not end within 4 seconds"},
      {"alarm-blocked-loop", "reading took longer than 1 seconds"},
      {"alarm-blocked-block", "reading did not end within 4 seconds"},
  };
  for (const Case& c : cases) {
    if (testing::withoutForm(c.fault) != nullptr) continue;
    const ProgramRun run = probe(c.fault);
    EXPECT_FALSE(run.timedOut) << c.fault;
    EXPECT_EQ(run.signal, 0) << c.fault;
    EXPECT_EQ(run.exitStatus, 1) << c.fault;
    EXPECT_EQ(run.standardError, kDamaged + c.whatHappened + ")\n") << c.fault;
  }
}

TEST(ReadGuardTest, FaultsAfterDisarmingStayFaults) {
  struct Case {
    const char* fault;
    int signal;
  };
  const Case cases[] = {
      {"disarmed-segv", SIGSEGV},
      {"disarmed-abort", SIGABRT},
      {"disarmed-fpe", SIGFPE},
  };
  for (const Case& c : cases) {
    const ProgramRun run = probe(c.fault);
    if (testing::targetSystem() == testing::TargetSystem::kWindows) {
      EXPECT_EQ(run.exitStatus, testing::windowsFaultStatus(c.fault)) << c.fault;
    } else {
      EXPECT_EQ(run.signal, c.signal) << c.fault;
    }
    EXPECT_EQ(run.standardError.find("unitnames:"), std::string::npos) << c.fault;
  }
}

TEST(ReadGuardTest, DisarmingRestoresTheTimerAndStderr) {
  const ProgramRun run = probe("disarmed-wait");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, testing::textStreamBytes("stderr is back\n"));
}

}  // namespace
}  // namespace unitnames
