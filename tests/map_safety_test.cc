// What others may do while the program reads a map, and what no run may do
// to a map whatever changes under it: the report never lands on a file of
// the map, nor on another map archive; the map read is the map checked; and
// a run that is stopped or made to wait still ends as it should.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): SIGHUP is POSIX
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <StormLib.h>

#include "app/worker/worker.h"
#include "mapdata/little_endian.h"
#include "tests/program_test.h"
#include "tests/windows_expectations.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using fixture::encodeUnitData;
using fixture::stringModification;
using fixture::unitObject;
using testing::fileExists;
using testing::ProgramRun;
using testing::readFile;
using testing::RunOptions;
using testing::textStreamBytes;
using testing::writeFile;

const std::string kStringTable = "STRING 1\r\n{\r\nCaptain\r\n}\r\n";

// Unit data naming one unit `name`, followed by `padding` bytes that the
// walk never reads: letters of four, compressed with bzip2, they make a read
// that takes a while from an archive a quarter of their size.
std::string unitData(const std::string& name, size_t padding = 0) {
  std::string data =
      encodeUnitData(2, {unitObject("hfooA001", {stringModification("unam", name)})}, {});
  uint32_t state = 1;
  for (size_t i = 0; i < padding; ++i) {
    state = state * 1664525U + 1013904223U;
    data.push_back("ACGT"[state >> 30]);
  }
  return data;
}

std::string reportOf(const std::string& name) {
  return textStreamBytes("\"hfooA001\": unam=" + name + "\n");
}

// Enough for a read of a good part of a second. Under the sanitizers each
// bzip2 sector costs a large allocation of the decompressor's, checked.
#ifdef UNITNAMES_SANITIZED  // set by the sanitized build
constexpr size_t kSlowPadding = size_t{3} << 20;
#else
constexpr size_t kSlowPadding = size_t{24} << 20;
#endif

class MapSafetyTest : public testing::ProgramTest {
 protected:
  // A map whose unit is named `name`; a slow one takes a good part of a
  // second to read.
  std::string makeNamedMap(const std::string& file, const std::string& name, bool slow = false) {
    const uint32_t bzip2 = MPQ_COMPRESSION_BZIP2;
    return makeMap(
        {{"war3map.w3u", unitData(name, slow ? kSlowPadding : 0), MPQ_FILE_COMPRESS, bzip2},
         {"war3map.wts", kStringTable}},
        file);
  }

  // How long a run on `map` takes, the quicker of two: the first may pay
  // for a cold start (Wine's prefix).
  std::chrono::steady_clock::duration timeARun(const std::string& map) {
    std::chrono::steady_clock::duration quickest = std::chrono::hours(1);
    for (int round = 0; round < 2; ++round) {
      const auto started = std::chrono::steady_clock::now();
      EXPECT_EQ(run({"-o", "-", map}).exitStatus, 0);
      quickest = std::min(quickest, std::chrono::steady_clock::now() - started);
    }
    return quickest;
  }

  // How long after its start a run on the slow map is 1/`parts` of the way
  // through reading it: a run on a quick one takes the start-up alone
  // (Wine's takes a good part of a second).
  std::chrono::steady_clock::duration partOfTheWayThroughTheRead(const std::string& slow,
                                                                 const std::string& quick,
                                                                 int parts) {
    const auto startUp = timeARun(quick);
    const auto whole = timeARun(slow);
    return startUp + (whole - startUp) / parts;
  }

  void expectRefused(const ProgramRun& run, const std::string& line) {
    EXPECT_EQ(run.exitStatus, 64) << run.standardError;
    EXPECT_EQ(run.standardError, line + "\n");
  }
};

// Whether the process `pid` has started a process of its own: the
// worker, which reads the map.
bool hasAChild(pid_t pid) {
  const std::string task = std::to_string(pid);
  return !readFile("/proc/" + task + "/task/" + task + "/children").empty();
}

// Replaces `path`, again and again until it goes, by each of `versions` in
// turn: each a function that makes the version at a path beside it, which
// is then renamed over `path`, so that `path` is always there.
class Swapper {
 public:
  using MakeVersion = std::function<void(const std::string& at)>;
  // The first version is in place before this returns.
  Swapper(std::string path, std::vector<MakeVersion> versions)
      : path_(std::move(path)), versions_(std::move(versions)) {
    putInPlace(0);
    thread_ = std::thread([this] { swap(); });
  }
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

