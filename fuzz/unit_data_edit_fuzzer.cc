// Reads arbitrary bytes as unit data, asks for every name value that the
// report gives as it is to become itself with "+" after it, and checks the
// edit against the report's own walk: the edit matches each value that the
// report gives, the report of the new data gives each such value with its
// "+" and every other record as before, with the walk ending the same way,
// and asking for each value to stay as it is changes no byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/memory_stream.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_data_edit.h"
#include "mapdata/unit_names.h"

namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "unit_data_edit_fuzzer: %s\n", what);
  std::abort();
}

struct Record {
  std::string identity;
  std::string field;
  std::string text;
  bool reference;
};

class Records : public unitnames::RecordSink {
 public:
  void take(std::string_view identity, std::string_view field, std::string_view text,
            const unitnames::TextReference* reference) override {
    records.push_back(
        {std::string(identity), std::string(field), std::string(text), reference != nullptr});
  }
  std::vector<Record> records;
};

unitnames::WalkOutcome walk(std::string_view data, Records* records) {
  static const unitnames::TriggerStringTable table("STRING 1\n{\none\n}\n");
  unitnames::MemoryInputStream in(data);
  std::ostringstream report;
  unitnames::RecordForm form;
  form.sink = records;
  return unitnames::exportUnitNames(in, table, report, form);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Records before;
  const unitnames::WalkOutcome walked = walk(input, &before);

  std::vector<unitnames::UnitValueEdit> same;
  std::vector<unitnames::UnitValueEdit> plus;
  for (const Record& record : before.records) {
    if (record.reference) continue;
    same.push_back({record.identity, record.field, record.text, record.text, 0, ""});
    plus.push_back({record.identity, record.field, record.text, record.text + "+", 0, ""});
  }
  unitnames::EditedUnitData out;
  require(unitnames::editUnitData(input, same, &out).ok(), "the values as they are refused");
  require(out.bytes == input, "the values as they are change a byte");
  for (const uint64_t matches : out.matches)
    require(matches > 0, "a value the report gives unmatched");

  require(unitnames::editUnitData(input, plus, &out).ok(), "new values refused");
  Records after;
  const unitnames::WalkOutcome walkedAfter = walk(out.bytes, &after);
  require(walkedAfter.result == walked.result && walkedAfter.field == walked.field,
          "the new data's walk ends another way");
  require(after.records.size() == before.records.size(), "another count of records");
  for (size_t i = 0; i < before.records.size(); ++i) {
    const Record& was = before.records[i];
    const Record& now = after.records[i];
    require(
        now.identity == was.identity && now.field == was.field && now.reference == was.reference,
        "a record of another value");
    require(now.text == (was.reference ? was.text : was.text + "+"), "a value not as asked");
  }
  return 0;
}
