#ifndef UNITNAMES_MAPDATA_TRANSLATED_REPORT_H_
#define UNITNAMES_MAPDATA_TRANSLATED_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/apply_translations.h"
#include "mapdata/translations.h"
#include "mapdata/unit_names.h"

namespace unitnames {

// One record of a report, as its parts.
struct ReportRecord {
  std::string identity;
  std::string field;
  std::string text;
  std::optional<TextReference> reference;
};

// Keeps every record of a walk (RecordForm::sink), in order.
class ReportRecords final : public RecordSink {
 public:
  void take(std::string_view identity, std::string_view field, std::string_view text,
            const TextReference* reference) override;
  const std::vector<ReportRecord>& records() const { return records_; }

 private:
  std::vector<ReportRecord> records_;
};

// Whether `after`, the records of a new map's report, are `before`, the old
// map's, with `translations` put in as applyTranslations() put them into
// `translated`: the same records in the same order, each text that a
// translation changes in its new form (a string-table text as the new table
// gives it, a unit value as its bytes) and no longer missing, every other
// as it was. Empty when they are; else why not, naming the first record
// that differs, e.g. "record 12 (hfoo unam) gives \"Footman\", not
// \"Fantassin\"".
std::string differenceFromTranslated(const std::vector<ReportRecord>& before,
                                     const std::vector<ReportRecord>& after,
                                     const std::vector<TranslationRecord>& translations,
                                     const TranslatedEntries& translated);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_TRANSLATED_REPORT_H_
