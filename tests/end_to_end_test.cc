// Runs the real executable on real archives, written through StormLib, in a
// temporary directory of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <StormLib.h>

#include "tests/program_test.h"
#include "tests/run_program.h"
#include "tests/target_program.h"
#include "tests/windows_expectations.h"
#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using fixture::ArchiveEntry;
using fixture::encodeUnitData;
using fixture::stringModification;
using fixture::unitObject;
using testing::fileExists;
using testing::ProgramRun;
using testing::readFile;
using testing::RunOptions;
using testing::TemporaryDirectory;
using testing::textStreamBytes;
using testing::writeFile;

// Serves as both the user and the group id in the runs without privileges. It must not be 0,
// because root passes the permission checks that those tests rely on.
constexpr uid_t kNobody = 65534;

// The three bytes before STRING are a UTF-8 byte order mark, so the expected reports also show
// that the first block is found behind one.
const std::string kStringTable = "\xEF\xBB\xBFSTRING 12\r\n{\r\nCaptain\r\n}\r\n";
// One object in each table, so a run has to walk both. The identity in the second needs the s
// suffix: a plain C string would end at the first zero byte, giving four bytes where eight are
// wanted.
const std::string kUnitData =
    encodeUnitData(2, {unitObject("aaaaA001", {stringModification("unam", "TRIGSTR_12")})},
                   {unitObject("hfoo\0\0\0\0"s, {stringModification("upro", "Sir")})});
// The first line ends in CR LF because the CR comes with the name: the table's line is
// "Captain\r\n", and the text keeps what stands before the LF. "Sir" stands in the unit data
// itself, so its line has the LF alone. The four zero bytes of the second identity are not
// printed.
const std::string kReport = "\"aaaaA001\": unam=Captain\r\n\"hfoo\": upro=Sir\n";
const std::string kOldReport = "an earlier report, longer than this run's\n";

// Adds a default map, whose report is kReport, and a way to run the program without root's
// privileges. Tests that need a permission to be missing make the map first, then set its mode,
// then call runUnprivileged, which passes on ownership but leaves the modes alone.
class EndToEndTest : public testing::ProgramTest {
 protected:
  using ProgramTest::makeMap;
  // Declaring this overload would hide the one in ProgramTest, which it calls; the
  // using-declaration above keeps that one visible.
  std::string makeMap() {
    return makeMap({{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}});
  }

  // Runs the program as an unprivileged user, for checks that root would
  // pass by its privileges; the directory is made theirs.
  ProgramRun runUnprivileged(const std::vector<std::string>& arguments) {
    RunOptions options;
    // When the tests do not run as root, the program lacks the privileges anyway and is started as
    // it is.
    if (geteuid() == 0) {
      std::filesystem::path p = dir_.path();
      EXPECT_EQ(chown(dir_.path().c_str(), kNobody, kNobody), 0);
      // Covers what lies directly in the directory at this moment, without going into subfolders.
      // A map has to exist before the call, or it would stay root's.
      for (const auto& entry : std::filesystem::directory_iterator(p)) {
        EXPECT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
      }
      options.asOtherUser = true;
      options.uid = kNobody;
      options.gid = kNobody;
    }
    return run(arguments, options);
  }
};

TEST_F(EndToEndTest, WritesTheReportAndNothingElse) {
  const ProgramRun result = run({makeMap()});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(report(), textStreamBytes(kReport));
}

TEST_F(EndToEndTest, EntriesOfEveryStorageAreRead) {
  // Stored, compressed with each method, as one unit, encrypted, in every
  // archive format, and under names in other letter case.
  struct Storage {
    uint32_t flags;
    uint32_t compression;
    int formatVersion;
    const char* unitName;
  };
  // Each row applies its flags to the string table as well, so both entries are read back from
  // that storage. Imploding is a flag of its own, which is why that row names no compression
  // method.
  const Storage storages[] = {
      {0, 0, 1, "war3map.w3u"},
      {MPQ_FILE_COMPRESS, MPQ_COMPRESSION_BZIP2, 1, "war3map.w3u"},
      {MPQ_FILE_COMPRESS, MPQ_COMPRESSION_PKWARE, 2, "war3map.w3u"},
      {MPQ_FILE_IMPLODE, 0, 1, "war3map.w3u"},
      {MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT, MPQ_COMPRESSION_ZLIB, 3, "war3map.w3u"},
      {MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | MPQ_FILE_FIX_KEY, MPQ_COMPRESSION_ZLIB, 4,
       "war3map.w3u"},
      {MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB, 1, "WAR3MAP.W3U"},
  };
  for (const Storage& s : storages) {
    const std::string path = dir_.file("stored.w3x");
    fixture::ArchiveOptions options;
    options.formatVersion = s.formatVersion;
    ASSERT_EQ(fixture::writeArchive(path,
                                    {{s.unitName, kUnitData, s.flags, s.compression},
                                     {"war3map.wts", kStringTable, s.flags, s.compression}},
                                    options),
              "");
    const ProgramRun result = run({path});
    // The rows share one expected report, and out.txt of the round before is still there. The exit
    // status is therefore needed to tell a failed run from a good one.
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(report(), textStreamBytes(kReport))
        << "flags " << s.flags << ", format " << s.formatVersion;
  }
}

