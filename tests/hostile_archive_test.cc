// Hostile and odd inputs, end to end: real archives written through StormLib
// and then mangled, odd paths, and entries that claim more than they hold.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <StormLib.h>

#include "app/worker/worker.h"
#include "tests/block_table.h"
#include "tests/bzip2_stream.h"
#include "tests/run_program.h"
#include "tests/target_program.h"
#include "tests/windows_expectations.h"
#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using fixture::ArchiveEntry;
using testing::fileExists;
using testing::ProgramRun;
using testing::readFile;
using testing::RunOptions;
using testing::TemporaryDirectory;
using testing::writeFile;

const std::string kStringTable = "STRING 7\r\n{\r\nCaptain\r\n}\r\n";
const std::string kUnitData = fixture::encodeUnitData(
    2, {fixture::unitObject("hfooA000", {fixture::stringModification("unam", "TRIGSTR_007")})},
    {fixture::unitObject("hkni\0\0\0\0"s, {fixture::stringModification("upro", "Sir")})});
const std::string kReport = "\"hfooA000\": unam=Captain\r\n\"hkni\": upro=Sir\n";
const std::string kOldReport = "an earlier report\n";
// A skin entry without names: the report stays that of the other entries.
const std::string kEmptySkin = fixture::encodeUnitData(3, {}, {});

class HostileArchiveTest : public ::testing::Test {
 protected:
  std::string makeMap(const std::string& name, const std::vector<ArchiveEntry>& entries,
                      const fixture::ArchiveOptions& options = {}) {
    std::string path = dir_.file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_EQ(fixture::writeArchive(path, entries, options), "");
    return path;
  }

  std::string makeMap(const std::string& name = "map.w3x") {
    return makeMap(name, {{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}});
  }

  ProgramRun run(const std::string& map, RunOptions options = {}) {
    options.workingDirectory = dir_.path();
    options.timeoutSeconds = 60;
    return testing::runUnitnames({map}, options);
  }

  std::string report() const { return readFile(dir_.file("out.txt")); }

  // A run that cannot read the map: the one line, status 1, and the report
  // of an earlier run left as it was.
  void expectReadFailure(const std::string& map, const std::string& message,
                         const RunOptions& options = {}) {
    writeFile(dir_.file("out.txt"), kOldReport);
    const ProgramRun result = run(map, options);
    EXPECT_EQ(result.exitStatus, 1) << map;
    EXPECT_EQ(result.standardError, "unitnames: " + map + ": " + message + "\n");
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(report(), kOldReport) << map;
  }

  void expectReport(const std::string& map) {
    writeFile(dir_.file("out.txt"), kOldReport);
    const ProgramRun result = run(map);
    EXPECT_EQ(result.exitStatus, 0) << map << ": " << result.standardError;
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(report(), testing::textStreamBytes(kReport)) << map;
  }

  TemporaryDirectory dir_;
};

TEST_F(HostileArchiveTest, TruncatedArchives) {
  const std::string good = readFile(makeMap("good.w3x"));
  const auto cut = [&](size_t size) {
    std::string path = dir_.file("cut-" + std::to_string(size) + ".w3x");
    writeFile(path, good.substr(0, size));
    return path;
  };
  // In the header, right after it, in the entry data, and in the tables at
  // the end.
  for (const size_t size :
       {size_t{16}, size_t{32}, size_t{40}, good.size() / 2, good.size() - 200}) {
    expectReadFailure(cut(size), "cannot open the archive: not an archive");
  }
  // Without the last block table entry, one of the archive's own entries
  // written after both map entries, the map still reads.
  expectReport(cut(good.size() - 16));
}

