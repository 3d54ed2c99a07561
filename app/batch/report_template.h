#ifndef UNITNAMES_APP_BATCH_REPORT_TEMPLATE_H_
#define UNITNAMES_APP_BATCH_REPORT_TEMPLATE_H_

#include <string>

namespace unitnames {

// The report of the map at `mapPath` by --each's template: every "{}" in
// `reportTemplate` becomes the path as given, without its trailing slashes
// (as find -exec names a folder), so that a folder map's report lies beside
// it, not inside it: "Arena.w3x/" with "{}.names.txt" gives
// "Arena.w3x.names.txt". A path of slashes alone keeps one.
std::string reportPathFor(const std::string& reportTemplate, const std::string& mapPath);

}  // namespace unitnames

#endif  // UNITNAMES_APP_BATCH_REPORT_TEMPLATE_H_
