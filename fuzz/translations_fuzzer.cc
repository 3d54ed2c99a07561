// Reads arbitrary bytes as a translations file and checks what holds for
// every input: the reader ends; a refusal names a line of the input and says
// why in one line; each line it reads as an object, a JSON parser of its own
// reads as the same members; and each record read, written back as the
// report writes records, with its translation, reads back as itself.
//
// Where the input holds a line "=====", the bytes before it are a string
// table too, and the records with a number after it its edits, each saying
// what the table holds now: a table edited with them must read every edited
// number as the edit's result says and every other number as before, and
// the table's own texts given back must change no byte of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz/split_lines.h"
#include "mapdata/decimal.h"
#include "mapdata/flat_json_object.h"
#include "mapdata/json_record.h"
#include "mapdata/string_table_edit.h"
#include "mapdata/translations.h"
#include "mapdata/trigger_string_table.h"

namespace {

using unitnames::fuzzing::splitLines;

using unitnames::JsonMember;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "translations_fuzzer: %s\n", what);
  std::abort();
}

// The members that the object reader finds, as the other parser finds them.
void checkAgainstTheOtherParser(std::string_view line) {
  std::vector<JsonMember> members;
  if (!unitnames::readFlatJsonObject(line, &members).empty()) return;
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
  require(!object.is_discarded() && object.is_object(), "read an object the other parser refuses");
  require(object.size() == members.size(), "another count of members than the other parser");
  for (const JsonMember& member : members) {
    const auto found = object.find(member.key);
    require(found != object.end(), "a key that the other parser does not find");
    switch (member.kind) {
      case JsonMember::Kind::kString:
        require(found->is_string() && found->get<std::string>() == member.value,
                "another string than the other parser's");
        break;
      case JsonMember::Kind::kInteger:
        require(found->is_number(), "an integer that the other parser reads as no number");
        break;
      case JsonMember::Kind::kTrue:
        require(found->is_boolean() && found->get<bool>(), "true that the other parser differs on");
        break;
    }
  }
}

void checkRoundTrip(const unitnames::TranslationRecord& record) {
  unitnames::TextReference reference;
  if (record.trigstr) reference = {*record.trigstr, record.missing};
  std::string line;
  unitnames::appendJsonRecord(record.identity, record.field, record.text,
                              record.trigstr ? &reference : nullptr, '\n', &line);
  if (record.translation) {
    line.pop_back();
    line.pop_back();
    line.push_back(',');
    unitnames::appendJsonBytesMember("translation", *record.translation, &line);
    line.append("}\n");
  }
  std::vector<unitnames::TranslationRecord> again;
  require(unitnames::readTranslations(line, &again).ok(), "a record written back is refused");
  require(again.size() == 1, "a record written back reads as another count");
  const unitnames::TranslationRecord& read = again[0];
  require(read.identity == record.identity && read.field == record.field &&
              read.text == record.text && read.trigstr == record.trigstr &&
              read.missing == record.missing && read.translation == record.translation,
          "a record written back reads as another");
}

// Every number that a header line of the table can name, and 0.
std::unordered_set<int32_t> possibleNumbers(std::string_view table) {
  std::unordered_set<int32_t> numbers = {0};
  for (const std::string_view line : splitLines(table)) {
    if (line.size() > 6 && line.substr(0, 6) == "STRING") {
      numbers.insert(unitnames::readDecimal(line.substr(7)));
    }
    // The byte-order mark before the first header.
    if (line.size() > 9 && line.substr(0, 9) == "\xEF\xBB\xBFSTRING") {
      numbers.insert(unitnames::readDecimal(line.substr(10)));
    }
  }
  return numbers;
}

void checkTableEdit(std::string_view tableBytes,
                    const std::vector<unitnames::TranslationRecord>& records) {
  const unitnames::TriggerStringTable table(tableBytes);
  std::vector<unitnames::TableTextEdit> edits;
  std::vector<unitnames::TableTextEdit> identity;
  for (const unitnames::TranslationRecord& record : records) {
    if (!record.trigstr || !record.translation) continue;
    unitnames::TableTextEdit edit;
    edit.number = *record.trigstr;
    edit.missing = !table.appendText(edit.number, &edit.currentText);
    edit.translation = *record.translation;
    edit.line = record.line;
    if (!edit.missing)
      identity.push_back({edit.number, edit.currentText, false, edit.currentText, record.line, ""});
    edits.push_back(std::move(edit));
  }
  unitnames::EditedTable out;
  require(unitnames::editStringTable(tableBytes, identity, &out).ok(), "the table's texts refused");
  require(out.bytes == tableBytes, "the table's own texts change a byte");

  if (!unitnames::editStringTable(tableBytes, edits, &out).ok()) return;
  const unitnames::TriggerStringTable edited(out.bytes);
  std::unordered_set<int32_t> changed;
  for (const auto& [number, text] : out.texts) {
    require(edited.lookup(number) == text, "an edited number reads another text");
    changed.insert(number);
  }
  for (const int32_t number : possibleNumbers(tableBytes)) {
    if (changed.count(number) != 0) continue;
    std::string before;
    std::string after;
    const bool was = table.appendText(number, &before);
    require(was == edited.appendText(number, &after) && before == after,
            "an edit changes a number it was not asked to");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kMarker = "\n=====\n";
  const size_t marker = input.find(kMarker);
  const std::string_view file =
      marker == std::string_view::npos ? input : input.substr(marker + kMarker.size());

  std::vector<unitnames::TranslationRecord> records;
  const unitnames::RecordError error = unitnames::readTranslations(file, &records);
  const std::vector<std::string_view> lines = splitLines(file);
  if (!error.ok()) {
    require(error.line >= 1 && error.line <= lines.size(), "a refusal names no line of the file");
    require(error.why.find('\n') == std::string::npos, "a refusal of more than one line");
  }
  for (size_t i = 0; i < records.size(); ++i) {
    require(records[i].line >= 1 && records[i].line <= lines.size(), "a record of no line");
    require(i == 0 || records[i].line > records[i - 1].line, "records out of line order");
    checkRoundTrip(records[i]);
  }
  for (const std::string_view line : lines) checkAgainstTheOtherParser(line);

  if (marker != std::string_view::npos) checkTableEdit(input.substr(0, marker + 1), records);
  return 0;
}
