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

    // Inside a block until a line that starts with '}'. Its lines go straight
    // into texts_, joined by CR LF (each line preceded by CR LF, less the
    // first one). A block that the text ends before closing is dropped.
    const size_t start = texts_.size();
    bool hasLines = false;
    bool closed = false;
    while (!lines.atEnd()) {
      const std::string_view blockLine = lines.next();
      if (!blockLine.empty() && blockLine[0] == '}') {
        closed = true;
        break;
      }
      if (hasLines) texts_.append(kBodyLineBreak);
      texts_.append(blockLine);
      hasLines = true;
    }
    if (closed && hasLines) {
      const std::string_view body = std::string_view(texts_).substr(start);
      const size_t length = std::min(body.find('\0'), body.size());
      texts_.resize(start + length);
      entries_.push_back(Entry{start, length, readDecimal(keyText)});
    } else {
      texts_.resize(start);
    }
  }
  index();
}

void TriggerStringTable::index() {
  // Text order is number order in a map editor's file; then there is
  // nothing to sort. Otherwise a stable sort keeps the texts of one number in
  // file order, so the last of each run is the one that stays.
  const auto byNumber = [](const Entry& a, const Entry& b) { return a.number < b.number; };
  if (!std::is_sorted(entries_.begin(), entries_.end(), byNumber)) {
    std::stable_sort(entries_.begin(), entries_.end(), byNumber);
  }
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const bool lastOfNumber =
        i + 1 == entries_.size() || entries_[i + 1].number != entries_[i].number;
    if (lastOfNumber) entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

std::string_view TriggerStringTable::text(int32_t number) const {
  if (entries_.empty()) return {};
  // The first guess: the numbers run without gaps from the first one.
  const int64_t guess = int64_t{number} - int64_t{entries_.front().number};
  const Entry* found = nullptr;
  if (guess >= 0 && guess < static_cast<int64_t>(entries_.size()) &&
      entries_[static_cast<size_t>(guess)].number == number) {
    found = &entries_[static_cast<size_t>(guess)];
  } else {
    const auto at =
        std::lower_bound(entries_.begin(), entries_.end(), number,
                         [](const Entry& entry, int32_t wanted) { return entry.number < wanted; });
    if (at != entries_.end() && at->number == number) found = &*at;
  }
  if (found == nullptr) return {};
  return std::string_view(texts_).substr(found->offset, found->length);
}

bool isTriggerStringReference(std::string_view value) {
  return value.substr(0, kReferencePrefix.size()) == kReferencePrefix;
}

std::string_view referencedText(const TriggerStringTable& table, std::string_view value) {
  const std::string_view number = value.substr(std::min(value.size(), kReferencePrefix.size()));
  return table.text(readDecimal(number));
}

std::string resolveTriggerString(const TriggerStringTable& table, std::string_view value) {
  return std::string(referencedText(table, value));
}

}  // namespace unitnames
