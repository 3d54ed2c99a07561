// Walks arbitrary bytes as unit data against a small fixed string table, into
// memory, and checks what holds for every input: the walk ends; it ends early
// exactly where a separate reference walk over the same bytes finds the first
// fixed-size field that the data cannot fill; it writes one line for every
// name value; every line starts with a double quote and names its field; and
// the report is no longer than the input and the table's texts allow. A
// second walk over the same bytes handed out a few at a time, as a pipe may,
// so that fields and strings straddle the reader's chunks, must end the same
// way with the same report. Walks in the other line forms must end the same
// way too: text records ended by zero bytes split exactly into the lines of
// the first report, and each JSON record, read back through a JSON parser of
// its own, holds the bytes of the text record in its place. And the walk in
// place over the input's own bytes, the path every map takes in the
// program, must end the same way with the same report.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/memory_stream.h"
#include "mapdata/trigger_string_table.h"
#include "mapdata/unit_names.h"
#include "tools/fixture/json_report_reader.h"

namespace {

using namespace std::string_view_literals;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "unit_names_fuzzer: %s\n", what);
  std::abort();
}

// CR LF and LF-only blocks, a text of two lines, a negative number, and a
// text of bytes to escape, not UTF-8, that a zero byte cuts.
constexpr std::string_view kTableText =
    "STRING 0\r\n{\r\nNull\r\n}\r\n"
    "STRING 1\r\n{\r\nCaptain of the Guard\r\n}\r\n"
    "STRING 7\r\n{\r\nfirst line\r\nsecond line\r\n}\r\n"
    "STRING -3\n{\nnegative\n}\n"
    "STRING 2\n{\n\"K\xF6nig\"\x1b\0cut\n}\n"sv;
constexpr int32_t kTableNumbers[] = {0, 1, 7, -3, 2};

// Quote, identity (at most eight bytes), `": unam=` and the line feed.
constexpr size_t kMostLineBytesBesideText = 1 + 8 + 8 + 1;
// The smallest modification with a string value: field code and value type.
constexpr size_t kLeastBytesPerLine = 8;

// Decides from the bytes alone whether the layout fits: where the first
// fixed-size field begins that the data cannot fill, if any, and how many
// string values of "unam" and "upro" come before it.
class ReferenceWalk {
 public:
  explicit ReferenceWalk(std::string_view data) : data_(data) { walk(); }

  bool runsShort() const { return runsShort_; }
  size_t shortFieldOffset() const { return shortFieldOffset_; }
  uint64_t nameValues() const { return nameValues_; }

 private:
  void walk() {
    uint32_t leadingWord = 0;
    if (!word(&leadingWord)) return;
    const bool setLayout = leadingWord == 3;
    for (int table = 0; table < 2; ++table) {
      uint32_t objects = 0;
      if (!word(&objects)) return;
      for (uint32_t object = 0; object < objects; ++object) {
        uint32_t count = 0;
        if (!skip(8) || !word(&count)) return;
        if (!setLayout) {
          if (!modifications(count)) return;
          continue;
        }
        for (uint32_t set = 0; set < count; ++set) {
          uint32_t modificationCount = 0;
          if (!skip(4) || !word(&modificationCount) || !modifications(modificationCount)) return;
        }
      }
    }
  }

  bool modifications(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!fits(4)) return false;
      const std::string_view fieldCode = data_.substr(pos_, 4);
      pos_ += 4;
      uint32_t valueType = 0;
      if (!word(&valueType)) return false;
      if (valueType == 3) {
        const size_t zero = data_.find('\0', pos_);
        pos_ = zero == std::string_view::npos ? data_.size() : zero + 1;
        if (fieldCode == "unam" || fieldCode == "upro") ++nameValues_;
      } else if (!skip(4)) {
        return false;
      }
      if (!skip(4)) return false;
    }
    return true;
  }

  bool fits(size_t bytes) {
    if (data_.size() - pos_ >= bytes) return true;
    runsShort_ = true;
    shortFieldOffset_ = pos_;
    return false;
  }

  bool skip(size_t bytes) {
    if (!fits(bytes)) return false;
    pos_ += bytes;
    return true;
  }

  bool word(uint32_t* value) {
    if (!fits(4)) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    *value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    pos_ += 4;
    return true;
  }

  std::string_view data_;
  size_t pos_ = 0;
  bool runsShort_ = false;
  size_t shortFieldOffset_ = 0;
  uint64_t nameValues_ = 0;
};

// A stream buffer that gives at most `piece` bytes per read.
class TricklingBuffer : public std::streambuf {
 public:
  TricklingBuffer(std::string_view bytes, size_t piece) : bytes_(bytes), piece_(piece) {}

 protected:
  std::streamsize xsgetn(char* out, std::streamsize count) override {
    const size_t n = std::min({static_cast<size_t>(count), piece_, bytes_.size() - pos_});
    std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<std::streamsize>(n);
  }
  int_type underflow() override {
    return pos_ < bytes_.size() ? traits_type::to_int_type(bytes_[pos_]) : traits_type::eof();
  }
  int_type uflow() override {
    const int_type next = underflow();
    if (next != traits_type::eof()) ++pos_;
    return next;
  }

 private:
  std::string_view bytes_;
  size_t piece_;
  size_t pos_ = 0;
};

