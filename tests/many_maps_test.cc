// Many maps in one run: each map's records, in the maps' order and named by
// their map, exactly those of its own run; each map's outcome; the reports
// of --each; the list read as it arrives; the progress line on a terminal.

#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/archive_kinds.h"
#include "tests/damaged_archives.h"
#include "tests/program_test.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using testing::ProgramRun;
using testing::readFile;
using testing::writeFile;

// Builds a small set of maps in a scratch folder, runs the program on several at once, and
// compares the result with what separate runs on the same maps give. The expectations are mostly
// computed, not written out: expectedOf runs each map alone and rewrites its output into the form
// a batch must have, and expectRunOf holds batches with different job counts against that. The
// remaining tests drive the program through a shell pipeline, GNU parallel, signals and a
// pseudo-terminal, where the timing or the kind of output matters. They all start from the maps
// that SetUp makes, and missing.w3x is a name that is deliberately never created.
const std::string kStringTable = "STRING 12\r\n{\r\nCaptain\r\nof two lines\r\n}\r\n";
// TRIGSTR_012 points at string 12 of the table above. The single unit has two modifications and so
// gives two records, which is where the "records":2 in the tests below comes from.
const std::string kUnitData = fixture::encodeUnitData(
    2,
    {fixture::unitObject("hfooA000", {fixture::stringModification("unam", "TRIGSTR_012"),
                                      fixture::stringModification("upro", "Sir")})},
    {});

// The reference is to an element of the shared table, not a copy. An unknown name throws, so a
// mistyped kind cannot pass for another one.
const testing::ArchiveKind& kindNamed(const std::string& name) {
  for (const testing::ArchiveKind& kind : testing::kArchiveKinds) {
    if (name == kind.name) return kind;
  }
  throw std::invalid_argument("no archive kind " + name);
}

// The end character closes a part rather than separating two: "a\nb\n" gives two parts, not three.
// Empty parts in the middle are kept, an unclosed last part is kept too, and empty input gives an
// empty vector, so callers must check before they use front() or back().
std::vector<std::string> split(const std::string& bytes, char end) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(bytes);
  while (std::getline(in, part, end)) parts.push_back(part);
  return parts;
}

