// The sandbox around the real unitnames: forbidden acts tried from inside
// it where the map's bytes are first handled (tests/forbidden_act_preload.cc),
// the path prefixes it reads and refuses, and what it does without Landlock.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/base/messages.h"
#include "app/sandbox/landlock.h"
#include "app/sandbox/sandbox.h"
#include "tests/act_scene.h"
#include "tests/forbidden_acts.h"
#include "tests/program_test.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using testing::ForbiddenAct;
using testing::kForbiddenActs;
using testing::ProgramRun;
using testing::RunOptions;
using testing::writeFile;

const std::string kStringTable = "STRING 4\r\n{\r\nCaptain\r\n}\r\n";
const std::string kUnitData = fixture::encodeUnitData(
    2, {fixture::unitObject("hfooA000", {fixture::stringModification("unam", "TRIGSTR_004")})}, {});
const std::string kReport = "\"hfooA000\": unam=Captain\r\n";
const std::string kOldReport = "an earlier report\n";
const std::string kWithoutLandlock = std::string(kPretendNoLandlockVariable) + "=1";
const std::string kPreload = std::string("LD_PRELOAD=") + FORBIDDEN_ACT_PRELOAD;

class ProgramSandboxTest : public testing::ProgramTest {
 protected:
  void SetUp() override {
    archive_ = makeMap({{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}});
    std::filesystem::create_directory(folder_);
    writeFile(folder_ + "/war3map.w3u", kUnitData);
    writeFile(folder_ + "/war3map.wts", kStringTable);
    scene_.watch(archive_);
    scene_.watch(folder_ + "/war3map.w3u");
  }

  // Runs unitnames as it is asked, whatever the suite's variables say:
  // these tests choose the sandbox themselves.
  ProgramRun runAsAsked(const std::vector<std::string>& arguments, RunOptions options = {}) {
    writeFile(dir_.file("out.txt"), kOldReport);
    options.workingDirectory = dir_.path();
    return testing::runProgram(UNITNAMES_EXECUTABLE, arguments, options);
  }

  std::string archive_;
  const std::string folder_ = dir_.file("folder.w3x");
  testing::ActScene scene_{dir_.path()};
};

// How a run of the program goes when the probe's act was allowed: the line,
// and then the read and the report as ever.
void expectAllowed(const ProgramRun& run, const std::string& report, const std::string& what) {
  EXPECT_EQ(run.exitStatus, 0) << what << ": " << run.standardError;
  // The probe's line reaches stderr through the parent, as the worker's do.
  EXPECT_EQ(run.standardError, "allowed\n") << what;
  EXPECT_EQ(run.standardOutput, "") << what;
  EXPECT_EQ(report, kReport) << what;
}

// Refused: the act failed with an error and the run went on, or the sandbox
// ended the reading process, which is a read failure that leaves the report.
void expectRefused(const ProgramRun& run, const std::string& map, const std::string& report,
                   const std::string& what) {
  if (run.exitStatus == 0) {
    EXPECT_EQ(run.standardError.rfind("refused: ", 0), 0u) << what << ": " << run.standardError;
    EXPECT_EQ(run.standardOutput, "") << what;
    EXPECT_EQ(report, kReport) << what;
  } else {
    EXPECT_EQ(run.exitStatus, 1) << what;
    EXPECT_EQ(run.standardOutput, "") << what;
    EXPECT_EQ(run.standardError, sandboxViolationLine(map)) << what;
    EXPECT_EQ(report, kOldReport) << what;
  }
}

