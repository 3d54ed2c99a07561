#ifndef UNITNAMES_APP_BATCH_REPORTS_GIVEN_H_
#define UNITNAMES_APP_BATCH_REPORTS_GIVEN_H_

// The reports of a run of many maps, checked before any map is read against
// the maps given as operands: --each's report of every map, or the one
// report of all of them, opened here.

#include <string>
#include <vector>

#include "app/base/status.h"
#include "app/platform/descriptor.h"
#include "mapdata/unit_names.h"

namespace unitnames {

// A report that cannot be, for "unitnames: <report>: <why>" (a refusal is
// status 64), or ok.
struct ReportCheck {
  std::string report;
  Status status = Status::ok();
};

// The report of each of `maps` by `reportTemplate`: none may be a map of the
// run (one of their files, or any archive), and no two maps may have one.
ReportCheck checkReportsOfEach(const std::vector<std::string>& maps,
                               const std::string& reportTemplate);

// Opens `reportPath` ("-": standard output) as the one report of `maps`,
// refused where it is one of their files or an archive, into `*report`.
ReportCheck openReportOfAll(const std::string& reportPath, const RecordForm& form,
                            const std::vector<std::string>& maps, UniqueFd* report);

}  // namespace unitnames

#endif  // UNITNAMES_APP_BATCH_REPORTS_GIVEN_H_
