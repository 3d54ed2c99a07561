#include "mapdata/unit_names.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

#include "mapdata/chunked_reader.h"
#include "mapdata/json_record.h"
#include "mapdata/little_endian.h"

// Keeps the rare paths out of the walk's loop, where the compiler can.
#if defined(__GNUC__)
#define UNITNAMES_RARELY_CALLED [[gnu::cold, gnu::noinline]]
#else
#define UNITNAMES_RARELY_CALLED
#endif

namespace unitnames {

namespace {

// A leading word of 3 marks the layout in which an object's modifications
// come in sets, each with a flag word and a count of its own.
constexpr uint32_t kSetLayoutVersion = 3;
// Value type 3 is a zero-terminated string; every other type is 4 bytes.
constexpr uint32_t kStringValueType = 3;

constexpr size_t kWordSize = 4;

enum class Field {
  kLeadingWord,
  kObjectCount,
  kIdentity,
  kSetCount,
  kSetFlag,
  kModificationCount,
  kFieldCode,
  kValueType,
  kValue,
  kTrailingWord,
};

// The buffer of a report stream that can take lines, else nullptr.
std::streambuf* bufferOf(std::ostream& report) { return report ? report.rdbuf() : nullptr; }

// What names the map before each record: in the text form its path and
// ": ", as grep names the file of each line when it reads many.
template <ReportFormat kFormat>
std::string mapPrefix(std::string_view mapName) {
  std::string prefix;
  if (mapName.empty()) return prefix;
  if constexpr (kFormat == ReportFormat::kJson) {
    appendJsonBytesMember("map", mapName, &prefix);
    prefix.push_back(',');
  } else {
    prefix.append(mapName);
    prefix.append(": ");
  }
  return prefix;
}

// The format is fixed for the whole walk, so each format gets a walk of its
// own, with no test of it per record.
template <ReportFormat kFormat>
class UnitWalk {
 public:
  UnitWalk(std::istream& in, const TriggerStringTable& table, std::ostream& report,
           const RecordForm& form)
      : in_(in),
        bytes_(in),
        table_(table),
        report_(report),
        reportBuffer_(bufferOf(report)),
        form_(form),
        mapPrefix_(mapPrefix<kFormat>(form.mapName)) {}

  WalkOutcome run() {
    if (const char* word = readWords({Field::kLeadingWord})) {
      setLayout_ = decodeFixed32(word) == kSetLayoutVersion;
      for (tableNumber_ = 1; tableNumber_ <= 2; ++tableNumber_) {
        if (!walkTable()) break;
      }
    }
    return outcome_;
  }

 private:
  bool walkTable() {
    const char* word = readWords({Field::kObjectCount});
    if (word == nullptr) return false;
    const uint32_t objectCount = decodeFixed32(word);
    for (objectNumber_ = 1; objectNumber_ <= objectCount; ++objectNumber_) {
      if (!walkObject()) return false;
    }
    return true;
  }

  bool walkObject() {
    // The identity, then the word that counts what follows it.
    const Field countField = setLayout_ ? Field::kSetCount : Field::kModificationCount;
    const char* head = readWords({Field::kIdentity, Field::kIdentity, countField});
    if (head == nullptr) return false;
    std::memcpy(identity_, head, kIdentitySize);
    // Printed up to its first zero byte.
    identityLength_ = 0;
    while (identityLength_ < kIdentitySize && identity_[identityLength_] != '\0') {
      ++identityLength_;
    }
    const uint32_t count = decodeFixed32(head + kIdentitySize);

    if (!setLayout_) return walkModifications(count);
    for (setNumber_ = 1; setNumber_ <= count; ++setNumber_) {
      const char* setHead = readWords({Field::kSetFlag, Field::kModificationCount});
      if (setHead == nullptr) return false;
      if (!walkModifications(decodeFixed32(setHead + kWordSize))) return false;
    }
    return true;
  }

  bool walkModifications(uint32_t count) {
    for (modificationNumber_ = 1; modificationNumber_ <= count; ++modificationNumber_) {
      if (!walkModification()) return false;
    }
    return true;
  }

