/*
 * Checks where the reports of a run of many maps would go and turns down a path that leads to a
 * map. Both checks first collect the identities of the maps' files together with the map that owns
 * each, so that the index that comes with a refusal leads to the map to name. checkReportsOfEach
 * stops at the first report refused and opens none; openReportOfAll opens the single report and
 * hands over its descriptor.
 */
#include "app/batch/reports_given.h"

#include <optional>
#include <utility>

#include "app/base/messages.h"
#include "app/batch/report_template.h"
#include "app/batch/reports_of_run.h"
#include "app/map/map_source.h"
#include "app/platform/file_identity.h"
#include "app/report/report_file.h"

namespace unitnames {

namespace {

// The identities of the maps, with a folder map's entries, and the map of
// each (`*owners`).
std::vector<FileIdentity> identitiesOfMaps(const std::vector<std::string>& maps,
                                           std::vector<std::string>* owners) {
  // This and `*owners` grow in step: the identity at an index belongs to the map at the same
  // index, and a folder map may stand there several times. `*owners` must come in empty.
  std::vector<FileIdentity> identities;
  for (const std::string& map : maps) {
    for (const std::string& path : {map, map + "/" + kUnitDataEntry, map + "/" + kStringTableEntry,
                                    map + "/" + kSkinUnitDataEntry}) {
      // A path without an identity is left out and is no error here.
      if (const std::optional<FileIdentity> identity = identityOfPath(path)) {
        identities.push_back(*identity);
        owners->push_back(map);
      }
    }
  }
  return identities;
}

ReportCheck refused(const std::string& report, const std::string& why) {
  return {report, Status::refused(why)};
}

}  // namespace

ReportCheck checkReportsOfEach(const std::vector<std::string>& maps,
                               const std::string& reportTemplate) {
  std::vector<std::string> owners;
  const std::vector<FileIdentity> identities = identitiesOfMaps(maps, &owners);
  ReportsOfRun reports;
  for (const std::string& map : maps) {
    const std::string report = reportPathFor(reportTemplate, map);
    size_t which = 0;
    // Each report is held against the files of all the maps, not just its own: with maps a and b,
    // a report of a that lands on b is refused too.
    const ReportRefusal refusal = refusalOfReportPath(report, identities, &which);
    if (refusal == ReportRefusal::kMapArchive) {
      return refused(report, "is a map archive; the report would replace it");
    }
    if (refusal == ReportRefusal::kMapFile) {
      return refused(report, "is the map " + quotedForMessage(owners[which]) +
                                 " of this run; the report of " + quotedForMessage(map) +
                                 " would replace it");
    }
    std::string earlier;
    // A template without "{}" gives every map the same path, so the second map is refused here,
    // with the first as `earlier`.
    if (!reports.take(report, map, &earlier)) {
      return refused(report, "is the report of both " + quotedForMessage(earlier) + " and " +
                                 quotedForMessage(map));
    }
  }
  return {};
}

ReportCheck openReportOfAll(const std::string& reportPath, const RecordForm& form,
                            const std::vector<std::string>& maps, UniqueFd* report) {
  std::vector<std::string> owners;
  const std::vector<FileIdentity> identities = identitiesOfMaps(maps, &owners);
  ReportOpening opening = openReport(reportPath, form.splitsExactly(), identities);
  if (opening.refusal == ReportRefusal::kMapArchive) {
    return refused(reportPath, "is a map archive; the report would replace it");
  }
  if (opening.refusal == ReportRefusal::kMapFile) {
    // Standard output is already open on its file, so the report would go into the map rather than
    // take its place; hence the two wordings.
    return refused(reportPath,
                   "is the map " + quotedForMessage(owners[opening.mapFile]) +
                       (reportPath == kStandardOutputPath ? "; the report would be written into it"
                                                          : "; the report would replace it"));
  }
  // Looked at after the refusals, which need their own words with the owner's name. `*report` is
  // set only once all of these have passed.
  if (!opening.status.isOk()) return {reportPath, opening.status};
  *report = std::move(opening.descriptor);
  return {};
}

}  // namespace unitnames
