// Maps saved as folders, end to end: the same entries as files in a folder
// give the report that they give packed into an archive, and whatever in the
// folder is not a plain entry file is refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_test.h"
#include "tests/windows_expectations.h"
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
using testing::textStreamBytes;
using testing::writeFile;

namespace fs = std::filesystem;

const std::string kStringTable =
    "\xEF\xBB\xBFSTRING 1\r\n{\r\nCaptain\r\n}\r\nSTRING 2\r\n{\r\nTwo\r\nlines\r\n}\r\n";
// The bytes E9 FF are not valid UTF-8. They have to reach the report unchanged, so a program that
// decoded or repaired texts would fail here.
const std::string kUnitData =
    encodeUnitData(2, {unitObject("hfooA000", {stringModification("unam", "TRIGSTR_001")})},
                   {unitObject("hkni\0\0\0\0"s, {stringModification("upro", "Sir \xE9\xFF")})});
const std::string kSkinUnitData =
    encodeUnitData(3, {}, {unitObject("hpeaA001", {stringModification("unam", "TRIGSTR_002")})});
// Already in the form that the platform's text stream writes, so the tests compare it with
// report() directly.
const std::string kReport =
    textStreamBytes("\"hfooA000\": unam=Captain\r\n\"hkni\": upro=Sir \xE9\xFF\n");
const std::string kOldReport = "an earlier report\n";

// Writes maps as folders, while makeMap of the base class packs the same entry lists into
// archives. This lets a test run both forms and compare the results.
class FolderMapTest : public testing::ProgramTest {
 protected:
  // Lays the entries out as files of a folder map.
  std::string makeFolder(const std::vector<ArchiveEntry>& entries,
                         const std::string& name = "folder.w3x") {
    std::string folder = dir_.file(name);
    // An existing folder is accepted and keeps its files. A test that uses a name twice with
    // different entries has to remove the folder in between.
    fs::create_directories(folder);
    // Only the name and the data of an entry matter here; flags and compression have no meaning
    // for a plain file.
    for (const ArchiveEntry& entry : entries) writeFile(folder + "/" + entry.name, entry.data);
    return folder;
  }

  std::string makeFolder() {
    return makeFolder({{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}});
  }

  // A run that cannot read the folder: one line, status 1, the old report kept.
  void expectReadFailure(const std::string& folder, const std::string& message) {
    // The old report is put in place first, so that the last check can tell an untouched report
    // from a rewritten one.
    writeFile(dir_.file("out.txt"), kOldReport);
    expectFailure(run({folder}), 1, "unitnames: " + folder + ": " + message);
    EXPECT_EQ(report(), kOldReport) << message;
  }
};

TEST_F(FolderMapTest, GivesTheReportOfTheSameEntriesInAnArchive) {
  // The third map has its names in other letter case, and the last one has two empty entries, so
  // that a failing run is compared as well.
  const std::vector<std::vector<ArchiveEntry>> maps = {
      {{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}},
      {{"war3map.w3u", kUnitData},
       {"war3map.wts", kStringTable},
       {"war3mapSkin.w3u", kSkinUnitData}},
      {{"War3Map.W3U", kUnitData},
       {"WAR3MAP.WTS", kStringTable},
       {"war3mapskin.w3u", kSkinUnitData}},
      {{"war3map.w3u", ""}, {"war3map.wts", ""}},
  };
  // Messages alike but for the map they name first.
  const auto messageOf = [](const ProgramRun& run, const std::string& map) {
    std::string message = run.standardError;
    // The two runs are given different paths, so the path is replaced by MAP before the messages
    // are compared. A message without the path is left as it is, which covers the empty one of a
    // good run.
    const size_t at = message.find(map);
    return at == std::string::npos ? message : message.replace(at, map.size(), "MAP");
  };
  for (const auto& entries : maps) {
    const std::string archive = makeMap(entries);
    const std::string folderMap = makeFolder(entries);
    const ProgramRun packed = run({"-o", "archive.txt", archive});
    const ProgramRun folder = run({"-o", "folder.txt", folderMap});
    EXPECT_EQ(folder.exitStatus, packed.exitStatus) << entries[0].name;
    EXPECT_EQ(messageOf(folder, folderMap), messageOf(packed, archive));
    EXPECT_EQ(report("folder.txt"), report("archive.txt")) << entries[0].name;
    // Two empty reports would be equal too. Only the map whose unit data is empty may have one.
    EXPECT_FALSE(report("folder.txt").empty() && !entries[0].data.empty());
    // Without this, war3mapSkin.w3u of the second map would stay in the folder. It would win by
    // its exact name over the war3mapskin.w3u of the third, and would give the last map a skin
    // entry it should not have.
    fs::remove_all(dir_.file("folder.w3x"));
  }
  // Through a link to the folder, and with a trailing slash.
  const std::string folder = makeFolder();
  // The map folder itself may be reached through a link. This differs from its entries, which are
  // refused when they are links.
  fs::create_directory_symlink(folder, dir_.file("link.w3x"));
  for (const std::string& path : {folder + "/", dir_.file("link.w3x")}) {
    const ProgramRun result = run({path});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(report(), kReport);
  }
}