TEST_F(EndToEndTest, WithoutAnArgumentDoesNothing) {
  ProgramRun result = run({});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_FALSE(fileExists(dir_.file("out.txt")));

  // The first run showed that no report is created; this one shows that an existing report is not
  // emptied either.
  writeFile(dir_.file("out.txt"), kOldReport);
  result = run({});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(report(), kOldReport);
}

TEST_F(EndToEndTest, AnExistingReportIsReplaced) {
  // Twice the old text is 84 bytes, against the 43 of kReport. A program that wrote over the start
  // of the file without truncating it would leave a tail, and the comparison would catch it.
  writeFile(dir_.file("out.txt"), kOldReport + kOldReport);
  const ProgramRun result = run({makeMap()});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(report(), textStreamBytes(kReport));
}

TEST_F(EndToEndTest, EmptyEntries) {
  // An empty string table resolves every reference to empty text.
  ProgramRun result = run({makeMap({{"war3map.w3u", kUnitData}, {"war3map.wts", ""}})});
  EXPECT_EQ(result.exitStatus, 0);
  // The first line now ends in LF alone: the CR belonged to the table's text, and without the
  // block there is neither name nor CR.
  EXPECT_EQ(report(), textStreamBytes("\"aaaaA001\": unam=\n\"hfoo\": upro=Sir\n"));

  // Empty unit data still gets a report, after both entries are read.
  // The message names the map first, so that a batch can tell whose it is.
  const std::string map = makeMap({{"war3map.w3u", ""}, {"war3map.wts", kStringTable}});
  // Status 2 stands for unit data that ends early, where a report is still written. Status 1 in
  // the tests below goes with a map that cannot be read or a report that cannot be written.
  result = run({map});
  expectFailure(
      result, 2,
      "unitnames: " + map + ": war3map.w3u: unit data ends early at byte 0 (leading word)");
  EXPECT_TRUE(fileExists(dir_.file("out.txt")));
  // out.txt still held the two lines of the run before, so an empty report shows that this run
  // replaced it.
  EXPECT_EQ(report(), "");
}

TEST_F(EndToEndTest, UnitDataThatEndsEarlyKeepsTheLinesBeforeIt) {
  // The last trailing word keeps one of its four bytes.
  const std::string cut = kUnitData.substr(0, kUnitData.size() - 3);
  const std::string map = makeMap({{"war3map.w3u", cut}, {"war3map.wts", kStringTable}});
  const ProgramRun result = run({map});
  // The byte named is where the incomplete word begins, not where the data stops. With one of the
  // four bytes left, that is one before the end, hence cut.size() - 1.
  expectFailure(result, 2,
                "unitnames: " + map + ": war3map.w3u: unit data ends early at byte " +
                    std::to_string(cut.size() - 1) +
                    " (trailing word of modification 1 of object 1 in table 2)");
  // The report is complete because the text of a modification comes before its trailing word, so
  // "Sir" had been read in full when the data ran out.
  EXPECT_EQ(report(), textStreamBytes(kReport));
}

