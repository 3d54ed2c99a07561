/*
 * Collects the records of a report walk as owned copies, then compares two such lists position by
 * position to confirm that the new map's report is the old one with the translations applied. For
 * each old record the comparison works out the expected text and reference, from the edited table
 * texts when it has a reference and from a lookup of unit values otherwise. It stops at the first
 * mismatch and returns it in words.
 */
#include "mapdata/translated_report.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "mapdata/message_bytes.h"

namespace unitnames {

void ReportRecords::take(std::string_view identity, std::string_view field, std::string_view text,
                         const TextReference* reference) {
  // The views are copied because the walk reuses the buffers behind them for its next record.
  ReportRecord record{std::string(identity), std::string(field), std::string(text), std::nullopt};
  if (reference != nullptr) record.reference = *reference;
  records_.push_back(std::move(record));
}

namespace {

// "record 12 (hfoo unam)": a record of the new map's report, counted from 1.
std::string recordWords(size_t index, const ReportRecord& record) {
  std::string words = "record " + std::to_string(index + 1) + " (";
  appendNameBytes(record.identity, &words);
  words += ' ';
  appendNameBytes(record.field, &words);
  return words + ")";
}

}  // namespace

std::string differenceFromTranslated(const std::vector<ReportRecord>& before,
                                     const std::vector<ReportRecord>& after,
                                     const std::vector<TranslationRecord>& translations,
                                     const TranslatedEntries& translated) {
  // Checked first, since the loop below indexes both lists by the same position.
  if (before.size() != after.size()) {
    return "the new map's report holds " + std::to_string(after.size()) + " records, not " +
           std::to_string(before.size());
  }
  // In number order already: searched where they lie, not copied.
  const std::vector<std::pair<int32_t, std::string>>& tableTexts = translated.tableTexts;
  // The unit values that the translations change: identity, field and the
  // old bytes lead to the new ones.
  std::map<std::tuple<std::string_view, std::string_view, std::string_view>, std::string_view>
      unitValues;
  // Records with a string number are left out: their new texts come from the table. The keys are
  // views into `translations`, so building the map copies no text.
  for (const TranslationRecord& record : translations) {
    if (record.translation && !record.trigstr) {
      unitValues[{record.identity, record.field, record.text}] = *record.translation;
    }
  }
  for (size_t i = 0; i < before.size(); ++i) {
    const ReportRecord& old = before[i];
    const ReportRecord& now = after[i];
    std::string_view expected = old.text;
    // A copy, because its missing flag may be cleared below while the old record stays as it was.
    std::optional<TextReference> reference = old.reference;
    if (reference) {
      // If text 12 was missing and the edited texts hold {12, "Fantassin"}, the record must now
      // give "Fantassin" and no longer count as missing.
      const auto text = std::lower_bound(tableTexts.begin(), tableTexts.end(), reference->number,
                                         [](const std::pair<int32_t, std::string>& edited,
                                            int32_t number) { return edited.first < number; });
      if (text != tableTexts.end() && text->first == reference->number) {
        expected = text->second;
        reference->missing = false;
      }
    } else {
      // All three parts must match, so a translation made for another current text leaves this
      // value's expectation unchanged.
      const auto value = unitValues.find({old.identity, old.field, old.text});
      if (value != unitValues.end()) expected = value->second;
    }
    // Presence is compared first, so `now.reference` is dereferenced only when both sides have
    // one.
    const bool sameReference = now.reference.has_value() == reference.has_value() &&
                               (!reference || (now.reference->number == reference->number &&
                                               now.reference->missing == reference->missing));
    if (now.identity != old.identity || now.field != old.field || !sameReference) {
      return recordWords(i, now) + " is not the old map's " + recordWords(i, old);
    }
    if (now.text != expected) {
      std::string why = recordWords(i, now) + " gives ";
      appendQuotedBytes(now.text, &why);
      why += ", not ";
      appendQuotedBytes(expected, &why);
      return why;
    }
  }
  return {};
}

}  // namespace unitnames
