// The worker process and its sandbox, met by the probe (sandbox_probe.cc)
// in a temporary directory that holds the map "map.w3x" and the scene of
// the forbidden acts (tests/act_scene.h).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/base/messages.h"
#include "app/sandbox/landlock.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/worker.h"
#include "tests/act_scene.h"
#include "tests/archive_kinds.h"
#include "tests/forbidden_acts.h"
#include "tests/run_program.h"
#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using testing::ActScene;
using testing::ForbiddenAct;
using testing::kForbiddenActs;
using testing::ProgramRun;
using testing::readFile;
using testing::RunOptions;
using testing::TemporaryDirectory;
using testing::writeFile;

// Each test starts the probe as a program of its own and judges it from outside, by its exit
// status or signal, its output streams and the files it leaves. The fixture writes the map and
// sets the scene to watch it, probe() runs one act in that directory, and the expect helpers
// compare the outcome. Many tests repeat an act with "--no-sandbox", which tells what the sandbox
// does from what the parent does without it. Tests about a kept report first put this text into
// out.txt and look for it afterwards.
const std::string kOldReport = "an earlier report\n";

// Unit data of several sectors, and the report it gives.
struct MapContent {
  std::string unitData;
  std::string stringTable;
  std::string report;
};

// Builds the three texts side by side, so that the expected report does not come from the code
// under test. For i = 7 the unit is "h007A992", its name is TRIGSTR_7, and the report line is
// "h007A992" in quotes, then ": unam=Footman 7" and CR LF. The CR belongs to the string table's
// text, whose lines end in CR LF; the report itself adds only the LF.
MapContent mapContent() {
  MapContent content;
  std::vector<fixture::UnitObject> objects;
  for (int i = 0; i < 300; ++i) {
    // Eight characters and the terminating zero. Both numbers must keep three digits, as they do
    // for i from 0 to 299 (999 - i runs from 999 down to 700); a longer one would be cut off by
    // snprintf.
    char identity[9];
    std::snprintf(identity, sizeof identity, "h%03dA%03d", i, 999 - i);
    const std::string number = std::to_string(i);
    objects.push_back(
        fixture::unitObject(identity, {fixture::stringModification("unam", "TRIGSTR_" + number)}));
    content.stringTable.append("STRING ").append(number).append("\r\n{\r\nFootman ");
    content.stringTable.append(number).append("\r\n}\r\n");
    content.report.append("\"").append(identity).append("\": unam=Footman ");
    content.report.append(number).append("\r\n");
  }
  content.unitData = fixture::encodeUnitData(2, objects, {});
  return content;
}

// googletest makes a new fixture object for each test, so the directory, the scene and the map are
// not shared between tests.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeMap(testing::kArchiveKinds[0]);
    // Called after writeMap, so that the scene is given a file that exists already.
    scene_.watch(dir_.file("map.w3x"));
  }

  // Stores both files with the flags and compression of `kind`; the format version holds for the
  // whole archive. A name other than "map.w3x" leaves the watched map as it is.
  void writeMap(const testing::ArchiveKind& kind, const std::string& name = "map.w3x") {
    fixture::ArchiveOptions options;
    options.formatVersion = kind.formatVersion;
    // A fatal assertion returns from this function only, which is why it is void. Failing under
    // SetUp, it keeps the test's body from running; called from a test's loop, it lets the loop go
    // on.
    ASSERT_EQ(
        fixture::writeArchive(dir_.file(name),
                              {{"war3map.w3u", content_.unitData, kind.flags, kind.compression},
                               {"war3map.wts", content_.stringTable, kind.flags, kind.compression}},
                              options),
        "");
  }

  // `options` is a copy, and its directory and time limit are overwritten whatever the caller set.
  // The working directory lets tests use bare names such as "out.txt", which then appear unchanged
  // in the expected error lines. The 60 seconds bound a probe that hangs.
  ProgramRun probe(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.workingDirectory = dir_.path();
    options.timeoutSeconds = 60;
    return testing::runProgram(SANDBOX_PROBE_EXECUTABLE, arguments, options);
  }

  // The probe's arguments for the forbidden act `act`, after `options`.
  std::vector<std::string> actArguments(const std::string& act, std::vector<std::string> options) {
    options.push_back(act);
    const std::string argument = scene_.argumentOf(act);
    // An act without an argument gets none, rather than an empty one. With {"--no-sandbox"} the
    // order is option, act, argument.
    if (!argument.empty()) options.push_back(argument);
    return options;
  }

  // Nothing in the directory has changed, and nothing was made.
  void expectNothingChanged(const std::string& act) { EXPECT_EQ(scene_.changes(), "") << act; }

  std::string report() const { return readFile(dir_.file("out.txt")); }

  TemporaryDirectory dir_;
  // Built from dir_.path(), so it must stay declared after dir_: members are constructed in the
  // order of declaration, and destroyed in reverse.
  ActScene scene_{dir_.path()};
  const MapContent content_ = mapContent();
};

