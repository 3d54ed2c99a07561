#ifndef UNITNAMES_TESTS_DAMAGED_ARCHIVES_H_
#define UNITNAMES_TESTS_DAMAGED_ARCHIVES_H_

// The archives that the damaged-archive sweep damages, and its damages: for
// the sweep (damaged_archive_test.cc) and for the module's fixtures
// (module_fixtures.cc), which meet the same archives.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/archive_kinds.h"
#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

namespace unitnames::testing {

// Unit data of several sectors, so that sector tables are there to damage.
inline std::string unitData() {
  std::vector<fixture::UnitObject> objects;
  for (int i = 0; i < 300; ++i) {
    char identity[9];
    std::snprintf(identity, sizeof identity, "h%03dA%03d", i, (i * 7) % 1000);
    objects.push_back(fixture::unitObject(
        identity, {fixture::stringModification("unam", "Footman number " + std::to_string(i * 31)),
                   fixture::stringModification("upro", "TRIGSTR_" + std::to_string(i))}));
  }
  return fixture::encodeUnitData(2, objects, {});
}

// A skin entry of the newer layout, whose names follow the unit data's.
inline std::string skinUnitData() {
  std::vector<fixture::UnitObject> objects;
  objects.reserve(40);
  for (int i = 0; i < 40; ++i) {
    objects.push_back(fixture::unitObject(
        "n" + std::to_string(100 + i) + "B000",
        {fixture::stringModification("unam", "TRIGSTR_" + std::to_string(i * 7))}));
  }
  return fixture::encodeUnitData(3, {}, objects);
}

inline std::string stringTable() {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text +=
        "STRING " + std::to_string(i) + "\r\n{\r\nSir " + std::to_string(i * i) + "\r\n}\r\n\r\n";
  }
  return text;
}

enum class Damage { kCut, kFlip, kOverwrite };

inline const char* damageName(Damage damage) {
  switch (damage) {
    case Damage::kCut:
      return "cut";
    case Damage::kFlip:
      return "flip";
    case Damage::kOverwrite:
      return "overwrite";
  }
  return "";
}

inline std::string damaged(std::string bytes, Damage damage, size_t offset) {
  switch (damage) {
    case Damage::kCut:
      bytes.resize(offset);
      break;
    case Damage::kFlip:
      bytes[offset] = static_cast<char>(bytes[offset] ^ (1 << (offset % 8)));
      break;
    case Damage::kOverwrite:
      // Zeros: 0xFF over a table size in the header makes the library
      // allocate and decrypt gigabytes, which a sweep run in parallel
      // cannot afford (see "Sizes that an archive claims" in docs/user-guide.md).
      for (size_t i = offset; i < std::min(bytes.size(), offset + 4); ++i) bytes[i] = '\0';
      break;
  }
  return bytes;
}

// Writes the good archive of `kind` at `path`; an error message, or "".
inline std::string writeGoodArchive(const std::string& path, const ArchiveKind& kind) {
  fixture::ArchiveOptions options;
  options.formatVersion = kind.formatVersion;
  std::vector<fixture::ArchiveEntry> entries = {
      {"war3map.w3u", unitData(), kind.flags, kind.compression},
      {"war3map.wts", stringTable(), kind.flags, kind.compression}};
  if (kind.withSkin) {
    entries.push_back({"war3mapSkin.w3u", skinUnitData(), kind.flags, kind.compression});
  }
  return fixture::writeArchive(path, entries, options);
}

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_DAMAGED_ARCHIVES_H_
