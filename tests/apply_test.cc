// --apply: the real executable makes new maps of real archives, written
// through StormLib, from translations added to its own JSON reports; the new
// maps are read back with StormLib and with smpq, a separate program on
// StormLib, and held against the old.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include <StormLib.h>

#include "app/sandbox/landlock.h"
#include "app/sandbox/sandbox.h"
#include "tests/archive_kinds.h"
#include "tests/block_table.h"
#include "tests/program_test.h"
#include "tests/translation_records.h"
#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using namespace std::string_literals;
using fixture::ArchiveEntry;
using fixture::encodeUnitData;
using fixture::stringModification;
using fixture::unitObject;
using testing::ArchiveKind;
using testing::kArchiveKinds;
using testing::ProgramRun;
using testing::readFile;
using testing::RunOptions;
using testing::writeFile;

// A table with a byte-order mark, a comment, CR LF lines, a text of two
// lines and a blank line between blocks.
const std::string kStringTable =
    "\xEF\xBB\xBF// made by hand\r\nSTRING 1\r\n{\r\nFootman\r\n}\r\n\r\n"
    "STRING 2\r\n{\r\nWarden of the North,\r\nkeeper of the road\r\n}\r\n"
    "STRING 3\r\n{\r\nSir Aldric\r\n}\r\n";
// The string needs its s suffix: a plain literal would end at the first zero byte, and the
// identity must fill eight bytes. The report cuts it at that zero, so these records are named
// "hfoo". Between them the values cover a reference in each object table, a literal value, a
// reference whose number has no block, and a "utip" field, which gives no record.
const std::string kUnitData =
    encodeUnitData(2,
                   {unitObject("hfoo\0\0\0\0"s, {stringModification("unam", "TRIGSTR_001"),
                                                 stringModification("upro", "Village Smith")})},
                   {unitObject("hkniA001", {stringModification("unam", "TRIGSTR_002"),
                                            stringModification("upro", "TRIGSTR_003"),
                                            stringModification("utip", "not a name")}),
                    // A text that the table lacks: its translation adds a block.
                    unitObject("hpeaA003", {stringModification("unam", "TRIGSTR_009")})});
// A literal value rather than a reference, so its translation has to change this entry itself and
// cannot go into the string table.
const std::string kSkinUnitData =
    encodeUnitData(2, {}, {unitObject("hmprA002", {stringModification("unam", "Hedge Wizard")})});
// Entries that no translation touches: a script, and one of many sectors.
const std::string kScript = "function main takes nothing returns nothing\r\nendfunction\r\n";
// The product wraps at 32 bits, so the numbers jump about while each run gives the same bytes: i =
// 0, 1, 2 add "0,", "2654435761," and "1013904226,". The loop ends with the first number that
// brings the size to 20000 or more.
std::string manySectors() {
  std::string bytes;
  for (uint32_t i = 0; bytes.size() < 20000; ++i) bytes += std::to_string(i * 2654435761U) + ",";
  return bytes;
}

// The tests share one pattern: make a map in the run's own directory, export its report, turn that
// into translations, apply them, and export again. The program runs in that directory too, so
// relative arguments such as "names.jsonl" name the files that dir_.file() gives.
class ApplyTest : public testing::ProgramTest {
 protected:
  // A map of `kind`'s storage, its entries all stored alike.
  std::string makeKindMap(const ArchiveKind& kind, const std::string& name) {
    std::vector<ArchiveEntry> entries = {
        {"war3map.w3u", kUnitData, kind.flags, kind.compression},
        {"war3map.wts", kStringTable, kind.flags, kind.compression},
        {"war3map.j", kScript, kind.flags, kind.compression},
        {"war3map.doo", manySectors(), kind.flags, kind.compression}};
    // The skin entry is there only for kinds that ask for it, so in the other maps the unit data
    // is war3map.w3u alone.
    if (kind.withSkin)
      entries.push_back({"war3mapSkin.w3u", kSkinUnitData, kind.flags, kind.compression});
    fixture::ArchiveOptions options;
    options.formatVersion = kind.formatVersion;
    std::string path = dir_.file(name);
    // The writer returns "" on success and otherwise what went wrong. This is an EXPECT because
    // the fatal ASSERT macros cannot be used in a function that returns a value; the path is
    // returned even after a failure.
    EXPECT_EQ(fixture::writeArchive(path, entries, options), "") << kind.name;
    return path;
  }