  bool walkModification() {
    const char* head = readWords({Field::kFieldCode, Field::kValueType});
    if (head == nullptr) return false;
    if (decodeFixed32(head + kWordSize) != kStringValueType) {
      return readWords({Field::kValue, Field::kTrailingWord}) != nullptr;
    }
    // Kept apart: the next read may move the bytes that `head` points at.
    char fieldCode[kWordSize];
    std::memcpy(fieldCode, head, kWordSize);

    readString();
    // The field code compares as a zero-terminated string, so "unam" must be
    // its four bytes exactly.
    if (std::memcmp(fieldCode, "unam", kWordSize) == 0 ||
        std::memcmp(fieldCode, "upro", kWordSize) == 0) {
      if (!writeLine(std::string_view(fieldCode, kWordSize))) return false;
    }
    return readWords({Field::kTrailingWord}) != nullptr;
  }

  // Reads bytes up to the next zero byte, which is consumed, or up to the end
  // of the data, whichever comes first. A value cut off by the end of the
  // data is still a value; the next fixed-size field is what runs short.
  void readString() {
    bool terminated = false;
    value_ = bytes_.readString(&terminated);
    offset_ += value_.size() + (terminated ? 1 : 0);
  }

  bool writeLine(std::string_view fieldCode) {
    if constexpr (kFormat == ReportFormat::kJson) {
      composeJsonRecord(fieldCode);
    } else {
      composeTextLine(fieldCode);
    }

    // Straight to the report's buffer, then flushed, as write() and flush()
    // would, without their checks around each call: the stream is checked
    // once before the walk, and a failure ends it.
    const auto size = static_cast<std::streamsize>(line_.size());
    if (reportBuffer_ == nullptr || reportBuffer_->sputn(line_.data(), size) != size ||
        reportBuffer_->pubsync() == -1) {
      report_.setstate(std::ios::badbit);
    }
    if (!report_) {
      outcome_.result = WalkOutcome::Result::kReportFailed;
      return false;
    }
    ++outcome_.linesWritten;
    if (form_.sink != nullptr) {
      form_.sink->take(std::string_view(identity_, identityLength_), fieldCode, recordText(),
                       isReference_ ? &reference_ : nullptr);
    }
    return true;
  }

  // The text of the record just composed: apart for a JSON record, inside
  // the line between "=" and the record's end for a text one.
  std::string_view recordText() const {
    if constexpr (kFormat == ReportFormat::kJson) {
      return isReference_ ? std::string_view(text_) : value_;
    } else {
      const size_t start = mapPrefix_.size() + 1 + identityLength_ + 3 + kWordSize + 1;
      return std::string_view(line_).substr(start, line_.size() - 1 - start);
    }
  }

  // The referenced text goes straight into the line, without a copy of its
  // own.
  void composeTextLine(std::string_view fieldCode) {
    line_.assign(mapPrefix_);
    line_.push_back('"');
    line_.append(identity_, identityLength_);
    line_.append("\": ");
    line_.append(fieldCode);
    line_.push_back('=');
    isReference_ = isTriggerStringReference(value_);
    if (isReference_) {
      reference_.number = referencedNumber(value_);
      reference_.missing = !table_.appendText(reference_.number, &line_);
    } else {
      line_.append(value_);
    }
    line_.push_back(form_.recordEnd);
  }

  // The text is checked as a whole before it is written, so a referenced
  // one is resolved apart first; its record also names the number.
  void composeJsonRecord(std::string_view fieldCode) {
    std::string_view text = value_;
    isReference_ = isTriggerStringReference(value_);
    if (isReference_) {
      text_.clear();
      reference_.number = referencedNumber(value_);
      reference_.missing = !table_.appendText(reference_.number, &text_);
      text = text_;
    }
    line_.clear();
    appendJsonRecord(std::string_view(identity_, identityLength_), fieldCode, text,
                     isReference_ ? &reference_ : nullptr, form_.recordEnd, &line_, mapPrefix_);
  }