TEST_F(EndToEndTest, ArchiveFailuresLeaveTheReportUntouched) {
  const std::string missingUnits = makeMap({{"war3map.wts", kStringTable}}, "no-units.w3x");
  const std::string missingStrings = makeMap({{"war3map.w3u", kUnitData}}, "no-strings.w3x");
  const std::string textFile = dir_.file("notes.txt");
  writeFile(textFile, "just some text, not an archive\n");
  const std::string emptyFile = dir_.file("empty.w3x");
  writeFile(emptyFile, "");

  struct FailureCase {
    std::string path;
    std::string message;
  };
  const FailureCase cases[] = {
      {dir_.file("missing.w3x"), "cannot open the archive: no such file"},
      {dir_.file("no folder/missing.w3x"),
       testing::expectedMessage("map in a missing folder",
                                "cannot open the archive: no such file")},
      {textFile, "cannot open the archive: not an archive"},
      {emptyFile, "cannot open the archive: not an archive"},
      {missingUnits, "cannot open war3map.w3u: no such entry in the archive"},
      {missingStrings, "cannot open war3map.wts: no such entry in the archive"},
  };
  for (const FailureCase& c : cases) {
    // Laid down anew for each case, so that a case which spoils the report cannot affect the next
    // one.
    writeFile(dir_.file("out.txt"), kOldReport);
    expectFailure(run({c.path}), 1, "unitnames: " + c.path + ": " + c.message);
    EXPECT_EQ(report(), kOldReport) << c.path;
  }
}

TEST_F(EndToEndTest, DamagedEntryDataFailsTheRead) {
  // The damaged entry is written first, right after the 32-byte archive
  // header, as one compressed unit: a compression byte, then a zlib stream.
  // Data that repeats itself compresses, so the stream is really there to
  // damage. A skin entry that is there but cannot be read fails alike.
  const std::vector<fixture::UnitObject> objects(
      40, unitObject("hfooA000", {stringModification("unam", "Footman")}));
  // The first round damages the unit data, the second the skin entry. Each round puts the damaged
  // entry first in the list, since the offsets below count from the start of the file.
  for (const char* damagedEntry : {"war3map.w3u", "war3mapSkin.w3u"}) {
    const bool skin = std::string(damagedEntry) == "war3mapSkin.w3u";
    const std::string data = encodeUnitData(skin ? 3 : 2, objects, {});
    std::vector<ArchiveEntry> entries = {
        {damagedEntry, data, MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT, MPQ_COMPRESSION_ZLIB},
        {"war3map.wts", kStringTable}};
    // The skin round needs good unit data beside it, or the run would fail on the missing
    // war3map.w3u and not on the damage.
    if (skin) entries.push_back({"war3map.w3u", kUnitData});
    const std::string path = makeMap(entries);
    std::string bytes = readFile(path);
    ASSERT_EQ(bytes[32], MPQ_COMPRESSION_ZLIB);
    // Bytes 33 and 34 are the zlib header and stay intact, so the damage starts with the
    // compressed data at 35. A first byte of 0xFF sets both bits of the block type, a value that
    // deflate reserves, and decoding fails at once: hence "read 0 of" in the message.
    for (size_t i = 35; i < 45; ++i) bytes[i] = '\xFF';
    writeFile(path, bytes);
    writeFile(dir_.file("out.txt"), kOldReport);

    expectFailure(run({path}), 1,
                  "unitnames: " + path + ": cannot read " + damagedEntry + " (read 0 of " +
                      std::to_string(data.size()) +
                      " bytes): damaged archive (data cannot be decoded)");
    EXPECT_EQ(report(), kOldReport);
  }
}

TEST_F(EndToEndTest, AMultiLineTextIsWrittenWhole) {
  // The lines a and b of a block, in a table with CR LF line ends and in one
  // with LF alone; the report's bytes as the platform writes the text stream.
  struct Case {
    std::string stringTable;
    std::string posixReport;
    std::string windowsReport;
  };
  // Lines of a text are joined by CR LF, and the report line ends in LF. In the first table the
  // lines are "a\r" and "b\r", giving a CR CR LF b CR LF; in the second they are "a" and "b",
  // giving a CR LF b LF. A Windows text stream then puts one more CR before each LF.
  const Case cases[] = {
      {"STRING 1\r\n{\r\na\r\nb\r\n}\r\n", "\"hfoo\": unam=a\r\r\nb\r\n",
       "\"hfoo\": unam=a\r\r\r\nb\r\r\n"},
      {"STRING 1\n{\na\nb\n}\n", "\"hfoo\": unam=a\r\nb\n", "\"hfoo\": unam=a\r\r\nb\r\n"},
  };
  // The reference is written 001 and the block is numbered 1, so the two are matched as numbers
  // and not as text.
  const std::string unitData = encodeUnitData(
      2, {unitObject("hfoo\0\0\0\0"s, {stringModification("unam", "TRIGSTR_001")})}, {});
  for (const Case& c : cases) {
    const ProgramRun result =
        run({makeMap({{"war3map.w3u", unitData}, {"war3map.wts", c.stringTable}})});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    // Both forms are spelled out by hand, so this check does not depend on textStreamBytes.
    EXPECT_EQ(report(), testing::targetSystem() == testing::TargetSystem::kWindows ? c.windowsReport
                                                                                   : c.posixReport);
  }
}