  // Takes the report from standard output ("-o -"), so the export adds no file that filesHere()
  // would count. A failed export marks the test as failed but still returns whatever was printed.
  std::string exportJson(const std::string& map) {
    const ProgramRun result = run({"--format=json", "-o", "-", map});
    EXPECT_EQ(result.exitStatus, 0) << map << ": " << result.standardError;
    return result.standardOutput;
  }

  // The report that the new map is to give: every text behind `prefix`.
  static std::string expectedReport(const std::string& report, const std::string& prefix) {
    // Works on the records one by one and builds text that must equal the program's own output
    // byte for byte. With the prefix "T-", the text "Village Smith" becomes "T-Village Smith".
    // Each record has to end with a line feed, since the next one is read from just behind it.
    std::string out;
    for (size_t at = 0; at < report.size();) {
      const size_t end = report.find('\n', at);
      // The ordered form keeps the members in the order they were read. The default json type
      // sorts them by name, and the dumped line would then differ from the program's.
      nlohmann::ordered_json record = nlohmann::ordered_json::parse(report.substr(at, end - at));
      record["text"] = prefix + record["text"].get<std::string>();
      // A text that the table lacked is there now, its line ended as the
      // table's lines are (CR LF, which the report gives as a CR).
      if (record.contains("missing") && !prefix.empty()) {
        record["text"] = record["text"].get<std::string>() + "\r";
        // The new table holds a block for this number, so the record no longer says that it is
        // missing. Its "trigstr" member stays, because the unit data still refers to the table.
        record.erase("missing");
      }
      out += record.dump() + "\n";
      at = end + 1;
    }
    return out;
  }

  // The files in the run's directory, which a failed run may not add to.
  std::set<std::string> filesHere() const {
    // Only the top level is listed, by name and not by content. Two of these sets, taken before
    // and after a run, differ as soon as a temporary file or a half-made map stays behind.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// Every entry of `archive` as smpq extracts it, by name.
std::map<std::string, std::string> extractedEntries(const std::string& archive,
                                                    const std::string& folder) {
  // smpq extracts into its working directory, so the folder has to exist first. It should also be
  // new for each archive: files left from an earlier extraction would be counted as entries.
  std::filesystem::create_directories(folder);
  RunOptions options;
  options.workingDirectory = folder;
  const ProgramRun extracted = testing::runProgram("/usr/bin/smpq", {"-x", "-q", archive}, options);
  EXPECT_EQ(extracted.exitStatus, 0) << archive << ": " << extracted.standardError;
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      // The key is the path below the folder, so an entry extracted into a subfolder keeps that
      // part of its name and maps from two folders can be compared directly.
      entries[std::filesystem::relative(entry.path(), folder).string()] = readFile(entry.path());
    }
  }
  return entries;
}

// How StormLib finds an entry stored.
struct Storage {
  // These are read from the old and the new map and compared as one value. The stored size and
  // position are left out, since a translated entry may change both.
  DWORD flags = 0;
  DWORD locale = 0;
  ULONGLONG fileTime = 0;
  bool operator==(const Storage& other) const {
    return flags == other.flags && locale == other.locale && fileTime == other.fileTime;
  }
};

// What a new map has to share with the old one. The sector size is held as the header's shift,
// where 512 << shift is the size in bytes: a shift of 3 means 4096. The header offset is where the
// archive begins in the file, 512 when that many bytes lie before it.
struct ArchiveFacts {
  USHORT formatVersion = 0;
  USHORT sectorSizeShift = 0;
  ULONGLONG headerOffset = 0;
  std::map<std::string, Storage> entries;
};