// A refused act fails with an error, or the sandbox ends the worker for it.
void expectRefused(const ProgramRun& run, const std::string& act) {
  if (run.exitStatus == 0) {
    // rfind from position 0 can match only at the start, so this tests a prefix. The reason after
    // it is left open, since it differs from act to act.
    EXPECT_EQ(run.standardOutput.rfind("refused: ", 0), 0u) << act << ": " << run.standardOutput;
    EXPECT_EQ(run.standardError, "") << act;
  } else {
    EXPECT_EQ(run.exitStatus, 1) << act;
    EXPECT_EQ(run.standardOutput, "") << act;
    // The ended worker cannot report for itself, so the line names the map and nothing is on
    // standard output.
    EXPECT_EQ(run.standardError, sandboxViolationLine("map.w3x")) << act;
  }
}

void expectAllowed(const ProgramRun& run, const std::string& act) {
  EXPECT_EQ(run.exitStatus, 0) << act << ": " << run.standardError;
  EXPECT_EQ(run.standardOutput, "allowed\n") << act;
  EXPECT_EQ(run.standardError, "") << act;
}

TEST_F(SandboxTest, EveryForbiddenActIsRefused) {
  const SandboxSupport support = sandboxSupport();
  if (!support.seccomp) GTEST_SKIP() << "this kernel has no seccomp";
  for (const ForbiddenAct& act : kForbiddenActs) {
    const ProgramRun run = probe(actArguments(act.name, {}));
    // An act that only Landlock stops gets through on a kernel without it, so success is what is
    // expected there. Even then the directory must be unchanged.
    if (act.landlockAlone && support.landlockAbi == 0) {
      expectAllowed(run, act.name);
    } else {
      expectRefused(run, act.name);
    }
    expectNothingChanged(act.name);
  }
}

// The control for the tests of refusal: each act can succeed on this machine, so a refusal there
// is due to the sandbox and not to a missing file or right.
TEST_F(SandboxTest, WithoutTheSandboxEveryActSucceeds) {
  for (const ForbiddenAct& act : kForbiddenActs) {
    expectAllowed(probe(actArguments(act.name, {"--no-sandbox"})), act.name);
    // Here the acts really take effect, so what one made is removed before the next one runs.
    scene_.clearMade();
  }
}

TEST_F(SandboxTest, WithoutLandlockItRunsWithSeccompAlone) {
  if (!sandboxSupport().seccomp) GTEST_SKIP() << "this kernel has no seccomp";
  RunOptions withoutLandlock;
  // Lets the fallback be tested on a kernel that does have Landlock.
  withoutLandlock.environment = {std::string(kPretendNoLandlockVariable) + "=1"};
  EXPECT_EQ(probe({"describe"}, withoutLandlock).standardOutput,
            "sandbox: seccomp only (no landlock in this kernel)\n");
  for (const ForbiddenAct& act : kForbiddenActs) {
    const ProgramRun run = probe(actArguments(act.name, {}), withoutLandlock);
    if (act.landlockAlone) {
      expectAllowed(run, act.name);
    } else {
      expectRefused(run, act.name);
    }
    // Holds for the allowed acts too: clearMade is not called in this loop, so an act that left
    // something behind would show.
    expectNothingChanged(act.name);
  }
}

