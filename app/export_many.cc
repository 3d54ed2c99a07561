// A run of many maps (export_many.h): the run's parent, which never touches
// a map's bytes.

#include "app/export_many.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/base/exit_status.h"
#include "app/base/messages.h"
#include "app/batch/map_list.h"
#include "app/batch/progress_line.h"
#include "app/batch/report_template.h"
#include "app/batch/reports_given.h"
#include "app/batch/reports_of_run.h"
#include "app/batch/waiting_records.h"
#include "app/export_parent.h"
#include "app/map/map_source.h"
#include "app/platform/error_output.h"
#include "app/platform/file_identity.h"
#include "app/platform/opened_file.h"
#include "app/platform/processors.h"
#include "app/platform/standard_descriptors.h"
#include "app/platform/system_error.h"
#include "app/platform/terminal.h"
#include "app/report/report_file.h"
#include "app/worker/map_processes.h"

namespace unitnames {

namespace {

// A map of the run from the moment it is taken until its records are in
// the report, in the maps' order.
struct MapInRun {
  std::uint64_t number = 0;
  std::string path;
  UniqueFd waiting;  // where its records wait for its turn, if they do
  bool ended = false;
  int status = 0;
  // The line that the parent wrote for it, for its outcome object; empty
  // where the map's own process wrote the object.
  std::string parentsLine;
};

// How many maps may have ended and wait for their turn behind a slow one:
// each holds a file open, and the descriptors of a process are few.
constexpr std::size_t kMostWaiting = 256;

// The program's command line for `job` where it is started again for the
// map (MapProcesses::Command): a run of one map, of the same form, whose
// records go to its standard output as a map of many (kMapOfManyVariable),
// or, with --each, into its own report.
MapProcesses::Command commandFor(const MapOfMany& job, bool each) {
  const RecordForm& form = job.options.recordForm;
  MapProcesses::Command command;
  command.arguments.emplace_back(form.format == ReportFormat::kJson ? "--format=json"
                                                                    : "--format=text");
  if (form.recordEnd == '\0') command.arguments.emplace_back("-z");
  if (!job.options.sandbox) command.arguments.emplace_back("--no-sandbox");
  command.arguments.emplace_back(
      "--output=" + (each ? job.options.reportPath : std::string(kStandardOutputPath)));
  command.arguments.emplace_back("--");
  command.arguments.emplace_back(job.options.mapPath);
  command.variable = std::string(kMapOfManyVariable) + "=" +
                     (each                ? ""
                      : job.writesOutcome ? "names,outcome"
                                          : "names");
  command.standardOutput = each ? -1 : job.sharedReport;
  command.finishedCode = each ? 0 : kMapOfManyDone;
  return command;
}

class ManyMapsRun {
 public:
  ManyMapsRun(const Options& options, const ManyMaps& many)
      : options_(options), many_(many), each_(!many.reportTemplate.empty()) {}

  int run() {
    // No file may take a closed standard descriptor's place; a report that
    // is standard output needs it open.
    if (fillClosedStandardDescriptors().output && !each_ &&
        options_.reportPath == kStandardOutputPath) {
      writeError(options_.reportPath, "standard output is closed");
      return kExitFailure;
    }
    if (const std::optional<int> refused = openList()) return *refused;
    if (const std::optional<int> failed = checkReports()) return *failed;
    jobs_ = MapProcesses::mostAtOnce(many_.jobs > 0 ? many_.jobs : usableProcessors());
    const std::optional<std::size_t> total = list_->total();
    progress_.emplace(standardErrorIsTerminal() && (!total || *total > 1));
    processes_.emplace(progress_->shown(), [this](const MapProcesses::Request& request) {
      return exportMapOfMany(jobFor(request));
    });
    MapProcesses& processes = *processes_;

    std::optional<std::string> next;
    for (;;) {
      while (hasRoom() && !reportBroken_) {
        if (!next) next = list_->next();
        if (!next || !start(*next)) break;
        next.reset();
      }
      putInOrder();
      if (processes.running() == 0 && !next && (list_->ended() || listFailed_ || reportBroken_))
        break;
      const bool wantsList = !next && !list_->ended() && !listFailed_ && hasRoom();
      const MapProcesses::Waited waited = processes.wait(wantsList ? list_->descriptor() : -1);
      if (waited.endingSignal != 0) return processes.endRunBy(waited.endingSignal);
      for (const MapProcesses::Ended& ended : waited.ended) {
        if (ended.signal != 0) return processes.endRunBy(ended.signal);
        conclude(ended);
      }
      // Before the next maps start: the first of them whose turn it is then
      // writes into the report itself.
      putInOrder();
      if (waited.listReadable) readList();
      if (endingSignal_ != 0) return processes.endRunBy(endingSignal_);
    }
    progress_->clear();
    if (failed_ > 0) writeErrorLine(failedMapsLine(failed_, taken_));
    if (failed_ > 0 || listFailed_ || reportBroken_) return kExitFailure;
    return endedEarly_ ? kExitUnitDataEndsEarly : kExitSuccess;
  }

 private:
  // Whether another map may start: a process free, and room for its
  // records to wait.
  bool hasRoom() const {
    return processes_->running() < jobs_ && inRun_.size() < jobs_ + kMostWaiting;
  }

  // The maps' list: the operands, or --files0-from's file; a status where
  // the file cannot be opened.
  std::optional<int> openList() {
    if (many_.mapListPath.empty()) {
      list_.emplace(many_.mapPaths);
      return std::nullopt;
    }
    UniqueFd descriptor;
    const Status opened = openListOfMaps(many_.mapListPath, &descriptor);
    if (!opened.isOk()) {
      writeError(many_.mapListPath, opened.message());
      return opened.exitStatus();
    }
    list_.emplace(std::move(descriptor), many_.mapListPath);
    return std::nullopt;
  }