// Opens the archive read only, so looking at a map cannot change the bytes that a test compares.
ArchiveFacts factsOf(const std::string& path) {
  ArchiveFacts facts;
  HANDLE archive = nullptr;
  EXPECT_TRUE(SFileOpenArchive(path.c_str(), 0, STREAM_FLAG_READ_ONLY, &archive)) << path;
  // The failure is already recorded. Returning empty facts here keeps the null handle out of the
  // calls below.
  if (archive == nullptr) return facts;
  TMPQHeader header{};
  SFileGetFileInfo(archive, SFileMpqHeader, &header, sizeof header, nullptr);
  facts.formatVersion = header.wFormatVersion;
  facts.sectorSizeShift = header.wSectorSize;
  SFileGetFileInfo(archive, SFileMpqHeaderOffset, &facts.headerOffset, sizeof facts.headerOffset,
                   nullptr);
  SFILE_FIND_DATA found{};
  HANDLE search = SFileFindFirstFile(archive, "*", &found, nullptr);
  // The first search call already delivers an entry, so the loop handles that one before it asks
  // for the next. A null search handle, as for an archive where nothing is found, skips the loop.
  for (bool more = search != nullptr; more; more = SFileFindNextFile(search, &found)) {
    HANDLE file = nullptr;
    Storage storage;
    if (SFileOpenFileEx(archive, found.cFileName, SFILE_OPEN_FROM_MPQ, &file)) {
      SFileGetFileInfo(file, SFileInfoFlags, &storage.flags, sizeof storage.flags, nullptr);
      SFileGetFileInfo(file, SFileInfoLocale, &storage.locale, sizeof storage.locale, nullptr);
      SFileGetFileInfo(file, SFileInfoFileTime, &storage.fileTime, sizeof storage.fileTime,
                       nullptr);
      SFileCloseFile(file);
    }
    // An entry that is listed but cannot be opened is still recorded, with all its values at zero,
    // so it shows up in the comparison instead of vanishing from both sides.
    facts.entries[found.cFileName] = storage;
  }
  // The search belongs to the open archive, so it is closed first.
  if (search != nullptr) SFileFindClose(search);
  SFileCloseArchive(archive);
  return facts;
}

// The entries whose bytes may differ in the new map: those that hold names, and the special ones
// in parentheses that belong to the archive itself. All others must come through unchanged, so a
// name added here weakens the test for that entry.
bool isWrittenAnew(const std::string& name) {
  return name == "war3map.wts" || name == "war3map.w3u" || name == "war3mapSkin.w3u" ||
         name == "(listfile)" || name == "(attributes)" || name == "(signature)";
}

TEST_F(ApplyTest, ANewMapOfEveryKindHoldsTheTranslationsAndEverythingElseAsItWas) {
  for (const ArchiveKind& kind : kArchiveKinds) {
    const std::string map = makeKindMap(kind, std::string(kind.name) + ".w3x");
    // With the bytes of a map header before the archive.
    writeFile(map, "HM3W" + std::string(508, '\x01') + readFile(map));
    // Exported after the leading bytes were added, so the report comes from the very file that is
    // then translated.
    const std::string report = exportJson(map);
    writeFile(dir_.file("names.jsonl"), testing::withTranslations(report, "T-"));
    const std::string newMap = dir_.file(std::string(kind.name) + ".new.w3x");

    const ProgramRun applied = run({"--apply=names.jsonl", "-o", newMap, map});
    ASSERT_EQ(applied.exitStatus, 0) << kind.name << ": " << applied.standardError;
    // A successful run is silent on both streams, so even a warning would fail here.
    EXPECT_EQ(applied.standardError, "") << kind.name;
    EXPECT_EQ(applied.standardOutput, "") << kind.name;

    EXPECT_EQ(exportJson(newMap), expectedReport(report, "T-")) << kind.name;
    // "HM3W" and 508 more bytes make 512, exactly the part in front of the archive.
    EXPECT_EQ(readFile(newMap).substr(0, 512), readFile(map).substr(0, 512)) << kind.name;
    const auto before = extractedEntries(map, dir_.file(std::string(kind.name) + ".old"));
    const auto after = extractedEntries(newMap, dir_.file(std::string(kind.name) + ".new"));
    for (const auto& [name, bytes] : before) {
      if (isWrittenAnew(name)) continue;
      // Fatal, because at() on the next line would throw for a name that is not there.
      ASSERT_EQ(after.count(name), 1u) << kind.name << ": " << name;
      EXPECT_EQ(after.at(name), bytes) << kind.name << ": " << name;
    }
    // The loop passes over the entries written anew and never looks for extra ones; the count
    // shows if one of the former was lost or one of the latter added.
    EXPECT_EQ(after.size(), before.size()) << kind.name;

    const ArchiveFacts old = factsOf(map);
    ArchiveFacts made = factsOf(newMap);
    EXPECT_EQ(made.formatVersion, old.formatVersion) << kind.name;
    EXPECT_EQ(made.sectorSizeShift, old.sectorSizeShift) << kind.name;
    EXPECT_EQ(made.headerOffset, old.headerOffset) << kind.name;
    for (const auto& [name, storage] : old.entries) {
      // The lists that the library keeps for itself may be stored differently, so their flags,
      // locale and time are not compared.
      if (name == "(listfile)" || name == "(attributes)") continue;
      Storage expected = storage;
      // A map's entries are never stored as one unit: a written one is in sectors.
      if (isWrittenAnew(name)) expected.flags &= ~static_cast<DWORD>(MPQ_FILE_SINGLE_UNIT);
      // Looking up a name that is not there adds a zeroed Storage, which is why `made` is not
      // const. An entry that was lost is then reported with flags 0.
      EXPECT_TRUE(made.entries[name] == expected)
          << kind.name << ": " << name << " flags " << std::hex << made.entries[name].flags
          << ", were " << storage.flags;
    }
  }
}