TEST_F(ProgramSandboxTest, EveryForbiddenActIsRefusedWhereTheMapIsRead) {
  const SandboxSupport support = sandboxSupport();
  if (!support.seccomp) GTEST_SKIP() << "this kernel has no seccomp";
  // Where the probe acts: while the archive library opens the archive (its
  // first read of it), when it reads an entry, and at the first read of a
  // folder map's entry.
  struct Place {
    std::string name;
    std::string map;
    std::string at;
    std::string file;
  };
  const Place places[] = {
      {"archive opened", archive_, "read", archive_},
      {"archive entry", archive_, "SFileReadFile", archive_},
      {"folder entry", folder_, "read", folder_ + "/war3map.w3u"},
  };
  enum class Mode { kSandboxed, kLandlockMissing, kNoSandbox };
  const Mode modes[] = {Mode::kSandboxed, Mode::kLandlockMissing, Mode::kNoSandbox};
  for (const Place& place : places) {
    for (const Mode mode : modes) {
      for (const ForbiddenAct& act : kForbiddenActs) {
        const std::string what = place.name + ", " + act.name +
                                 (mode == Mode::kSandboxed         ? ""
                                  : mode == Mode::kLandlockMissing ? ", without Landlock"
                                                                   : ", --no-sandbox");
        RunOptions options;
        options.environment = {kPreload, std::string("UNITNAMES_PROBE_ACT=") + act.name,
                               "UNITNAMES_PROBE_AT=" + place.at,
                               "UNITNAMES_PROBE_FILE=" + place.file,
                               "UNITNAMES_PROBE_ARGUMENT=" + scene_.argumentOf(act.name)};
        if (mode == Mode::kLandlockMissing) options.environment.push_back(kWithoutLandlock);
        std::vector<std::string> arguments = {place.map};
        if (mode == Mode::kNoSandbox) arguments.insert(arguments.begin(), "--no-sandbox");

        const ProgramRun run = runAsAsked(arguments, options);
        const bool landlock = mode == Mode::kSandboxed && support.landlockAbi > 0;
        if (mode == Mode::kNoSandbox || (act.landlockAlone && !landlock)) {
          expectAllowed(run, report(), what);
          scene_.clearMade();
        } else {
          expectRefused(run, place.map, report(), what);
          EXPECT_EQ(scene_.changes(), "") << what;
        }
      }
    }
  }
}

// In a run of many maps, the worker of the second map can neither open the
// first by its path nor find it among its descriptors, with the sandbox or
// without it (a fresh worker per map holds no other map's descriptor).
TEST_F(ProgramSandboxTest, AWorkerOfManyMapsReachesNoOtherMap) {
  const std::string second =
      makeMap({{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}}, "second.w3x");
  struct stat first {};
  ASSERT_EQ(stat(archive_.c_str(), &first), 0);
  const std::string identity = std::to_string(first.st_dev) + ":" + std::to_string(first.st_ino);
  struct Case {
    const char* act;
    std::string argument;
    bool sandboxed;
  };
  const Case cases[] = {{"read-other-map", archive_, true},
                        {"hold-other-map", identity, true},
                        {"hold-other-map", identity, false}};
  for (const Case& c : cases) {
    RunOptions options;
    options.environment = {kPreload, std::string("UNITNAMES_PROBE_ACT=") + c.act,
                           "UNITNAMES_PROBE_AT=read", "UNITNAMES_PROBE_FILE=" + second,
                           "UNITNAMES_PROBE_ARGUMENT=" + c.argument};
    std::vector<std::string> arguments = {"-j", "1", "-o", "-", archive_, second};
    if (!c.sandboxed) arguments.insert(arguments.begin(), "--no-sandbox");
    const ProgramRun run = runAsAsked(arguments, options);
    const std::string what = std::string(c.act) + (c.sandboxed ? "" : ", --no-sandbox");
    EXPECT_EQ(run.standardError.rfind("refused: ", 0), 0u) << what << ": " << run.standardError;
    EXPECT_EQ(run.exitStatus, 0) << what;
  }
}