  // Reads consecutive 4-byte words in one piece and points at them, valid
  // until the next read; `fields` names the field each word belongs to (a
  // field of eight bytes is named twice). When the data runs short, the walk
  // ends at the field that could not be filled, and the result is nullptr.
  const char* readWords(std::initializer_list<Field> fields) {
    const size_t size = fields.size() * kWordSize;
    size_t got = 0;
    const char* words = bytes_.take(size, spill_, &got);
    if (words != nullptr) {
      offset_ += got;
      return words;
    }
    return endsEarly(fields, got);
  }

  // Notes the field that the data could not fill, `got` bytes into `fields`.
  UNITNAMES_RARELY_CALLED const char* endsEarly(std::initializer_list<Field> fields, size_t got) {
    in_.setstate(std::ios::eofbit | std::ios::failbit);
    const Field* field = fields.begin() + got / kWordSize;
    while (field != fields.begin() && field[-1] == field[0]) --field;
    outcome_.result = WalkOutcome::Result::kEndsEarly;
    outcome_.offset = offset_ + static_cast<size_t>(field - fields.begin()) * kWordSize;
    outcome_.field = describe(*field);
    return nullptr;
  }

  UNITNAMES_RARELY_CALLED std::string describe(Field field) const {
    const std::string inTable = " in table " + std::to_string(tableNumber_);
    const std::string object = "object " + std::to_string(objectNumber_) + inTable;
    const std::string set = "set " + std::to_string(setNumber_) + " of " + object;
    const std::string owner = setLayout_ ? set : object;
    const std::string modification = "modification " + std::to_string(modificationNumber_) +
                                     (setLayout_ ? " in " : " of ") + owner;
    switch (field) {
      case Field::kLeadingWord:
        return "leading word";
      case Field::kObjectCount:
        return "object count of table " + std::to_string(tableNumber_);
      case Field::kIdentity:
        return "identity of " + object;
      case Field::kSetCount:
        return "set count of " + object;
      case Field::kSetFlag:
        return "set flag of " + set;
      case Field::kModificationCount:
        return "modification count of " + owner;
      case Field::kFieldCode:
        return "field code of " + modification;
      case Field::kValueType:
        return "value type of " + modification;
      case Field::kValue:
        return "value of " + modification;
      case Field::kTrailingWord:
        return "trailing word of " + modification;
    }
    return "unknown field";
  }

  static constexpr size_t kIdentitySize = 8;

  // The stream read, if any: it is marked at its end when the data runs
  // short.
  std::istream& in_;
  ChunkedReader bytes_;
  const TriggerStringTable& table_;
  std::ostream& report_;
  // The report's buffer, or nullptr when the report cannot take lines.
  std::streambuf* reportBuffer_;
  const RecordForm form_;
  // What each record begins with in a report of many maps: "<map>: " in
  // text, the member "map" and its comma in JSON; empty otherwise.
  const std::string mapPrefix_;

  bool setLayout_ = false;
  uint64_t offset_ = 0;
  // Where the walk is, counted from 1, for the message when data runs short;
  // 64 bits so that a count of 0xFFFFFFFF cannot wrap the loop.
  int tableNumber_ = 0;
  uint64_t objectNumber_ = 0;
  uint64_t setNumber_ = 0;
  uint64_t modificationNumber_ = 0;

  // Where words that straddle two chunks of the input are put together.
  char spill_[kIdentitySize + kWordSize] = {};
  char identity_[kIdentitySize] = {};
  size_t identityLength_ = 0;
  // The current string value, valid until the next read.
  std::string_view value_;
  std::string line_;
  // A referenced text, for a record that needs it whole before it is written.
  std::string text_;
  // Whether the current value was a reference, and which.
  bool isReference_ = false;
  TextReference reference_;
  WalkOutcome outcome_;
};

}  // namespace

WalkOutcome exportUnitNames(std::istream& unitStream, const TriggerStringTable& table,
                            std::ostream& report, const RecordForm& form) {
  if (form.format == ReportFormat::kJson) {
    return UnitWalk<ReportFormat::kJson>(unitStream, table, report, form).run();
  }
  return UnitWalk<ReportFormat::kText>(unitStream, table, report, form).run();
}

}  // namespace unitnames
