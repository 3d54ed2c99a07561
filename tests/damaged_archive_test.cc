// Real archives of every format and storage, damaged at many points (cut,
// a bit flipped, bytes overwritten) and run through the real executable:
// every run must end in an ordinary way, never by a signal or a hang.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <StormLib.h>

#include "app/worker/worker.h"
#include "tests/archive_kinds.h"
#include "tests/run_program.h"
#include "tests/target_program.h"
#include "tests/windows_expectations.h"
#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using testing::ArchiveKind;
using testing::kArchiveKinds;
using testing::ProgramRun;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

const std::string kOldReport = "an earlier report\n";

// Unit data of several sectors, so that sector tables are there to damage.
std::string unitData() {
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
std::string skinUnitData() {
  std::vector<fixture::UnitObject> objects;
  objects.reserve(40);
  for (int i = 0; i < 40; ++i) {
    objects.push_back(fixture::unitObject(
        "n" + std::to_string(100 + i) + "B000",
        {fixture::stringModification("unam", "TRIGSTR_" + std::to_string(i * 7))}));
  }
  return fixture::encodeUnitData(3, {}, objects);
}

std::string stringTable() {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    text +=
        "STRING " + std::to_string(i) + "\r\n{\r\nSir " + std::to_string(i * i) + "\r\n}\r\n\r\n";
  }
  return text;
}

enum class Damage { kCut, kFlip, kOverwrite };

const char* damageName(Damage damage) {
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

std::string damaged(std::string bytes, Damage damage, size_t offset) {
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
      // cannot afford (see the README).
      for (size_t i = offset; i < std::min(bytes.size(), offset + 4); ++i) bytes[i] = '\0';
      break;
  }
  return bytes;
}

// Where an entry's stored bytes lie in the archive, as StormLib says.
std::pair<uint64_t, uint64_t> storedRange(const std::string& path, const char* entry) {
  HANDLE archive = nullptr;
  HANDLE file = nullptr;
  ULONGLONG offset = 0;
  DWORD stored = 0;
  if (SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY, &archive)) {
    if (SFileOpenFileEx(archive, entry, SFILE_OPEN_FROM_MPQ, &file)) {
      SFileGetFileInfo(file, SFileInfoByteOffset, &offset, sizeof offset, nullptr);
      SFileGetFileInfo(file, SFileInfoCompressedSize, &stored, sizeof stored, nullptr);
      SFileCloseFile(file);
    }
    SFileCloseArchive(archive);
  }
  return {offset, offset + stored};
}

class DamagedArchive {
 public:
  explicit DamagedArchive(const ArchiveKind& kind) : kind_(kind) {
    const std::string path = dir_.file("good.w3x");
    fixture::ArchiveOptions options;
    options.formatVersion = kind.formatVersion;
    std::vector<fixture::ArchiveEntry> entries = {
        {"war3map.w3u", unitData(), kind.flags, kind.compression},
        {"war3map.wts", stringTable(), kind.flags, kind.compression}};
    if (kind.withSkin) {
      entries.push_back({"war3mapSkin.w3u", skinUnitData(), kind.flags, kind.compression});
    }
    const std::string error = fixture::writeArchive(path, entries, options);
    EXPECT_EQ(error, "");
    good_ = readFile(path);
    // Damaged bzip2 data sends the library into an endless loop that only
    // the guard's time limit ends; once is enough (see KeptFaults), not at
    // every point of the sweep.
    if (kind.compression == MPQ_COMPRESSION_BZIP2) {
      skipped_ = {storedRange(path, "war3map.w3u"), storedRange(path, "war3map.wts")};
    }
  }

  const std::string& good() const { return good_; }

  // The damage's place, as the test's messages and the Windows
  // expectations name it: "v1_zlib, flip at 100".
  std::string place(Damage damage, size_t offset) const {
    return std::string(kind_.name) + ", " + damageName(damage) + " at " + std::to_string(offset);
  }

  bool inSkippedData(size_t offset) const {
    return std::any_of(skipped_.begin(), skipped_.end(), [&](const auto& range) {
      return offset >= range.first && offset < range.second;
    });
  }

  // Runs the program on the archive with `damage` at `offset` and checks
  // that the run ended in an ordinary way. Returns its stderr.
  std::string runDamaged(Damage damage, size_t offset) {
    const std::string where = place(damage, offset);
    const std::string path = dir_.file("damaged.w3x");
    writeFile(path, damaged(good_, damage, offset));
    writeFile(dir_.file("out.txt"), kOldReport);
    testing::RunOptions options;
    options.workingDirectory = dir_.path();
    options.timeoutSeconds = 60;
    const ProgramRun run = testing::runUnitnames({path}, options);

    EXPECT_FALSE(run.timedOut) << where;
    EXPECT_EQ(run.signal, 0) << where;
    EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1 || run.exitStatus == 2)
        << where << ": status " << run.exitStatus;
    EXPECT_EQ(run.standardOutput, "") << where;
    if (run.exitStatus == 0) {
      EXPECT_EQ(run.standardError, "") << where;
    } else {
      const std::string& message = run.standardError;
      EXPECT_EQ(message.rfind("unitnames: ", 0), 0u)
          << where << ": status " << run.exitStatus << ": " << message;
      EXPECT_EQ(message.find('\n'), message.size() - 1) << where << ": " << message;
    }
    if (run.exitStatus == 1) {
      EXPECT_EQ(readFile(dir_.file("out.txt")), kOldReport) << where;
    }
    std::string message = run.standardError;
    const std::string prefix = "unitnames: " + path + ": ";
    if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
    return message;
  }

 private:
  ArchiveKind kind_;
  TemporaryDirectory dir_;
  std::string good_;
  std::vector<std::pair<uint64_t, uint64_t>> skipped_;
};

