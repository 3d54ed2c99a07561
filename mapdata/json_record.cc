/*
 * Builds JSON text by appending to a string the caller owns, which is never cleared here, so one
 * buffer can collect many objects. The record and outcome writers lay out braces, commas and
 * numbers themselves and hand each byte value to appendJsonBytesMember. That function settles the
 * member's name and its encoding together, and leaves the escaping to appendJsonString.
 */
#include "mapdata/json_record.h"

#include <charconv>
#include <cstddef>

#include "mapdata/base64.h"
#include "mapdata/utf8.h"

namespace unitnames {

namespace {

// Without the cast, bytes from 0x80 would be negative where char is signed and would count as
// control bytes.
bool needsEscape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }

// The bytes that JSON writes with an escape of two characters.
struct ShortEscape {
  char byte;
  const char* escape;
};
constexpr ShortEscape kShortEscapes[] = {
    {'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\f', "\\f"},
    {'\n', "\\n"}, {'\r', "\\r"},  {'\t', "\\t"},
};

void appendEscape(char c, std::string* out) {
  for (const ShortEscape& e : kShortEscapes) {
    if (e.byte == c) {
      out->append(e.escape);
      return;
    }
  }
  // Every other byte below 0x20.
  static constexpr char kHexDigits[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(c);
  out->append("\\u00");
  out->push_back(kHexDigits[byte >> 4]);
  out->push_back(kHexDigits[byte & 0x0F]);
}

}  // namespace

void appendJsonString(std::string_view utf8, std::string* out) {
  out->push_back('"');
  // The bytes between escapes go in whole runs.
  size_t runStart = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (!needsEscape(utf8[i])) continue;
    // For a"b the quote at index 1 flushes a, then its escape; runStart becomes 2 and the append
    // after the loop writes b.
    out->append(utf8.substr(runStart, i - runStart));
    appendEscape(utf8[i], out);
    runStart = i + 1;
  }
  out->append(utf8.substr(runStart));
  out->push_back('"');
}

void appendJsonBytesMember(std::string_view key, std::string_view bytes, std::string* out) {
  // Keys are this program's own ASCII names: nothing in them to escape.
  out->push_back('"');
  out->append(key);
  // The key's closing quote waits for this check, since the suffix has to go inside the quotes.
  if (isValidUtf8(bytes)) {
    out->append("\":");
    appendJsonString(bytes, out);
    return;
  }
  out->append("_base64\":\"");
  appendBase64(bytes, out);
  out->push_back('"');
}

void appendJsonRecord(std::string_view identity, std::string_view field, std::string_view text,
                      const TextReference* reference, char recordEnd, std::string* out,
                      std::string_view leadingMembers) {
  out->push_back('{');
  // Copied verbatim, so these must already be encoded JSON that ends in a comma, or be empty.
  out->append(leadingMembers);
  appendJsonBytesMember("id", identity, out);
  out->push_back(',');
  appendJsonBytesMember("field", field, out);
  out->push_back(',');
  appendJsonBytesMember("text", text, out);
  if (reference != nullptr) {
    // Room for "-2147483648".
    char digits[11];
    // to_chars writes no terminating zero, so the length comes from the pointer it returns.
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof(digits), reference->number);
    out->append(",\"trigstr\":");
    out->append(digits, written.ptr);
    if (reference->missing) out->append(",\"missing\":true");
  }
  out->push_back('}');
  out->push_back(recordEnd);
}

void appendJsonOutcome(std::string_view map, int status, uint64_t records,
                       const std::string_view* message, char recordEnd, std::string* out) {
  out->push_back('{');
  appendJsonBytesMember("map", map, out);
  // The largest uint64_t, 18446744073709551615, fills all 20. Each number is appended before the
  // next one overwrites the buffer.
  char digits[20];
  out->append(",\"status\":");
  out->append(digits, std::to_chars(digits, digits + sizeof(digits), status).ptr);
  out->append(",\"records\":");
  out->append(digits, std::to_chars(digits, digits + sizeof(digits), records).ptr);
  if (message != nullptr) {
    out->push_back(',');
    appendJsonBytesMember("message", *message, out);
  }
  out->push_back('}');
  out->push_back(recordEnd);
}

}  // namespace unitnames
