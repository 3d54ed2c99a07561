// The module's entry (js/call-worker.js), beside main(): the export that
// main() runs, of the map at the path that the host wrote into the report at
// `reportPath` in the form asked for, with every record also handed over as
// its parts, packed into one buffer that the host copies out when the export
// is done; and the program's own --apply, of the map at that path into a new
// map.
// Each record, little-endian:
//
//   u32 identity size, identity, the 4 field bytes, u32 text size, text,
//   u8 flags (1: the text was a reference, 2: the table lacks its number),
//   i32 the reference's number (0 for a literal)

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "app/apply/apply_parent.h"
#include "app/export_parent.h"
#include "app/options.h"
#include "mapdata/little_endian.h"
#include "mapdata/unit_names.h"

namespace unitnames {

namespace {

class PackedRecords : public RecordSink {
 public:
  void take(std::string_view identity, std::string_view field, std::string_view text,
            const TextReference* reference) override {
    appendSized(identity);
    bytes_.append(field);
    appendSized(text);
    const char flags = static_cast<char>(reference == nullptr ? 0 : reference->missing ? 3 : 1);
    bytes_.push_back(flags);
    appendWord(reference == nullptr ? 0 : static_cast<uint32_t>(reference->number));
  }

  void clear() { bytes_.clear(); }
  const std::string& bytes() const { return bytes_; }

 private:
  void appendWord(uint32_t value) {
    char word[4];
    encodeFixed32(word, value);
    bytes_.append(word, sizeof word);
  }
  void appendSized(std::string_view part) {
    appendWord(static_cast<uint32_t>(part.size()));
    bytes_.append(part);
  }

  std::string bytes_;
};

PackedRecords records;

// The map's path for the next export, written by the host on the heap: a
// string argument of ccall is copied onto the stack, which a long name
// overruns.
std::string mapPath;
std::string translationsPath;
std::string newMapPath;

}  // namespace

}  // namespace unitnames

extern "C" {

// Room for the next export's map path of `size` bytes, for the host to fill.
EMSCRIPTEN_KEEPALIVE char* unitnames_map_path(size_t size) {
  unitnames::mapPath.assign(size, '\0');
  return unitnames::mapPath.data();
}

// Exports the map at the path that unitnames_map_path() took. Returns the
// program's exit status; its messages went to stderr.
EMSCRIPTEN_KEEPALIVE int unitnames_export(const char* reportPath, int json, int nullEnd) {
  using namespace unitnames;
  records.clear();
  Options options;
  options.mapPath = std::move(mapPath);
  mapPath.clear();
  options.reportPath = reportPath;
  options.recordForm.format = json != 0 ? ReportFormat::kJson : ReportFormat::kText;
  options.recordForm.recordEnd = nullEnd != 0 ? '\0' : '\n';
  options.recordForm.sink = &records;
  return runExport(options);
}

// Room for the next apply's translations path and new map path, of `size`
// bytes each, for the host to fill, as unitnames_map_path().
EMSCRIPTEN_KEEPALIVE char* unitnames_translations_path(size_t size) {
  unitnames::translationsPath.assign(size, '\0');
  return unitnames::translationsPath.data();
}

EMSCRIPTEN_KEEPALIVE char* unitnames_new_map_path(size_t size) {
  unitnames::newMapPath.assign(size, '\0');
  return unitnames::newMapPath.data();
}

// Makes a new map of the map at the path that unitnames_map_path() took, as
// `unitnames --apply=TRANSLATIONS -o NEW MAP` does, with the paths that the
// two calls above took. Returns the program's exit status; its messages went
// to stderr.
EMSCRIPTEN_KEEPALIVE int unitnames_apply() {
  using namespace unitnames;
  ApplyRequest request;
  request.mapPath = std::move(mapPath);
  request.translationsPath = std::move(translationsPath);
  request.newMapPath = std::move(newMapPath);
  mapPath.clear();
  translationsPath.clear();
  newMapPath.clear();
  return runApply(request);
}

EMSCRIPTEN_KEEPALIVE const char* unitnames_records() { return unitnames::records.bytes().data(); }

EMSCRIPTEN_KEEPALIVE size_t unitnames_records_size() { return unitnames::records.bytes().size(); }

}  // extern "C"