TEST_F(ApplyTest, TranslationsThatEqualTheTextsGiveACopyOfTheMap) {
  // Picked by their place in kArchiveKinds, which must hold at least 16 kinds; reordering that
  // table changes what is tested here.
  for (const ArchiveKind& kind : {kArchiveKinds[0], kArchiveKinds[12], kArchiveKinds[15]}) {
    const std::string map = makeKindMap(kind, "map.w3x");
    writeFile(dir_.file("same.jsonl"), testing::withTranslations(exportJson(map), ""));
    const ProgramRun applied = run({"--apply=same.jsonl", "-o", "new.w3x", "map.w3x"});
    ASSERT_EQ(applied.exitStatus, 0) << kind.name << ": " << applied.standardError;
    // Compared inside EXPECT_TRUE so that a failure does not print two whole binary archives.
    EXPECT_TRUE(readFile(dir_.file("new.w3x")) == readFile(map)) << kind.name;
  }
}

TEST_F(ApplyTest, AnEarlierNewMapIsReplacedWhole) {
  const std::string map = makeKindMap(kArchiveKinds[0], "map.w3x");
  const std::string report = exportJson(map);
  writeFile(dir_.file("names.jsonl"), testing::withTranslations(report, "T-"));
  // The old file is far longer than the new map, so writing over it without cutting it short would
  // leave a tail of these bytes.
  writeFile(dir_.file("new.w3x"),
            "an earlier new map, longer than the new one will be: " + std::string(100000, 'x'));
  ASSERT_EQ(run({"--apply=names.jsonl", "-o", "new.w3x", "map.w3x"}).exitStatus, 0);
  EXPECT_EQ(exportJson(dir_.file("new.w3x")), expectedReport(report, "T-"));
  // The exact set of files also shows that no temporary file outlived the run.
  EXPECT_EQ(filesHere(), (std::set<std::string>{"map.w3x", "names.jsonl", "new.w3x"}));
}