TEST_F(EndToEndTest, ReadsAMapThatTheUserCannotWrite) {
  UNITNAMES_SKIP_WITHOUT_FORM("map the user cannot write");
  const std::string path = makeMap();
  // The owner loses the write permission too, so the run succeeds only if the map is opened for
  // reading alone. runUnprivileged changes the owner afterwards, which leaves this mode in place.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const ProgramRun result = runUnprivileged({path});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(report(), textStreamBytes(kReport));
}

TEST_F(EndToEndTest, AMapThatTheUserCannotReadFails) {
  UNITNAMES_SKIP_WITHOUT_FORM("map the user cannot read");
  const std::string path = makeMap();
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  const ProgramRun result = runUnprivileged({path});
  expectFailure(result, 1, "unitnames: " + path + ": cannot open the archive: permission denied");
  // The report must not be created before the map has been opened.
  EXPECT_FALSE(fileExists(dir_.file("out.txt")));
}

TEST_F(EndToEndTest, AFolderAsTheReportFails) {
  const std::string path = makeMap();
  std::filesystem::create_directory(dir_.file("out.txt"));
  expectFailure(
      run({path}), 1,
      "unitnames: out.txt: " + testing::expectedMessage("report is a folder", "is a folder"));
}

TEST_F(EndToEndTest, AReportOnAFullDeviceFails) {
  // Opening /dev/full succeeds and writing to it fails for lack of space. For a report this short
  // the error may show only when the buffer is flushed, so the program has to check that step too.
  std::filesystem::create_symlink("/dev/full", dir_.file("out.txt"));
  expectFailure(run({makeMap()}), 1, "unitnames: out.txt: no space left on the device");
}

TEST_F(EndToEndTest, AReportInADirectoryWithoutWritePermissionFails) {
  UNITNAMES_SKIP_WITHOUT_FORM("report folder the user cannot write");
  const std::string path = makeMap();
  // The map is made before this, while the directory can still be written. The first run has no
  // argument and so writes nothing; what counts is the change of owner. Mode 0555 then keeps even
  // the owner from creating out.txt.
  const ProgramRun result = [&] {
    runUnprivileged({});  // hands the directory to the unprivileged user first
    EXPECT_EQ(chmod(dir_.path().c_str(), 0555), 0);
    return runUnprivileged({path});
  }();
  expectFailure(result, 1, "unitnames: out.txt: permission denied");
  EXPECT_FALSE(fileExists(dir_.file("out.txt")));
}

// Maps saved by newer editors keep the names in a second unit data entry, in
// the layout of leading word 3 (modifications in sets).
const std::string kSkinStringTable =
    "STRING 3\r\n{\r\nWarden of the North,\r\nkeeper of the old road\r\n}\r\n"
    "STRING 4\r\n{\r\nSir Aldric\r\n}\r\n";
// The names of the second object are references, with an integer modification between them that
// must be stepped over without a report line. The first object has its name in place and stands in
// the other table.
const std::string kSkinUnitData =
    encodeUnitData(3, {unitObject("hfoo\0\0\0\0"s, {stringModification("unam", "Footman")})},
                   {unitObject("hkniA001", {stringModification("unam", "TRIGSTR_003"),
                                            fixture::integerModification("uhpm", 800),
                                            stringModification("upro", "TRIGSTR_004")})});
// The lines follow the order of the tables and, within an object, of its modifications. STRING 3
// has two lines, each keeping its CR, so the joining CR LF appears as CR CR LF.
const std::string kSkinReport =
    "\"hfoo\": unam=Footman\n"
    "\"hkniA001\": unam=Warden of the North,\r\r\nkeeper of the old road\r\n"
    "\"hkniA001\": upro=Sir Aldric\r\n";
// The other entry of such a map holds no names.
const std::string kSkinlessUnitData =
    encodeUnitData(3, {}, {unitObject("hkniA001", {fixture::integerModification("uhpm", 800)})});