// Escapes quotes and backslashes alone. Control characters and bytes that are not UTF-8 pass
// through unchanged, so maps given to expectedOf need plain names.
std::string jsonString(const std::string& bytes) {
  std::string quoted = "\"";
  for (const char c : bytes) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A line on stderr as the program keeps it, without the text stream's CR.
std::string withoutLineEnd(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

class ManyMapsTest : public testing::ProgramTest {
 protected:
  void SetUp() override {
    makeMap({{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}}, "good.w3x");
    // The unit data stops three bytes short while its string table stays whole.
    makeMap(
        {{"war3map.w3u", kUnitData.substr(0, kUnitData.size() - 3)}, {"war3map.wts", kStringTable}},
        "early.w3x");
    writeFile(dir_.file("text.w3x"), "not an archive\n");
    // A map folder rather than an archive, though its name ends like one. It holds the same two
    // files as good.w3x, so the two maps give equal reports.
    std::filesystem::create_directory(dir_.file("Arena.w3x"));
    writeFile(dir_.file("Arena.w3x/war3map.w3u"), kUnitData);
    writeFile(dir_.file("Arena.w3x/war3map.wts"), kStringTable);
  }

  // A map that the archive library does not survive, read in a process of
  // its own per map where the system has them.
  void makeCrashingMaps() {
    // One scratch archive serves both kinds. The first is read back and its damaged copy written
    // before the second overwrites it, so the order of these steps matters.
    const std::string good = dir_.file("kind.tmp");
    ASSERT_EQ(testing::writeGoodArchive(good, kindNamed("v4_zlib")), "");
    writeFile(dir_.file("crash.w3x"),
              testing::damaged(readFile(good), testing::Damage::kFlip, 5528));
    ASSERT_EQ(testing::writeGoodArchive(good, kindNamed("v1_bzip2")), "");
    writeFile(dir_.file("hang.w3x"),
              testing::damaged(readFile(good), testing::Damage::kFlip, 1001));
  }

  struct Expected {
    std::string records;
    // Sorted because workers may finish in another order from the maps'. Only standard output has
    // to follow the order of the list.
    std::vector<std::string> lines;  // on stderr, sorted
    // Counts runs that exit with 1, once for each time the map is listed.
    int failed = 0;
    // Set by any run that exits with 2. Such a map is not counted as failed.
    bool early = false;
  };

  // What a run of `maps` must give: each map's own run's records, named by
  // the map, then (JSON) its outcome; its line on stderr.
  Expected expectedOf(const std::vector<std::string>& maps, const std::vector<std::string>& form) {
    const bool json = std::find(form.begin(), form.end(), "--format=json") != form.end();
    // Records end in a newline in JSON and in a NUL otherwise, so a form without --format=json has
    // to contain -z for the split to work.
    const char end = json ? '\n' : '\0';
    Expected expected;
    for (const std::string& map : maps) {
      std::vector<std::string> arguments = {"-o", "-"};
      arguments.insert(arguments.end(), form.begin(), form.end());
      // The "--" ends the options, so the map is taken as a path whatever it begins with.
      arguments.insert(arguments.end(), {"--", map});
      const ProgramRun single = run(arguments);
      const std::vector<std::string> records = split(single.standardOutput, end);
      for (const std::string& record : records) {
        if (json) {
          expected.records += "{\"map\":" + jsonString(map) + ",";
          // Drops the record's own opening brace, since the map's field has already opened the
          // object: {"id":... becomes {"map":"good.w3x","id":... . An empty record would make
          // substr throw.
          expected.records += record.substr(1);
        } else {
          expected.records += map + ": ";
          expected.records += record;
        }
        expected.records += end;
      }
      std::string message;
      // All that a single run writes to stderr is taken as one line. It is stored with its
      // "unitnames: " prefix, which is cut only afterwards, because the JSON outcome carries the
      // message without it.
      if (!single.standardError.empty()) {
        message = withoutLineEnd(single.standardError);
        expected.lines.push_back(message);
        message.erase(0, std::string("unitnames: ").size());
      }
      if (json) {
        // The outcome follows the map's records even when there are none, and has a message only
        // when the status is not 0.
        expected.records +=
            "{\"map\":" + jsonString(map) + ",\"status\":" + std::to_string(single.exitStatus) +
            ",\"records\":" + std::to_string(records.size()) +
            (single.exitStatus != 0 ? ",\"message\":" + jsonString(message) : "") + "}\n";
      }
      if (single.exitStatus == 1) ++expected.failed;
      if (single.exitStatus == 2) expected.early = true;
    }
    std::sort(expected.lines.begin(), expected.lines.end());
    return expected;
  }

  // The single runs are made once and every job count is compared with them, so a difference
  // between two job counts shows up as a failure of one.
  void expectRunOf(const std::vector<std::string>& maps, const std::vector<std::string>& form,
                   const std::vector<std::string>& jobs) {
    const Expected expected = expectedOf(maps, form);
    for (const std::string& j : jobs) {
      std::vector<std::string> arguments = {"-o", "-", "-j", j};
      arguments.insert(arguments.end(), form.begin(), form.end());
      arguments.insert(arguments.end(), maps.begin(), maps.end());
      const ProgramRun batch = run(arguments);
      const std::string shown = "-j " + j + " " + (form.empty() ? "" : form[0]);
      EXPECT_EQ(batch.standardOutput, expected.records) << shown;
      // A failed map outranks one that ended early: with failed = 2 and early = true the batch
      // must exit with 1, and 2 is left for batches where nothing failed.
      EXPECT_EQ(batch.exitStatus, expected.failed > 0 ? 1 : expected.early ? 2 : 0) << shown;
      std::vector<std::string> lines;
      for (const std::string& line : split(batch.standardError, '\n')) {
        lines.push_back(withoutLineEnd(line));
      }
      // Stops here if stderr was empty, because back() and pop_back() below need an element.
      ASSERT_FALSE(lines.empty()) << shown;
      // The summary has to be the very last line, so it is checked and removed before sorting
      // would lose its place. It is expected even when no map failed.
      EXPECT_EQ(lines.back(), "unitnames: " + std::to_string(expected.failed) + " of " +
                                  std::to_string(maps.size()) + " maps failed")
          << shown;
      lines.pop_back();
      std::sort(lines.begin(), lines.end());
      EXPECT_EQ(lines, expected.lines) << shown;
    }
  }
};

// good.w3x is listed twice on purpose: a repeated map is read and reported each time, and counts
// twice in the total of six.
TEST_F(ManyMapsTest, EachMapHasItsOwnRecordsAndOutcomeWhateverTheJobs) {
  const std::vector<std::string> maps = {"good.w3x", "early.w3x", "missing.w3x",
                                         "text.w3x", "Arena.w3x", "good.w3x"};
  for (const auto& form : {std::vector<std::string>{"--format=json"}, {"-z"}}) {
    expectRunOf(maps, form, {"1", "8"});
  }
}

// A fault or a hang in one map's reader fails that map alone; with -j 1 the
// maps after a crash are read in turn by the same map process.
TEST_F(ManyMapsTest, AMapThatCrashesOrHangsItsReaderFailsAlone) {
  makeCrashingMaps();
  expectRunOf({"good.w3x", "crash.w3x", "hang.w3x", "Arena.w3x"}, {"--format=json"}, {"8"});
  expectRunOf({"crash.w3x", "good.w3x", "crash.w3x", "Arena.w3x"}, {"--format=json"}, {"1"});
}

TEST_F(ManyMapsTest, AReportPerMapIsASingleRunsReport) {
  // A map that cannot be read must leave the report already at its place as it was; the last check
  // of this test looks for this text.
  writeFile(dir_.file("missing.w3x.names.txt"), "an earlier report\n");
  // The slash after Arena.w3x is dropped before the name goes into the template. Otherwise the
  // report would land inside the map folder as .names.txt.
  const ProgramRun batch =
      run({"--each={}.names.txt", "good.w3x", "Arena.w3x/", "missing.w3x", "early.w3x"});
  EXPECT_EQ(batch.exitStatus, 1) << batch.standardError;
  for (const std::string map : {"good.w3x", "Arena.w3x", "early.w3x"}) {
    run({"-o", "single.txt", map});
    EXPECT_EQ(report(map + ".names.txt"), report("single.txt")) << map;
  }
  EXPECT_FALSE(testing::fileExists(dir_.file("Arena.w3x/.names.txt")));
  EXPECT_EQ(report("missing.w3x.names.txt"), "an earlier report\n");
}

// Reports that would meet are refused before any map is read; met later,
// in a list, they fail that map and the run goes on.
TEST_F(ManyMapsTest, ReportsThatWouldMeetAreRefused) {
  // A real archive lying exactly where "{}.txt" would put the report of good.w3x.
  std::filesystem::copy_file(dir_.file("good.w3x"), dir_.file("good.w3x.txt"));
  struct Case {
    std::vector<std::string> arguments;
    std::string line;
  };
  // In turn: one folder spelt two ways, a template without {} shared by two maps, a report path
  // that holds an archive, and a report path that is another map of the same run.
  const Case cases[] = {
      {{"--each={}.txt", "Arena.w3x", "./Arena.w3x/"},
       "unitnames: ./Arena.w3x.txt: is the report of both Arena.w3x and ./Arena.w3x/"},
      {{"--each=names.txt", "Arena.w3x", "early.w3x"},
       "unitnames: names.txt: is the report of both Arena.w3x and early.w3x"},
      {{"--each={}.txt", "Arena.w3x", "good.w3x"},
       "unitnames: good.w3x.txt: is a map archive; the report would replace it"},
      {{"--each=good.w3x", "Arena.w3x", "good.w3x"},
       "unitnames: good.w3x: is the map good.w3x of this run; the report of Arena.w3x would "
       "replace it"},
  };
  for (const Case& c : cases) {
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.exitStatus, 64) << c.line;
    EXPECT_EQ(withoutLineEnd(result.standardError), c.line);
    // Arena.w3x comes first in each case, so its report would be there if any map had been handled
    // before the refusal.
    EXPECT_FALSE(testing::fileExists(dir_.file("Arena.w3x.txt"))) << c.line;
    EXPECT_FALSE(testing::fileExists(dir_.file("names.txt"))) << c.line;
  }
  // The s suffix keeps the NULs inside the literal; as a plain C string it would end after the
  // first path. A name starting with a digit from 0 to 7 could not follow \0 directly, as the
  // digit would join the escape.
  writeFile(dir_.file("list"), "Arena.w3x\0./Arena.w3x\0good.w3x\0"s);
  // With -j 1 the first report is there when the second map is taken.
  for (const std::string jobs : {"1", "8"}) {
    const ProgramRun listed = run({"-j", jobs, "--each={}.names", "--files0-from=list"});
    EXPECT_EQ(listed.exitStatus, 1) << jobs;
    // The added newline guarantees at least one part, so front() is valid even when stderr is
    // empty.
    EXPECT_EQ(split(listed.standardError + "\n", '\n').front(),
              "unitnames: ./Arena.w3x.names: is the report of Arena.w3x too")
        << jobs;
    EXPECT_EQ(report("good.w3x.names"), report("Arena.w3x.names")) << jobs;
  }
}

// The list is read as its paths come: the second is written only once the
// first map's outcome is out, as a pipeline's step would.
TEST_F(ManyMapsTest, TheListIsReadAsItArrives) {
  if (testing::targetSystem() == testing::TargetSystem::kWindows) GTEST_SKIP() << "no sh there";
  std::string command;
  for (const std::string& word : testing::unitnamesCommand()) command += "'" + word + "' ";
  // The loop waits for the first outcome for at most 600 rounds of 0.05 s, about 30 s, and
  // seen.txt is written only if it came in time. The second printf begins with a NUL right after
  // the one that closed good.w3x, which makes map 2 an empty name; Arena.w3x is left without a
  // closing NUL, so an unterminated last path is covered too.
  const std::string script =
      "{ printf 'good.w3x\\0'; i=0; "
      "while ! grep -q status out.jsonl 2>/dev/null && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); "
      "done; "
      "[ $i -lt 600 ] && echo seen > seen.txt; printf '\\0Arena.w3x'; } | " +
      command + "--files0-from=- --format=json -o out.jsonl";
  testing::RunOptions options;
  options.workingDirectory = dir_.path();
  const ProgramRun piped = testing::runProgram("/bin/sh", {"-c", script}, options);
  EXPECT_EQ(piped.exitStatus, 1);
  EXPECT_TRUE(testing::fileExists(dir_.file("seen.txt")));
  const std::vector<std::string> lines = split(report("out.jsonl"), '\n');
  // Two records and an outcome for good.w3x, an outcome alone for the empty name, then two records
  // and an outcome for Arena.w3x: 3 + 1 + 3.
  ASSERT_EQ(lines.size(), 7u) << report("out.jsonl");
  EXPECT_EQ(lines[2], R"({"map":"good.w3x","status":0,"records":2})");
  EXPECT_EQ(lines[3], R"({"map":"","status":1,"records":0,"message":"-: map 2: empty file name"})");
  EXPECT_EQ(lines[6], R"({"map":"Arena.w3x","status":0,"records":2})");
  EXPECT_EQ(split(piped.standardError, '\n').back(), "unitnames: 1 of 3 maps failed");
}

// GNU parallel splits a zero-ended list into blocks and runs a many-maps
// run on each: every map's records and its outcome, together, whatever the
// split.
TEST_F(ManyMapsTest, GnuParallelRunsTheListInBlocks) {
  if (testing::targetSystem() == testing::TargetSystem::kWindows) GTEST_SKIP() << "no sh there";
  std::vector<std::string> maps;
  for (int i = 0; i < 4; ++i) {
    for (const std::string map : {"good.w3x", "early.w3x", "text.w3x", "Arena.w3x"}) {
      const std::string copy = "copy" + std::to_string(i) + "-" + map;
      // copy rather than copy_file, because Arena.w3x is a folder and its files have to come
      // along. The number in each name keeps the maps distinct, which the lookup by name below
      // relies on.
      std::filesystem::copy(dir_.file(map), dir_.file(copy));
      maps.push_back(copy);
    }
  }
  maps.emplace_back("missing.w3x");
  std::string list;
  // Appending the character '\0' adds a NUL; the string literal "\0" would add nothing.
  for (const std::string& map : maps) list += map + '\0';
  writeFile(dir_.file("list"), list);
  std::string command;
  for (const std::string& word : testing::unitnamesCommand()) command += "'" + word + "' ";
  testing::RunOptions options;
  options.workingDirectory = dir_.path();
  options.standardInput = dir_.file("list");
  // The four names of one round take 62 bytes with their NULs, and the whole list 260, so blocks
  // of 60 bytes spread it over several runs.
  const ProgramRun piped =
      testing::runProgram("parallel",
                          {"--will-cite", "--pipe", "--recend", "\\0", "--block", "60", "-j", "3",
                           command + "--files0-from=- --format=json -o -"},
                          options);
  // The exit status of parallel reflects how many of its jobs failed, which depends on where the
  // blocks fall, so no exact value is expected.
  ASSERT_NE(piped.exitStatus, -1) << piped.standardError;
  // Each map's part of the output, from its first record to its outcome.
  std::map<std::string, std::string> parts;
  std::string part;
  for (const std::string& line : split(piped.standardOutput, '\n')) {
    part += line + "\n";
    if (line.find("\"status\":") == std::string::npos) continue;
    // The 7 is the length of "map":" with its quotes, so the name runs from there to the next
    // quote. This holds because none of these names needs escaping.
    const size_t start = line.find(R"("map":")") + 7;
    const std::string map = line.substr(start, line.find('"', start) - start);
    EXPECT_EQ(parts.count(map), 0u) << map;
    parts[map] = part;
    part.clear();
  }
  // Anything left over would be records that no outcome followed.
  EXPECT_EQ(part, "");
  ASSERT_EQ(parts.size(), maps.size()) << piped.standardOutput << piped.standardError;
  for (const std::string& map : maps) {
    EXPECT_EQ(parts[map], expectedOf({map}, {"--format=json"}).records) << map;
  }
}

#ifdef __linux__
// A signal that ends a run of one map ends a run of many the same way, every
// map's process and worker ended first: none is left behind.
TEST_F(ManyMapsTest, ASignalEndsTheRunAndEveryReader) {
  if (testing::targetSystem() == testing::TargetSystem::kWindows) GTEST_SKIP() << "POSIX signals";
  makeCrashingMaps();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    testing::RunOptions options;
    options.signal = signal;
    // good.w3x can finish while the three hanging maps are still being read, so the signal arrives
    // with several readers at work.
    options.signalOnOutput = "\"status\"";
    options.timeoutSeconds = 30;
    const ProgramRun run = this->run(
        {"--format=json", "-o", "-", "-j", "4", "good.w3x", "hang.w3x", "hang.w3x", "hang.w3x"},
        options);
    EXPECT_FALSE(run.timedOut) << signal;
    EXPECT_EQ(run.signal, signal);
    // Leaves processes that are just ending a moment to disappear from /proc.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> left;
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(dir_.path());
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      // Leftover processes are recognised by their working folder, compared in canonical form
      // because the link in /proc holds the resolved path. Entries that are not processes, have
      // just gone or may not be read set the error and are passed over.
      if (std::filesystem::read_symlink(entry.path() / "cwd", error) == wanted && !error) {
        left.push_back(readFile((entry.path() / "cmdline").string()));
      }
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << signal;
  }
}

