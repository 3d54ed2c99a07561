#ifndef UNITNAMES_MAPDATA_FLAT_JSON_OBJECT_H_
#define UNITNAMES_MAPDATA_FLAT_JSON_OBJECT_H_

#include <string>
#include <string_view>
#include <vector>

namespace unitnames {

// One member of a flat JSON object: its key and its value, each string
// unescaped to its bytes.
struct JsonMember {
  enum class Kind {
    kString,
    kInteger,  // `value` is the number as written: an optional '-', then digits
    kTrue,     // `value` is empty
  };
  std::string key;
  Kind kind = Kind::kString;
  std::string value;
};

// Reads `text` as exactly one JSON object (RFC 8259) whose members are
// strings, integers or true, into `members` in the order written, and returns
// an empty string; else returns why it is not one (`members` then holds what
// was read before). Strict, for text that nobody vouches for:
//
// - the text is valid UTF-8 (isValidUtf8), and a string holds no raw byte
//   below 0x20;
// - every escape of JSON is read: \" \\ \/ \b \f \n \r \t and \uXXXX, a
//   surrogate pair as the one character it stands for; a lone surrogate is
//   refused, as it stands for no character;
// - an integer is JSON's (no leading zero, no '+'), with no fraction or
//   exponent, and of at most 20 digits;
// - no key twice, at most 64 members; nothing but JSON white space (space, tab, CR, LF) around
//   the tokens and after the object.
std::string readFlatJsonObject(std::string_view text, std::vector<JsonMember>* members);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_FLAT_JSON_OBJECT_H_
