#ifndef UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_
#define UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/byte_buffer.h"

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
  // Reads the `size` bytes of table text in `bytes` and keeps them: each
  // text is taken from its block there when it is looked up, so a text is
  // never built twice and the bulk of the table text is never copied.
  TriggerStringTable(ByteBuffer bytes, size_t size);

  // Reads a copy of `text`.
  explicit TriggerStringTable(std::string_view text);

  // Appends the text filed under `number` to `out`, and returns true; when
  // nothing is filed under it, appends nothing and returns false. So a
  // number that the table lacks is told from one filed with an empty text
  // (a block of one empty line, or one that starts with a zero byte).
  bool appendText(int32_t number, std::string* out) const;

  // The text filed under `number`; empty when there is none.
  std::string lookup(int32_t number) const;

  size_t size() const { return numbers_.size(); }

  // Where the text filed under `number` lies in the table text, for an edit
  // of it in place: the body of its block, from the start of its first line
  // to the end of its last, the last LF (before the closing line) left out;
  // false when nothing is filed under it.
  bool findBody(int32_t number, uint64_t* begin, uint64_t* end) const;

 private:
  // Where a block's body lies in the table text: from its first line to the
  // end of its last, LF line breaks included. A body of one line is its text
  // as it stands (up to a zero byte); in a longer one each LF becomes CR LF.
  struct Body {
    uint64_t begin;
    uint64_t end;
    bool severalLines;
  };

  void read();
  // Puts the bodies, filed in the order of the table text, in number order,
  // keeping the last body of each number.
  void index();
  // The body filed under `number`, or nullptr.
  const Body* find(int32_t number) const;

  ByteBuffer source_;
  size_t sourceSize_;
  // Whether the table text holds a zero byte anywhere; map editors write
  // none, and then no text needs to be searched for one.
  bool hasZeroBytes_ = false;
  // Sorted, each number once, beside its body; map editors number their
  // texts without gaps, so most lookups need only one guess.
  std::vector<int32_t> numbers_;
  std::vector<Body> bodies_;
};

// The string number that a reference value names: `value` must begin with
// the eight bytes "TRIGSTR_", and the rest is read as a decimal number
// (readDecimal).
int32_t referencedNumber(std::string_view value);

// Appends the text that a reference value names to `out`; false when the
// table files nothing under its number (TriggerStringTable::appendText).
bool appendReferencedText(const TriggerStringTable& table, std::string_view value,
                          std::string* out);

// The same text as a string of its own.
std::string resolveTriggerString(const TriggerStringTable& table, std::string_view value);

// True when `value` is a trigger-string reference: its first eight bytes are
// exactly "TRIGSTR_".
bool isTriggerStringReference(std::string_view value);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_TRIGGER_STRING_TABLE_H_