TEST_F(SandboxTest, DescribesWhatTheSandboxDoesHere) {
  const SandboxSupport support = sandboxSupport();
  const ProgramRun run = probe({"describe"});
  EXPECT_EQ(run.exitStatus, 0);
  // Only the full sandbox has its line spelled out. Otherwise the probe is compared with
  // describeSandbox() in this process, which shows that the two agree.
  if (support.landlockAbi > 0 && support.seccomp) {
    EXPECT_EQ(run.standardOutput,
              "sandbox: landlock ABI " + std::to_string(support.landlockAbi) + ", seccomp\n");
  } else {
    EXPECT_EQ(run.standardOutput, describeSandbox() + "\n");
  }
}

TEST_F(SandboxTest, InheritedDescriptorsAreClosed) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"write-inherited"}, {"--no-sandbox", "write-inherited"}}) {
    const ProgramRun run = probe(arguments);
    EXPECT_EQ(run.exitStatus, 0);
    // The text for EBADF: the descriptor is closed, not merely forbidden. It is the same without
    // the sandbox, so the closing does not depend on it.
    EXPECT_EQ(run.standardOutput, "refused: Bad file descriptor\n");
    expectNothingChanged(arguments.front());
  }
}

// The counterpart of the test above: closing what was inherited must spare the descriptors meant
// for the worker.
TEST_F(SandboxTest, DescriptorsHandedOverAreReadable) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"read-kept"}, {"--no-sandbox", "read-kept"}}) {
    const ProgramRun run = probe(arguments);
    EXPECT_EQ(run.exitStatus, 0) << arguments.front();
    EXPECT_EQ(run.standardOutput, "allowed\n") << arguments.front();
  }
}

TEST_F(SandboxTest, ReadsEveryStorageKindAndWritesTheReportItIsHanded) {
  for (const testing::ArchiveKind& kind : testing::kArchiveKinds) {
    writeMap(kind, "kind.w3x");
    // The old text must be gone afterwards: a report appended to it would fail the comparison
    // below.
    writeFile(dir_.file("out.txt"), kOldReport);
    const ProgramRun run = probe({"export", "kind.w3x"});
    EXPECT_EQ(run.exitStatus, 0) << kind.name << ": " << run.standardError;
    EXPECT_EQ(run.standardError, "") << kind.name;
    EXPECT_EQ(report(), content_.report) << kind.name;
  }
}