// The progress line is drawn on a terminal's stderr, and cleared at the end;
// never in a pipe, never on standard output.
TEST_F(ManyMapsTest, TheProgressLineIsOnATerminalAlone) {
  if (testing::targetSystem() == testing::TargetSystem::kWindows) GTEST_SKIP() << "a pty here";
  // One job fixes the order, so good.w3x is always 1 of 2. The second map does not exist, and the
  // escape byte in its name must reach the terminal as the visible \e, never raw.
  const std::vector<std::string> arguments = {"-o", "-", "-j", "1", "good.w3x", "bad\x1b.w3x"};
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir_.path().c_str()) != 0) _exit(127);
    const int output = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard output goes to a file, which leaves stderr on the terminal; the two can then be
    // checked apart.
    dup2(output, STDOUT_FILENO);
    static std::vector<std::string> command = testing::unitnamesCommand();
    // The pointers refer to strings owned by command and arguments, which must stay alive and
    // unchanged until execvp.
    std::vector<char*> argv;
    argv.reserve(command.size() + arguments.size() + 1);
    for (std::string& word : command) argv.push_back(word.data());
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only if execvp fails. _exit leaves without running the test program's own exit
    // handlers in the child, and 127 then fails the status check below.
    _exit(127);
  }
  std::string shown;
  char bytes[4096];
  // Reads until the child's side of the terminal is closed, which Linux reports as an error rather
  // than an end of file. This has to come before waitpid, or a child that filled the terminal's
  // buffer would wait for ever.
  for (ssize_t got; (got = read(terminal, bytes, sizeof bytes)) > 0;) shown.append(bytes, got);
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(shown.find("[1/2] good.w3x"), std::string::npos) << shown;
  // A carriage return and an erase to the end of the line come before each redraw, so a shorter
  // text leaves nothing of a longer one behind.
  EXPECT_NE(shown.find("\r\x1b[K[2/2] $'bad\\e.w3x'"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\x1b[Kunitnames: $'bad\\e.w3x': cannot open the archive"),
            std::string::npos)
      << shown;
  // Cleared before the last line, which stays.
  EXPECT_NE(shown.find("\r\x1b[Kunitnames: 1 of 2 maps failed"), std::string::npos) << shown;
  EXPECT_EQ(readFile(dir_.file("stdout.txt")).find("[1/2]"), std::string::npos);

  // The same arguments with stderr captured through the usual helper: neither the counter nor a
  // carriage return may appear.
  const ProgramRun piped = run(arguments);
  EXPECT_EQ(piped.standardError.find("[1/2]"), std::string::npos) << piped.standardError;
  EXPECT_EQ(piped.standardError.find('\r'), std::string::npos) << piped.standardError;
}
#endif

// A map's path that is not UTF-8 names its records in base64 in JSON, and
// as its bytes in text.
TEST_F(ManyMapsTest, APathThatIsNotUtf8NamesItsRecordsInBase64) {
  if (testing::targetSystem() != testing::TargetSystem::kPosix) GTEST_SKIP() << "byte paths";
  // A lone E9 byte followed by a dot is not valid UTF-8.
  std::filesystem::copy(dir_.file("good.w3x"), dir_.file("caf\xE9.w3x"));
  const ProgramRun json = run({"--format=json", "-o", "-", "good.w3x", "caf\xE9.w3x"});
  EXPECT_EQ(json.exitStatus, 0) << json.standardError;
  const std::vector<std::string> lines = split(json.standardOutput, '\n');
  ASSERT_EQ(lines.size(), 6u) << json.standardOutput;
  EXPECT_EQ(lines[3].rfind(R"({"map_base64":"Y2Fm6S53M3g=","id":"hfooA000",)", 0), 0u) << lines[3];
  EXPECT_EQ(lines[5], R"({"map_base64":"Y2Fm6S53M3g=","status":0,"records":2})");
  const ProgramRun text = run({"-z", "-o", "-", "good.w3x", "caf\xE9.w3x"});
  // Index 2 is again the second map's first record: text output has no outcome entries, so only
  // the two records of good.w3x come before it.
  EXPECT_EQ(split(text.standardOutput, '\0')[2].rfind("caf\xE9.w3x: \"hfooA000\": ", 0), 0u)
      << text.standardOutput;
}

}  // namespace
}  // namespace unitnames