  // The reports of the maps given (--each), checked before anything is
  // read; or the one report of them all, opened before the first is read.
  std::optional<int> checkReports() {
    const ReportCheck check =
        each_ ? checkReportsOfEach(many_.mapPaths, many_.reportTemplate)
              : openReportOfAll(options_.reportPath, options_.recordForm, many_.mapPaths, &report_);
    if (!check.status.isOk()) {
      writeError(check.report, check.status.message());
      return check.status.exitStatus();
    }
    if (!each_) reportIdentity_ = identityOfDescriptor(report_.get());
    return std::nullopt;
  }

  // Takes the next map and starts its export; false where it must wait for
  // its turn (no file for its records to wait in).
  bool start(const std::string& path) {
    MapInRun map;
    map.number = ++taken_;
    map.path = path;
    progress_->show(map.number, list_->total(), path);
    MapProcesses::Request request;
    request.mapPath = path;
    if (path.empty()) {
      std::string line =
          errorLine(list_->listPath(), "map " + std::to_string(map.number) + ": empty file name");
      return failAtOnce(std::move(map), std::move(line));
    }
    if (each_) {
      request.reportPath = reportPathFor(many_.reportTemplate, path);
      std::string earlier;
      if (!list_->total() && !reports_.take(request.reportPath, path, &earlier)) {
        std::string line =
            errorLine(request.reportPath, "is the report of " + quotedForMessage(earlier) + " too");
        return failAtOnce(std::move(map), std::move(line));
      }
    } else {
      // The first map whose turn it is writes into the report itself; the
      // others into a file of their own until theirs comes.
      if (!inRun_.empty()) {
        map.waiting = makeWaitingFile();
        if (!map.waiting.valid()) {
          --taken_;
          return false;
        }
      }
      request.records = map.waiting.valid() ? map.waiting.get() : report_.get();
    }
    inRun_.push_back(std::move(map));
    processes_->start(taken_, request, commandFor(jobFor(request), each_));
    return true;
  }

  // The export of the map of `request`, in the run's form.
  MapOfMany jobFor(const MapProcesses::Request& request) const {
    MapOfMany job;
    job.options = options_;
    job.options.mapPath = request.mapPath;
    if (each_) {
      job.options.reportPath = request.reportPath;
      return job;
    }
    job.sharedReport = request.records;
    job.sharedReportIdentity = reportIdentity_;
    job.namesMap = true;
    job.writesOutcome = options_.recordForm.format == ReportFormat::kJson;
    return job;
  }

  // A map that fails before its export starts, with its line.
  bool failAtOnce(MapInRun map, std::string line) {
    writeErrorLine(line);
    map.ended = true;
    map.status = kExitFailure;
    map.parentsLine = std::move(line);
    ++failed_;
    inRun_.push_back(std::move(map));
    return true;
  }

  void conclude(const MapProcesses::Ended& ended) {
    for (MapInRun& map : inRun_) {
      if (map.number != ended.number) continue;
      map.ended = true;
      map.status = ended.status;
      if (!ended.line.empty()) {
        map.parentsLine = ended.line;
        writeErrorLine(map.parentsLine);
      }
      if (map.status == kExitFailure) ++failed_;
      if (map.status == kExitUnitDataEndsEarly) endedEarly_ = true;
      return;
    }
  }

  // Puts the records of the maps that have ended into the report, in the
  // maps' order, each map's outcome after them where the parent owes it.
  void putInOrder() {
    while (!inRun_.empty() && inRun_.front().ended) {
      MapInRun& map = inRun_.front();
      if (map.waiting.valid() && !reportBroken_) {
        if (const int error = copyWaitingFile(map.waiting.get(), report_.get()); error != 0) {
          reportFailed(error);
        }
      }
      if (!map.parentsLine.empty() && !each_ && !reportBroken_ &&
          options_.recordForm.format == ReportFormat::kJson) {
        const char recordEnd = options_.recordForm.recordEnd;
        // Whatever the map's process wrote before it ended waits whole.
        const std::uint64_t records =
            map.waiting.valid() ? countRecordEnds(map.waiting.get(), recordEnd) : 0;
        if (!writeAll(report_.get(),
                      outcomeObject(map.path, map.status, records, map.parentsLine, recordEnd))) {
          reportFailed(errno);
        }
      }
      inRun_.pop_front();
    }
  }

  // The report can take no more: a reader that has gone ends the run as it
  // ends a run of one map; any other failure stops the run with its line.
  void reportFailed(int error) {
    if (error == EPIPE && MapProcesses::brokenPipeSignal() != 0) {
      endingSignal_ = MapProcesses::brokenPipeSignal();
      return;
    }
    writeError(options_.reportPath, errnoWords(error));
    reportBroken_ = true;
  }

  void readList() {
    const Status read = list_->fill();
    if (read.isOk()) return;
    writeError(list_->listPath(), read.message());
    listFailed_ = true;
  }

  const Options& options_;
  const ManyMaps& many_;
  const bool each_;
  unsigned jobs_ = 1;
  std::optional<MapList> list_;
  UniqueFd report_;
  std::optional<FileIdentity> reportIdentity_;
  ReportsOfRun reports_;
  std::deque<MapInRun> inRun_;
  std::optional<ProgressLine> progress_;
  std::optional<MapProcesses> processes_;
  std::uint64_t taken_ = 0;
  std::size_t failed_ = 0;
  bool endedEarly_ = false;
  bool listFailed_ = false;
  bool reportBroken_ = false;
  int endingSignal_ = 0;
};

}  // namespace

int runManyMaps(const Options& options, const ManyMaps& many) {
  return ManyMapsRun(options, many).run();
}

}  // namespace unitnames
