#include "mapdata/string_table_edit.h"

#include <algorithm>
#include <cstddef>

#include "mapdata/message_bytes.h"
#include "mapdata/trigger_string_table.h"

namespace unitnames {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A translation as the lines of a block: each with its CR where the block
// has one, without its LF.
std::vector<std::string> linesOf(std::string_view translation, bool crLfBlock) {
  std::vector<std::string> lines;
  for (;;) {
    const size_t lineFeed = translation.find('\n');
    std::string line(translation.substr(0, lineFeed));
    // The CR of a CR LF line break goes with the break.
    if (lineFeed != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (crLfBlock && (line.empty() || line.back() != '\r')) line.push_back('\r');
    lines.push_back(std::move(line));
    if (lineFeed == std::string_view::npos) return lines;
    translation.remove_prefix(lineFeed + 1);
  }
}

std::string joined(const std::vector<std::string>& lines, std::string_view lineBreak) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.append(lineBreak);
    text.append(lines[i]);
  }
  return text;
}

// Why no block can hold `translation`, or an empty string.
std::string unfitFor(std::string_view translation) {
  if (translation.find('\0') != std::string_view::npos) {
    return "the translation holds a zero byte, where the text would end";
  }
  size_t lineNumber = 1;
  for (size_t at = 0; at <= translation.size(); ++lineNumber) {
    if (at < translation.size() && translation[at] == '}') {
      return "line " + std::to_string(lineNumber) +
             " of the translation starts with '}', which would close its block";
    }
    const size_t lineFeed = translation.find('\n', at);
    if (lineFeed == std::string_view::npos) break;
    at = lineFeed + 1;
  }
  return {};
}

// Whether the table ends inside a block: after an opening line that no
// closing line follows (TriggerStringTable's reading, less its numbers).
bool endsInsideBlock(std::string_view table) {
  if (table.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    table.remove_prefix(kByteOrderMark.size());
  }
  bool inside = false;
  while (!table.empty()) {
    const char first = table[0];
    if (!inside && first == '{') inside = true;
    if (inside && first == '}') inside = false;
    const size_t lineFeed = table.find('\n');
    if (lineFeed == std::string_view::npos) break;
    table.remove_prefix(lineFeed + 1);
  }
  return inside;
}

RecordError refusal(const TableTextEdit& edit, const std::string& why) {
  return {edit.line, edit.subject + ": " + why};
}

std::string quoted(std::string_view bytes) {
  std::string text;
  appendQuotedBytes(bytes, &text);
  return text;
}

// One change to the table's bytes: [begin, end) becomes `bytes`.
struct Splice {
  uint64_t begin;
  uint64_t end;
  std::string bytes;
};

}  // namespace

std::string tableTextOf(std::string_view translation, bool crLfBlock) {
  return joined(linesOf(translation, crLfBlock), "\r\n");
}

RecordError editStringTable(std::string_view table, std::vector<TableTextEdit> edits,
                            EditedTable* out) {
  const TriggerStringTable current(table);
  std::stable_sort(edits.begin(), edits.end(), [](const TableTextEdit& a, const TableTextEdit& b) {
    return a.number < b.number;
  });

  const size_t lastLineFeed = table.rfind('\n');
  const bool crLfTable = lastLineFeed == std::string_view::npos ||
                         (lastLineFeed > 0 && table[lastLineFeed - 1] == '\r');
  const std::string_view tableLineEnd = crLfTable ? "\r\n" : "\n";
  const bool openAtEnd = endsInsideBlock(table);

  std::vector<Splice> splices;
  std::string added;
  size_t addedCount = 0;
  out->texts.clear();
  for (size_t i = 0; i < edits.size(); ++i) {
    const TableTextEdit& edit = edits[i];
    std::string now;
    const bool present = current.appendText(edit.number, &now);
    if (present && edit.missing) {
      return refusal(edit, "the map's string table has this text now: " + quoted(now));
    }
    if (!present && !edit.missing)
      return refusal(edit, "the map's string table lacks this text now");
    if (present && now != edit.currentText) {
      return refusal(edit, "the map's text is now " + quoted(now));
    }
    // The first record of each number decides; the others must agree.
    if (i > 0 && edits[i - 1].number == edit.number) {
      if (edits[i - 1].translation != edit.translation) {
        return refusal(edit, "another translation of this text than line " +
                                 std::to_string(edits[i - 1].line) + "'s");
      }
      continue;
    }

    uint64_t begin = 0;
    uint64_t end = 0;
    const bool crLfBlock = present ? current.findBody(edit.number, &begin, &end) && begin >= 2 &&
                                         table[static_cast<size_t>(begin - 2)] == '\r'
                                   : crLfTable;
    const std::vector<std::string> lines = linesOf(edit.translation, crLfBlock);
    std::string text = joined(lines, "\r\n");
    // A missing text translated as empty stays missing: the report gives
    // it as empty already.
    if ((present && (edit.translation == now || text == now)) ||
        (!present && edit.translation.empty())) {
      if (present) out->texts.emplace_back(edit.number, std::move(now));
      continue;
    }
    if (const std::string why = unfitFor(edit.translation); !why.empty()) {
      return refusal(edit, why);
    }
    if (present) {
      splices.push_back({begin, end, joined(lines, "\n")});
    } else {
      if (openAtEnd) {
        return refusal(edit,
                       "the map's string table ends inside a block that is never closed, "
                       "which would take in a text added after it");
      }
      const std::string lineEnd(tableLineEnd);
      added.append("STRING ").append(std::to_string(edit.number)).append(lineEnd);
      added.append("{").append(lineEnd).append(joined(lines, "\n")).append("\n}").append(lineEnd);
      ++addedCount;
    }
    out->texts.emplace_back(edit.number, std::move(text));
  }

  // The blocks lie in table order; the numbers need not.
  std::sort(splices.begin(), splices.end(),
            [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
  std::string& bytes = out->bytes;
  bytes.clear();
  uint64_t kept = 0;
  for (const Splice& splice : splices) {
    bytes.append(table.substr(static_cast<size_t>(kept), static_cast<size_t>(splice.begin - kept)));
    bytes.append(splice.bytes);
    kept = splice.end;
  }
  bytes.append(table.substr(static_cast<size_t>(kept)));
  if (!added.empty() && !bytes.empty() && bytes.back() != '\n') bytes.append(tableLineEnd);
  bytes.append(added);

  // Read back: every edited number as it is to read, and no text more or
  // less than the new blocks.
  const TriggerStringTable edited(bytes);
  if (edited.size() != current.size() + addedCount) {
    return refusal(edits.front(), "the edited string table would not read back as written");
  }
  for (const auto& [number, text] : out->texts) {
    if (edited.lookup(number) != text) {
      const auto edit = std::find_if(edits.begin(), edits.end(), [number = number](const auto& e) {
        return e.number == number;
      });
      return refusal(*edit, "the edited string table would not read this text back as written");
    }
  }
  return {};
}

}  // namespace unitnames
