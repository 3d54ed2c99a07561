// --apply, as the archives' own tables show it: the new map of every kind of
// archive keeps the old map's header, format and sector size, stores each
// written entry as the old one was stored, keeps every other entry's stored
// bytes, and leaves the old entries' bytes where they lay. Both archives are
// read by the fixtures' own reader, not through StormLib.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <StormLib.h>

#include "tests/archive_kinds.h"
#include "tests/program_test.h"
#include "tests/translation_records.h"
#include "tools/fixture/archive_tables.h"
#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using fixture::ArchiveBlock;
using fixture::ArchiveEntry;
using fixture::ArchiveTables;
using fixture::stringModification;
using fixture::unitObject;
using testing::ArchiveKind;
using testing::kArchiveKinds;
using testing::ProgramRun;
using testing::readFile;
using testing::writeFile;

constexpr int kUnits = 40;

// A table of one block a unit, CR LF lines, and the units that take their
// names from it and their proper names as values: long enough that the first
// sector of each shrinks under every compression.
std::string stringTable() {
  std::string table = "\xEF\xBB\xBF// names\r\n";
  for (int i = 1; i <= kUnits; ++i) {
    table += "STRING " + std::to_string(i) + "\r\n{\r\nFootman of the northern watch, number " +
             std::to_string(i) + "\r\n}\r\n\r\n";
  }
  return table;
}

std::string unitData() {
  std::vector<fixture::UnitObject> custom;
  for (int i = 1; i <= kUnits; ++i) {
    const std::string number = std::to_string(1000 + i).substr(1);
    custom.push_back(
        unitObject("hfooA" + number, {stringModification("unam", "TRIGSTR_" + number),
                                      stringModification("upro", "Aldric of the road " + number)}));
  }
  return fixture::encodeUnitData(2, {}, custom);
}

std::string skinUnitData() {
  std::vector<fixture::UnitObject> custom;
  for (int i = 1; i <= kUnits; ++i) {
    custom.push_back(unitObject("hmprB" + std::to_string(100 + i),
                                {stringModification("unam", "Hedge wizard of the fens")}));
  }
  return fixture::encodeUnitData(2, {}, custom);
}

// Entries that no translation touches: a script of one sector, and one of many.
std::string script() {
  std::string lines = "function main takes nothing returns nothing\r\n";
  for (int i = 0; i < kUnits; ++i) lines += "  call CreateUnit(Player(0), 'hfoo', 0, 0, 270)\r\n";
  return lines + "endfunction\r\n";
}

std::string manySectors() {
  std::string bytes;
  for (uint32_t i = 0; bytes.size() < 20000; ++i) bytes += std::to_string(i * 2654435761U) + ",";
  return bytes;
}

// The entries that --apply writes; the others are left as they are.
const char* const kWritten[] = {"war3map.w3u", "war3map.wts", "war3mapSkin.w3u"};

// A locale of its own for an entry that the program does not read, which the
// hash table that StormLib writes anew is to keep.
constexpr uint16_t kScriptLocale = 0x0407;

void setLocale(const std::string& map, const char* name, uint16_t locale) {
  HANDLE archive = nullptr;
  ASSERT_TRUE(SFileOpenArchive(map.c_str(), 0, 0, &archive)) << map;
  HANDLE file = nullptr;
  EXPECT_TRUE(SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &file)) << map << ": " << name;
  EXPECT_TRUE(file != nullptr && SFileSetFileLocale(file, locale)) << map << ": " << name;
  if (file != nullptr) SFileCloseFile(file);
  SFileCloseArchive(archive);
}

// The block of `name` and its first compressed sector's compression byte.
struct Stored {
  ArchiveBlock block;
  uint32_t compression = 0;
};

Stored storedOf(const ArchiveTables& archive, const std::string& name, const std::string& what) {
  Stored stored;
  EXPECT_EQ(archive.find(name, &stored.block), "") << what;
  EXPECT_EQ(archive.firstCompression(name, stored.block, &stored.compression), "") << what;
  return stored;
}

class ApplyStorageTest : public testing::ProgramTest {};