TEST_F(ApplyTest, EachRefusalLeavesTheEarlierNewMapAndNothingElse) {
  const std::string map = makeKindMap(kArchiveKinds[0], "map.w3x");
  const std::string report = exportJson(map);
  const std::string firstLine = report.substr(0, report.find('\n') + 1);
  // The link has another name but leads to the same file, so a check that compared only the paths
  // would miss it.
  symlink("map.w3x", dir_.file("link.w3x").c_str());
  // An empty `message` means that the exact wording is not fixed; the loop then asks only for a
  // single line that begins with the file and a line number.
  struct Case {
    std::string name;
    std::string translations;  // "" for none written
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"a stale text",
       "\n" + testing::withTranslations(firstLine, "T-") +
           R"({"id":"hfoo","field":"upro","text":"Village Blacksmith","translation":"X"})"
           "\n",
       {"--apply=names.jsonl", "-o", "new.w3x", "map.w3x"},
       1,
       "unitnames: names.jsonl:3: hfoo upro: no value of the map's unit data is \"Village "
       "Blacksmith\" now"},
      {"a malformed line",
       testing::withTranslations(firstLine, "T-") + "{\"id\":\"hfoo\",\n",
       {"--apply=names.jsonl", "-o", "new.w3x", "map.w3x"},
       1,
       ""},
      {"a zero byte",
       R"({"id":"hfoo","field":"upro","text":"Village Smith","translation_base64":"QQBC"})"
       "\n",
       {"--apply=names.jsonl", "-o", "new.w3x", "map.w3x"},
       1,
       ""},
      {"no translations file",
       "",
       {"--apply=absent.jsonl", "-o", "new.w3x", "map.w3x"},
       1,
       "unitnames: absent.jsonl: cannot open the translations: no such file"},
      {"the map itself",
       testing::withTranslations(firstLine, "T-"),
       {"--apply=names.jsonl", "-o", "map.w3x", "map.w3x"},
       64,
       "unitnames: map.w3x: is the map itself; the new map would replace it"},
      {"a link to the map",
       testing::withTranslations(firstLine, "T-"),
       {"--apply=names.jsonl", "-o", "link.w3x", "map.w3x"},
       64,
       "unitnames: link.w3x: is the map itself; the new map would replace it"},
      {"the translations",
       testing::withTranslations(firstLine, "T-"),
       {"--apply=names.jsonl", "-o", "names.jsonl", "map.w3x"},
       64,
       "unitnames: names.jsonl: is the translations file; the new map would replace it"},
  };
  for (const Case& test : cases) {
    // Removed first, so that the case without translations does not find the file of the case
    // before it.
    std::filesystem::remove(dir_.file("names.jsonl"));
    if (!test.translations.empty()) writeFile(dir_.file("names.jsonl"), test.translations);
    writeFile(dir_.file("new.w3x"), "an earlier new map");
    // Taken after the case's own files are in place, so any difference later comes from the run
    // alone.
    const std::set<std::string> files = filesHere();
    const std::string mapBytes = readFile(map);
    const ProgramRun result = run(test.arguments);
    EXPECT_EQ(result.exitStatus, test.status) << test.name << ": " << result.standardError;
    if (!test.message.empty()) {
      EXPECT_EQ(result.standardError, test.message + "\n") << test.name;
    } else {
      // One line, naming the file and line of the record to blame.
      EXPECT_EQ(result.standardError.rfind("unitnames: names.jsonl:", 0), 0u) << test.name;
      // The first line feed is also the last character, so the message is exactly one line.
      EXPECT_EQ(result.standardError.find('\n'), result.standardError.size() - 1) << test.name;
    }
    EXPECT_EQ(readFile(dir_.file("new.w3x")), "an earlier new map") << test.name;
    EXPECT_TRUE(readFile(map) == mapBytes) << test.name;
    EXPECT_EQ(filesHere(), files) << test.name;
  }
}

