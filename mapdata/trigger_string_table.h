#ifndef UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_
#define UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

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
  std::string lookup(int32_t number) const;

  size_t size() const { return texts_.size(); }

 private:
  std::unordered_map<int32_t, std::string> texts_;
};

// The text that a reference value names. `value` must begin with the eight
// bytes "TRIGSTR_"; the rest is read as a decimal string number.
std::string resolveTriggerString(const TriggerStringTable& table, std::string_view value);

// True when `value` is a trigger-string reference: its first eight bytes are
// exactly "TRIGSTR_".
bool isTriggerStringReference(std::string_view value);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_
