#include "app/driver.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "app/file_identity.h"
#include "app/map_source.h"
#include "app/report_file.h"
#include "mapdata/memory_stream.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"

namespace unitnames {

namespace {

void reportError(const std::string& subject, const std::string& message) {
  std::cerr << "unitnames: " << subject << ": " << message << '\n';
}

// Refuses a report path that leads to a file of the map: writing the report
// would destroy it.
Status refuseReportOverMap(const std::string& reportPath, const MapSource& map) {
  if (reportPath == kStandardOutputPath) return Status::ok();
  const std::optional<FileIdentity> report = identityOfPath(reportPath);
  if (!report) return Status::ok();
  for (const MapSource::File& file : map.files()) {
    if (file.identity == *report) {
      return Status::error("is " + file.description + "; the report would replace it");
    }
  }
  return Status::ok();
}

int reportEndsEarly(const char* entryName, const WalkOutcome& outcome) {
  reportError(entryName, "unit data ends early at byte " + std::to_string(outcome.offset) + " (" +
                             outcome.field + ")");
  return kExitUnitDataEndsEarly;
}

// Closes the report; false, with its line on stderr, when the last bytes did
// not reach the file.
bool closeReport(ReportFile& report) {
  const Status closed = report.close();
  if (!closed.isOk()) reportError(report.path(), closed.message());
  return closed.isOk();
}

}  // namespace

int runExport(const Options& options) {
  const std::string& mapPath = options.mapPath;
  std::unique_ptr<MapSource> map;
  Status status = openMapSource(mapPath, &map);
  if (!status.isOk()) {
    reportError(mapPath, status.message());
    return kExitFailure;
  }
  status = refuseReportOverMap(options.reportPath, *map);
  if (!status.isOk()) {
    reportError(options.reportPath, status.message());
    return kExitUsage;
  }

  MapEntries entries;
  status = map->read(&entries);
  if (!status.isOk()) {
    reportError(mapPath, status.message());
    return kExitFailure;
  }
  // The table keeps the entry's bytes and takes its texts from them.
  const TriggerStringTable table(std::move(entries.stringTable.data), entries.stringTable.size);

  std::unique_ptr<ReportFile> report;
  // Records that are to split exactly keep their line feeds as they are.
  const LineForm& form = options.lineForm;
  const bool binary = form.format != ReportFormat::kText || form.recordEnd != '\n';
  status = ReportFile::open(options.reportPath, binary, &report);
  if (!status.isOk()) {
    reportError(options.reportPath, status.message());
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
    const WalkOutcome outcome = exportUnitNames(unitStream, table, report->stream(), form);
    if (outcome.status == WalkOutcome::Status::kReportFailed) {
      reportError(report->path(), report->writeError());
      return kExitFailure;
    }
    if (outcome.status == WalkOutcome::Status::kEndsEarly) {
      return closeReport(*report) ? reportEndsEarly(unitEntry.name, outcome) : kExitFailure;
    }
  }
  return closeReport(*report) ? kExitSuccess : kExitFailure;
}

}  // namespace unitnames