// Dense over the header and the tables at the end, where the library's
// faults are; some 40 points over the data between them.
std::vector<size_t> damagePoints(size_t size) {
  std::vector<size_t> points;
  const size_t denseHead = std::min<size_t>(size, 256);
  const size_t denseTail = size > 1024 ? size - 768 : denseHead;
  const size_t sparseStep = std::max<size_t>(97, (denseTail - denseHead) / 40);
  for (size_t offset = 0; offset < size;) {
    points.push_back(offset);
    offset += offset < denseHead || offset >= denseTail ? 7 : sparseStep;
  }
  return points;
}

class DamagedArchiveTest : public ::testing::TestWithParam<ArchiveKind> {};

TEST_P(DamagedArchiveTest, EveryDamageEndsInAnOrdinaryWay) {
  DamagedArchive archive(GetParam());
  for (const size_t offset : damagePoints(archive.good().size())) {
    for (const Damage damage : {Damage::kCut, Damage::kFlip, Damage::kOverwrite}) {
      if (damage != Damage::kCut && archive.inSkippedData(offset)) continue;
      const std::string message = archive.runDamaged(damage, offset);
      // What the guard caught, for the record.
      if (message.find("damaged archive (the") != std::string::npos ||
          message.find("took longer") != std::string::npos) {
        std::cout << GetParam().name << ", " << damageName(damage) << " at " << offset << ": "
                  << message;
      }
    }
  }
}

const ArchiveKind& kindNamed(const std::string& name) {
  for (const ArchiveKind& kind : kArchiveKinds) {
    if (name == kind.name) return kind;
  }
  throw std::invalid_argument("no archive kind " + name);
}

// Damage that the archive library 9.22 does not survive, found by the
// sweep above; each must end as the guard's read failure. The points
// belong to the archives that this file writes: when the writer changes,
// the sweep's record shows the new ones.
struct KeptFault {
  const char* kind;
  Damage damage;
  size_t offset;
  const char* whatHappened;
};

void expectGuardedFailure(const KeptFault& fault) {
  DamagedArchive archive(kindNamed(fault.kind));
  const std::string where = archive.place(fault.damage, fault.offset);
  EXPECT_EQ(archive.runDamaged(fault.damage, fault.offset),
            "cannot read the archive: damaged archive (" +
                testing::expectedMessage(where, fault.whatHappened) + ")\n")
      << where;
}

TEST(KeptFaultsTest, CrashesAndAbortsOfTheLibraryBecomeAReadFailure) {
  UNITNAMES_SKIP_WITHOUT_FORM("faults of the archive library");
  const KeptFault faults[] = {
      // A segmentation fault on the damaged extended tables of format 4.
      {"v4_zlib", Damage::kFlip, 5528, "the archive library crashed"},
      {"v4_zlib", Damage::kOverwrite, 5563, "the archive library crashed"},
      // Assertions on damaged extended hash and block tables and headers.
      {"v4_zlib", Damage::kFlip, 5444, "the archive library aborted"},
      {"v3_zlib", Damage::kFlip, 28, "the archive library aborted"},
      {"v2_bzip2", Damage::kFlip, 21, "the archive library aborted"},
#ifndef UNITNAMES_SANITIZED
      // A cut pkware stream overruns a heap buffer, which malloc then finds
      // (the C library's malloc: the sanitizer's allocator does not check).
      {"v1_pkware", Damage::kCut, 7670, "the archive library aborted"},
#endif
  };
  for (const KeptFault& fault : faults) expectGuardedFailure(fault);
}

TEST(KeptFaultsTest, AnEndlessLoopInBzip2DataBecomesAReadFailure) {
  // The loop is in BZ2_bzDecompress, under SFileReadFile.
  const KeptFault fault = {"v1_bzip2", Damage::kFlip, 1001, ""};
  DamagedArchive archive(kindNamed(fault.kind));
  const unsigned limit = readTimeLimitSeconds(archive.good().size());
  EXPECT_EQ(archive.runDamaged(fault.damage, fault.offset),
            "cannot read the archive: damaged archive (reading took longer than " +
                std::to_string(limit) + " seconds)\n");
}

std::string kindName(const ::testing::TestParamInfo<ArchiveKind>& kind) { return kind.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedArchiveTest, ::testing::ValuesIn(kArchiveKinds), kindName);

}  // namespace
}  // namespace unitnames
