#include "app/export.h"

#include <memory>
#include <optional>
#include <string>

#include "app/base/exit_status.h"
#include "app/export_step.h"
#include "app/map/map_source.h"
#include "app/platform/error_output.h"
#include "app/platform/file_identity.h"
#include "app/report/report_file.h"
#include "app/sandbox/sandbox.h"
#include "app/worker/worker.h"

namespace unitnames {

namespace {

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

}  // namespace

int runExport(const Options& options) {
  const std::string& mapPath = options.mapPath;
  std::unique_ptr<MapSource> map;
  Status status = openMapSource(mapPath, &map);
  if (!status.isOk()) {
    writeError(mapPath, status.message());
    return kExitFailure;
  }
  status = refuseReportOverMap(options.reportPath, *map);
  if (!status.isOk()) {
    writeError(options.reportPath, status.message());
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
  if (!status.isOk() && options.sandbox && sandboxSupport().any()) {
    writeError(mapPath, status.message());
    return kExitFailure;
  }
  plan.readablePaths = needs.readablePaths;
  plan.keptDescriptors = needs.descriptors;
  // Records that are to split exactly keep their line feeds as they are.
  const RecordForm& form = options.recordForm;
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
  const ExportStep step{mapPath, options.reportPath, options.recordForm};
  return runWorker(plan,
                   [&step, &map](Worker& worker) { return runExportStep(step, *map, worker); });
}

}  // namespace unitnames