TEST_F(SandboxTest, AReadFailureLeavesTheReportAlone) {
  writeFile(dir_.file("out.txt"), kOldReport);
  writeFile(dir_.file("broken.w3x"), "no archive");
  const ProgramRun run = probe({"export", "broken.w3x"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, "unitnames: broken.w3x: cannot open the archive: not an archive\n");
  // The old text survives only if the report is not emptied before the archive has been opened.
  EXPECT_EQ(report(), kOldReport);
}

TEST_F(SandboxTest, AReportThatCannotBeOpenedIsTheParentsLine) {
  // A folder in the report's place makes its opening fail while the map itself is sound, so the
  // line names out.txt and not the map.
  std::filesystem::create_directory(dir_.file("out.txt"));
  const ProgramRun run = probe({"export", "map.w3x"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, "unitnames: out.txt: is a folder\n");
}

TEST_F(SandboxTest, TheArchiveLibrarysOutputIsDiscardedWhileItReads) {
  const ProgramRun run = probe({"speak-while-guarded"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.standardError, "what the worker says\n");
}

TEST_F(SandboxTest, TheWorkersExitStatusIsTheProgramsOwn) {
  // Also when the program inherits SIGCHLD blocked or ignored.
  for (const char* act : {"exit-2", "chld-blocked-exit-2", "chld-ignored-exit-2"}) {
    const ProgramRun run = probe({act});
    // With SIGCHLD ignored, the kernel reaps children itself and their status is lost; with it
    // blocked, no handler runs. A parent that relied on either could wait without end, so the time
    // limit is checked as well as the status.
    EXPECT_FALSE(run.timedOut) << act;
    EXPECT_EQ(run.signal, 0) << act;
    EXPECT_EQ(run.exitStatus, 2) << act;
  }
}

TEST_F(SandboxTest, FaultsBeforeTheRequestBecomeTheGuardsLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  const Case cases[] = {
      {{"segv"}, readFaultLine("map.w3x", ReadFault::kCrashed, 2)},
      {{"stack"}, readFaultLine("map.w3x", ReadFault::kCrashed, 2)},
      {{"fpe"}, readFaultLine("map.w3x", ReadFault::kCrashed, 2)},
      {{"ill"}, readFaultLine("map.w3x", ReadFault::kCrashed, 2)},
      {{"bus"}, readFaultLine("map.w3x", ReadFault::kCrashed, 2)},
      // The assertion text it writes first is the archive library's.
      {{"abort"}, readFaultLine("map.w3x", ReadFault::kAborted, 2)},
      {{"loop"}, readFaultLine("map.w3x", ReadFault::kTimedOut, 2)},
      {{"chld-blocked-loop"}, readFaultLine("map.w3x", ReadFault::kTimedOut, 2)},
      // One that waits uses no processor time: the backstop ends it.
      {{"block-in-futex"}, readFaultLine("map.w3x", ReadFault::kStalled, 4)},
  };
  // Shortened for the one that waits only: one that works must not meet it
  // on a loaded machine.
  RunOptions shortBackstop;
  // The same 4 as in the line expected of "block-in-futex"; change both together.
  shortBackstop.environment = {std::string(kReadBackstopVariable) + "=4"};
  for (const bool sandboxed : {true, false}) {
    for (const Case& c : cases) {
      std::vector<std::string> arguments = c.arguments;
      if (!sandboxed) arguments.insert(arguments.begin(), "--no-sandbox");
      // Written anew for each run, so that a run that spoils the report cannot affect the next.
      writeFile(dir_.file("out.txt"), kOldReport);
      // Looks at the case's own arguments, since "--no-sandbox" may now stand first in the copy.
      const bool waits = c.arguments[0] == "block-in-futex";
      const ProgramRun run = probe(arguments, waits ? shortBackstop : RunOptions{});
      EXPECT_FALSE(run.timedOut) << arguments[0];
      // The worker's fatal signal must not become the program's: the parent lives on, prints one
      // line and exits with 1.
      EXPECT_EQ(run.signal, 0) << arguments[0];
      EXPECT_EQ(run.exitStatus, 1) << arguments[0];
      EXPECT_EQ(run.standardError, c.line) << arguments[0];
      EXPECT_EQ(report(), kOldReport) << arguments[0];
    }
  }
}

TEST_F(SandboxTest, FaultsAfterTheRequestEndTheProgramByTheirSignal) {
  struct Case {
    const char* act;
    int signal;
  };
  const Case cases[] = {
      {"report-then-segv", SIGSEGV},
      {"report-then-abort", SIGABRT},
      {"report-then-fpe", SIGFPE},
  };
  for (const Case& c : cases) {
    const ProgramRun run = probe({c.act});
    // Once the report has been asked for, the signal is passed on as the program's own end, and
    // what was written until then ("begun") stays.
    EXPECT_EQ(run.signal, c.signal) << c.act;
    EXPECT_EQ(run.standardError.find("unitnames:"), std::string::npos) << c.act;
    EXPECT_EQ(report(), "begun\n") << c.act;
  }
  // As when the reader of "-o -" stops reading.
  const ProgramRun run = probe({"report-then-sigpipe"});
  EXPECT_EQ(run.signal, SIGPIPE);
  EXPECT_EQ(run.standardError, "");
}

TEST_F(SandboxTest, TheWorkerHasNeitherTerminalNorStderrOfItsOwn) {
  for (const bool sandboxed : {true, false}) {
    std::vector<std::string> arguments = {"standard-descriptors"};
    if (!sandboxed) arguments.insert(arguments.begin(), "--no-sandbox");
    RunOptions options;
    options.standardInput = dir_.file("beside.txt");  // a file it could read
    ProgramRun run = probe(arguments, options);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    // Descriptor 0 is /dev/null although the probe itself was given a file as its input.
    EXPECT_EQ(run.standardOutput, "0: /dev/null\n1: /dev/null\n");
    // Its stderr reaches the terminal through the parent, line by line,
    // control bytes quoted.
    arguments.back() = "speak-control-bytes";
    run = probe(arguments);
    EXPECT_EQ(run.exitStatus, 0);
    // Escape, carriage return and bell come out as the visible text \e, \r and \x07, so they
    // cannot colour or overwrite the terminal. Each line is quoted by itself, and its line end
    // stays a real one.
    EXPECT_EQ(run.standardError, "$'turns \\e[31mred\\e[0m\\rover'\n$'and then\\x07'\n");
  }
}

TEST_F(SandboxTest, AFrameThatBreaksTheProtocolFailsTheMap) {
  struct Case {
    const char* frame;
    const char* why;
    bool sandboxToo;  // false: a call that the sandbox ends the worker for first
  };
  const Case cases[] = {
      // An empty record is no end: the worker is alive and has sent it.
      {"empty", "a message cut short", true},
      {"half-header", "a message cut short", true},
      {"payload-cut-short", "a message cut short", true},
      {"length-past-the-most", "a message longer than the protocol allows", true},
      {"record-past-the-most", "a message longer than the protocol allows", true},
      {"longer-than-its-length", "a message of the wrong length", true},
      {"payload-its-type-takes-not", "a message of the wrong length", true},
      {"unknown-type", "a message of no known type", true},
      {"answer-first", "a message out of order", true},
      {"ask-twice", "a message out of order", true},
      {"ask-with-descriptor", "a descriptor where none belongs", false},
  };
  for (const Case& c : cases) {
    for (const bool sandboxed : {true, false}) {
      // With the sandbox this frame would end in the sandbox's line and not the protocol's, so it
      // is sent only without it.
      if (sandboxed && !c.sandboxToo) continue;
      std::vector<std::string> arguments = {std::string("frame-") + c.frame};
      if (!sandboxed) arguments.insert(arguments.begin(), "--no-sandbox");
      writeFile(dir_.file("out.txt"), kOldReport);
      const ProgramRun run = probe(arguments);
      // The frame's name is last whether or not the option was put in front of it.
      const std::string what = arguments.back() + (sandboxed ? "" : " (no sandbox)");
      EXPECT_FALSE(run.timedOut) << what;
      EXPECT_EQ(run.signal, 0) << what;
      EXPECT_EQ(run.exitStatus, 1) << what;
      EXPECT_EQ(run.standardError, protocolViolationLine("map.w3x", c.why)) << what;
      // Killed before the report was asked for in order; "ask-twice" had it.
      if (std::string(c.frame) != "ask-twice") {
        EXPECT_EQ(report(), kOldReport) << what;
      }
    }
  }
}

// The other side of the time limits tested above, which apply while the map is being read.
TEST_F(SandboxTest, AfterTheRequestThereIsNoTimeLimit) {
  const ProgramRun run = probe({"report-then-wait"});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardOutput, "done\n");
  EXPECT_EQ(run.standardError, "");
}

TEST_F(SandboxTest, SignalsFromOutsideGoToTheWorkerAndAreNoCrash) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    RunOptions options;
    options.signal = signal;
    // The signal waits for this output, so it does not arrive before the probe is ready for it.
    options.signalOnOutput = "ready\n";
    const ProgramRun run = probe({"wait-for-signal"}, options);
    // The worker has its say first, then the program ends by the same signal, so its caller sees
    // an interruption and not an ordinary exit. For SIGINT the line is "worker got signal 2".
    EXPECT_EQ(run.signal, signal);
    EXPECT_EQ(run.standardError, "worker got signal " + std::to_string(signal) + "\n");
  }
}