 private:
  void putInPlace(size_t turn) {
    const std::string beside = path_ + ".next";
    std::filesystem::remove(beside);
    versions_[turn % versions_.size()](beside);
    std::filesystem::rename(beside, path_);
  }

  void swap() {
    for (size_t turn = 1; !stop_; ++turn) {
      // Each version stays a while, longer than making the next takes.
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      putInPlace(turn);
    }
  }

  std::string path_;
  std::vector<MakeVersion> versions_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(MapSafetyTest, AReportPathSwappedDuringTheReadNeverReachesTheMap) {
  const std::string map = makeNamedMap("map.w3x", "Slow", true);
  const std::string other = makeNamedMap("other.w3x", "Other");
  const std::string mapBytes = readFile(map);
  const std::string otherBytes = readFile(other);
  // What is renamed over out.txt while the map is read lands after the
  // first check and before the report is opened: on Linux once the worker
  // runs, elsewhere a quarter through the read. A quarter, not half: on a
  // loaded machine a run may go much quicker than the one timed, and a swap
  // that comes early still meets the check before the read.
  const bool windows = testing::targetSystem() == testing::TargetSystem::kWindows;
  const auto swapAfter =
      windows ? partOfTheWayThroughTheRead(map, other, 4) : std::chrono::milliseconds(0);
  struct Case {
    const char* name;
    std::function<void(const std::string& at)> make;
    const char* why;
  };
  const Case cases[] = {
      {"a symbolic link to the map",
       [&](const std::string& at) { symlink(map.c_str(), at.c_str()); }, "is the map itself"},
      {"a hard link to the map", [&](const std::string& at) { link(map.c_str(), at.c_str()); },
       "is the map itself"},
      {"a hard link to another map",
       [&](const std::string& at) { link(other.c_str(), at.c_str()); }, "is a map archive"},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 3; ++round) {
      std::filesystem::remove(dir_.file("out.txt"));  // a link, after a round
      writeFile(dir_.file("out.txt"), "an earlier report\n");
      c.make(dir_.file("link"));
      std::atomic<pid_t> program{0};
      RunOptions options;
      options.started = [&program](pid_t pid) { program = pid; };
      std::thread swap([&] {
        if (windows) {
          std::this_thread::sleep_for(swapAfter);
        } else {
          while (program == 0 || !hasAChild(program)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::filesystem::rename(dir_.file("link"), dir_.file("out.txt"));
      });
      const ProgramRun run = this->run({map}, options);
      swap.join();
      // Compared whole, not printed: they are megabytes.
      ASSERT_TRUE(readFile(map) == mapBytes) << c.name << ", round " << round;
      ASSERT_TRUE(readFile(other) == otherBytes) << c.name << ", round " << round;
      expectRefused(run,
                    std::string("unitnames: out.txt: ") + c.why + "; the report would replace it");
    }
  }
}

TEST_F(MapSafetyTest, AStoppedReadIsNoDamagedArchive) {
  UNITNAMES_SKIP_WITHOUT_FORM("stopped read");
  // Stopped halfway through the read for longer than the time limit, as
  // Ctrl-Z or a loaded machine may: the limit counts the time the read
  // works, not the time it waits.
  const std::string map = makeNamedMap("map.w3x", "Slow", true);
  RunOptions options;
  options.stopAfterMilliseconds =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                           partOfTheWayThroughTheRead(map, makeNamedMap("quick.w3x", "Quick"), 2))
                           .count());
  options.stopForMilliseconds =
      static_cast<int>(readTimeLimitSeconds(std::filesystem::file_size(map)) + 2) * 1000;
  const ProgramRun run = this->run({"-o", "-", map}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  EXPECT_EQ(run.standardOutput, reportOf("Slow"));
}

TEST_F(MapSafetyTest, TheMapReadIsTheMapChecked) {
  UNITNAMES_SKIP_WITHOUT_FORM("map path flipped by a link");
  // The map's path flips between two maps while the program starts, and
  // standard output is appended to the second: only its identity protects
  // it, and what is appended tells which map was read.
  const std::string first = makeNamedMap("first.w3x", "First");
  const std::string second = makeNamedMap("second.w3x", "Second");
  const std::string secondBytes = readFile(second);
  int refused = 0;
  int written = 0;
  for (int round = 0; round < 150; ++round) {
    ProgramRun run;
    {
      const auto linkTo = [](const std::string& target) {
        return [target](const std::string& at) { symlink(target.c_str(), at.c_str()); };
      };
      const Swapper swapper(dir_.file("map.w3x"), {linkTo(first), linkTo(second)});
      RunOptions options;
      options.standardOutput = second;
      run = this->run({"-o", "-", "map.w3x"}, options);
    }
    if (run.exitStatus == 64) {
      ++refused;
      EXPECT_EQ(run.standardError,
                "unitnames: -: standard output is the map itself; the report would be written "
                "into it\n");
      ASSERT_TRUE(readFile(second) == secondBytes);
      continue;
    }
    // The report of the map that was checked, never of the one it is written to.
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    ASSERT_TRUE(readFile(second) == secondBytes + reportOf("First")) << "round " << round;
    ++written;
    writeFile(second, secondBytes);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(written, 0);
}

TEST_F(MapSafetyTest, TheLibrarysOwnPathSyntaxNeverApplies) {
  // StormLib reads "A*B" as the file A with B as its master file, and writes
  // A as B's mirror. The program opens the map itself, so '*' is a byte of
  // the file's name like any other.
  const std::string map = makeNamedMap("map.w3x", "Named");
  const std::string bytes = readFile(map);
  struct Way {
    std::vector<std::string> options;
    std::vector<std::string> environment;
  };
  const Way ways[] = {
      {{}, {}},
      {{"--no-sandbox"}, {}},
      {{}, {"UNITNAMES_TEST_WITHOUT_LANDLOCK=1"}},
  };
  const bool windows = testing::targetSystem() == testing::TargetSystem::kWindows;
  if (!windows) {
    // The archive writer, StormLib too, would take the '*' for its syntax.
    std::filesystem::rename(makeNamedMap("ab.w3x", "Starred"), dir_.file("a*b.w3x"));
  }
  for (const Way& way : ways) {
    RunOptions options;
    options.environment = way.environment;
    std::vector<std::string> arguments = way.options;
    arguments.insert(arguments.end(), {"-o", "map.w3x", "map.w3x*"});
    const ProgramRun run = this->run(arguments, options);
    EXPECT_EQ(run.exitStatus, 1);
    // Windows names hold no '*': the name is refused as the system words it.
    EXPECT_EQ(run.standardError.rfind("unitnames: map.w3x*: cannot open the archive: ", 0), 0u)
        << run.standardError;
    if (!windows) {
      EXPECT_EQ(run.standardError, "unitnames: map.w3x*: cannot open the archive: no such file\n");
    }
    EXPECT_TRUE(readFile(map) == bytes);
    if (windows) continue;
    arguments = way.options;
    arguments.insert(arguments.end(), {"-o", "-", "a*b.w3x"});
    const ProgramRun starred = this->run(arguments, options);
    EXPECT_EQ(starred.exitStatus, 0) << starred.standardError;
    EXPECT_EQ(starred.standardOutput, reportOf("Starred"));
  }
  // Under a prefix that the library reads otherwise (outside the sandbox
  // only), the path goes to it as given: there a '*' is refused.
  expectRefused(run({"--no-sandbox", "-o", "map.w3x", "blk4-file://map.w3x*map.w3x"}),
                "unitnames: blk4-file://map.w3x*map.w3x: a '*' that the archive library would "
                "take for a second file (a master file)");
  EXPECT_EQ(readFile(map), bytes);
}

TEST_F(MapSafetyTest, StandardOutputOntoTheMapIsRefused) {
  const std::string map = makeNamedMap("map.w3x", "Named");
  const std::string bytes = readFile(map);
  std::filesystem::create_directory(dir_.file("folder.w3x"));
  writeFile(dir_.file("folder.w3x/war3map.w3u"), unitData("Named"));
  writeFile(dir_.file("folder.w3x/war3map.wts"), kStringTable);
  struct Case {
    std::string map;
    std::string output;
    std::string what;
  };
  const Case cases[] = {
      {map, map, "the map itself"},
      {"folder.w3x", dir_.file("folder.w3x/war3map.wts"), "war3map.wts of the map folder"},
  };
  for (const Case& c : cases) {
    const std::string before = readFile(c.output);
    RunOptions options;
    options.standardOutput = c.output;
    expectRefused(run({"-o", "-", c.map}, options), "unitnames: -: standard output is " + c.what +
                                                        "; the report would be written into it");
    EXPECT_EQ(readFile(c.output), before);
  }
  EXPECT_EQ(readFile(map), bytes);
  // Appended to another file, it is written as asked.
  RunOptions options;
  options.standardOutput = dir_.file("log.txt");
  writeFile(dir_.file("log.txt"), "before\n");
  EXPECT_EQ(run({"-o", "-", map}, options).exitStatus, 0);
  EXPECT_EQ(readFile(dir_.file("log.txt")), "before\n" + reportOf("Named"));
}

// The bytes of a header of four little-endian words after a signature.
std::string header(const std::string& signature, std::initializer_list<uint32_t> words) {
  std::string bytes = signature;
  for (const uint32_t word : words) {
    char encoded[4];
    encodeFixed32(encoded, word);
    bytes.append(encoded, sizeof encoded);
  }
  return bytes;
}

std::string padded(std::string bytes, size_t size) {
  bytes.resize(size, '\0');
  return bytes;
}

// Writes `bytes` at `offset` of a file that holds nothing else: a hole
// before them, so that a file of 128 MiB costs nothing to write.
void writeAt(const std::string& path, const std::string& bytes, uint64_t offset) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(fseeko(file, static_cast<off_t>(offset), SEEK_SET), 0);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  ASSERT_EQ(std::fclose(file), 0);
}

bool archiveLibraryOpens(const std::string& path) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY, &archive)) return false;
  SFileCloseArchive(archive);
  return true;
}

