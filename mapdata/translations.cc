/*
 * Reads a file of JSON objects, one to a line, into translation records and stops at the first
 * line it must refuse. readTranslations cuts the lines, readFlatJsonObject splits each into
 * members, and readRecord checks those against the kMembers table before moving their values into
 * the record. A map's closing object passes through the same checks but yields no record.
 */
#include "mapdata/translations.h"

#include <charconv>
#include <cstddef>
#include <iterator>
#include <utility>

#include "mapdata/base64.h"
#include "mapdata/flat_json_object.h"
#include "mapdata/message_bytes.h"

namespace unitnames {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBase64Suffix = "_base64";

// Which objects a member belongs in: a report record, a map's closing
// object, or both.
enum class Belongs { kRecord, kOutcome, kBoth };

struct MemberRule {
  std::string_view key;
  JsonMember::Kind kind;
  Belongs belongs;
  // A string member of bytes, which may come in base64 instead.
  bool bytes;
};

// A rule's position here is also its slot in readRecord's `rules`, and a key without a row is
// refused as unknown.
constexpr MemberRule kMembers[] = {
    {"map", JsonMember::Kind::kString, Belongs::kBoth, true},
    {"id", JsonMember::Kind::kString, Belongs::kRecord, true},
    {"field", JsonMember::Kind::kString, Belongs::kRecord, true},
    {"text", JsonMember::Kind::kString, Belongs::kRecord, true},
    {"trigstr", JsonMember::Kind::kInteger, Belongs::kRecord, false},
    {"missing", JsonMember::Kind::kTrue, Belongs::kRecord, false},
    {"translation", JsonMember::Kind::kString, Belongs::kRecord, true},
    {"status", JsonMember::Kind::kInteger, Belongs::kOutcome, false},
    {"records", JsonMember::Kind::kInteger, Belongs::kOutcome, false},
    {"message", JsonMember::Kind::kString, Belongs::kOutcome, true},
};

// The words complete the message "<key> is not ...".
const char* kindName(JsonMember::Kind kind) {
  switch (kind) {
    case JsonMember::Kind::kString:
      return "a string";
    case JsonMember::Kind::kInteger:
      return "an integer";
    case JsonMember::Kind::kTrue:
      return "true";
  }
  return "a value";
}

std::string quotedKey(std::string_view key) {
  std::string quoted;
  appendQuotedBytes(key, &quoted);
  return quoted;
}

// A member's rule, and whether it came in base64; null for a key that the
// report never writes.
const MemberRule* ruleOf(std::string_view key, bool* base64) {
  *base64 = key.size() > kBase64Suffix.size() &&
            key.substr(key.size() - kBase64Suffix.size()) == kBase64Suffix;
  // text_base64 is looked up as text. A key that is just _base64 has no name before the suffix, so
  // it is looked up whole and matches no rule.
  const std::string_view name = *base64 ? key.substr(0, key.size() - kBase64Suffix.size()) : key;
  for (const MemberRule& rule : kMembers) {
    // The suffix counts only for members of bytes, so trigstr_base64 finds no rule.
    if (rule.key == name && (!*base64 || rule.bytes)) return &rule;
  }
  return nullptr;
}

// Reads the members of one object into `record`; sets `outcome` for a map's
// closing object. Returns why it is no record, or an empty string.
std::string readRecord(std::vector<JsonMember>& members, TranslationRecord* record, bool* outcome) {
  // A slot stays null until its member is seen, which serves both the duplicate check and the
  // check for required members.
  const MemberRule* rules[std::size(kMembers)] = {};
  *outcome = false;
  for (const JsonMember& member : members) {
    bool base64 = false;
    const MemberRule* rule = ruleOf(member.key, &base64);
    if (rule == nullptr) return "unknown member " + quotedKey(member.key);
    const auto index = static_cast<size_t>(rule - kMembers);
    // readFlatJsonObject already refuses a repeated key, so a filled slot means that the plain and
    // the base64 form came together.
    if (rules[index] != nullptr) {
      return std::string("both \"") + std::string(rule->key) + "\" and \"" +
             std::string(rule->key) + "_base64\"";
    }
    if (member.kind != rule->kind) {
      return quotedKey(member.key) + " is not " + kindName(rule->kind);
    }
    rules[index] = rule;
    // Members may come in any order, so the kind of object is known only after this whole pass;
    // that is why placement is checked in a second one.
    if (rule->key == "status") *outcome = true;
  }

  // Each member's value, where the record keeps it; "map", and the closing
  // object's members, are checked and dropped.
  for (JsonMember& member : members) {
    bool base64 = false;
    const MemberRule* rule = ruleOf(member.key, &base64);
    // With "status" present, `other` is kRecord, so a "text" beside it is refused; "map" is kBoth
    // and equals neither value.
    const Belongs other = *outcome ? Belongs::kRecord : Belongs::kOutcome;
    if (rule->belongs == other) {
      return quotedKey(member.key) + (*outcome ? " in a map's closing object" : " in a record");
    }
    std::string bytes;
    if (base64) {
      if (!decodeBase64(member.value, &bytes)) return quotedKey(member.key) + " is not base64";
    } else {
      // Only the value is moved from; the key stays intact for the messages.
      bytes = std::move(member.value);
    }
    if (rule->key == "trigstr") {
      int32_t number = 0;
      const char* end = bytes.data() + bytes.size();
      const std::from_chars_result read = std::from_chars(bytes.data(), end, number);
      // 2147483648 fails through `ec` as out of range; the end check demands that every character
      // was used.
      if (read.ec != std::errc() || read.ptr != end) return "\"trigstr\" is not a 32-bit integer";
      record->trigstr = number;
    } else if (rule->key == "missing") {
      record->missing = true;
    } else if (rule->key == "translation") {
      record->translation = std::move(bytes);
    } else if (rule->key == "id") {
      record->identity = std::move(bytes);
    } else if (rule->key == "field") {
      record->field = std::move(bytes);
    } else if (rule->key == "text") {
      record->text = std::move(bytes);
    }
  }
  // A closing object has no id, field or text, so it must leave before they are required.
  if (*outcome) return {};
  for (const std::string_view required : {"id", "field", "text"}) {
    bool base64 = false;
    // Both forms of a member share one slot, so id_base64 satisfies "id" too.
    if (rules[static_cast<size_t>(ruleOf(required, &base64) - kMembers)] == nullptr) {
      return "no \"" + std::string(required) + "\"";
    }
  }
  // This tests whether a number is present, not its value, so a reference to 0 counts.
  if (record->missing && !record->trigstr) return R"("missing" without "trigstr")";
  return {};
}

bool isBlank(std::string_view line) {
  // CR counts as blank so that an empty line ending in CR LF is skipped as well.
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

RecordError readTranslations(std::string_view file, std::vector<TranslationRecord>* records) {
  if (file.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    file.remove_prefix(kByteOrderMark.size());
  }
  std::vector<JsonMember> members;
  // The count advances in the loop header, so skipped blank lines are still counted and messages
  // give the file's real line number.
  for (uint64_t lineNumber = 1; !file.empty(); ++lineNumber) {
    const size_t lineFeed = file.find('\n');
    // Without a line feed, substr gets npos and takes the rest, so an unterminated last line is
    // still read.
    const std::string_view line = file.substr(0, lineFeed);
    file.remove_prefix(lineFeed == std::string_view::npos ? file.size() : lineFeed + 1);
    if (isBlank(line)) continue;

    members.clear();
    std::string why = readFlatJsonObject(line, &members);
    TranslationRecord record;
    record.line = lineNumber;
    bool outcome = false;
    if (why.empty()) why = readRecord(members, &record, &outcome);
    // Records from earlier lines remain in `records` after a refusal.
    if (!why.empty()) return {lineNumber, std::move(why)};
    if (!outcome) records->push_back(std::move(record));
  }
  return {};
}

std::string subjectOf(const TranslationRecord& record) {
  std::string subject;
  appendNameBytes(record.identity, &subject);
  subject.push_back(' ');
  appendNameBytes(record.field, &subject);
  // Gives, for example, hfoo unam (text 12).
  if (record.trigstr) subject.append(" (text " + std::to_string(*record.trigstr) + ")");
  return subject;
}

}  // namespace unitnames
