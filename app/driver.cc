#include "app/driver.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <utility>

#include "app/map_archive.h"
#include "app/read_guard.h"
#include "mapdata/memory_stream.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"

namespace unitnames {

namespace {

void reportError(const std::string& subject, const std::string& message) {
  std::cerr << "unitnames: " << subject << ": " << message << '\n';
}

std::string errnoText(int error) {
  return error == 0 ? "write failed" : std::generic_category().message(error);
}

// Reads both entries with the read guard armed: a fault or a hang of the
// archive library ends the program with the read failure's line and status.
Status readGuarded(const std::string& archivePath, MapEntries* entries) {
  std::error_code noSize;  // then the map is no regular file and StormLib will say why
  const std::uintmax_t size = std::filesystem::file_size(archivePath, noSize);
  const ReadGuard guard(archivePath, readTimeLimitSeconds(noSize ? 0 : size));
  return readMapEntries(archivePath, entries);
}

// Closes the report; false, with its line on stderr, when the last bytes did
// not reach the file.
bool closeReport(std::ofstream& report) {
  errno = 0;
  report.close();
  if (!report.fail()) return true;
  reportError(kReportName, errnoText(errno));
  return false;
}

int reportEndsEarly(const char* entryName, const WalkOutcome& outcome) {
  reportError(entryName, "unit data ends early at byte " + std::to_string(outcome.offset) + " (" +
                             outcome.field + ")");
  return kExitUnitDataEndsEarly;
}

}  // namespace

int runExport(const std::string& archivePath) {
  MapEntries entries;
  const Status read = readGuarded(archivePath, &entries);
  if (!read.isOk()) {
    reportError(archivePath, read.message());
    return kExitFailure;
  }

  // The table keeps the entry's bytes and takes its texts from them.
  const TriggerStringTable table(std::move(entries.stringTable.data), entries.stringTable.size);

  errno = 0;
  std::ofstream report(kReportName, std::ios::out | std::ios::trunc);
  if (!report.is_open()) {
    reportError(kReportName, errnoText(errno));
    return kExitFailure;
  }

  // The skin entry's lines follow those of the unit data entry, into the same
  // report and against the same table.
  struct UnitEntry {
    const char* name;
    const EntryBytes* bytes;
  };
  const UnitEntry unitEntries[] = {
      {kUnitDataEntry, &entries.unitData},
      {kSkinUnitDataEntry, entries.skinUnitData ? &*entries.skinUnitData : nullptr},
  };
  for (const UnitEntry& unitEntry : unitEntries) {
    if (unitEntry.bytes == nullptr) continue;
    // Walked in place, through a stream over the entry's bytes.
    MemoryInputStream unitStream(unitEntry.bytes->view());
    errno = 0;
    const WalkOutcome outcome = exportUnitNames(unitStream, table, report);
    if (outcome.status == WalkOutcome::Status::kReportFailed) {
      reportError(kReportName, errnoText(errno));
      return kExitFailure;
    }
    if (outcome.status == WalkOutcome::Status::kEndsEarly) {
      return closeReport(report) ? reportEndsEarly(unitEntry.name, outcome) : kExitFailure;
    }
  }
  return closeReport(report) ? kExitSuccess : kExitFailure;
}

}  // namespace unitnames
