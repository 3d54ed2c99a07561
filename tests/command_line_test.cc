// The command line of the real executable: options, the report's place, and
// what it refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): SIGPIPE is POSIX
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/program_test.h"
#include "tests/windows_expectations.h"
#include "tools/fixture/json_report_reader.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using fixture::encodeUnitData;
using fixture::stringModification;
using fixture::unitObject;
using testing::fileExists;
using testing::ProgramRun;
using testing::readFile;
using testing::textStreamBytes;
using testing::writeFile;

const std::string kStringTable = "STRING 3\r\n{\r\nWarden of the North,\r\nkeeper\r\n}\r\n";
const std::string kUnitData =
    encodeUnitData(2, {unitObject("hkniA001", {stringModification("unam", "TRIGSTR_003")})},
                   {unitObject("hfoo\0\0\0\0"s, {stringModification("upro", "Sir")})});
// The text form, as the program writes it: a text stream (see
// textStreamBytes()).
const std::string kReport =
    textStreamBytes("\"hkniA001\": unam=Warden of the North,\r\r\nkeeper\r\n\"hfoo\": upro=Sir\n");
const std::string kOldReport = "an earlier report\n";

// Runs in the environment as it is, and with POSIXLY_CORRECT, which stops
// getopt's permutation; the command line must read the same under both.
std::vector<testing::RunOptions> withAndWithoutPosixlyCorrect() {
  testing::RunOptions posixlyCorrect;
  posixlyCorrect.environment = {"POSIXLY_CORRECT=1"};
  return {testing::RunOptions{}, posixlyCorrect};
}

// The reader at the other end of a named pipe, in a thread of its own: it
// reads until the writer is gone, or only `wanted` bytes and then leaves.
class PipeReader {
 public:
  explicit PipeReader(std::string path, size_t wanted = SIZE_MAX)
      : path_(std::move(path)), thread_([this, wanted] { read(wanted); }) {}
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() {
    if (thread_.joinable()) finish();
  }

