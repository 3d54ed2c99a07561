#include "mapdata/trigger_string_table.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "mapdata/decimal.h"
#include "mapdata/find_byte.h"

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
    const char* lineFeed = findByte(begin, begin + left, '\n');
    const size_t length = lineFeed ? static_cast<size_t>(lineFeed - begin) : left;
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

  // Room reserved is only address space until it is filled, and spares the
  // copies of growing: the texts are the bulk of the table text, and a block
  // takes some dozens of bytes in a map editor's file.
  texts_.reserve(text.size());
  numbers_.reserve(text.size() / 32);
  ends_.reserve(text.size() / 32);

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
      numbers_.push_back(readDecimal(keyText));
      ends_.push_back(start + length);
    } else {
      texts_.resize(start);
    }
  }
  index();
}

void TriggerStringTable::index() {
  // Text order is number order in a map editor's file; then there is
  // nothing to do.
  if (std::adjacent_find(numbers_.begin(), numbers_.end(), std::greater_equal<>()) ==
      numbers_.end()) {
    return;
  }
  // Otherwise a stable sort of the positions keeps the texts of one number
  // in file order, so the last of each run is the one that stays; the kept
  // texts are copied out in that order.
  std::vector<size_t> order(numbers_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return numbers_[a] < numbers_[b]; });
  std::string texts;
  std::vector<int32_t> numbers;
  std::vector<uint64_t> ends;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t filed = order[i];
    if (i + 1 < order.size() && numbers_[order[i + 1]] == numbers_[filed]) continue;
    const uint64_t start = filed == 0 ? 0 : ends_[filed - 1];
    texts.append(texts_, start, ends_[filed] - start);
    numbers.push_back(numbers_[filed]);
    ends.push_back(texts.size());
  }
  texts_ = std::move(texts);
  numbers_ = std::move(numbers);
  ends_ = std::move(ends);
}

std::string_view TriggerStringTable::text(int32_t number) const {
  if (numbers_.empty()) return {};
  // The first guess: the numbers run without gaps from the first one.
  const int64_t guess = int64_t{number} - int64_t{numbers_.front()};
  size_t found = numbers_.size();
  if (guess >= 0 && guess < static_cast<int64_t>(numbers_.size()) &&
      numbers_[static_cast<size_t>(guess)] == number) {
    found = static_cast<size_t>(guess);
  } else {
    const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
    if (at != numbers_.end() && *at == number) found = static_cast<size_t>(at - numbers_.begin());
  }
  if (found == numbers_.size()) return {};
  const uint64_t start = found == 0 ? 0 : ends_[found - 1];
  return std::string_view(texts_).substr(start, ends_[found] - start);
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
