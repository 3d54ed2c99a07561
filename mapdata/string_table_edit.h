#ifndef UNITNAMES_MAPDATA_STRING_TABLE_EDIT_H_
#define UNITNAMES_MAPDATA_STRING_TABLE_EDIT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapdata/record_error.h"

namespace unitnames {

// A new text for a map's string table, as a record of translations asks.
struct TableTextEdit {
  int32_t number = 0;
  // What the record says the table holds under `number` now: the text as
  // the report gives it, or no text at all (`missing`).
  std::string currentText;
  bool missing = false;
  std::string translation;
  // For messages: the record's line, and the words that name it
  // (subjectOf, translations.h).
  uint64_t line = 0;
  std::string subject;
};

struct EditedTable {
  std::string bytes;
  // Each number edited, in number order, with the text that the new table
  // gives for it: what the new map's report is to hold there. A number that
  // stays missing (an empty translation of it) is not among them.
  std::vector<std::pair<int32_t, std::string>> texts;
};

// How a translator's plain text goes into a block, and what the report then
// gives for it. The text is cut into lines at each LF; a CR just before an
// LF belongs to that line break, as in the CR LF that the report writes
// between a block's lines (TriggerStringTable), and is dropped. A block
// whose opening line ends in CR LF (a CR LF block) writes each line with CR
// LF: a line that already ends in CR is taken as it is, with LF after it;
// another block writes each line with LF.
//
// So the report of the new table gives the lines back joined with CR LF,
// every line of a CR LF block ending in CR:
//
//   translation        into a CR LF block     the report then gives
//   Capitaine          Capitaine CR LF        Capitaine\r
//   Capitaine\r        Capitaine CR LF        Capitaine\r
//   un\ndeux           un CR LF deux CR LF    un\r\r\ndeux\r
//   (empty)            CR LF                  \r
//
//   translation        into an LF block       the report then gives
//   Capitaine          Capitaine LF           Capitaine
//   un\r\ndeux         un LF deux LF          un\r\ndeux
//
// Feeding the report's own text back in writes the block as it was.
std::string tableTextOf(std::string_view translation, bool crLfBlock);

// Writes `edits` into the string table `table` (the bytes of war3map.wts)
// and puts the new table in `out`. Every byte outside the changed texts
// stays as it was: the byte-order mark, comments, the order of the blocks,
// their line ends, blank lines, earlier blocks of a number. A text is
// changed in place, in the block that the table files under its number (the
// last); an edit whose text reads as the table's already changes nothing,
// nor does an empty translation of a text that the table lacks, which the
// report gives as empty already. A number that the table lacks gets a block
// of its own at the end, in number order, "STRING <number>", "{", its lines, "}", each line ended
// as the table's last line break is (CR LF where the table has none); a line end goes first where
// the table's last line has none.
//
// Refused, with the line of the record to blame and why:
// - a stale record: the table's text is not `currentText`, or the table has
//   a text where the record says it is missing, or none where it has one;
// - two records for one number with different translations;
// - a translation that no block can hold: a zero byte (the text would end
//   there), or a line starting with '}' (it would close the block);
// - a text to add to a table whose last block is never closed (the block
//   would swallow it).
// The new table is read back before it is given: each edited number must
// give its text in the form above, and the table no other count of texts.
RecordError editStringTable(std::string_view table, std::vector<TableTextEdit> edits,
                            EditedTable* out);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_STRING_TABLE_EDIT_H_
