#include "app/driver.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "app/file_identity.h"
#include "app/map_source.h"
#include "app/platform/error_output.h"
#include "app/read_guard.h"
#include "app/report_file.h"
#include "app/sandbox/sandbox.h"
#include "app/sandbox/worker.h"
#include "app/unique_fd.h"
#include "mapdata/memory_stream.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"

namespace unitnames {

namespace {

void reportError(const std::string& subject, const std::string& message) {
  writeErrorLine("unitnames: " + subject + ": " + message + "\n");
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

// The worker's part: reads the map, asks for the report and walks into it.
int exportInWorker(const Options& options, MapSource& map, Worker& worker) {
  MapEntries entries;
  Status status = Status::ok();
  {
    const Worker::QuietReading quiet = worker.quietReading();
    status = map.read(&entries);
  }
  if (!status.isOk()) {
    reportError(options.mapPath, status.message());
    return kExitFailure;
  }
  // The table keeps the entry's bytes and takes its texts from them.
  const TriggerStringTable table(std::move(entries.stringTable.data), entries.stringTable.size);

  UniqueFd descriptor = worker.requestReport();
  if (!descriptor.valid()) return kExitFailure;  // the parent has said why
  ReportFile report(options.reportPath, std::move(descriptor));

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
    const WalkOutcome outcome =
        exportUnitNames(unitStream, table, report.stream(), options.lineForm);
    if (outcome.status == WalkOutcome::Status::kReportFailed) {
      reportError(report.path(), report.writeError());
      return kExitFailure;
    }
    if (outcome.status == WalkOutcome::Status::kEndsEarly) {
      return closeReport(report) ? reportEndsEarly(unitEntry.name, outcome) : kExitFailure;
    }
  }
  return closeReport(report) ? kExitSuccess : kExitFailure;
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

  // The map is read in a worker of its own, sandboxed where the system
  // allows; the report is created here, once the worker has read the map.
  WorkerPlan plan;
  plan.mapPath = mapPath;
  plan.readTimeLimitSeconds = readTimeLimitSeconds(map->byteSize());
  plan.sandboxed = options.sandbox;
  MapSource::SandboxNeeds needs;
  status = map->sandboxNeeds(&needs);
  // Refused only where there is a sandbox to read it in.
  const SandboxSupport support = sandboxSupport();
  if (!status.isOk() && options.sandbox && (support.landlockAbi > 0 || support.seccomp)) {
    reportError(mapPath, status.message());
    return kExitFailure;
  }
  plan.readablePaths = needs.readablePaths;
  plan.keptDescriptors = needs.descriptors;
  // Records that are to split exactly keep their line feeds as they are.
  const LineForm& form = options.lineForm;
  const bool binary = form.format != ReportFormat::kText || form.recordEnd != '\n';
  plan.openReport = [&options, binary] {
    OpenedReport report;
    const Status created = createReport(options.reportPath, binary, &report.descriptor);
    if (!created.isOk()) {
      report.subject = options.reportPath;
      report.why = created.message();
    }
    return report;
  };
  return runWorker(plan, [&](Worker& worker) { return exportInWorker(options, *map, worker); });
}

}  // namespace unitnames