TEST_F(MapSafetyTest, AReportNeverReplacesAFileTheArchiveLibraryOpens) {
  // As when a glob hands "-ob.w3x" over as an option.
  const std::string map = makeNamedMap("a.w3x", "Named");
  const std::string archive = readFile(makeNamedMap("b.w3x", "Other"));
  ASSERT_EQ(archive.compare(0, 4, "MPQ\x1A"), 0);
  const uint64_t searchEnd = uint64_t{128} << 20;  // where the library stops looking
  const std::string userData = header("MPQ\x1B", {0x1F0, 0x200, 0x10});
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t offset;  // where they lie in the file, a hole before them
    bool opened;      // by the archive library
    bool refused;
  };
  const Case cases[] = {
      {"an archive", archive, 0, true, true},
      {"after a map header", padded("HM3W", 0x200) + archive, 0, true, true},
      {"after 512 bytes", std::string(0x200, 'x') + archive, 0, true, true},
      {"in the last place searched", archive, searchEnd - 0x200, true, true},
      {"after user data", padded(userData, 0x200) + archive, 0, true, true},
      {"after user data, unaligned", header("MPQ\x1B", {0x10, 0x10, 0x10}) + archive, 0, true,
       true},
      {"after user data at 512", padded(userData, 0x200) + archive, 0x200, true, true},
      // Another game's kind of archive, with empty tables: its size is the file's.
      {"an MPK archive",
       padded(header("MPK\x1A", {2000, 0x600, 0x28, 0x28, 0, 0x28, 0, 0, 0}), 0x400), 0x200, true,
       true},
      // Refused though the library would not open it: the check is the wider.
      {"a header of fewer than 32 bytes", padded(header("MPQ\x1A", {0x1F, 0x1000}), 0x400), 0,
       false, true},
      // What the library takes for no archive, and the report may replace.
      {"past the last place searched", archive, searchEnd, false, false},
      {"unaligned, after no user data", archive, 0x10, false, false},
      {"a map header elsewhere", padded("HM3W", 0x400), 0x200, false, false},
      {"a short report", "MPQ", 0, false, false},
      {"a report", "a report\n", 0, false, false},
  };
  const std::string name = "victim.w3x";
  for (const Case& c : cases) {
    writeAt(dir_.file(name), c.bytes, c.offset);
    EXPECT_EQ(archiveLibraryOpens(dir_.file(name)), c.opened) << c.what;
    const std::string before = readFile(dir_.file(name));
    const ProgramRun run = this->run({"-o" + name, map});
    if (c.refused) {
      expectRefused(run, "unitnames: " + name + ": is a map archive; the report would replace it");
      EXPECT_EQ(readFile(dir_.file(name)), before) << c.what;
    } else {
      EXPECT_EQ(run.exitStatus, 0) << c.what << ": " << run.standardError;
      EXPECT_EQ(readFile(dir_.file(name)), reportOf("Named")) << c.what;
    }
  }
}