TEST_F(HostileArchiveTest, AnEntryThatClaimsMoreThanItHolds) {
  struct Claim {
    uint32_t flags;
    uint32_t compression;
    uint32_t claimedSize;
    std::string message;
  };
  const Claim claims[] = {
      {MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB, 100000000,
       "cannot read war3map.w3u (read 0 of 100000000 bytes): damaged archive (data ends early)"},
      {0, 0, 100000000,
       "cannot read war3map.w3u (read 0 of 100000000 bytes): damaged archive (data ends early)"},
      {MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED, MPQ_COMPRESSION_ZLIB, 0x7FFFFFFF,
       "cannot read war3map.w3u (read 0 of 2147483647 bytes): damaged archive (data ends early)"},
      // The library drops a block entry of 2 GiB or more from its tables.
      {MPQ_FILE_COMPRESS, MPQ_COMPRESSION_ZLIB, 0xFFFFFFFF,
       "cannot open war3map.w3u: no such entry in the archive"},
      {MPQ_FILE_COMPRESS | MPQ_FILE_SINGLE_UNIT, MPQ_COMPRESSION_ZLIB, 0x80000000,
       "cannot open war3map.w3u: no such entry in the archive"},
  };
  for (const Claim& claim : claims) {
    const std::string path =
        makeMap("claim.w3x", {{"war3map.w3u", kUnitData, claim.flags, claim.compression},
                              {"war3map.wts", kStringTable}});
    std::string bytes = readFile(path);
    ASSERT_TRUE(testing::changeClaimedSize(&bytes, static_cast<uint32_t>(kUnitData.size()),
                                           claim.claimedSize));
    writeFile(path, bytes);
    expectReadFailure(path, claim.message);
  }
}

TEST_F(HostileArchiveTest, ASkinEntryThatClaimsMoreThanItHolds) {
  const std::string skin = fixture::encodeUnitData(
      3, {fixture::unitObject("hpeaA002", {fixture::stringModification("unam", "Smith")})}, {});
  const std::string path = makeMap(
      "claim.w3x",
      {{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}, {"war3mapSkin.w3u", skin}});
  std::string bytes = readFile(path);
  ASSERT_TRUE(testing::changeClaimedSize(&bytes, static_cast<uint32_t>(skin.size()), 100000000));
  writeFile(path, bytes);
  expectReadFailure(path,
                    "cannot read war3mapSkin.w3u (read 0 of 100000000 bytes): damaged archive "
                    "(data ends early)");
}

TEST_F(HostileArchiveTest, AClaimThatCannotBeAllocatedFails) {
  UNITNAMES_SKIP_WITHOUT_FORM("limit on address space");
#ifdef UNITNAMES_SANITIZED  // set by the sanitized build
  GTEST_SKIP() << "the address sanitizer cannot run under a limit on address space";
#endif
  const std::string path =
      makeMap("claim.w3x", {{"war3map.w3u", kUnitData}, {"war3map.wts", kStringTable}});
  std::string bytes = readFile(path);
  ASSERT_TRUE(
      testing::changeClaimedSize(&bytes, static_cast<uint32_t>(kUnitData.size()), 0x7FFFFFFF));
  writeFile(path, bytes);
  RunOptions options;
  options.addressSpaceLimit = rlim_t{1} << 30;
  expectReadFailure(path, "cannot allocate 2147483647 bytes for war3map.w3u: out of memory",
                    options);
}

TEST_F(HostileArchiveTest, MemoryThatRunsOutIsOneLine) {
  UNITNAMES_SKIP_WITHOUT_FORM("limit on address space");
#ifdef UNITNAMES_SANITIZED  // set by the sanitized build
  GTEST_SKIP() << "the address sanitizer cannot run under a limit on address space";
#endif
  // Four million empty texts: the entry, 75 MB, reads within the limit, but
  // the table of its texts outgrows it while it is built.
  std::string table;
  for (int number = 0; number < 4000000; ++number) {
    table += "STRING " + std::to_string(number) + "\n{\n}\n";
  }
  const std::string path =
      makeMap("many.w3x", {{"war3map.w3u", kUnitData}, {"war3map.wts", table}});
  RunOptions options;
  options.addressSpaceLimit = rlim_t{130} << 20;
  options.workingDirectory = dir_.path();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{path}, std::vector<std::string>{"--no-sandbox", path}}) {
    writeFile(dir_.file("out.txt"), kOldReport);
    const ProgramRun result = testing::runUnitnames(arguments, options);
    EXPECT_EQ(result.exitStatus, 1) << arguments[0];
    EXPECT_EQ(result.standardError, "unitnames: " + path + ": out of memory\n") << arguments[0];
    EXPECT_EQ(report(), kOldReport);
  }
}

