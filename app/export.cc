#include "app/export.h"

#include <memory>
#include <string>
#include <vector>

#include "app/base/exit_status.h"
#include "app/export_step.h"
#include "app/map/map_source.h"
#include "app/platform/error_output.h"
#include "app/platform/file_identity.h"
#include "app/platform/standard_descriptors.h"
#include "app/report/report_file.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/worker.h"

namespace unitnames {

namespace {

// Why a report that was refused would harm the map: for
// "unitnames: <report>: <why>", status 64.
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

int exportMap(const Options& options) {
  const std::string& mapPath = options.mapPath;
  const std::string& reportPath = options.reportPath;
  // Before anything is opened, so that no file takes standard output's place.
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
  // Checked here by path, so that a refusal comes before a long read, and
  // again on the file opened for the report.
  size_t mapFile = 0;
  const ReportRefusal refusal = refusalOfReportPath(reportPath, identities, &mapFile);
  if (refusal != ReportRefusal::kNone) {
    writeError(reportPath, whyRefused(reportPath, refusal, mapFiles[mapFile]));
    return kExitUsage;
  }

  // The map is read in a worker of its own, sandboxed where the system
  // allows; the report is opened here, once the worker has read the map.
  WorkerPlan plan;
  plan.mapPath = mapPath;
  plan.readTimeLimitSeconds = readTimeLimitSeconds(map->byteSize());
  plan.sandboxed = options.sandbox;
  MapSource::SandboxNeeds needs;
  status = map->sandboxNeeds(&needs);
  // Refused only where there is a sandbox to read it in.
  if (!status.isOk() && options.sandbox && sandboxSupport().any()) {
    writeError(mapPath, status.message());
    return kExitFailure;
  }
  plan.readableFiles = needs.readableFiles;
  plan.keptDescriptors = needs.descriptors;
  // Records that are to split exactly keep their line feeds as they are.
  const RecordForm& form = options.recordForm;
  const bool binary = form.format != ReportFormat::kText || form.recordEnd != '\n';
  plan.openReport = [&reportPath, &mapFiles, &identities, binary] {
    ReportOpening opening = openReport(reportPath, binary, identities);
    OpenedReport report;
    report.descriptor = std::move(opening.descriptor);
    report.subject = reportPath;
    report.status =
        opening.refusal != ReportRefusal::kNone
            ? Status::refused(whyRefused(reportPath, opening.refusal, mapFiles[opening.mapFile]))
            : opening.status;
    return report;
  };
  const ExportStep step{mapPath, reportPath, options.recordForm};
  return runWorker(plan,
                   [&step, &map](Worker& worker) { return runExportStep(step, *map, worker); });
}

}  // namespace

int runExport(const Options& options) {
  return outOfMemoryIsOneLine(options.mapPath, [&options] { return exportMap(options); });
}

}  // namespace unitnames
