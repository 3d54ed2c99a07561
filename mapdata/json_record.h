#ifndef UNITNAMES_MAPDATA_JSON_RECORD_H_
#define UNITNAMES_MAPDATA_JSON_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace unitnames {

// The trigger-string reference that a record's text was resolved from, for
// a translator who puts the text back under its number.
struct TextReference {
  int32_t number = 0;
  // Nothing is filed under `number`: the text is empty for that reason, not
  // because the table holds an empty text.
  bool missing = false;
};

// Appends one report record as a JSON object, then `recordEnd`:
//
//   {"id":"<identity>","field":"<field>","text":"<text>"}
//
// keys in that order, no white space. Each member holds its bytes as a JSON
// string (appendJsonString) where they are valid UTF-8 (isValidUtf8); where
// they are not, the member is named "<key>_base64" instead, in the same
// place, and holds their base64 (appendBase64), so that no byte is lost,
// replaced or made up. A record holds no raw byte below 0x20, so neither a
// line feed nor a zero byte in it is ever anything but its end.
//
// A text resolved from a reference (`reference` not null) is followed by
// its number, and by "missing" when the table lacks it:
//
//   ...,"text":"Captain","trigstr":12}
//   ...,"text":"","trigstr":23,"missing":true}
//
// `leadingMembers` come first, each with its comma: the member "map" in a
// report of many maps.
void appendJsonRecord(std::string_view identity, std::string_view field, std::string_view text,
                      const TextReference* reference, char recordEnd, std::string* out,
                      std::string_view leadingMembers = {});

// Appends the object that closes a map's records in a report of many maps,
// then `recordEnd`:
//
//   {"map":"<map>","status":<exit status>,"records":<records written>}
//
// with "message" last where there is one (the map's line on stderr, for a
// status other than 0); "map" and "message" as the record's members are.
void appendJsonOutcome(std::string_view map, int status, uint64_t records,
                       const std::string_view* message, char recordEnd, std::string* out);

// Appends "<key>":"<bytes>" as above, or "<key>_base64":"<base64>".
void appendJsonBytesMember(std::string_view key, std::string_view bytes, std::string* out);

// Appends `utf8`, which must be valid UTF-8, as a quoted JSON string. The
// bytes stand as they are but for these escapes: \" and \\, \b \f \n \r \t,
// and \u00xx with lowercase hexadecimal digits for the other bytes below
// 0x20. DEL (0x7F) and every byte from 0x80 stand raw, as JSON allows.
void appendJsonString(std::string_view utf8, std::string* out);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_JSON_RECORD_H_