TEST_F(EndToEndTest, NamesInTheSkinEntryFollowThoseOfTheUnitData) {
  struct SkinCase {
    const char* what;
    std::vector<ArchiveEntry> entries;
    std::string report;
  };
  // The second case joins two string tables: kStringTable goes first because its byte order mark
  // belongs at the very start, and the numbers 12, 3 and 4 do not clash. Object hfoo has a name in
  // each entry and gets a line from each, not one merged line.
  const SkinCase cases[] = {
      {"names only in the skin entry",
       {{"war3map.w3u", kSkinlessUnitData},
        {"war3map.wts", kSkinStringTable},
        {"war3mapSkin.w3u", kSkinUnitData}},
       kSkinReport},
      {"names in both, an object named in both",
       {{"war3map.w3u", kUnitData},
        {"war3map.wts", kStringTable + kSkinStringTable},
        {"war3mapSkin.w3u", kSkinUnitData}},
       kReport + kSkinReport},
      {"the skin entry under a name in other letter case",
       {{"war3map.w3u", kSkinlessUnitData},
        {"war3map.wts", kSkinStringTable},
        {"WAR3MAPSKIN.W3U", kSkinUnitData, 0, 0}},
       kSkinReport},
      {"an empty skin entry",
       {{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}, {"war3mapSkin.w3u", ""}},
       kReport},
  };
  for (const SkinCase& c : cases) {
    writeFile(dir_.file("out.txt"), kOldReport);
    const std::string map = makeMap(c.entries);
    const ProgramRun result = run({map});
    // Relies on each case listing its skin entry last.
    const bool emptySkin = c.entries.back().data.empty();
    EXPECT_EQ(result.exitStatus, emptySkin ? 2 : 0) << c.what;
    EXPECT_EQ(result.standardError,
              emptySkin ? "unitnames: " + map +
                              ": war3mapSkin.w3u: unit data ends early at byte 0 (leading word)\n"
                        : "")
        << c.what;
    EXPECT_EQ(report(), textStreamBytes(c.report)) << c.what;
  }
}

TEST_F(EndToEndTest, SkinEntryFailures) {
  // Skin data that ends early keeps every line before it, the unit data's too.
  const std::string cut = kSkinUnitData.substr(0, kSkinUnitData.size() - 2);
  const std::string map = makeMap({{"war3map.w3u", kUnitData},
                                   {"war3map.wts", kStringTable + kSkinStringTable},
                                   {"war3mapSkin.w3u", cut}});
  ProgramRun result = run({map});
  // The trailing word keeps two of its four bytes, so it begins two before the end. It belongs to
  // modification 3 because the integer modification counts as the second, though it writes no
  // line.
  expectFailure(result, 2,
                "unitnames: " + map + ": war3mapSkin.w3u: unit data ends early at byte " +
                    std::to_string(cut.size() - 2) +
                    " (trailing word of modification 3 in set 1 of object 1 in table 2)");
  EXPECT_EQ(report(), textStreamBytes(kReport + kSkinReport));

  // Unit data that ends early stops the run before the skin entry is walked.
  const std::string cutUnits = kUnitData.substr(0, kUnitData.size() - 3);
  result = run({makeMap({{"war3map.w3u", cutUnits},
                         {"war3map.wts", kStringTable},
                         {"war3mapSkin.w3u", kSkinUnitData}})});
  EXPECT_EQ(result.exitStatus, 2);
  // The skin data is whole here, yet none of its names appear.
  EXPECT_EQ(report(), textStreamBytes(kReport));
}

TEST_F(EndToEndTest, DemoMapReport) {
  const std::string path = dir_.file("demo.w3x");
  const ProgramRun made = testing::runProgram(MAKE_DEMO_MAP_EXECUTABLE, {path}, {});
  // Stops the test here, since without the map the second run would only fail for want of a file.
  ASSERT_EQ(made.exitStatus, 0) << made.standardError;
  const ProgramRun result = run({path});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(report(), textStreamBytes(
                          "\"hfoo\": unam=Captain of the Guard\r\n"
                          "\"hfoo\": upro=Knight-Commander\r\n"
                          "\"hpeaA000\": unam=Village Smith\n"
                          "\"hkniA001\": unam=Warden of the North,\r\r\nkeeper of the old road\r\n"
                          "\"hkniA001\": upro=Sir Aldric\n"
                          "\"hmpr\": unam=Hedge Wizard\r\n"));
}

}  // namespace
}  // namespace unitnames