bool sameEnd(const unitnames::WalkOutcome& a, const unitnames::WalkOutcome& b) {
  return a.result == b.result && a.offset == b.offset && a.field == b.field &&
         a.linesWritten == b.linesWritten;
}

std::string replaceAll(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

size_t countOf(std::string_view text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

struct FixedTable {
  FixedTable() : table(kTableText) {
    require(table.size() == std::size(kTableNumbers), "the fixed table lost a text");
    for (const int32_t number : kTableNumbers) {
      longestText = std::max(longestText, table.lookup(number).size());
    }
  }
  unitnames::TriggerStringTable table;
  size_t longestText = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FixedTable fixed;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream unitStream(bytes);
  std::ostringstream report;

  const unitnames::WalkOutcome outcome =
      unitnames::exportUnitNames(unitStream, fixed.table, report);
  const ReferenceWalk reference(bytes);
  const std::string written = report.str();

  using Result = unitnames::WalkOutcome::Result;
  require(outcome.result != Result::kReportFailed, "a memory report failed");
  require((outcome.result == Result::kEndsEarly) == reference.runsShort(),
          "ends early where the layout fits, or complete where it does not");
  if (reference.runsShort()) {
    require(outcome.offset == reference.shortFieldOffset(), "ends early at another offset");
    require(!outcome.field.empty(), "ends early without naming the field");
  }
  require(outcome.linesWritten == reference.nameValues(), "not one line per name value");

  // Texts may hold line feeds, so reason over the lines the walk wrote.
  if (outcome.linesWritten == 0) {
    require(written.empty(), "output without a line");
  } else {
    require(written.front() == '"', "the report does not start with a quote");
    require(written.back() == '\n', "the report does not end with a line feed");
    require(countOf(written, "\": unam=") + countOf(written, "\": upro=") >= outcome.linesWritten,
            "a line without its field");
  }

  // A line holds its value's own bytes, which the input holds once, or a text
  // of the table; and every line takes at least a field code and a type.
  require(outcome.linesWritten <= size / kLeastBytesPerLine, "more lines than the input holds");
  require(written.size() <=
              outcome.linesWritten * (kMostLineBytesBesideText + fixed.longestText) + size,
          "more output than the input can give");

  // As the program walks every map: in place, through a stream over the
  // entry's own buffer, which ends where the input ends (no terminator), so
  // that a read past it is the sanitizer's to see.
  {
    unitnames::MemoryInputStream inPlace(
        std::string_view(reinterpret_cast<const char*>(data), size));
    std::ostringstream inPlaceReport;
    const unitnames::WalkOutcome walkedInPlace =
        unitnames::exportUnitNames(inPlace, fixed.table, inPlaceReport);
    require(sameEnd(walkedInPlace, outcome), "the walk ends otherwise over memory in place");
    require(inPlaceReport.str() == written, "another report over memory in place");
  }

  TricklingBuffer trickling(bytes, 1 + size % 17);
  std::istream tricklingStream(&trickling);
  std::ostringstream tricklingReport;
  const unitnames::WalkOutcome trickled =
      unitnames::exportUnitNames(tricklingStream, fixed.table, tricklingReport);
  require(sameEnd(trickled, outcome),
          "the walk ends otherwise when the bytes come a few at a time");
  require(tricklingReport.str() == written, "another report when the bytes come a few at a time");

  const auto walkIn = [&](const unitnames::RecordForm& form, std::string* formReport) {
    std::istringstream formStream(bytes);
    std::ostringstream out;
    const unitnames::WalkOutcome formOutcome =
        unitnames::exportUnitNames(formStream, fixed.table, out, form);
    require(sameEnd(formOutcome, outcome), "the walk ends otherwise in another line form");
    *formReport = out.str();
  };
  using unitnames::ReportFormat;
  std::string textToZero;
  std::string jsonToZero;
  std::string jsonToLineFeed;
  walkIn({ReportFormat::kText, '\0'}, &textToZero);
  walkIn({ReportFormat::kJson, '\0'}, &jsonToZero);
  walkIn({ReportFormat::kJson, '\n'}, &jsonToLineFeed);

  // No record holds a zero byte, so records split exactly at their ends; and
  // the two JSON reports differ in their ends alone.
  std::vector<std::string_view> textRecords;
  require(unitnames::fixture::splitRecords(textToZero, '\0', &textRecords) &&
              textRecords.size() == outcome.linesWritten,
          "the text records do not split at their zero bytes");
  require(replaceAll(textToZero, '\0', '\n') == written, "the text records differ by their end");
  std::vector<std::string_view> jsonRecords;
  require(unitnames::fixture::splitRecords(jsonToZero, '\0', &jsonRecords) &&
              jsonRecords.size() == outcome.linesWritten,
          "the JSON records do not split at their zero bytes");
  require(replaceAll(jsonToZero, '\0', '\n') == jsonToLineFeed,
          "the JSON records differ by their end");
  for (size_t i = 0; i < jsonRecords.size(); ++i) {
    unitnames::fixture::ReportRecord record;
    const std::string error = unitnames::fixture::readJsonRecord(jsonRecords[i], &record);
    if (!error.empty()) std::fprintf(stderr, "unit_names_fuzzer: %s\n", error.c_str());
    require(error.empty(), "a JSON record does not read back");
    require(unitnames::fixture::textLineOf(record) == textRecords[i],
            "a JSON record holds other bytes than its text record");
  }
  return 0;
}
