/*
 * Reads one JSON object whose values are strings, integers or true into a list of members, in a
 * single pass with no backtracking. Each reading step moves pos_ past what it accepts; on a fault
 * it notes the reason through fail and returns false, which its callers pass straight up. Nested
 * objects, arrays, false, null and fractions are refused. An empty result means success, and after
 * a failure the members read before the fault are still in the list.
 */
#include "mapdata/flat_json_object.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "mapdata/message_bytes.h"
#include "mapdata/utf8.h"

namespace unitnames {

namespace {

// Counts digits without the sign. The value is kept as text, so nothing overflows here, but twenty
// digits can still exceed a uint64_t, and whoever converts the value must check its range.
constexpr size_t kMaxIntegerDigits = 20;
// A bound on the members, so that the check for a key given twice stays
// cheap on a hostile line.
constexpr size_t kMaxMembers = 64;

std::string quoted(std::string_view key) {
  std::string text;
  appendQuotedBytes(key, &text);
  return text;
}

// Reads one object, token by token; each step returns false and leaves why
// in `error` when the text goes wrong.
class ObjectReader {
 public:
  ObjectReader(std::string_view text, std::vector<JsonMember>* members)
      : text_(text), members_(members) {}

  std::string read() {
    // Checking the whole text once lets readString copy bytes of 0x80 and up without looking at
    // them.
    if (!isValidUtf8(text_)) return "not valid UTF-8";
    return readObject() ? std::string() : error_;
  }

 private:
  bool readObject() {
    skipBlanks();
    if (!take('{')) return fail("not a JSON object", pos_);
    skipBlanks();
    if (!take('}')) {
      do {
        // Tested before the member is read, so an object of exactly 64 passes and the start of a
        // 65th is refused.
        if (members_->size() == kMaxMembers) return fail("more than 64 members", pos_);
        if (!readMember()) return false;
        skipBlanks();
      } while (take(','));
      if (!take('}')) return fail("a ',' or '}' expected", pos_);
    }
    skipBlanks();
    // Since fail returns false, this yields false with the reason noted when bytes are left over.
    return pos_ == text_.size() || fail("more after the object", pos_);
  }

  bool readMember() {
    skipBlanks();
    JsonMember member;
    const size_t keyStart = pos_;
    if (!take('"')) return fail("a key expected", pos_);
    if (!readString(&member.key)) return false;
    for (const JsonMember& earlier : *members_) {
      if (earlier.key == member.key) return fail(quoted(member.key) + " given twice", keyStart);
    }
    skipBlanks();
    if (!take(':')) return fail("a ':' expected", pos_);
    skipBlanks();
    if (take('"')) {
      if (!readString(&member.value)) return false;
    } else if (text_.substr(pos_, 4) == "true") {
      // What follows the word is not checked here: in "truex" the x is refused by readObject,
      // which expects a ',' or '}'.
      pos_ += 4;
      member.kind = JsonMember::Kind::kTrue;
    } else if (!readInteger(&member)) {
      return false;
    }
    members_->push_back(std::move(member));
    return true;
  }

  // After the opening quote; up to and past the closing one.
  bool readString(std::string* out) {
    // Kept so that a string without an end is blamed on its opening quote and not on the end of
    // the text.
    const size_t opening = pos_ - 1;
    for (;;) {
      if (pos_ == text_.size()) return fail("a string is not closed", opening);
      const char c = text_[pos_++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes of 0x80 and up would otherwise be negative
      // and pass for control bytes.
      if (static_cast<unsigned char>(c) < 0x20) {
        return fail("a raw control byte in a string", pos_ - 1);
      }
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ == text_.size()) return fail("a string is not closed", opening);
      const char escaped = text_[pos_++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/':
          out->push_back(escaped);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u':
          if (!readUnicodeEscape(out)) return false;
          break;
        default:
          return fail("an unknown escape in a string", pos_ - 2);
      }
    }
  }

  // After "\u": four hexadecimal digits, and a second escape after a high
  // surrogate.
  bool readUnicodeEscape(std::string* out) {
    // pos_ is already past the backslash and the 'u', so this is the offset of the backslash.
    const size_t escape = pos_ - 2;
    uint32_t code = 0;
    if (!readHex4(&code, escape)) return false;
    // A low surrogate is valid only as the second half of a pair, which the branch below consumes
    // together with its high one.
    if (code >= 0xDC00 && code <= 0xDFFF) return fail("a lone surrogate in a string", escape);
    if (code >= 0xD800 && code <= 0xDBFF) {
      uint32_t low = 0;
      if (text_.substr(pos_, 2) != "\\u") return fail("a lone surrogate in a string", escape);
      pos_ += 2;
      if (!readHex4(&low, pos_ - 2)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("a lone surrogate in a string", escape);
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(code, out);
    return true;
  }

  bool readHex4(uint32_t* code, size_t escape) {
    // Makes sure that four bytes are there, so the loop can index without testing for the end.
    if (text_.size() - pos_ < 4) return fail("a \\u escape of fewer than four digits", escape);
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return fail("a \\u escape of fewer than four digits", escape);
      }
      *code = *code << 4 | digit;
    }
    return true;
  }

  // The first byte's high bits tell the length and each later byte carries six bits: 0xE9 becomes
  // 0xC3 0xA9. Surrogates must be dealt with before the call, as they are not singled out here.
  static void appendUtf8(uint32_t code, std::string* out) {
    const auto byte = [out](uint32_t value) { out->push_back(static_cast<char>(value)); };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | code >> 6);
      byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      byte(0xE0 | code >> 12);
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    } else {
      byte(0xF0 | code >> 18);
      byte(0x80 | ((code >> 12) & 0x3F));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    }
  }

  bool readInteger(JsonMember* member) {
    const size_t begin = pos_;
    // The result is ignored because the sign is optional; a '-' with no digits after it fails
    // below.
    take('-');
    const size_t digitsBegin = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    const size_t digits = pos_ - digitsBegin;
    // The zero byte stands for the end of the text and matches none of the characters tested
    // below.
    const char next = pos_ < text_.size() ? text_[pos_] : '\0';
    const std::string key = quoted(member->key);
    if (digits == 0) return fail(key + " is not a string, an integer or true", begin);
    if (next == '.' || next == 'e' || next == 'E') return fail(key + " is not an integer", begin);
    // A lone 0 or -0 passes, while 007 and -01 are refused, as the sign is not among the digits
    // counted.
    if (digits > 1 && text_[digitsBegin] == '0') {
      return fail("an integer with a leading zero", begin);
    }
    if (digits > kMaxIntegerDigits) return fail("an integer of more than 20 digits", begin);
    member->kind = JsonMember::Kind::kInteger;
    member->value = std::string(text_.substr(begin, pos_ - begin));
    return true;
  }

  void skipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }

  bool take(char c) {
    // The end test comes first, so callers may ask for a character at the end of the text and
    // simply get false.
    if (pos_ == text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  // Notes why, and where (the offset of the byte to blame, or of the end),
  // and returns false.
  bool fail(const std::string& why, size_t at) {
    // Offsets count from 0 but messages from 1: a fault in the first byte reads "at byte 1".
    error_ = why + " at byte " + std::to_string(at + 1);
    return false;
  }

  std::string_view text_;
  std::vector<JsonMember>* members_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

// Members already in the list count towards the limit and the check for repeated keys, so pass an
// empty list for each object.
std::string readFlatJsonObject(std::string_view text, std::vector<JsonMember>* members) {
  return ObjectReader(text, members).read();
}

}  // namespace unitnames