TEST_F(ApplyStorageTest, ANewMapOfEveryKindIsStoredAsTheOldAndKeepsItsOtherBytes) {
  for (const ArchiveKind& kind : kArchiveKinds) {
    std::vector<ArchiveEntry> entries = {
        {"war3map.w3u", unitData(), kind.flags, kind.compression},
        {"war3map.wts", stringTable(), kind.flags, kind.compression},
        {"war3map.j", script(), kind.flags, kind.compression},
        {"war3map.doo", manySectors(), kind.flags, kind.compression}};
    if (kind.withSkin)
      entries.push_back({"war3mapSkin.w3u", skinUnitData(), kind.flags, kind.compression});
    const std::string map = dir_.file(std::string(kind.name) + ".w3x");
    fixture::ArchiveOptions options;
    options.formatVersion = kind.formatVersion;
    ASSERT_EQ(fixture::writeArchive(map, entries, options), "") << kind.name;
    // StormLib changes no locale in an archive with the newer tables of formats 3 and 4.
    const uint16_t scriptLocale = kind.formatVersion <= 2 ? kScriptLocale : 0;
    if (scriptLocale != 0) setLocale(map, "war3map.j", scriptLocale);
    // With the bytes of a map header before the archive.
    writeFile(map, "HM3W" + std::string(508, '\x01') + readFile(map));

    const ProgramRun exported = run({"--format=json", "-o", "-", map});
    ASSERT_EQ(exported.exitStatus, 0) << kind.name << ": " << exported.standardError;
    writeFile(dir_.file("names.jsonl"), testing::withTranslations(exported.standardOutput, "T-"));
    const std::string newMap = dir_.file(std::string(kind.name) + ".new.w3x");
    const ProgramRun applied = run({"--apply=names.jsonl", "-o", newMap, map});
    ASSERT_EQ(applied.exitStatus, 0) << kind.name << ": " << applied.standardError;

    ArchiveTables old;
    ArchiveTables made;
    ASSERT_EQ(old.read(readFile(map)), "") << kind.name;
    ASSERT_EQ(made.read(readFile(newMap)), "") << kind.name;
    // The old map is as it was asked for, so that what follows compares facts.
    EXPECT_EQ(old.formatVersion(), kind.formatVersion) << kind.name;
    EXPECT_EQ(old.headerPosition(), 512u) << kind.name;

    EXPECT_EQ(made.formatVersion(), old.formatVersion()) << kind.name;
    EXPECT_EQ(made.sectorSize(), old.sectorSize()) << kind.name;
    EXPECT_EQ(made.headerPosition(), old.headerPosition()) << kind.name;
    EXPECT_TRUE(
        made.bytes().compare(0, made.headerPosition(), old.bytes(), 0, old.headerPosition()) == 0)
        << kind.name << ": the bytes before the archive differ";

    for (const ArchiveEntry& entry : entries) {
      const std::string what = std::string(kind.name) + ": " + entry.name;
      const Stored before = storedOf(old, entry.name, what + " (old)");
      const Stored after = storedOf(made, entry.name, what + " (new)");
      EXPECT_EQ(before.block.flags & kind.flags, kind.flags) << what << " (old)";
      EXPECT_EQ(before.compression, kind.compression) << what << " (old)";
      EXPECT_EQ(before.block.locale, entry.name == "war3map.j" ? scriptLocale : 0) << what;
      EXPECT_EQ(after.block.locale, before.block.locale) << what;
      EXPECT_EQ(after.compression, before.compression) << what << ": the compression";
      const std::string oldBytes = old.storedBytes(before.block);
      ASSERT_EQ(oldBytes.size(), before.block.storedSize) << what << " (old)";

      bool written = false;
      for (const char* name : kWritten) written = written || entry.name == name;
      if (written) {
        // Written anew elsewhere, its old bytes left where they lay.
        const uint32_t flags = before.block.flags & ~static_cast<uint32_t>(MPQ_FILE_SINGLE_UNIT);
        EXPECT_EQ(after.block.flags, flags) << what << std::hex << ": flags " << after.block.flags
                                            << ", were " << before.block.flags;
        EXPECT_NE(after.block.position, before.block.position) << what << ": not written";
        EXPECT_TRUE(made.bytes().compare(before.block.position, oldBytes.size(), oldBytes) == 0)
            << what << ": the old bytes are gone from their place";
      } else {
        EXPECT_EQ(after.block.flags, before.block.flags) << what;
        EXPECT_EQ(after.block.fileSize, before.block.fileSize) << what;
        // A key fixed by the position holds the bytes there alone.
        if ((before.block.flags & MPQ_FILE_FIX_KEY) != 0) {
          EXPECT_EQ(after.block.offset, before.block.offset) << what;
        }
        EXPECT_TRUE(made.storedBytes(after.block) == oldBytes) << what << ": the stored bytes";
      }
    }
  }
}

}  // namespace
}  // namespace unitnames
