#include "mapdata/trigger_string_table.h"

#include <algorithm>
#include <cstring>

#include "mapdata/decimal.h"

namespace unitnames {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "STRING";
constexpr std::string_view kReferencePrefix = "TRIGSTR_";
constexpr std::string_view kBodyLineBreak = "\r\n";

// Splits a text into LF-terminated lines without copying them. A last line
// without a line feed is returned like any other.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }

  std::string_view next() {
    const char* begin = text_.data() + pos_;
    const size_t left = text_.size() - pos_;
    const void* lineFeed = std::memchr(begin, '\n', left);
    const size_t length = lineFeed ? static_cast<const char*>(lineFeed) - begin : left;
    pos_ += lineFeed ? length + 1 : length;
    return {begin, length};
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

TriggerStringTable::TriggerStringTable(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }

  LineReader lines(text);
  std::string_view keyText;
  std::string body;
  while (!lines.atEnd()) {
    const std::string_view line = lines.next();
    if (line.empty()) continue;

    if (line[0] == 'S') {
      // The seventh byte, a blank in a well-formed header, is skipped
      // unexamined. A bare "STRING" has no key text and keeps the current one.
      if (line.substr(0, kHeader.size()) == kHeader && line.size() > kHeader.size()) {
        keyText = line.substr(kHeader.size() + 1);
      }
      continue;
    }
    if (line[0] != '{') continue;

    // Inside a block until a line that starts with '}'. A block that the text
    // ends before closing is dropped.
    while (!lines.atEnd()) {
      const std::string_view blockLine = lines.next();
      if (!blockLine.empty() && blockLine[0] == '}') {
        if (!body.empty()) {
          std::string_view filed = std::string_view(body).substr(kBodyLineBreak.size());
          filed = filed.substr(0, filed.find('\0'));
          texts_[readDecimal(keyText)].assign(filed.data(), filed.size());
        }
        break;
      }
      body.append(kBodyLineBreak);
      body.append(blockLine);
    }
    body.clear();
  }
}

std::string TriggerStringTable::lookup(int32_t number) const {
  const auto found = texts_.find(number);
  return found == texts_.end() ? std::string() : found->second;
}

bool isTriggerStringReference(std::string_view value) {
  return value.substr(0, kReferencePrefix.size()) == kReferencePrefix;
}

std::string resolveTriggerString(const TriggerStringTable& table, std::string_view value) {
  const std::string_view number = value.substr(std::min(value.size(), kReferencePrefix.size()));
  return table.lookup(readDecimal(number));
}

}  // namespace unitnames