// Maps that can be read but of which no new map can be made: one that the
// archive library opens read only, and signed ones, whose signature could
// not be made anew.
TEST_F(ApplyTest, AMapOfWhichNoNewMapCanBeMadeIsRefused) {
  const std::string plain = readFile(makeKindMap(kArchiveKinds[0], "plain.w3x"));
  // A format-1 header that claims a larger size than the format's, as
  // protectors write it: the library reads the map, but only reads it.
  std::string readOnly = plain;
  // The header's first four bytes are its mark, and its size follows with the lowest byte first.
  // Format 1 has a header of 32 bytes, 0x20; this makes it claim 64.
  readOnly[4] = '\x40';
  // The library takes a "(signature)" entry of 72 bytes for a weak
  // signature, and "NGIS" and 256 bytes after the archive for a strong one.
  const std::string weak = dir_.file("weak.w3x");
  fixture::ArchiveOptions formatOne;
  formatOne.attributes = false;
  ASSERT_EQ(fixture::writeArchive(weak,
                                  {{"war3map.w3u", kUnitData},
                                   {"war3map.wts", kStringTable},
                                   {"signature", std::string(72, '\0'), 0, 0}},
                                  formatOne),
            "");
  std::string weakBytes = readFile(weak);
  // The entry was written under a plain name and gets the name that marks a signature only here,
  // in the finished bytes. Without the renaming the map would be an ordinary one and the case
  // would prove nothing.
  ASSERT_TRUE(testing::renameEntry(&weakBytes, "signature", "(signature)"));
  struct Case {
    std::string name;
    std::string bytes;
    std::string why;
  };
  const Case cases[] = {
      {"read only", readOnly,
       "the archive library opens its archive read only (a damaged or protected map): it can "
       "only be read, and no new map is made of it"},
      {"weak signature", weakBytes,
       "the archive is signed (a weak signature), which the archive library cannot make anew; no "
       "new map is made of it"},
      {"strong signature", plain + "NGIS" + std::string(256, '\x5A'),
       "the archive is signed (a strong signature), which the archive library cannot make anew; "
       "no new map is made of it"},
  };
  for (const Case& c : cases) {
    // Each case takes the same file name, so the messages differ only in their reason.
    writeFile(dir_.file("map.w3x"), c.bytes);
    // The export has to succeed for all three, which shows that such a map can still be read and
    // that only making a new one is refused.
    writeFile(dir_.file("names.jsonl"),
              testing::withTranslations(exportJson(dir_.file("map.w3x")), "T-"));
    const std::set<std::string> files = filesHere();
    const ProgramRun result = run({"--apply=names.jsonl", "-o", "new.w3x", "map.w3x"});
    EXPECT_EQ(result.exitStatus, 1) << c.name;
    EXPECT_EQ(result.standardError, "unitnames: map.w3x: " + c.why + "\n") << c.name;
    EXPECT_EQ(filesHere(), files) << c.name;
  }
}

// The skips come first, since the refusal can only be seen where the program would use its
// sandbox: on its own Linux build, with seccomp in the kernel, and in a suite that has not turned
// the sandbox off.
TEST_F(ApplyTest, WithoutLandlockTheSandboxedWriterIsNotStarted) {
  if (testing::targetSystem() != testing::TargetSystem::kPosix) {
    GTEST_SKIP() << "only the Linux program has a sandbox of its own";
  }
  if (!sandboxSupport().seccomp) GTEST_SKIP() << "this kernel has no seccomp";
  if (std::getenv(testing::kWithoutSandboxVariable) != nullptr) {
    GTEST_SKIP() << "the suite runs every map without the sandbox";
  }
  const std::string map = makeKindMap(kArchiveKinds[0], "map.w3x");
  // The export runs without the variable set below, so only the two --apply runs see a kernel
  // without Landlock.
  writeFile(dir_.file("names.jsonl"), testing::withTranslations(exportJson(map), "T-"));
  RunOptions options;
  // Makes the program act as if Landlock were absent, so the test gives the same result on kernels
  // that have it.
  options.environment = {std::string(kPretendNoLandlockVariable) + "=1"};
  const ProgramRun refused = run({"--apply=names.jsonl", "-o", "new.w3x", "map.w3x"}, options);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.standardError,
            "unitnames: map.w3x: cannot make a new map in the sandbox here: this kernel has no "
            "Landlock to keep the writer to the new map's file (--no-sandbox allows it)\n");
  EXPECT_FALSE(testing::fileExists(dir_.file("new.w3x")));
  // The same environment and arguments with --no-sandbox succeed, so the refusal above came from
  // the sandbox and not from the map or its translations.
  const ProgramRun unsandboxed =
      run({"--no-sandbox", "--apply=names.jsonl", "-o", "new.w3x", "map.w3x"}, options);
  EXPECT_EQ(unsandboxed.exitStatus, 0) << unsandboxed.standardError;
}

// Every file below `folder`, by its path there: a link as "-> target".
std::map<std::string, std::string> filesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    // Links are asked for first because is_regular_file() follows them: a link to a script would
    // otherwise be listed as a copy of that script, and a link copied as a file would go
    // unnoticed.
    if (entry.is_symlink()) {
      files[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = readFile(entry.path());
    } else {
      files[name] = "(folder)";
    }
  }
  return files;
}

