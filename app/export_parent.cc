// The parent's side of an export (export_parent.h): runs in the process that
// the program starts in; the worker's side is export_worker.cc.

#include "app/export_parent.h"

#include <memory>
#include <string>
#include <vector>

#include "app/base/exit_status.h"
#include "app/export_worker.h"
#include "app/map/map_source.h"
#include "app/platform/error_output.h"
#include "app/platform/file_identity.h"
#include "app/platform/standard_descriptors.h"
#include "app/report/report_file.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/worker.h"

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

int exportInParent(const Options& options) {
  const std::string& mapPath = options.mapPath;
  const std::string& reportPath = options.reportPath;
  // Fills closed standard descriptors before anything is opened, so that no
  // file takes standard output's place.
  if (fillClosedStandardDescriptors().output && reportPath == kStandardOutputPath) {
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
  // Refuses the report by its path now, so that a refusal comes before a
  // long read; it is checked again on the file opened for it.
  size_t mapFile = 0;
  const ReportRefusal refusal = refusalOfReportPath(reportPath, identities, &mapFile);
  if (refusal != ReportRefusal::kNone) {
    writeError(reportPath, whyRefused(reportPath, refusal, mapFiles[mapFile]));
    return kExitUsage;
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
  const RecordForm& form = options.recordForm;
  const bool binary = form.format != ReportFormat::kText || form.recordEnd != '\n';
  plan.openReport = [&reportPath, binary, &mapFiles, &identities] {
    return openReportOnRequest(reportPath, binary, mapFiles, identities);
  };
  const WorkerExport task{mapPath, reportPath, options.recordForm};
  return runWorker(plan,
                   [&task, &map](Worker& worker) { return exportInWorker(task, *map, worker); });
}

}  // namespace

int runExport(const Options& options) {
  return outOfMemoryIsOneLine(options.mapPath, [&options] { return exportInParent(options); });
}

}  // namespace unitnames