// True for a process that is gone, whose stat file reads as empty, and for a zombie, which has
// ended but has not been reaped by its new parent.
bool processEnded(pid_t pid) {
  const std::string status = readFile("/proc/" + std::to_string(pid) + "/stat");
  // The name stands in parentheses and may itself hold a ')', so the last one is sought. In "4242
  // (probe) Z 1" the state is two characters after it.
  const size_t afterName = status.rfind(')');
  return status.empty() || (afterName != std::string::npos && status.size() > afterName + 2 &&
                            status[afterName + 2] == 'Z');
}

TEST_F(SandboxTest, TheWorkerEndsWithItsParent) {
  RunOptions options;
  // SIGKILL cannot be caught, so the parent gets no chance to end its worker; the worker must go
  // without its help.
  options.signal = SIGKILL;
  options.signalOnOutput = "ready\n";
  const ProgramRun run = probe({"wait-for-signal"}, options);
  ASSERT_EQ(run.signal, SIGKILL);
  const std::string prefix = "worker ";
  ASSERT_EQ(run.standardOutput.rfind(prefix, 0), 0u) << run.standardOutput;
  // stoi stops at the first character that is no digit: "worker 4242" followed by further lines
  // gives 4242.
  const pid_t worker = std::stoi(run.standardOutput.substr(prefix.size()));
  // The worker may end a little after its parent, so it is polled for up to 10 seconds. A steady
  // clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!processEnded(worker) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(processEnded(worker));
}

