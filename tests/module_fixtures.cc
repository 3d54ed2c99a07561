// module_fixtures DIR: writes the maps on which the WebAssembly module's
// tests (js/test/) compare the module with this build's program, byte for
// byte: the end-to-end cases, every archive kind, a sample of the damaged-
// archive sweep, its kept faults, and the bzip2 data that loops for ever.
//
//   DIR/cases/    maps of the end-to-end cases, good, short and failing
//   DIR/kinds/    the sweep's good archive of every kind
//   DIR/damaged/  each of them damaged at a few points: <kind>-<damage>-<offset>.w3x
//   DIR/kept/     the damages that the archive library does not survive
//   DIR/hang.w3x  the damage that sends it into an endless loop

#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/archive_kinds.h"
#include "tests/damaged_archives.h"
#include "tests/run_program.h"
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
using testing::Damage;

void makeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot make " + path);
  }
}

void writeMap(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  const std::string error = fixture::writeArchive(path, entries, {});
  if (!error.empty()) throw std::runtime_error(path + ": " + error);
}

void writeCases(const std::string& dir) {
  makeFolder(dir);
  const std::string table = "\xEF\xBB\xBFSTRING 12\r\n{\r\nCaptain\r\n}\r\n";
  const std::string units =
      encodeUnitData(2, {unitObject("aaaaA001", {stringModification("unam", "TRIGSTR_12")})},
                     {unitObject("hfoo\0\0\0\0"s, {stringModification("upro", "Sir")})});
  writeMap(dir + "/report.w3x", {{"war3map.w3u", units}, {"war3map.wts", table}});
  writeMap(dir + "/empty-table.w3x", {{"war3map.w3u", units}, {"war3map.wts", ""}});
  writeMap(dir + "/empty-units.w3x", {{"war3map.w3u", ""}, {"war3map.wts", table}});
  writeMap(dir + "/cut-units.w3x",
           {{"war3map.w3u", units.substr(0, units.size() - 3)}, {"war3map.wts", table}});
  writeMap(dir + "/no-units.w3x", {{"war3map.wts", table}});
  writeMap(dir + "/no-strings.w3x", {{"war3map.w3u", units}});
  testing::writeFile(dir + "/not-an-archive.w3x", "just some text, not an archive\n");
  testing::writeFile(dir + "/empty.w3x", "");

  // Bytes that no encoding owns: ids and texts that are no UTF-8, control
  // bytes, a zero byte inside a table's text, references the table lacks,
  // texts of several lines, and a skin entry of the newer layout.
  const std::string byteTable =
      "STRING 1\n{\nline one\nline two\n}\nSTRING 2\r\n{\r\n\xFF\xFE bytes \x01\x1F\x7F\r\n}\r\n"
      "STRING 3\n{\nbefore\0after\n}\nSTRING 0\n{\nzero\n}\n"s;
  const std::string byteUnits = encodeUnitData(
      2,
      {unitObject(
           "h\xE9\xE9\xE9"
           "A001",
           {stringModification("unam", "TRIGSTR_1"), stringModification("upro", "TRIGSTR_2")}),
       unitObject(
           "hfooA002",
           {stringModification("unam", "TRIGSTR_3"), stringModification("upro", "TRIGSTR_99"),
            stringModification("unam", "TRIGSTR_"), stringModification("upro", "trigstr_1"),
            stringModification("unam", "Caf\xC3\xA9 \"quoted\" \\ tab\t")})},
      {});
  const std::string skin =
      encodeUnitData(3, {},
                     {unitObject("nsk\x80"
                                 "B000",
                                 {stringModification("unam", "TRIGSTR_2"),
                                  stringModification("upro", "Skin \xF0\x9F\x98\x80")})});
  writeMap(dir + "/bytes.w3x",
           {{"war3map.w3u", byteUnits}, {"war3map.wts", byteTable}, {"war3mapSkin.w3u", skin}});

  // The same entries as a folder map, in other letter case.
  makeFolder(dir + "/folder.w3x");
  testing::writeFile(dir + "/folder.w3x/War3Map.w3u", byteUnits);
  testing::writeFile(dir + "/folder.w3x/war3map.wts", byteTable);
  testing::writeFile(dir + "/folder.w3x/war3mapSkin.w3u", skin);
}

std::string damagedName(const ArchiveKind& kind, Damage damage, size_t offset) {
  return std::string(kind.name) + "-" + testing::damageName(damage) + "-" + std::to_string(offset) +
         ".w3x";
}

const ArchiveKind& kindNamed(const std::string& name) {
  for (const ArchiveKind& kind : testing::kArchiveKinds) {
    if (name == kind.name) return kind;
  }
  throw std::invalid_argument("no archive kind " + name);
}

std::string goodArchive(const std::string& scratch, const ArchiveKind& kind) {
  const std::string error = testing::writeGoodArchive(scratch, kind);
  if (!error.empty()) throw std::runtime_error(std::string(kind.name) + ": " + error);
  return testing::readFile(scratch);
}

void writeKinds(const std::string& dir) {
  makeFolder(dir + "/kinds");
  makeFolder(dir + "/damaged");
  for (const ArchiveKind& kind : testing::kArchiveKinds) {
    const std::string good = goodArchive(dir + "/kinds/" + kind.name + ".w3x", kind);
    // A few points through the whole archive; damage inside bzip2 data can
    // loop for ever, so bzip2 archives are only cut.
    const bool bzip2 = kind.compression == MPQ_COMPRESSION_BZIP2;
    for (size_t part = 1; part <= 8; ++part) {
      const size_t offset = good.size() * part / 9;
      for (const Damage damage : {Damage::kCut, Damage::kFlip, Damage::kOverwrite}) {
        if (bzip2 && damage != Damage::kCut) continue;
        testing::writeFile(dir + "/damaged/" + damagedName(kind, damage, offset),
                           testing::damaged(good, damage, offset));
      }
    }
  }
}

void writeKeptFaults(const std::string& dir) {
  makeFolder(dir + "/kept");
  struct Kept {
    const char* kind;
    Damage damage;
    size_t offset;
  };
  const Kept kept[] = {
      {"v4_zlib", Damage::kFlip, 5528}, {"v4_zlib", Damage::kOverwrite, 5563},
      {"v4_zlib", Damage::kFlip, 5444}, {"v3_zlib", Damage::kFlip, 28},
      {"v2_bzip2", Damage::kFlip, 21},  {"v1_pkware", Damage::kCut, 7670},
  };
  const std::string scratch = dir + "/kept/good.tmp";
  for (const Kept& fault : kept) {
    const ArchiveKind& kind = kindNamed(fault.kind);
    testing::writeFile(dir + "/kept/" + damagedName(kind, fault.damage, fault.offset),
                       testing::damaged(goodArchive(scratch, kind), fault.damage, fault.offset));
  }
  const ArchiveKind& loops = kindNamed("v1_bzip2");
  testing::writeFile(dir + "/hang.w3x",
                     testing::damaged(goodArchive(scratch, loops), Damage::kFlip, 1001));
  std::remove(scratch.c_str());
}

}  // namespace
}  // namespace unitnames

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: module_fixtures DIR\n";
    return 2;
  }
  try {
    const std::string dir = argv[1];
    unitnames::makeFolder(dir);
    unitnames::writeCases(dir + "/cases");
    unitnames::writeKinds(dir);
    unitnames::writeKeptFaults(dir);
  } catch (const std::exception& error) {
    std::cerr << "module_fixtures: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
