// The worker's side of an export (export_worker.h): runs in the worker
// process, or in the program's own where the system has none.

#include "app/export_worker.h"

#include <cstdint>
#include <utility>

#include "app/base/exit_status.h"
#include "app/base/run_clock.h"
#include "app/platform/error_output.h"
#include "app/report/report_file.h"
#include "mapdata/memory_stream.h"
#include "mapdata/trigger_string_table.h"

namespace unitnames {

namespace {

// Says where the unit data of `entryName` ends early; returns status 2.
// The line names the map first, as every line about a map does, so that a
// batch can tell whose it is.
int reportEndsEarly(const std::string& mapPath, const char* entryName, const WalkOutcome& outcome) {
  writeError(mapPath, std::string(entryName) + ": unit data ends early at byte " +
                          std::to_string(outcome.offset) + " (" + outcome.field + ")");
  return kExitUnitDataEndsEarly;
}

// Closes the report; false, with its line on stderr, when the last bytes did
// not reach the file.
bool closeReport(ReportFile& report) {
  const Status closed = report.close();
  if (!closed.isOk()) writeError(report.path(), closed.message());
  return closed.isOk();
}

}  // namespace

int exportInWorker(const WorkerExport& task, MapSource& map, Worker& worker) {
  MapEntries entries;
  Status status = Status::ok();
  {
    const Worker::GuardedRead guarded = worker.guardRead();
    status = map.read(&entries);
  }
  markRunClock(RunClock::kEntriesRead);
  if (!status.isOk()) {
    writeError(task.mapPath, status.message());
    return status.exitStatus();
  }
  // The table keeps the entry's bytes and takes its texts from them.
  const TriggerStringTable table(std::move(entries.stringTable.data), entries.stringTable.size);
  markRunClock(RunClock::kTableBuilt);

  UniqueFd descriptor;
  status = worker.requestReport(&descriptor);
  if (!status.isOk()) return status.exitStatus();  // the parent has said why
  ReportFile report(task.reportPath, std::move(descriptor));

  // Walks the unit data entry, then the skin entry where there is one: into
  // the same report and against the same table.
  struct UnitEntry {
    const char* name;
    const EntryBytes* bytes;
  };
  const UnitEntry unitEntries[] = {
      {kUnitDataEntry, &entries.unitData},
      {kSkinUnitDataEntry, entries.skinUnitData ? &*entries.skinUnitData : nullptr},
  };
  uint64_t records = 0;
  // The parent is told the count however the walk ended.
  const auto counted = [&task, &worker, &records](int exitStatus) {
    if (task.countsRecords) worker.tellRecordsWritten(records);
    return exitStatus;
  };
  for (const UnitEntry& unitEntry : unitEntries) {
    if (unitEntry.bytes == nullptr) continue;
    // In place, through a stream over the entry's bytes: no copy.
    MemoryInputStream unitStream(unitEntry.bytes->view());
    const WalkOutcome outcome =
        exportUnitNames(unitStream, table, report.stream(), task.recordForm);
    records += outcome.linesWritten;
    if (outcome.result == WalkOutcome::Result::kReportFailed) {
      writeError(report.path(), report.writeError());
      return counted(kExitFailure);
    }
    if (outcome.result == WalkOutcome::Result::kEndsEarly) {
      return counted(closeReport(report) ? reportEndsEarly(task.mapPath, unitEntry.name, outcome)
                                         : kExitFailure);
    }
  }
  const bool closed = closeReport(report);
  markRunClock(RunClock::kReportClosed);
  return counted(closed ? kExitSuccess : kExitFailure);
}

}  // namespace unitnames
