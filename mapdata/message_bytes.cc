/*
 * Turns arbitrary bytes into text for a message line, choosing the bare, JSON string or base64
 * form by what the bytes hold.
 */
#include "mapdata/message_bytes.h"

#include <algorithm>

#include "mapdata/base64.h"
#include "mapdata/json_record.h"
#include "mapdata/utf8.h"

namespace unitnames {

void appendQuotedBytes(std::string_view bytes, std::string* out) {
  if (isValidUtf8(bytes)) {
    appendJsonString(bytes, out);
    return;
  }
  out->append("base64 \"");
  appendBase64(bytes, out);
  out->push_back('"');
}

void appendNameBytes(std::string_view bytes, std::string* out) {
  const bool plain =
      !bytes.empty() && isValidUtf8(bytes) && std::none_of(bytes.begin(), bytes.end(), [](char c) {
        // Compared as unsigned, so the bytes of a letter such as é pass and the name stays bare.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '"' || c == ':';
      });
  if (plain) {
    out->append(bytes);
  } else {
    appendQuotedBytes(bytes, out);
  }
}

}  // namespace unitnames