TEST_F(MapSafetyTest, ANamedPipeIsWrittenWhateverWaitsInIt) {
  UNITNAMES_SKIP_WITHOUT_FORM("named pipe as the report");
  // What waits in a pipe is its writer's and no map: it is neither read nor
  // taken for one, and the report follows it.
  const std::string map = makeNamedMap("map.w3x", "Named");
  const std::string fifo = dir_.file("report.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Held open at both ends, so that no open of it waits.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string waiting = padded("MPQ\x1A", 0x200);
  ASSERT_EQ(write(held, waiting.data(), waiting.size()), static_cast<ssize_t>(waiting.size()));
  const ProgramRun run = this->run({"-o", "report.fifo", map});
  EXPECT_EQ(run.exitStatus, 0) << run.standardError;
  std::string got;
  char bytes[4096];
  for (ssize_t some; (some = read(held, bytes, sizeof bytes)) > 0;) got.append(bytes, some);
  close(held);
  EXPECT_EQ(got, waiting + reportOf("Named"));
}

TEST_F(MapSafetyTest, AMapMustBeAFileOrAFolder) {
  const bool windows = testing::targetSystem() == testing::TargetSystem::kWindows;
  const std::string device = windows ? "NUL" : "/dev/null";
  writeFile(dir_.file("out.txt"), "an earlier report\n");
  const ProgramRun run = this->run({device});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.standardError, "unitnames: " + device +
                                   ": not a file or folder (a map must be a file it can seek, or "
                                   "a map folder)\n");
  EXPECT_EQ(report(), "an earlier report\n");
  if (windows) return;
  // Standard input is a map when it is a file.
  RunOptions options;
  options.standardInput = makeNamedMap("map.w3x", "Named");
  const ProgramRun fromInput = this->run({"-o", "-", "/dev/stdin"}, options);
  EXPECT_EQ(fromInput.exitStatus, 0) << fromInput.standardError;
  EXPECT_EQ(fromInput.standardOutput, reportOf("Named"));
}

