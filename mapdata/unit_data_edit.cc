/*
 * Replaces chosen string values in unit data and copies the remaining bytes through unchanged. The
 * edits are first checked and indexed by identity, field and current value, edits of one value
 * being chained together. One walk over the data then reports each candidate value by its offsets,
 * and the output is built from the stretches between matches and the new values. Since the walk
 * moves forward only, each byte is copied at most once, and whatever lies past the point where it
 * stops is appended at the end.
 */
#include "mapdata/unit_data_edit.h"

#include <cstddef>
#include <unordered_map>

#include "mapdata/little_endian.h"
#include "mapdata/trigger_string_table.h"

namespace unitnames {

namespace {

// As exportUnitNames reads the data (unit_names.cc).
constexpr uint32_t kSetLayoutVersion = 3;
constexpr uint32_t kStringValueType = 3;
constexpr size_t kWordSize = 4;
constexpr size_t kIdentitySize = 8;

// What a value is matched by: the three byte strings, each after its
// length, so that no two keys run together.
void appendKeyPart(std::string_view part, std::string* key) {
  char length[kWordSize];
  encodeFixed32(length, static_cast<uint32_t>(part.size()));
  key->append(length, kWordSize);
  key->append(part);
}

std::string keyOf(std::string_view identity, std::string_view field, std::string_view value) {
  std::string key;
  appendKeyPart(identity, &key);
  appendKeyPart(field, &key);
  appendKeyPart(value, &key);
  return key;
}

// Walks the data front to back, and calls `onValue` with the identity, the
// field code and the offsets of each "unam" and "upro" string value.
class UnitValueWalk {
 public:
  explicit UnitValueWalk(std::string_view data) : data_(data) {}

  template <typename OnValue>
  void run(OnValue&& onValue) {
    // Data too short for this word yields no values, so the caller copies it whole.
    uint32_t leadingWord = 0;
    if (!word(&leadingWord)) return;
    const bool setLayout = leadingWord == kSetLayoutVersion;
    for (int table = 0; table < 2; ++table) {
      uint32_t objects = 0;
      if (!word(&objects)) return;
      for (uint64_t object = 0; object < objects; ++object) {
        if (data_.size() - pos_ < kIdentitySize) return;
        std::string_view identity = data_.substr(pos_, kIdentitySize);
        // Without a zero byte, find gives npos and all eight bytes are kept.
        identity = identity.substr(0, identity.find('\0'));
        pos_ += kIdentitySize;
        uint32_t count = 0;
        if (!word(&count)) return;
        // Without sets, the word just read is itself the modification count, so the loop below
        // runs once with it.
        const uint64_t sets = setLayout ? count : 1;
        for (uint64_t set = 0; set < sets; ++set) {
          uint32_t modifications = count;
          if (setLayout && !(skip(kWordSize) && word(&modifications))) return;
          for (uint64_t m = 0; m < modifications; ++m) {
            if (!modification(identity, onValue)) return;
          }
        }
      }
    }
  }

 private:
  template <typename OnValue>
  bool modification(std::string_view identity, OnValue& onValue) {
    if (data_.size() - pos_ < 2 * kWordSize) return false;
    const std::string_view field = data_.substr(pos_, kWordSize);
    const uint32_t type = decodeFixed32(data_.data() + pos_ + kWordSize);
    pos_ += 2 * kWordSize;
    // A value of another type is one word, followed by the trailing word.
    if (type != kStringValueType) return skip(2 * kWordSize);
    const size_t begin = pos_;
    const size_t zero = data_.find('\0', begin);
    const size_t end = zero == std::string_view::npos ? data_.size() : zero;
    // Stays within the data size, which the unsigned subtractions in the length checks rely on.
    pos_ = zero == std::string_view::npos ? end : end + 1;
    if (field == "unam" || field == "upro") onValue(identity, field, begin, end);
    // Checked after the callback, so a value cut off by the end of the data is still reported
    // before the walk stops.
    return skip(kWordSize);
  }

  bool word(uint32_t* value) {
    if (data_.size() - pos_ < kWordSize) return false;
    *value = decodeFixed32(data_.data() + pos_);
    pos_ += kWordSize;
    return true;
  }

  bool skip(size_t size) {
    if (data_.size() - pos_ < size) return false;
    pos_ += size;
    return true;
  }

  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace

RecordError editUnitData(std::string_view data, const std::vector<UnitValueEdit>& edits,
                         EditedUnitData* out) {
  // Set before any refusal, whereas the output bytes are touched only once all edits have passed.
  out->matches.assign(edits.size(), 0);
  // The first edit of each value, and after each edit the next of the same
  // value (or none).
  constexpr size_t kNone = ~size_t{0};
  std::unordered_map<std::string, size_t> byValue;
  std::vector<size_t> nextOfValue(edits.size(), kNone);
  std::vector<size_t> lastOfValue(edits.size(), kNone);
  for (size_t i = 0; i < edits.size(); ++i) {
    const UnitValueEdit& edit = edits[i];
    if (edit.newValue.find('\0') != std::string::npos) {
      return {edit.line, edit.subject +
                             ": the translation holds a zero byte, where the value "
                             "would end"};
    }
    // An unchanged reference is let through; it matches nothing, since the walk below passes over
    // such values.
    if (isTriggerStringReference(edit.newValue) && edit.newValue != edit.currentValue) {
      return {edit.line, edit.subject +
                             ": the translation begins with \"TRIGSTR_\", which would "
                             "make it name a text of the string table"};
    }
    const auto [at, added] =
        byValue.emplace(keyOf(edit.identity, edit.field, edit.currentValue), i);
    if (added) {
      lastOfValue[i] = i;
      continue;
    }
    // Comparing with the first edit is enough, as each later one in the chain had to equal it too.
    if (edits[at->second].newValue != edit.newValue) {
      return {edit.line, edit.subject + ": another translation of this value than line " +
                             std::to_string(edits[at->second].line) + "'s"};
    }
    // For edits 0, 2 and 5 of one value, the map holds 0, the links run 0 to 2 to 5, and the last
    // entry of 0 ends as 5.
    nextOfValue[lastOfValue[at->second]] = i;
    lastOfValue[at->second] = i;
  }

  std::string& bytes = out->bytes;
  // `data` must not view this string, which is emptied before the walk reads.
  bytes.clear();
  bytes.reserve(data.size());
  size_t kept = 0;
  std::string key;
  UnitValueWalk(data).run(
      [&](std::string_view identity, std::string_view field, size_t begin, size_t end) {
        const std::string_view value = data.substr(begin, end - begin);
        if (isTriggerStringReference(value)) return;
        // The parts must go in the same order as in keyOf, or no lookup would match; the string is
        // reused between values.
        key.clear();
        appendKeyPart(identity, &key);
        appendKeyPart(field, &key);
        appendKeyPart(value, &key);
        const auto found = byValue.find(key);
        if (found == byValue.end()) return;
        // Every edit of this value counts it matched.
        for (size_t i = found->second; i != kNone; i = nextOfValue[i]) ++out->matches[i];
        // With "Footman" at 100 to 107, the bytes up to 100 are copied, the new value follows, and
        // copying resumes at 107 with the terminating zero byte.
        bytes.append(data.substr(kept, begin - kept));
        bytes.append(edits[found->second].newValue);
        kept = end;
      });
  bytes.append(data.substr(kept));
  return {};
}

}  // namespace unitnames