TEST_F(HostileArchiveTest, EveryEntryEncrypted) {
  // The key comes from the entry's name (and with MPQ_FILE_FIX_KEY from its
  // place and size too), which the library knows when asked by name.
  for (const uint32_t keyFlags : {0u, uint32_t{MPQ_FILE_FIX_KEY}}) {
    for (const int formatVersion : {1, 3}) {
      fixture::ArchiveOptions options;
      options.formatVersion = formatVersion;
      const uint32_t flags = MPQ_FILE_COMPRESS | MPQ_FILE_ENCRYPTED | keyFlags;
      expectReport(makeMap("encrypted.w3x",
                           {{"war3map.w3u", kUnitData, flags, MPQ_COMPRESSION_ZLIB},
                            {"war3map.wts", kStringTable, flags, MPQ_COMPRESSION_ZLIB},
                            {"war3mapSkin.w3u", kEmptySkin, flags, MPQ_COMPRESSION_ZLIB}},
                           options));
    }
  }
}

TEST_F(HostileArchiveTest, ANamedPipeWithoutAWriterAsTheMap) {
  UNITNAMES_SKIP_WITHOUT_FORM("named pipe as the map");
  // Refused at once, before the archive library could block in its open.
  const std::string path = dir_.file("pipe.w3x");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  expectReadFailure(path,
                    "not a file or folder (a map must be a file it can seek, or a map folder)");
}

TEST_F(HostileArchiveTest, PathsWithBlanksAndLettersBeyondAscii) {
  // Folder and file names in Chinese and Japanese, beyond the ANSI code
  // page of most Windows systems (a Western one, say): there they open only
  // as UTF-16 paths.
  expectReport(makeMap("地图 フォルダ/中文 日本語のマップ.w3x"));
  expectReport(makeMap("my maps/Kärtchen map.w3x"));
  expectReadFailure(dir_.file("地图 フォルダ/缺少 ない.w3x"),
                    "cannot open the archive: no such file");
}

TEST_F(HostileArchiveTest, AWindowsPathToTheMap) {
  if (testing::targetSystem() != testing::TargetSystem::kWindows) {
    GTEST_SKIP() << "a drive and backslashes make a Windows path";
  }
  // Wine gives the Unix root as drive Z:.
  const auto windowsPath = [](std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
  };
  expectReport(windowsPath(makeMap("地图 フォルダ/中文 日本語のマップ.w3x")));
  expectReadFailure(windowsPath(dir_.file("no folder/map.w3x")),
                    "cannot open the archive: no such folder");
}