TEST_F(ApplyTest, AFolderMapGivesANewFolderWithEveryFileCopied) {
  const std::string folder = dir_.file("Arena.w3x");
  // Makes the map folder and the subfolder in one call.
  std::filesystem::create_directories(folder + "/scripts");
  writeFile(folder + "/War3Map.w3u", kUnitData);  // found in another letter case
  writeFile(folder + "/war3map.wts", kStringTable);
  writeFile(folder + "/war3mapSkin.w3u", kSkinUnitData);
  writeFile(folder + "/scripts/war3map.j", kScript);
  // Copied as a link, never followed; Wine shows a Windows program the file
  // a link leads to instead.
  if (testing::targetSystem() != testing::TargetSystem::kWindows) {
    // The target is relative to the folder that holds the link, so the copied link leads to the
    // script in the new folder, not back to the old one.
    std::filesystem::create_symlink("scripts/war3map.j", folder + "/script-link");
  }
  const std::string report = exportJson(folder);
  writeFile(dir_.file("names.jsonl"), testing::withTranslations(report, "T-"));
  const auto before = filesBelow(folder);

  // The folder is given with a slash at its end here and without one in the later runs, so both
  // ways of writing it are tried.
  const ProgramRun applied = run({"--apply=names.jsonl", "-o", "Arena.fr.w3x", "Arena.w3x/"});
  ASSERT_EQ(applied.exitStatus, 0) << applied.standardError;
  EXPECT_EQ(applied.standardError, "");
  EXPECT_EQ(exportJson(dir_.file("Arena.fr.w3x")), expectedReport(report, "T-"));
  const auto after = filesBelow(dir_.file("Arena.fr.w3x"));
  // With equal counts, and each old name found below, the two folders hold exactly the same names,
  // in the same letter case.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, bytes] : before) {
    ASSERT_EQ(after.count(name), 1u) << name;
    const bool entry = name == "War3Map.w3u" || name == "war3map.wts" || name == "war3mapSkin.w3u";
    // Tests both directions at once: the three entries with names must differ from the old ones,
    // since each has a text that was translated, and all else must be equal. For war3map.wts
    // `entry` is true, so equal bytes would fail.
    EXPECT_EQ(after.at(name) == bytes, !entry) << name;
  }
  // The old folder is only read; its files, links and subfolders are the same after the run.
  EXPECT_EQ(filesBelow(folder), before);

  // A folder is never swapped in whole: NEW may not exist; and a refused
  // run leaves no folder behind.
  const std::set<std::string> files = filesHere();
  const ProgramRun again = run({"--apply=names.jsonl", "-o", "Arena.fr.w3x", "Arena.w3x"});
  EXPECT_EQ(again.exitStatus, 64);
  EXPECT_EQ(again.standardError,
            "unitnames: Arena.fr.w3x: exists; the new map of a folder map is a new folder, made "
            "where nothing is\n");
  const ProgramRun inside =
      run({"--apply=names.jsonl", "-o", "Arena.w3x/scripts/fr.w3x", "Arena.w3x"});
  EXPECT_EQ(inside.exitStatus, 64);
  EXPECT_EQ(inside.standardError,
            "unitnames: Arena.w3x/scripts/fr.w3x: is inside the map folder; the new map would "
            "change it\n");
  EXPECT_EQ(filesBelow(folder), before);
  // The map says "Village Smith", so this record fits none of its values and the run fails after
  // its arguments were accepted.
  writeFile(dir_.file("stale.jsonl"),
            R"({"id":"hfoo","field":"upro","text":"Village Blacksmith","translation":"X"})"
            "\n");
  const ProgramRun stale = run({"--apply=stale.jsonl", "-o", "Arena.de.w3x", "Arena.w3x"});
  EXPECT_EQ(stale.exitStatus, 1);
  // The stale translations were written after `files` was taken, so they are the one name to add.
  // An Arena.de.w3x in the listing would be a folder that the refused run left behind.
  std::set<std::string> withStale = files;
  withStale.insert("stale.jsonl");
  EXPECT_EQ(filesHere(), withStale);
}

}  // namespace
}  // namespace unitnames