TEST_F(MapSafetyTest, AClosedStandardOutputIsNoReport) {
  UNITNAMES_SKIP_WITHOUT_FORM("closed standard output");
  const std::string map = makeNamedMap("map.w3x", "Named");
  RunOptions options;
  options.standardOutput = testing::kClosed;
  // A run of one map and of many alike.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-o", "-", map}, {"-o", "-", map, map}}) {
    const ProgramRun run = this->run(arguments, options);
    EXPECT_EQ(run.exitStatus, 1) << arguments.size();
    EXPECT_EQ(run.standardError,
              "unitnames: -: " +
                  testing::expectedMessage("closed standard output", "standard output is closed") +
                  "\n");
  }
  // Another report goes where it should.
  EXPECT_EQ(this->run({map}, options).exitStatus, 0);
  EXPECT_EQ(report(), reportOf("Named"));
}

// The command lines of the processes whose working folder is `folder`.
std::vector<std::string> processesIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::canonical(folder);
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::filesystem::path cwd = std::filesystem::read_symlink(entry.path() / "cwd", error);
    if (error || cwd != wanted) continue;
    std::string command = readFile((entry.path() / "cmdline").string());
    std::replace(command.begin(), command.end(), '\0', ' ');
    found.push_back(command);
  }
  return found;
}

TEST_F(MapSafetyTest, SignalsEndAWaitForTheReportsReader) {
  UNITNAMES_SKIP_WITHOUT_FORM("named pipe as the report");
  const std::string map = makeNamedMap("map.w3x", "Named");
  ASSERT_EQ(mkfifo(dir_.file("report.fifo").c_str(), 0600), 0);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    RunOptions options;
    options.signal = signal;
    options.signalAfterMilliseconds = 700;  // the map is read by then
    options.timeoutSeconds = 10;
    const ProgramRun run = this->run({"-o", "report.fifo", map}, options);
    EXPECT_FALSE(run.timedOut) << signal;
    EXPECT_EQ(run.signal, signal);
    EXPECT_EQ(run.standardError, "");
  }
  // Ended whole: no process of the program is left behind, waiting for a
  // reader in the run's folder.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(processesIn(dir_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace unitnames
