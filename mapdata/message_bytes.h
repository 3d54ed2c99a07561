#ifndef UNITNAMES_MAPDATA_MESSAGE_BYTES_H_
#define UNITNAMES_MAPDATA_MESSAGE_BYTES_H_

#include <string>
#include <string_view>

namespace unitnames {

// Appends bytes taken from a map or a translations file to a message line,
// so that no byte of theirs can break the line or pass for the message's
// own words: as a JSON string ("Footman", escapes and all) where they are
// valid UTF-8, else as their base64 after the word base64 (base64
// "Rm9v6Q==").
void appendQuotedBytes(std::string_view bytes, std::string* out);

// Appends a name (an identity, a field code) to a message line: as it is
// where it is plain (non-empty, valid UTF-8, with no blank, quote, colon or
// control byte), else quoted as appendQuotedBytes does.
void appendNameBytes(std::string_view bytes, std::string* out);

}  // namespace unitnames

#endif  // UNITNAMES_MAPDATA_MESSAGE_BYTES_H_
