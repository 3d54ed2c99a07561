#ifndef UNITNAMES_TESTS_TRANSLATION_RECORDS_H_
#define UNITNAMES_TESTS_TRANSLATION_RECORDS_H_

// Translations made from a report of the program's own (--format=json),
// for the tests of --apply: each record with a "translation" member added,
// through a JSON library of its own that keeps the members' order.

#include <nlohmann/json.hpp>
#include <string>

namespace unitnames::testing {

// The report with a translation added to every record: its text behind
// `prefix` (an empty prefix: the text itself).
inline std::string withTranslations(const std::string& report, const std::string& prefix) {
  std::string out;
  for (size_t at = 0; at < report.size();) {
    const size_t end = report.find('\n', at);
    nlohmann::ordered_json record = nlohmann::ordered_json::parse(report.substr(at, end - at));
    record["translation"] = prefix + record["text"].get<std::string>();
    out += record.dump() + "\n";
    at = end + 1;
  }
  return out;
}

}  // namespace unitnames::testing

#endif  // UNITNAMES_TESTS_TRANSLATION_RECORDS_H_
