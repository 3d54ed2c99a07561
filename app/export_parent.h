#ifndef UNITNAMES_APP_EXPORT_PARENT_H_
#define UNITNAMES_APP_EXPORT_PARENT_H_

// The parent's side of an export: runs in the process that the program
// starts in, which opens the map and the report but leaves reading the map
// to the worker (export_worker.h). Where the system has no worker processes
// (app/worker/worker.h), both sides run in this one process.

#include <cstdint>
#include <optional>
#include <string>

#include "app/options.h"
#include "app/platform/file_identity.h"

namespace unitnames {

// Exports the unit names of the map at `options.mapPath` into the report;
// returns the exit status (app/base/exit_status.h).
//
// Opens the map, refuses a report path that leads to the map itself or to
// one of its entries, plans the worker and runs it, opens the report when
// the worker asks for it, and concludes with the worker's status. The report
// is refused before anything is read, and opened only after the entries were
// read, so a map that cannot be read leaves an existing report untouched.
// Every failure is one line on stderr.
int runExport(const Options& options);

// A map's export in a run of many (export_many.h).
struct MapOfMany {
  // Its map and its form; its report of its own (--each) when there is no
  // shared report.
  Options options;
  // The one report of the run, for a map whose records go there: the
  // descriptor they go to (the report, or the file where they wait for the
  // map's turn), the report's identity, and whether each record names the
  // map and the outcome object follows them (JSON).
  int sharedReport = -1;
  std::optional<FileIdentity> sharedReportIdentity;
  bool namesMap = false;
  bool writesOutcome = false;
};

// Exports one map of many as runExport() exports one: every line and status
// the same, but that a report refused fails the map (status 1), and that a
// map whose records go to the shared report may not be that report's file.
int exportMapOfMany(const MapOfMany& map);

// The outcome object that follows a map's records in the shared report:
// its status and records, and for a status other than 0 the message of
// `line`, the map's last line on stderr.
std::string outcomeObject(const std::string& mapPath, int status, std::uint64_t records,
                          const std::string& line, char recordEnd);

// Where a run of many maps starts the program again for each map (systems
// without fork), this variable makes a run of one map a map of many: its
// records go to standard output, named by the map ("names"), with the
// outcome object after them ("names,outcome"). Such a run ends with
// kMapOfManyDone plus its status, so that the run of many tells a finished
// map from one whose process was ended before it could say anything.
inline constexpr char kMapOfManyVariable[] = "UNITNAMES_MAP_OF_MANY";
inline constexpr int kMapOfManyDone = 100;
int runAsMapOfMany(const Options& options, const std::string& form);

}  // namespace unitnames

#endif  // UNITNAMES_APP_EXPORT_PARENT_H_
