#ifndef UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_
#define UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace unitnames {

// The texts of a map's string table, by string number.
//
// The table text is read line by line (lines end at LF; a CR before it stays
// in the line). A line "STRING <number>" sets the number for the blocks that
// follow; a line starting with '{' opens a block whose lines, each preceded
// by CR LF, form the body; a line starting with '}' closes it and files the
// body, less its first CR LF and cut at its first zero byte, under the
// current number. Everything else is ignored. A UTF-8 byte-order mark at the
// very start is skipped so that it does not hide the first header.
class TriggerStringTable {
 public:
  explicit TriggerStringTable(std::string_view text);

  // The text filed under `number`; empty when there is none.
  std::string lookup(int32_t number) const { return std::string(text(number)); }

  // The same text without a copy, valid as long as the table.
  std::string_view text(int32_t number) const;

  size_t size() const { return numbers_.size(); }

 private:
  // The texts of one map are many and short, so they lie back to back in
  // texts_, in number order: text i ends at ends_[i] and starts where text
  // i - 1 ends. numbers_ holds the numbers, sorted and each once; map editors
  // number their texts without gaps, so most lookups need only one guess.
  std::string texts_;
  std::vector<int32_t> numbers_;
  std::vector<uint64_t> ends_;

  // Puts the texts, filed in the order of the table text, in number order,
  // keeping the last text of each number.
  void index();
};

// The text that a reference value names. `value` must begin with the eight
// bytes "TRIGSTR_"; the rest is read as a decimal string number.
std::string resolveTriggerString(const TriggerStringTable& table, std::string_view value);

// The same text without a copy, valid as long as the table.
std::string_view referencedText(const TriggerStringTable& table, std::string_view value);

// True when `value` is a trigger-string reference: its first eight bytes are
// exactly "TRIGSTR_".
bool isTriggerStringReference(std::string_view value);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_