TEST_F(HostileArchiveTest, ABzip2StreamWithMoreSelectorsThanTheFormatAllows) {
  // A unit entry of one bzip2 block whose selector list is longer than
  // BZ_MAX_SELECTORS (18002). bzip2 1.0.8 reads the surplus and ignores it,
  // as some encoders round the count up; before 1.0.7 it wrote it past its
  // array (CVE-2019-12900), as the copy bundled with StormLib's source would.
  std::vector<fixture::UnitObject> objects;
  objects.reserve(400);
  for (int i = 0; i < 400; ++i) {
    objects.push_back(fixture::unitObject(
        "h" + std::to_string(1000 + i) + "Z00",
        {fixture::stringModification("unam", "Footman " + std::to_string(i * 7919))}));
  }
  const std::string unitData = fixture::encodeUnitData(2, objects, {});
  std::string report;
  for (int i = 0; i < 400; ++i) {
    report +=
        "\"h" + std::to_string(1000 + i) + "Z00\": unam=Footman " + std::to_string(i * 7919) + "\n";
  }
  const std::string stream = testing::withSelectors(testing::bzip2Compressed(unitData), 32767);
  ASSERT_NE(stream, "");
  // Stored as it is, one unit, behind the mask byte of bzip2; then its
  // block entry claims the unit data's size and compression.
  const std::string stored = "\x10" + stream;
  ASSERT_LT(stored.size(), unitData.size());
  const std::string path =
      makeMap("selectors.w3x",
              {{"war3map.w3u", stored, MPQ_FILE_SINGLE_UNIT, 0}, {"war3map.wts", kStringTable}});
  std::string bytes = readFile(path);
  ASSERT_TRUE(testing::changeClaimedSizeAndFlags(&bytes, static_cast<uint32_t>(stored.size()),
                                                 static_cast<uint32_t>(unitData.size()),
                                                 MPQ_FILE_COMPRESS));
  writeFile(path, bytes);
  const ProgramRun result = run(path);
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(this->report(), testing::textStreamBytes(report));
}

TEST_F(HostileArchiveTest, AWininetDllBesideTheProgramOrTheMapIsNeverLoaded) {
  if (testing::targetSystem() != testing::TargetSystem::kWindows) {
    GTEST_SKIP() << "Windows' search for DLLs";
  }
  const std::string planted = testing::plantedWininet();
  ASSERT_NE(planted, "") << "UNITNAMES_TEST_PLANTED_WININET names no wininet.dll";
  // The program in a folder of its own, the working folder a map's folder,
  // a wininet.dll in each.
  std::filesystem::create_directories(dir_.file("program"));
  std::filesystem::create_directories(dir_.file("maps"));
  const std::string program = dir_.file("program/unitnames.exe");
  std::filesystem::copy_file(testing::unitnamesProgram(), program);
  std::filesystem::copy_file(planted, dir_.file("program/wininet.dll"));
  std::filesystem::copy_file(planted, dir_.file("maps/wininet.dll"));
  RunOptions options;
  options.workingDirectory = dir_.file("maps");
  // A DLL found by the search as Windows takes it, before Wine's own.
  options.environment = {"WINEDLLOVERRIDES=wininet=n,b"};
  // WinINet is loaded at StormLib's first call of it, for an http:// path;
  // nothing listens on port 9 here.
  const std::string map = "http://127.0.0.1:9/map.w3x";
  const ProgramRun result = testing::runUnitnamesCopy(program, {map}, options);
  // The planted DLL ends the process with status 86.
  EXPECT_NE(result.exitStatus, 86) << "the program loaded the planted wininet.dll";
  EXPECT_EQ(result.exitStatus, 1) << result.standardError;
  EXPECT_EQ(result.standardError.rfind("unitnames: " + map + ": cannot open the archive: ", 0), 0u)
      << result.standardError;
}

TEST_F(HostileArchiveTest, PathBytesThatAreNotUtf8PassUnchanged) {
  UNITNAMES_SKIP_WITHOUT_FORM("path bytes that are not UTF-8");
  expectReport(makeMap("my maps/Kärtchen \xE9\xFF map.w3x"));
  expectReadFailure(dir_.file("my maps/\xC3\xBC missing \xFE.w3x"),
                    "cannot open the archive: no such file");
}

TEST_F(HostileArchiveTest, EntriesStoredUnderNamesInOtherLetterCase) {
  expectReport(makeMap("cases.w3x", {{"War3Map.W3U", kUnitData}, {"WAR3MAP.WTS", kStringTable}}));
}

}  // namespace
}  // namespace unitnames