TEST_F(FolderMapTest, AnExactNameWinsOverOthersInOtherLetterCase) {
  const std::string folder = makeFolder({{"war3map.w3u", kUnitData},
                                         {"WAR3MAP.W3U", "not unit data"},
                                         {"war3map.wts", kStringTable}});
  // The other file does not hold unit data, so picking it would not give the expected report.
  const ProgramRun result = run({folder});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(report(), kReport);
}

TEST_F(FolderMapTest, EntriesThatCannotBeReadLeaveTheReportUntouched) {
  expectReadFailure(makeFolder({{"war3map.w3u", kUnitData}}, "no-strings.w3x"),
                    "cannot open war3map.wts: no such entry in the map folder");
  // With both entries missing, the message names the unit data, which is therefore looked for
  // first.
  expectReadFailure(makeFolder({}, "empty.w3x"),
                    "cannot open war3map.w3u: no such entry in the map folder");

  // Neither spelling is the exact name, so nothing decides between them, even though both files
  // hold the same data.
  const std::string twoCases = makeFolder(
      {{"War3map.w3u", kUnitData}, {"WAR3MAP.W3U", kUnitData}, {"war3map.wts", kStringTable}},
      "two-cases.w3x");
  const ProgramRun result = run({twoCases});
  EXPECT_EQ(result.exitStatus, 1);
  // Listed in the order the folder gives them.
  const bool oneOrder = result.standardError ==
                        "unitnames: " + twoCases +
                            ": cannot open war3map.w3u: both War3map.w3u and WAR3MAP.W3U match "
                            "it, in other letter case\n";
  const bool otherOrder =
      result.standardError == "unitnames: " + twoCases +
                                  ": cannot open war3map.w3u: both WAR3MAP.W3U and War3map.w3u "
                                  "match it, in other letter case\n";
  // A folder lists its files in no fixed order, so either order of the two names is accepted.
  EXPECT_TRUE(oneOrder || otherOrder) << result.standardError;

  // What is not a regular file is refused, a link even when it leads to one.
  writeFile(dir_.file("secret.txt"), "STRING 1\n{\nsecret\n}\n");
  struct NotAFile {
    std::string name;
    std::string what;
    std::string testCase;  // for windows_expectations.h
  };
  // The first link leads to a readable string table and the second to nothing, yet both expect the
  // same message: the entry is judged by the link itself, not by its target.
  const NotAFile kinds[] = {{"link", "a symbolic link", "link as an entry"},
                            {"dangling", "a symbolic link", "link as an entry"},
                            {"directory", "a directory", "folder as an entry"},
                            {"fifo", "a named pipe", "named pipe as an entry"},
                            {"device", "a device", "device as an entry"}};
  for (const NotAFile& kind : kinds) {
    if (testing::withoutForm(kind.testCase) != nullptr) continue;
    // A folder of its own for each kind, without war3map.wts, so that the name is free for the
    // special file.
    const std::string folder = makeFolder({{"war3map.w3u", kUnitData}}, kind.name + ".w3x");
    const std::string entry = folder + "/war3map.wts";
    if (kind.name == "link") fs::create_symlink(dir_.file("secret.txt"), entry);
    if (kind.name == "dangling") fs::create_symlink(dir_.file("nothing"), entry);
    if (kind.name == "directory") fs::create_directory(entry);
    if (kind.name == "fifo") {
      // Opening a pipe for reading normally waits for a writer, and there is none here. The kind
      // has to be found out without such an open, or the run would hang.
      ASSERT_EQ(mkfifo(entry.c_str(), 0600), 0);
    }
    // Only root makes devices.
    if (kind.name == "device" && mknod(entry.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
      continue;
    }
    expectReadFailure(folder, "cannot open war3map.wts: " + kind.what);
  }
}

TEST_F(FolderMapTest, EntriesOfFourGibibytesOrMoreAreRefused) {
  const std::string folder = makeFolder();
  // Sparse: no disk space is taken.
  ASSERT_EQ(truncate((folder + "/war3map.wts").c_str(), off_t{1} << 32), 0);
  // 1 << 32 is 4294967296, one more than 32 bits can count to. The shift is made in off_t because
  // a 32-bit int cannot hold the result.
  expectReadFailure(folder,
                    "cannot read war3map.wts: 4294967296 bytes, more than an entry can hold");
}

TEST_F(FolderMapTest, TheFolderIsNeverWritten) {
  const std::string folder = makeFolder();
  const std::string entry = folder + "/war3map.w3u";
  fs::create_symlink(entry, dir_.file("entry-link.txt"));
  // A report over an entry, directly or through a link, is refused before
  // anything is read; so is a report over the skin entry.
  writeFile(folder + "/war3mapSkin.w3u", kSkinUnitData);
  struct RefusedCase {
    std::string reportPath;
    std::string description;
  };
  // The message repeats the report path as it was given, but names the entry it leads to:
  // entry-link.txt is reported as war3map.w3u.
  const RefusedCase cases[] = {
      {entry, "war3map.w3u of the map folder"},
      {"entry-link.txt", "war3map.w3u of the map folder"},
      {folder + "/war3map.wts", "war3map.wts of the map folder"},
      {folder + "/war3mapSkin.w3u", "war3mapSkin.w3u of the map folder"},
  };
  for (const RefusedCase& c : cases) {
    expectFailure(
        run({"-o", c.reportPath, folder}), 64,
        "unitnames: " + c.reportPath + ": is " + c.description + "; the report would replace it");
  }
  // Compares the contents too, since a refusal that came after opening the report would already
  // have emptied the entry.
  EXPECT_EQ(readFile(entry), kUnitData);
  EXPECT_EQ(readFile(folder + "/war3map.wts"), kStringTable);
  EXPECT_EQ(readFile(folder + "/war3mapSkin.w3u"), kSkinUnitData);

  // A report of its own inside the folder is fine.
  const ProgramRun result = run({"-o", folder + "/names.txt", folder});
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_TRUE(fileExists(folder + "/names.txt"));
}

TEST_F(FolderMapTest, AnEntryThatTheUserCannotReadFails) {
  UNITNAMES_SKIP_WITHOUT_FORM("map the user cannot read");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::string folder = makeFolder();
  ASSERT_EQ(chmod((folder + "/war3map.wts").c_str(), 0), 0);
  testing::RunOptions options;
  options.asOtherUser = true;
  options.uid = 65534;
  options.gid = 65534;
  options.workingDirectory = "/";
  // The directory keeps its owner. Mode 0755 lets the other user pass through to the map folder
  // but not create files, which is why the run is given "-" and not the name of a report there.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  expectFailure(run({"-o", "-", folder}, options), 1,
                "unitnames: " + folder + ": cannot open war3map.wts: permission denied");
}

}  // namespace
}  // namespace unitnames