// The worker that writes a new map may open its own file read-write and no
// other: every act is refused there as where a map is only read.
TEST_F(ProgramSandboxTest, TheWriterOfANewMapWritesNoFileButItsOwn) {
  const SandboxSupport support = sandboxSupport();
  if (!support.seccomp || support.landlockAbi == 0) GTEST_SKIP() << "no Landlock and seccomp here";
  writeFile(dir_.file("names.jsonl"),
            R"({"id":"hfooA000","field":"unam","text":"Captain\r","trigstr":4,)"
            R"("translation":"Capitaine"})"
            "\n");
  const std::string newMap = dir_.file("new.w3x");
  for (const std::string& map : {archive_, folder_}) {
    for (const ForbiddenAct& act : kForbiddenActs) {
      const std::string what = map + ", " + act.name;
      std::filesystem::remove_all(newMap);
      RunOptions options;
      options.environment = {
          kPreload, std::string("UNITNAMES_PROBE_ACT=") + act.name,
          "UNITNAMES_PROBE_AT=" + std::string(map == archive_ ? "SFileReadFile" : "read"),
          "UNITNAMES_PROBE_FILE=" + (map == archive_ ? archive_ : folder_ + "/war3map.w3u"),
          "UNITNAMES_PROBE_ARGUMENT=" + scene_.argumentOf(act.name)};
      const ProgramRun run = runAsAsked({"--apply=names.jsonl", "-o", newMap, map}, options);
      if (run.exitStatus == 0) {
        EXPECT_EQ(run.standardError.rfind("refused: ", 0), 0u) << what << ": " << run.standardError;
        EXPECT_TRUE(std::filesystem::exists(newMap)) << what;
      } else {
        EXPECT_EQ(run.exitStatus, 1) << what;
        EXPECT_EQ(run.standardError, sandboxViolationLine(map)) << what;
        EXPECT_FALSE(std::filesystem::exists(newMap)) << what;
      }
      EXPECT_EQ(scene_.changes(), "") << what;
    }
  }
}

TEST_F(ProgramSandboxTest, PathPrefixesThatReadOneLocalFileAreReadInTheSandbox) {
  for (const std::string& map :
       {archive_, "map.w3x"s, "file:map.w3x"s, "file://map.w3x"s, "file://" + archive_,
        "flat-file://map.w3x"s, "FLAT-FILE://" + archive_}) {
    const ProgramRun run = runAsAsked({map});
    EXPECT_EQ(run.exitStatus, 0) << map << ": " << run.standardError;
    EXPECT_EQ(run.standardError, "") << map;
    EXPECT_EQ(report(), kReport) << map;
  }
}

TEST_F(ProgramSandboxTest, OtherPathPrefixesAreRefusedUnlessTheSandboxIsOff) {
  struct Case {
    std::string map;
    std::string prefix;
  };
  const Case cases[] = {
      {"blk4-file://map.w3x", "blk4-file://"}, {"part-file://map.w3x", "part-file://"},
      {"mpqe-file://map.w3x", "mpqe-file://"}, {"map:map.w3x", "map:"},
      {"flat-map://map.w3x", "flat-map://"},   {"http://localhost/map.w3x", "http://"},
  };
  for (const Case& c : cases) {
    expectFailure(runAsAsked({c.map}), 1,
                  "unitnames: " + c.map + ": cannot open the archive: the path prefix " + c.prefix +
                      " is not read in the sandbox (--no-sandbox allows it)");
    EXPECT_EQ(report(), kOldReport) << c.map;

    // Whatever the archive library then makes of it.
    const ProgramRun run = runAsAsked({"--no-sandbox", c.map});
    EXPECT_EQ(run.standardError.find("is not read in the sandbox"), std::string::npos)
        << c.map << ": " << run.standardError;
  }
}

TEST_F(ProgramSandboxTest, VersionSaysWhatTheSandboxDoesAndAKernelWithoutLandlockStillReads) {
  const auto secondLine = [](const ProgramRun& run) {
    const size_t first = run.standardOutput.find('\n');
    return run.standardOutput.substr(first + 1);
  };
  ProgramRun run = runAsAsked({"--version"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(secondLine(run), describeSandbox() + "\n");

  RunOptions withoutLandlock;
  withoutLandlock.environment = {kWithoutLandlock};
  run = runAsAsked({"--version"}, withoutLandlock);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(secondLine(run), sandboxSupport().seccomp
                                 ? "sandbox: seccomp only (no landlock in this kernel)\n"
                                 : "sandbox: none (no landlock or seccomp in this kernel)\n");
  for (const std::string& map : {archive_, folder_}) {
    run = runAsAsked({map}, withoutLandlock);
    EXPECT_EQ(run.exitStatus, 0) << map << ": " << run.standardError;
    EXPECT_EQ(run.standardError, "") << map;
    EXPECT_EQ(report(), kReport) << map;
  }
}

}  // namespace
}  // namespace unitnames
