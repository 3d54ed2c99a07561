// The parent's side of an export (export_parent.h): runs in the process that
// the program starts in; the worker's side is export_worker.cc.

#include "app/export_parent.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/export_worker.h"
#include "app/map/map_source.h"
#include "app/platform/descriptor.h"
#include "app/platform/error_output.h"
#include "app/platform/file_identity.h"
#include "app/platform/opened_file.h"
#include "app/platform/standard_descriptors.h"
#include "app/platform/system_error.h"
#include "app/report/report_file.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/worker.h"
#include "mapdata/json_record.h"

namespace unitnames {

namespace {

// Why a refused report would harm the map, for
// "unitnames: <report>: <why>" (status 64).
std::string whyRefused(const std::string& reportPath, ReportRefusal refusal,
                       const MapSource::File& mapFile) {
  if (refusal == ReportRefusal::kMapArchive) {
    return "is a map archive; the report would replace it";
  }
  if (reportPath == kStandardOutputPath) {
    return "standard output is " + mapFile.description + "; the report would be written into it";
  }
  return "is " + mapFile.description + "; the report would replace it";
}

// Opens the report when the worker asks for it, after the map was read; a
// path that has come to lead to one of the map's files is refused.
OpenedReport openReportOnRequest(const std::string& reportPath, bool binary,
                                 const std::vector<MapSource::File>& mapFiles,
                                 const std::vector<FileIdentity>& identities) {
  ReportOpening opening = openReport(reportPath, binary, identities);
  OpenedReport report;
  report.descriptor = std::move(opening.descriptor);
  report.subject = reportPath;
  report.status =
      opening.refusal != ReportRefusal::kNone
          ? Status::refused(whyRefused(reportPath, opening.refusal, mapFiles[opening.mapFile]))
          : opening.status;
  return report;
}

// Hands the worker a copy of the shared report, when it asks for it.
OpenedReport openSharedReport(const MapOfMany& job) {
  OpenedReport report;
  report.subject = job.options.reportPath;
  report.descriptor.reset(duplicateDescriptor(job.sharedReport));
  if (!report.descriptor.valid()) report.status = Status::error(errnoWords(errno));
  return report;
}

// Exports the map of `job`; returns its exit status. `records` counts the
// records that the worker says it wrote, where it is asked to.
int exportInParent(const MapOfMany& job, std::uint64_t* records) {
  const Options& options = job.options;
  const std::string& mapPath = options.mapPath;
  const std::string& reportPath = options.reportPath;
  const bool shared = job.sharedReport >= 0;
  // Fills closed standard descriptors before anything is opened, so that no
  // file takes standard output's place.
  if (fillClosedStandardDescriptors().output && reportPath == kStandardOutputPath && !shared) {
    writeError(reportPath, "standard output is closed");
    return kExitFailure;
  }
  std::unique_ptr<MapSource> map;
  Status status = openMapSource(mapPath, &map);
  if (!status.isOk()) {
    writeError(mapPath, status.message());
    return status.exitStatus();
  }
  const std::vector<MapSource::File> mapFiles = map->files();
  std::vector<FileIdentity> identities;
  identities.reserve(mapFiles.size());
  for (const MapSource::File& file : mapFiles) identities.push_back(file.identity);
  if (shared) {
    // The shared report is open already: a map that is its file would be
    // read while it is written.
    for (const MapSource::File& file : mapFiles) {
      if (job.sharedReportIdentity && file.identity == *job.sharedReportIdentity) {
        writeError(mapPath, "is the report of this run (" + file.description + ")");
        return kExitFailure;
      }
    }
  } else {
    // Refuses the report by its path now, so that a refusal comes before a
    // long read; it is checked again on the file opened for it.
    size_t mapFile = 0;
    const ReportRefusal refusal = refusalOfReportPath(reportPath, identities, &mapFile);
    if (refusal != ReportRefusal::kNone) {
      writeError(reportPath, whyRefused(reportPath, refusal, mapFiles[mapFile]));
      return kExitUsage;
    }
  }

  // Plans the worker: it reads the map in a process of its own, sandboxed
  // where the system allows; the report is opened here once it has.
  WorkerPlan plan;
  plan.mapPath = mapPath;
  plan.readTimeLimitSeconds = readTimeLimitSeconds(map->byteSize());
  plan.sandboxed = options.sandbox;
  MapSource::SandboxNeeds needs;
  status = map->sandboxNeeds(&needs);
  // A map that cannot be read in the sandbox is refused only where there
  // is a sandbox to read it in.
  if (!status.isOk() && options.sandbox && sandboxSupport().any()) {
    writeError(mapPath, status.message());
    return status.exitStatus();
  }
  plan.readableFiles = needs.readableFiles;
  plan.keptDescriptors = needs.descriptors;
  // Binary where the records are to split exactly: line feeds stay as they are.
  const bool binary = options.recordForm.splitsExactly();
  if (shared) {
    plan.openReport = [&job] { return openSharedReport(job); };
  } else {
    plan.openReport = [&reportPath, binary, &mapFiles, &identities] {
      return openReportOnRequest(reportPath, binary, mapFiles, identities);
    };
  }
  WorkerExport task{mapPath, reportPath, options.recordForm};
  if (job.namesMap) task.recordForm.mapName = mapPath;
  if (records != nullptr) {
    task.countsRecords = true;
    plan.recordsWritten = [records](std::uint64_t count) { *records = count; };
  }
  return runWorker(plan,
                   [&task, &map](Worker& worker) { return exportInWorker(task, *map, worker); });
}

}  // namespace

std::string outcomeObject(const std::string& mapPath, int status, std::uint64_t records,
                          const std::string& line, char recordEnd) {
  const std::string message = errorLineBody(line);
  const std::string_view shown = message;
  std::string outcome;
  appendJsonOutcome(mapPath, status, records, status != kExitSuccess ? &shown : nullptr, recordEnd,
                    &outcome);
  return outcome;
}

int runExport(const Options& options) {
  MapOfMany single;
  single.options = options;
  return outOfMemoryIsOneLine(options.mapPath,
                              [&single] { return exportInParent(single, nullptr); });
}

int exportMapOfMany(const MapOfMany& map) {
  keepLastErrorLine();
  std::uint64_t records = 0;
  int status = outOfMemoryIsOneLine(map.options.mapPath, [&map, &records] {
    return exportInParent(map, map.writesOutcome ? &records : nullptr);
  });
  // A report refused fails its map; the run goes on.
  if (status == kExitUsage) status = kExitFailure;
  if (map.writesOutcome) {
    writeAll(map.sharedReport, outcomeObject(map.options.mapPath, status, records, lastErrorLine(),
                                             map.options.recordForm.recordEnd));
  }
  return status;
}

int runAsMapOfMany(const Options& options, const std::string& form) {
  MapOfMany map;
  map.options = options;
  if (options.reportPath == kStandardOutputPath) {
    // Standard output as a run of one map writes it: binary where the
    // records are to split exactly (on Windows it starts as a text stream).
    map.sharedReport = duplicateStandardOutput(options.recordForm.splitsExactly());
    if (map.sharedReport < 0) map.sharedReport = 1;
    map.sharedReportIdentity = identityOfDescriptor(map.sharedReport);
    map.namesMap = form.rfind("names", 0) == 0;
    map.writesOutcome = form == "names,outcome";
  }
  return kMapOfManyDone + exportMapOfMany(map);
}

}  // namespace unitnames