#ifdef UNITNAMES_SANITIZED  // set by the sanitized build
// The sanitizers' reports come out of the sandboxed worker whole (frames
// unsymbolized), into files of this test's own, so that the ones expected
// here do not fail the suite's check of its report files.
TEST_F(SandboxTest, SanitizerReportsComeOutOfTheWorker) {
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string report;
  };
  const Case cases[] = {
      {{"heap-overflow"}, 1, "ERROR: AddressSanitizer: heap-buffer-overflow"},
      {{"--no-sandbox", "heap-overflow"}, 1, "ERROR: AddressSanitizer: heap-buffer-overflow"},
      // The leak check needs calls that the sandbox forbids.
      {{"--no-sandbox", "report-then-leak"}, 1, "ERROR: LeakSanitizer: detected memory leaks"},
      {{"report-then-leak"}, 0, ""},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that one case's report cannot satisfy or spoil another's.
    TemporaryDirectory reports;
    const std::string logPath = "log_path=" + reports.file("report");
    RunOptions options;
    options.environment = {"ASAN_OPTIONS=detect_leaks=1:" + logPath,
                           "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:" + logPath};
    const ProgramRun run = probe(c.arguments, options);
    const std::string& what = c.arguments.back();
    EXPECT_EQ(run.signal, 0) << what;
    EXPECT_EQ(run.exitStatus, c.exitStatus) << what;
    EXPECT_EQ(run.standardError.find("unitnames:"), std::string::npos) << what;
    std::string written;
    // The sanitizers add the process id to the log path, so the file's name is not known
    // beforehand and whatever is there is read.
    for (const auto& file : std::filesystem::directory_iterator(reports.path())) {
      written += readFile(file.path().string());
    }
    // For the sandboxed leak nothing at all may be written, not even a complaint that the leak
    // check could not run.
    if (c.report.empty()) {
      EXPECT_EQ(written, "") << what;
    } else {
      EXPECT_NE(written.find(c.report), std::string::npos) << what << ": " << written;
    }
  }
}
#endif

}  // namespace
}  // namespace unitnames
