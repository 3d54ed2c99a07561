#include "app/driver.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/map_archive.h"
#include "app/platform/error_output.h"
#include "app/platform/native_path.h"
#include "app/read_guard.h"
#include "mapdata/memory_stream.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"

namespace unitnames {

namespace {

void reportError(const std::string& subject, const std::string& message) {
  writeErrorLine("unitnames: " + subject + ": " + message + "\n");
}

std::string errnoText(int error) {
  return error == 0 ? "write failed" : std::generic_category().message(error);
}

// Reads both entries with the read guard armed: a fault or a hang of the
// archive library ends the program with the read failure's line and status.
Status readGuarded(const std::string& archivePath, MapEntries* entries) {
  std::error_code noSize;  // then the map is no regular file and StormLib will say why
  const std::uintmax_t size = std::filesystem::file_size(nativePath(archivePath), noSize);
  const ReadGuard guard(archivePath, readTimeLimitSeconds(noSize ? 0 : size));
  return readMapEntries(archivePath, entries);
}

}  // namespace

int runExport(const std::string& archivePath) {
  MapEntries entries;
  const Status read = readGuarded(archivePath, &entries);
  if (!read.isOk()) {
    reportError(archivePath, read.message());
    return kExitFailure;
  }

  // The unit data is walked in place, through a stream over the entry's bytes.
  MemoryInputStream unitStream(entries.unitData.view());
  // The table keeps the entry's bytes and takes its texts from them.
  const TriggerStringTable table(std::move(entries.stringTable.data), entries.stringTable.size);

  errno = 0;
  std::ofstream report(nativePath(kReportName).c_str(), std::ios::out | std::ios::trunc);
  if (!report.is_open()) {
    reportError(kReportName, errnoText(errno));
    return kExitFailure;
  }

  errno = 0;
  const WalkOutcome outcome = exportUnitNames(unitStream, table, report);
  if (outcome.status == WalkOutcome::Status::kReportFailed) {
    reportError(kReportName, errnoText(errno));
    return kExitFailure;
  }
  report.close();
  if (report.fail()) {
    reportError(kReportName, errnoText(errno));
    return kExitFailure;
  }

  if (outcome.status == WalkOutcome::Status::kEndsEarly) {
    reportError(kUnitDataEntry, "unit data ends early at byte " + std::to_string(outcome.offset) +
                                    " (" + outcome.field + ")");
    return kExitUnitDataEndsEarly;
  }
  return kExitSuccess;
}

}  // namespace unitnames