  // What it read. A reader still waiting for a writer (the run never opened
  // the pipe) is let go by one that writes nothing.
  std::string finish() {
    while (!done_) {
      const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    thread_.join();
    return bytes_;
  }

 private:
  void read(size_t wanted) {
    const int fd = open(path_.c_str(), O_RDONLY);
    if (fd < 0) {
      done_ = true;
      return;
    }
    char block[4096];
    while (bytes_.size() < wanted) {
      const ssize_t count = ::read(fd, block, std::min(sizeof block, wanted - bytes_.size()));
      if (count <= 0) break;
      bytes_.append(block, static_cast<size_t>(count));
    }
    close(fd);
    done_ = true;
  }

  std::string path_;
  std::string bytes_;
  std::atomic<bool> done_{false};
  std::thread thread_;  // last: it starts once the rest is there
};

class CommandLineTest : public testing::ProgramTest {
 protected:
  std::string makeMap(const std::string& name = "map.w3x") {
    return ProgramTest::makeMap({{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}}, name);
  }
};

TEST_F(CommandLineTest, HelpAndVersion) {
  ProgramRun result = run({"--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(
      result.standardOutput.rfind(textStreamBytes("Usage: unitnames [OPTION]... MAP...\n"), 0), 0u);
  // The options, the statuses, and the forms for many maps.
  for (const char* shown :
       {"--output=FILE", "--null", "--format=FORM", "--no-sandbox", "-h, ", "--version", "64",
        "--files0-from=FILE", "--each=TEMPLATE", "--jobs=N", "find maps -name"}) {
    EXPECT_NE(result.standardOutput.find(shown), std::string::npos) << shown;
  }
  // Where the details are: the manual page, and on Windows, which has no
  // man, the README.txt of its package.
  const bool windows = testing::targetSystem() == testing::TargetSystem::kWindows;
  EXPECT_EQ(result.standardOutput.find("README.txt") != std::string::npos, windows);
  EXPECT_EQ(result.standardOutput.find("man unitnames") != std::string::npos, !windows);
  // -h is --help, anywhere; so is /? on Windows.
  std::vector<std::vector<std::string>> others = {{"-h"}, {"-zh"}, {"map.w3x", "-h"}};
  if (testing::targetSystem() == testing::TargetSystem::kWindows) others.push_back({"/?"});
  for (const auto& arguments : others) {
    const ProgramRun other = run(arguments);
    EXPECT_EQ(other.exitStatus, 0) << arguments[0];
    EXPECT_EQ(other.standardOutput, result.standardOutput) << arguments[0];
    EXPECT_EQ(other.standardError, "") << arguments[0];
  }

  result = run({"--version"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput.rfind(textStreamBytes("unitnames " UNITNAMES_VERSION "\n"), 0),
            0u);
  if (testing::targetSystem() == testing::TargetSystem::kWindows) {
    EXPECT_EQ(result.standardOutput,
              textStreamBytes("unitnames " UNITNAMES_VERSION "\nsandbox: none on this system\n"));
  }
  EXPECT_FALSE(fileExists(dir_.file("out.txt")));
}

TEST_F(CommandLineTest, UsageErrorsOpenAndWriteNothing) {
  const std::string map = makeMap();
  struct UsageCase {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string see = " (see 'unitnames --help')";
  const UsageCase cases[] = {
      {{"--bogus", map}, "--bogus: unknown option" + see},
      {{"-x", map}, "-x: unknown option" + see},
      {{"-zq", map}, "-q: unknown option" + see},
      {{"--out=r.txt", map}, "--out: unknown option" + see},  // no abbreviations
      {{"--output"}, "--output: missing file name" + see},
      // After the map options are still options.
      {{map, "--bogus"}, "--bogus: unknown option" + see},
      {{map, "-o", "r.txt", "--form=json"}, "--form: unknown option" + see},
      {{map, "-o"}, "-o: missing file name" + see},
      {{map, "r.txt", "--output"}, "--output: missing file name" + see},
      // Until "--".
      {{"--", map}, ""},
      {{"-z", "--bogus", "--", map}, "--bogus: unknown option" + see},
      {{"-o"}, "-o: missing file name" + see},
      {{"-o", "", map}, "-o: empty file name" + see},
      {{"--output=", map}, "--output: empty file name" + see},
      {{"--format=xml", map}, "--format=xml: unknown format (text or json)" + see},
      {{"--format"}, "--format: missing value (text or json)" + see},
      {{"--null=yes", map}, "--null=yes: this option takes no value" + see},
      {{"--help=all"}, "--help=all: this option takes no value" + see},
      {{"--no-sandbox=no", map}, "--no-sandbox=no: this option takes no value" + see},
      {{"--no-sandbox"}, "MAP: missing after the options" + see},
      {{"-z"}, "MAP: missing after the options" + see},
      {{"-o", "r.txt", "--"}, "MAP: missing after the options" + see},
      {{""}, "MAP: empty file name" + see},
      {{"-z", "", map}, "MAP: empty file name" + see},
      {{"--", ""}, "MAP: empty file name" + see},
      {{map, "", map}, "MAP: empty file name" + see},
      // The options of many maps.
      {{"--files0-from=list", map}, map + ": a map operand cannot come with --files0-from" + see},
      {{"--files0-from"}, "--files0-from: missing file name" + see},
      {{"--each=", map}, "--each: empty file name" + see},
      {{"--each={}.txt", "-o", "r.txt", map, map}, "--each: cannot come with --output" + see},
      {{"-j", "0", map, map}, "-j 0: not a number of jobs (1 to 4096)" + see},
      {{"-j+2", map, map}, "-j +2: not a number of jobs (1 to 4096)" + see},
      {{"--jobs=4097", map, map}, "--jobs 4097: not a number of jobs (1 to 4096)" + see},
      {{map, map, "-j"}, "-j: missing number of jobs" + see},
      // A new map of one map, at -o; nothing that shapes a report or a run of many.
      {{"--apply", map}, "MAP: missing after the options" + see},  // the map is its value
      {{"--apply="}, "--apply: empty file name" + see},
      {{"--apply=t.jsonl", map}, "--apply: needs -o NEW, where the new map goes" + see},
      {{"--apply=t.jsonl", "-o", "-", map},
       "-o -: a new map goes to a file, not to standard output" + see},
      {{"--apply=t.jsonl", "-o", "r.txt", map, map}, map + ": --apply takes exactly one map" + see},
      {{"--apply=t.jsonl", "-o", "r.txt", "--files0-from=list"},
       "--files0-from: cannot come with --apply" + see},
      {{"--apply=t.jsonl", "--each={}.txt", map}, "--each: cannot come with --apply" + see},
      {{"--apply=t.jsonl", "-o", "r.txt", "-j", "2", map},
       "--jobs: cannot come with --apply" + see},
      {{"--apply=t.jsonl", "-o", "r.txt", "-z", map}, "--null: cannot come with --apply" + see},
      {{"--apply=t.jsonl", "-o", "r.txt", "--format=json", map},
       "--format: cannot come with --apply" + see},
      // An argument shown in a message stays on its line.
      {{"--x\x1b[2J\n", map}, "$'--x\\e[2J\\n': unknown option" + see},
  };
  for (const testing::RunOptions& options : withAndWithoutPosixlyCorrect()) {
    for (const UsageCase& c : cases) {
      writeFile(dir_.file("out.txt"), kOldReport);
      const ProgramRun result = run(c.arguments, options);
      if (c.message.empty()) {
        EXPECT_EQ(result.exitStatus, 0) << result.standardError;
        EXPECT_EQ(report(), kReport);
        continue;
      }
      expectFailure(result, 64, "unitnames: " + c.message);
      EXPECT_EQ(report(), kOldReport) << c.message;
      EXPECT_FALSE(fileExists(dir_.file("r.txt"))) << c.message;
    }
  }
}

TEST_F(CommandLineTest, TheReportGoesWhereTheOptionSays) {
  const std::string map = makeMap();
  const std::vector<std::vector<std::string>> forms = {
      {"-o", "chosen.txt", map},
      {"-ochosen.txt", map},
      {"--output", "chosen.txt", map},
      {"--output=chosen.txt", map},
      {"-o", "first.txt", "--output=chosen.txt", map},  // the last one counts
      {"-zo", "chosen.txt", "--format=text", map},      // bundled, with -z
      {"--no-sandbox", "-o", "chosen.txt", map},
      // After the map, as GNU programs take them.
      {map, "-o", "chosen.txt"},
      {map, "--output=chosen.txt"},
      {"-o", "first.txt", map, "-ochosen.txt"},
      {"--format=text", map, "-zo", "chosen.txt"},
      {map, "--no-sandbox", "--output", "chosen.txt", "--"},
  };
  for (const testing::RunOptions& options : withAndWithoutPosixlyCorrect()) {
    for (const auto& arguments : forms) {
      writeFile(dir_.file("chosen.txt"), kOldReport);
      const ProgramRun result = run(arguments, options);
      const std::string shown = arguments[0] + " " + arguments[1];
      EXPECT_EQ(result.exitStatus, 0) << shown << ": " << result.standardError;
      EXPECT_EQ(result.standardError, "") << shown;
      const bool zeroEnded =
          std::find(arguments.begin(), arguments.end(), "-zo") != arguments.end();
      const std::string expected =
          !zeroEnded
              ? kReport
              : "\"hkniA001\": unam=Warden of the North,\r\r\nkeeper\r\0\"hfoo\": upro=Sir\0"s;
      EXPECT_EQ(report("chosen.txt"), expected) << shown;
      EXPECT_FALSE(fileExists(dir_.file("out.txt"))) << shown;
      EXPECT_FALSE(fileExists(dir_.file("first.txt"))) << shown;
    }
  }
}

// A word in single quotes, for sh: every byte stands for itself.
std::string shellWord(const std::string& bytes) {
  std::string quoted = "'";
  for (const char c : bytes) quoted += c == '\'' ? "'\\''"s : std::string(1, c);
  return quoted + "'";
}

// The batch form that --help shows does what it says: every map under
// maps/, archives and folders, blanks in their paths, gets its report
// beside it.
TEST_F(CommandLineTest, TheBatchFormsOfTheHelpExportEveryMap) {
  std::string help = run({"--help"}).standardOutput;
  help.erase(std::remove(help.begin(), help.end(), '\r'), help.end());
  const size_t each = help.find("find maps -name '*.w3x' -print0 | unitnames");
  ASSERT_NE(each, std::string::npos) << help;
  const std::string findEach = help.substr(each, help.find('\n', each) - each);

  // "unitnames" on PATH, as a user has it.
  std::filesystem::create_directory(dir_.file("bin"));
  std::string wrapper = "#!/bin/sh\nexec";
  for (const std::string& word : testing::unitnamesCommand()) wrapper += " " + shellWord(word);
  writeFile(dir_.file("bin/unitnames"), wrapper + " \"$@\"\n");
  std::filesystem::permissions(dir_.file("bin/unitnames"), std::filesystem::perms::owner_all);
  testing::RunOptions options;
  options.workingDirectory = dir_.path();
  options.environment = {"PATH=" + dir_.file("bin") + ":" + std::getenv("PATH")};

  std::filesystem::create_directories(dir_.file("maps/sub folder/Arena.w3x"));
  makeMap("maps/a.w3x");
  makeMap("maps/sub folder/b c.w3x");
  writeFile(dir_.file("maps/sub folder/Arena.w3x/war3map.w3u"), kUnitData);
  writeFile(dir_.file("maps/sub folder/Arena.w3x/war3map.wts"), kStringTable);
  const std::string maps[] = {"maps/a.w3x", "maps/sub folder/b c.w3x", "maps/sub folder/Arena.w3x"};
  for (const std::string& form : {findEach}) {
    const ProgramRun batch = testing::runProgram("/bin/sh", {"-c", form}, options);
    EXPECT_EQ(batch.exitStatus, 0) << form << ": " << batch.standardError;
    for (const std::string& map : maps) {
      EXPECT_EQ(report(map + ".names.txt"), kReport) << form << ": " << map;
      std::filesystem::remove(dir_.file(map + ".names.txt"));
    }
  }
}

// A path with a line feed or a terminal's escape in it is shown in the
// shell's $'...' form, so that each message stays one line.
TEST_F(CommandLineTest, PathsWithControlBytesStayOnTheirLine) {
  const std::string map = dir_.file("no\nsuch\x1b[1m.w3x");
  const std::string shownMap = "$'" + dir_.file("no\\nsuch\\e[1m.w3x") + "'";
  expectFailure(run({map}), 1,
                "unitnames: " + shownMap + ": cannot open the archive: " +
                    testing::expectedMessage("map path with control bytes", "no such file"));
  expectFailure(run({"-o", "missing\t'folder'/r.txt", makeMap()}), 1,
                R"(unitnames: $'missing\t\'folder\'/r.txt': )" +
                    testing::expectedMessage("report path with control bytes", "no such file"));
}

TEST_F(CommandLineTest, TheReportOnStandardOutput) {
  const ProgramRun result = run({"-o", "-", makeMap()});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, kReport);
  EXPECT_EQ(result.standardError, "");
  EXPECT_FALSE(fileExists(dir_.file("out.txt")));
  EXPECT_FALSE(fileExists(dir_.file("-")));
}

TEST_F(CommandLineTest, MapsWhoseNamesLookLikeOptions) {
  makeMap("-z.w3x");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--", "-z.w3x"}, std::vector<std::string>{"./-z.w3x"}}) {
    std::filesystem::remove(dir_.file("out.txt"));
    const ProgramRun result = run(arguments);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(report(), kReport);
  }
}

TEST_F(CommandLineTest, AChosenReportFollowsTheRulesOfOutTxt) {
  // Created only after the map was read: a read failure leaves it untouched.
  writeFile(dir_.file("chosen.txt"), kOldReport);
  expectFailure(
      run({"-o", "chosen.txt", dir_.file("missing.w3x")}), 1,
      "unitnames: " + dir_.file("missing.w3x") + ": cannot open the archive: no such file");
  EXPECT_EQ(report("chosen.txt"), kOldReport);

  // Its errors name it as given.
  const std::string map = makeMap();
  expectFailure(run({"-o", "no/such/dir.txt", map}), 1, "unitnames: no/such/dir.txt: no such file");
  expectFailure(run({"--output=/dev/full", map}), 1,
                "unitnames: /dev/full: no space left on the device");
  std::filesystem::create_directory(dir_.file("folder"));
  expectFailure(
      run({"-o", "folder", map}), 1,
      "unitnames: folder: " + testing::expectedMessage("report is a folder", "is a folder"));
}

TEST_F(CommandLineTest, NamesTooLongForTheFileSystemFailWhole) {
  // 255 bytes is the most a name may have; a longer one that begins with
  // such a name fails, and never reaches that name's file.
  const std::string longest(255, 'c');
  writeFile(dir_.file(longest), kOldReport);
  const std::string folder(255, 'f');
  std::filesystem::create_directory(dir_.file(folder));
  const std::string tooLong = testing::expectedMessage("name too long", "file name too long");
  const std::string map = makeMap();
  for (const std::string& chosen : {longest + "XYZ.txt", folder + "XYZ/r.txt"}) {
    std::string line = "unitnames: ";
    line.append(chosen).append(": ").append(tooLong);
    expectFailure(run({"-o", chosen, map}), 1, line);
  }
  EXPECT_EQ(readFile(dir_.file(longest)), kOldReport);
  EXPECT_FALSE(fileExists(dir_.file(folder + "/r.txt")));
  std::filesystem::rename(map, dir_.file(longest));
  expectFailure(run({longest + "XYZ.w3x"}), 1,
                "unitnames: " + longest + "XYZ.w3x: cannot open the archive: " + tooLong);
  EXPECT_FALSE(fileExists(dir_.file("out.txt")));
}

TEST_F(CommandLineTest, TheReportThroughAPipe) {
  UNITNAMES_SKIP_WITHOUT_FORM("named pipe as the report");
  const std::string map = makeMap();
  const std::string pipe = dir_.file("report.fifo");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Named, and as standard output that is the pipe: by its name and by "-".
  struct PipeCase {
    std::vector<std::string> arguments;
    bool onStandardOutput;
  };
  const PipeCase cases[] = {
      {{"-o", "report.fifo", map}, false},
      {{"-o", "/dev/stdout", map}, true},
      {{"-o", "-", map}, true},
  };
  for (const PipeCase& c : cases) {
    PipeReader reader(pipe);
    testing::RunOptions options;
    if (c.onStandardOutput) options.standardOutput = pipe;
    options.timeoutSeconds = 30;
    const ProgramRun result = run(c.arguments, options);
    EXPECT_EQ(result.exitStatus, 0) << c.arguments[1] << ": " << result.standardError;
    EXPECT_EQ(result.standardError, "") << c.arguments[1];
    EXPECT_EQ(reader.finish(), kReport) << c.arguments[1];
  }
  // A reader that leaves early ends the program by SIGPIPE, silently: a
  // report far larger than what the pipe holds.
  const std::string bigName(size_t{4} << 20, 'x');
  const std::string bigMap = ProgramTest::makeMap(
      {{"war3map.w3u",
        encodeUnitData(2, {unitObject("hkniA001", {stringModification("unam", bigName)})}, {})},
       {"war3map.wts", kStringTable}},
      "big.w3x");
  PipeReader reader(pipe, 10);
  testing::RunOptions options;
  options.standardOutput = pipe;
  options.timeoutSeconds = 30;
  const ProgramRun result = run({"-o", "-", bigMap}, options);
  EXPECT_EQ(reader.finish(), "\"hkniA001\"");
  if (testing::targetSystem() == testing::TargetSystem::kNode) {
    // Node ignores SIGPIPE, and cannot end by it: the status says it.
    EXPECT_EQ(result.exitStatus, 128 + SIGPIPE);
  } else {
    EXPECT_EQ(result.signal, SIGPIPE);
  }
  EXPECT_EQ(result.standardError, "");
}

// The native program's words for an error outside its own table: the C
// library's, with the system's number.
std::string systemErrorWords(int error) {
  std::string words = std::strerror(error);
  words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words + " (error " + std::to_string(error) + ")";
}

TEST_F(CommandLineTest, ADeviceThatRefusesTheReportFailsInTheSystemsWords) {
  UNITNAMES_SKIP_WITHOUT_FORM("device that refuses the report");
#ifdef EBADFD
  // A tun device that was given no interface takes no write (EBADFD), an
  // error for which the program has no words of its own.
  const std::string device = "/dev/net/tun";
  if (access(device.c_str(), W_OK) != 0) GTEST_SKIP() << device << " cannot be written here";
  expectFailure(run({"-o", device, makeMap()}), 1,
                "unitnames: " + device + ": " + systemErrorWords(EBADFD));
#else
  GTEST_SKIP() << "no EBADFD on this system";
#endif
}

TEST_F(CommandLineTest, ReportsAndFolderMapsUnderNamesBeyondOneCodePage) {
  // Names in Chinese and Japanese, with blanks: on Windows beyond the ANSI
  // code page of most systems, so they open only as UTF-16 paths.
  const std::string map = makeMap("地图 フォルダ.w3x");
  const std::string folderMap = dir_.file("中文 フォルダ.w3x");
  std::filesystem::create_directory(folderMap);
  writeFile(folderMap + "/war3map.w3u", kUnitData);
  writeFile(folderMap + "/war3map.wts", kStringTable);
  std::filesystem::create_directory(dir_.file("报告 レポート"));
  for (const std::string& source : {map, folderMap}) {
    const std::string chosen = "报告 レポート/名前 一覧.txt";
    std::filesystem::remove(dir_.file(chosen));
    const ProgramRun result = run({"-o", chosen, source});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(report(chosen), kReport) << source;
  }
  // Its errors name it in the bytes it was given.
  expectFailure(run({"-o", "没有/报告.txt", map}), 1, "unitnames: 没有/报告.txt: no such file");
  expectFailure(run({"-o", "地图 フォルダ.w3x", map}), 64,
                "unitnames: 地图 フォルダ.w3x: is the map itself; the report would replace it");
}

TEST_F(CommandLineTest, AReportThatWouldReplaceTheMapIsRefused) {
  const std::string map = makeMap();
  const std::string bytes = readFile(map);
  std::filesystem::create_symlink(map, dir_.file("link.txt"));
  std::filesystem::create_hard_link(map, dir_.file("hard.txt"));
  struct RefusedCase {
    std::vector<std::string> arguments;
    std::string reportPath;
  };
  const RefusedCase cases[] = {
      {{"-o", map, map}, map},
      {{"-o", "map.w3x", map}, "map.w3x"},
      {{"-o", "link.txt", map}, "link.txt"},
      {{"-o", "hard.txt", "link.txt"}, "hard.txt"},
  };
  for (const RefusedCase& c : cases) {
    expectFailure(
        run(c.arguments), 64,
        "unitnames: " + c.reportPath + ": is the map itself; the report would replace it");
    EXPECT_EQ(readFile(map), bytes);
  }
  // The default report too: a map named out.txt in the current directory.
  std::filesystem::rename(map, dir_.file("out.txt"));
  expectFailure(run({"out.txt"}), 64,
                "unitnames: out.txt: is the map itself; the report would replace it");
  EXPECT_EQ(readFile(dir_.file("out.txt")), bytes);
}

TEST_F(CommandLineTest, RecordsAScriptCanSplit) {
  // Texts of several lines, control bytes, bytes that are not UTF-8, and a
  // table text cut at its zero byte.
  const std::string table =
      "STRING 1\r\n{\r\nT\xC3\xA9l\xC3\xA9ph\\ \"quoted\"\r\nline two\r\n}\r\n"
      "STRING 2\r\n{\r\ncut\0off\r\n}\r\n"s;
  const std::string units = encodeUnitData(
      3,
      {unitObject("hf\xFF\xFE"
                  "A001",
                  {stringModification("unam", "TRIGSTR_001")})},
      {unitObject("hkni\0\0\0\0"s, {stringModification("upro", "\x01\x1F\t\xE0\x80\x80"),
                                    stringModification("unam", "TRIGSTR_002"),
                                    stringModification("upro", "TRIGSTR_3")})});
  // JSON also names the number of a referenced text, and whether the table
  // lacks it.
  struct Expected {
    std::string identity, field, text;
    std::optional<int32_t> trigstr;
    bool missing;
  };
  const std::vector<Expected> expected = {
      {"hf\xFF\xFE"
       "A001",
       "unam", "T\xC3\xA9l\xC3\xA9ph\\ \"quoted\"\r\r\nline two\r", 1, false},
      {"hkni", "upro", "\x01\x1F\t\xE0\x80\x80", {}, false},
      {"hkni", "unam", "cut", 2, false},
      {"hkni", "upro", "", 3, true},
  };
  const std::vector<fixture::ArchiveEntry> entries = {{"war3map.w3u", units},
                                                      {"war3map.wts", table}};
  const std::string archive = ProgramTest::makeMap(entries, "records.w3x");
  const std::string folder = dir_.file("records-folder.w3x");
  std::filesystem::create_directory(folder);
  for (const auto& entry : entries) writeFile(folder + "/" + entry.name, entry.data);

  struct Form {
    std::vector<std::string> options;
    bool json;
    char recordEnd;
  };
  const Form forms[] = {
      {{"-z"}, false, '\0'},
      {{"--null", "--format=text"}, false, '\0'},
      {{"--format=json"}, true, '\n'},
      {{"--format", "json", "-z"}, true, '\0'},
  };
  for (const std::string& map : {archive, folder}) {
    for (const Form& form : forms) {
      std::vector<std::string> arguments = form.options;
      arguments.insert(arguments.end(), {"-o", "-", map});
      const ProgramRun result = run(arguments);
      ASSERT_EQ(result.exitStatus, 0) << result.standardError;
      std::vector<std::string_view> records;
      ASSERT_TRUE(fixture::splitRecords(result.standardOutput, form.recordEnd, &records));
      ASSERT_EQ(records.size(), expected.size()) << form.options[0] << " " << map;
      for (size_t i = 0; i < records.size(); ++i) {
        fixture::ReportRecord record;
        if (form.json) {
          ASSERT_EQ(fixture::readJsonRecord(records[i], &record), "") << records[i];
          EXPECT_EQ(record.identityInBase64, i == 0);
          EXPECT_EQ(record.textInBase64, i == 1);
          EXPECT_EQ(record.trigstr, expected[i].trigstr) << records[i];
          EXPECT_EQ(record.missing, expected[i].missing) << records[i];
        } else {
          record.identity = expected[i].identity;
          record.field = expected[i].field;
          record.text = expected[i].text;
          EXPECT_EQ(records[i], fixture::textLineOf(record));
        }
        EXPECT_EQ(record.identity, expected[i].identity);
        EXPECT_EQ(record.field, expected[i].field);
        EXPECT_EQ(record.text, expected[i].text);
      }
    }
  }
}

}  // namespace
}  // namespace unitnames
