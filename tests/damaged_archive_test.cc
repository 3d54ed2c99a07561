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
#include "tests/damaged_archives.h"
#include "tests/run_program.h"
#include "tests/target_program.h"
#include "tests/windows_expectations.h"
#include "tools/fixture/archive_writer.h"
#include "tools/fixture/unit_data.h"

namespace unitnames {
namespace {

using testing::ArchiveKind;
using testing::Damage;
using testing::damaged;
using testing::damageName;
using testing::kArchiveKinds;
using testing::ProgramRun;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;
using testing::writeGoodArchive;

const std::string kOldReport = "an earlier report\n";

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
    EXPECT_EQ(writeGoodArchive(path, kind), "");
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

  // What a run on the archive with `damage` at `offset` gave: the run, and
  // the report as it then was. `environment` is added to the program's;
  // `builtProgram` runs this build's own instead of the program under test.
  struct Outcome {
    ProgramRun run;
    std::string report;
  };
  Outcome outcome(Damage damage, size_t offset, const std::vector<std::string>& environment = {},
                  bool builtProgram = false) {
    const std::string path = dir_.file("damaged.w3x");
    writeFile(path, damaged(good_, damage, offset));
    writeFile(dir_.file("out.txt"), kOldReport);
    testing::RunOptions options;
    options.workingDirectory = dir_.path();
    options.timeoutSeconds = 60;
    options.environment = environment;
    Outcome outcome;
    outcome.run = builtProgram ? testing::runBuiltUnitnames({path}, options)
                               : testing::runUnitnames({path}, options);
    outcome.report = readFile(dir_.file("out.txt"));
    return outcome;
  }

  // Runs the program on the archive with `damage` at `offset` and checks
  // that the run ended in an ordinary way. Returns its stderr.
  std::string runDamaged(Damage damage, size_t offset) {
    const std::string where = place(damage, offset);
    const std::string path = dir_.file("damaged.w3x");
    const Outcome result = outcome(damage, offset);
    const ProgramRun& run = result.run;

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
      EXPECT_EQ(result.report, kOldReport) << where;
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

// Damage at which the archive library reports bytes as read that it never
// wrote, into the program's entry buffer or into its own sector buffers and
// on from there: without zeroed memory the report, or the failure's
// message, then held what the heap held before, which differed from run to
// run (these points are some of the sweep's archives whose runs differed
// between two values of MALLOC_PERTURB_) and between Linux and Windows.
// Another system's program must give what this build's gives.
struct StrayMemoryCase {
  const char* kind;
  Damage damage;
  size_t offset;
};

TEST(StrayMemoryTest, TheReportHoldsOnlyWhatTheMapSays) {
  const StrayMemoryCase cases[] = {
      // Unit data walked to where the garbage ends it.
      {"v1_zlib", Damage::kFlip, 210},
      {"v1_encrypted", Damage::kFlip, 196},
      {"v1_sector_crc", Damage::kOverwrite, 189},
      {"v1_zlib_skin", Damage::kFlip, 224},
      {"v2_bzip2", Damage::kOverwrite, 126},
      {"v3_zlib", Damage::kFlip, 133},
      {"v4_zlib", Damage::kOverwrite, 245},
      {"v4_bzip2_sector_crc", Damage::kFlip, 252},
      {"v4_encrypted", Damage::kFlip, 1114},
      // Complete reports of names read from garbage.
      {"v1_pkware", Damage::kOverwrite, 6438},
      {"v1_implode", Damage::kFlip, 6899},
      {"v1_encrypted", Damage::kFlip, 3623},
      // A failure whose message named one entry or the other.
      {"v3_single_unit", Damage::kOverwrite, 3524},
      {"v3_zlib", Damage::kOverwrite, 5189},
      {"v4_zlib", Damage::kOverwrite, 5358},
      {"v4_encrypted", Damage::kOverwrite, 7284},
      {"v4_zlib_skin", Damage::kOverwrite, 5672},
  };
  // glibc's tcache hands small chunks out again as they were freed; without
  // it, malloc fills each chunk with the complement of the perturb byte.
  const std::string noCache = "GLIBC_TUNABLES=glibc.malloc.tcache_count=0";
  for (const StrayMemoryCase& c : cases) {
    DamagedArchive archive(kindNamed(c.kind));
    const std::string where = archive.place(c.damage, c.offset);
    const auto first = archive.outcome(c.damage, c.offset, {noCache, "MALLOC_PERTURB_=85"});
    const auto second = archive.outcome(c.damage, c.offset, {noCache, "MALLOC_PERTURB_=170"});
    EXPECT_FALSE(first.run.timedOut || second.run.timedOut) << where;
    EXPECT_EQ(first.run.exitStatus, second.run.exitStatus) << where;
    EXPECT_EQ(first.run.standardError, second.run.standardError) << where;
    EXPECT_EQ(first.report, second.report) << where;
    if (testing::targetSystem() != testing::TargetSystem::kPosix) {
      const auto linux = archive.outcome(c.damage, c.offset, {noCache}, true);
      EXPECT_EQ(first.run.exitStatus, linux.run.exitStatus) << where;
      EXPECT_EQ(first.run.standardError, linux.run.standardError) << where;
      EXPECT_EQ(first.report,
                linux.run.exitStatus == 1 ? linux.report : testing::textStreamBytes(linux.report))
          << where;
    }
  }
}

std::string kindName(const ::testing::TestParamInfo<ArchiveKind>& kind) { return kind.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedArchiveTest, ::testing::ValuesIn(kArchiveKinds), kindName);

}  // namespace
}  // namespace unitnames
