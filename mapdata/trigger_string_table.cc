#include "mapdata/trigger_string_table.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#include "mapdata/byte_mask.h"
#include "mapdata/decimal.h"
#include "mapdata/find_byte.h"

namespace unitnames {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kHeader = "STRING";
constexpr std::string_view kReferencePrefix = "TRIGSTR_";
constexpr std::string_view kBodyLineBreak = "\r\n";

// Splits a text into LF-terminated lines without copying them. A last line
// without a line feed is returned like any other. The line feeds are found a
// block at a time, as a mask, so that the many short lines of a table text
// cost a few bit operations each rather than a search each.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool atEnd() const { return pos_ >= text_.size(); }
  // Whether the text read so far holds a zero byte; once at the end, whether
  // the whole text does.
  bool sawZero() const { return sawZero_; }
  // Where the next line starts.
  size_t position() const { return pos_; }

  std::string_view next() {
    const size_t begin = pos_;
    while (lineFeeds_ == 0) {
      if (nextBlock_ >= text_.size()) {
        pos_ = text_.size();
        return text_.substr(begin);
      }
      loadNextBlock();
    }
    const size_t lineFeed = block_ + static_cast<size_t>(std::countr_zero(lineFeeds_));
    lineFeeds_ &= lineFeeds_ - 1;
    pos_ = lineFeed + 1;
    return text_.substr(begin, lineFeed - begin);
  }

 private:
  void loadNextBlock() {
    block_ = nextBlock_;
    nextBlock_ += kMaskBlockSize;
    const char* bytes = text_.data() + block_;
    if (text_.size() - block_ >= kMaskBlockSize) {
      lineFeeds_ = byteMask(bytes, '\n');
      sawZero_ = sawZero_ || byteMask(bytes, '\0') != 0;
      return;
    }
    // The last, shorter block: its copy is padded with zero bytes, which are
    // no LF and are left out of the zero bytes seen.
    const size_t size = text_.size() - block_;
    char last[kMaskBlockSize] = {};
    std::memcpy(last, bytes, size);
    lineFeeds_ = byteMask(last, '\n');
    sawZero_ = sawZero_ || (byteMask(last, '\0') & ((uint64_t{1} << size) - 1)) != 0;
  }

  std::string_view text_;
  size_t pos_ = 0;
  // The line feeds not yet passed in the block that starts at block_, a bit
  // for each.
  uint64_t lineFeeds_ = 0;
  size_t block_ = 0;
  size_t nextBlock_ = 0;
  bool sawZero_ = false;
};

ByteBuffer copyOf(std::string_view text) {
  ByteBuffer bytes = zeroedBytes(text.size());
  if (!bytes) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(bytes.get(), text.data(), text.size());
  return bytes;
}

// Appends [begin, end) up to its first zero byte; true when there was one.
// Only where `mayHoldZero` is one looked for.
bool appendUpToZero(const char* begin, const char* end, bool mayHoldZero, std::string* out) {
  const char* zero = mayHoldZero ? findByte(begin, end, '\0') : nullptr;
  out->append(begin, static_cast<size_t>((zero != nullptr ? zero : end) - begin));
  return zero != nullptr;
}

}  // namespace

TriggerStringTable::TriggerStringTable(ByteBuffer bytes, size_t size)
    : source_(std::move(bytes)), sourceSize_(size) {
  read();
  index();
}

TriggerStringTable::TriggerStringTable(std::string_view text)
    : TriggerStringTable(copyOf(text), text.size()) {}

void TriggerStringTable::read() {
  std::string_view text(source_.get(), sourceSize_);
  const size_t skipped =
      text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  text.remove_prefix(skipped);

  // Room reserved is only address space until it is filled, and spares the
  // copies of growing: a block takes some dozens of bytes in a map editor's
  // file.
  numbers_.reserve(text.size() / 32);
  bodies_.reserve(text.size() / 32);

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

    // Inside a block until a line that starts with '}'; its body runs from
    // the line after the opening one to the end of the last line before the
    // closing one. A block that the text ends before closing is dropped.
    const size_t begin = lines.position();
    size_t end = begin;
    size_t bodyLines = 0;
    bool closed = false;
    while (!lines.atEnd()) {
      const std::string_view blockLine = lines.next();
      if (!blockLine.empty() && blockLine[0] == '}') {
        closed = true;
        break;
      }
      end = static_cast<size_t>(blockLine.data() + blockLine.size() - text.data());
      ++bodyLines;
    }
    if (closed && bodyLines > 0) {
      numbers_.push_back(readDecimal(keyText));
      bodies_.push_back({skipped + begin, skipped + end, bodyLines > 1});
    }
  }
  hasZeroBytes_ = lines.sawZero();
}

void TriggerStringTable::index() {
  // Text order is number order in a map editor's file; then there is
  // nothing to do.
  if (std::adjacent_find(numbers_.begin(), numbers_.end(), std::greater_equal<>()) ==
      numbers_.end()) {
    return;
  }
  // Otherwise a stable sort of the positions keeps the bodies of one number
  // in file order, so the last of each run is the one that stays.
  std::vector<size_t> order(numbers_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return numbers_[a] < numbers_[b]; });
  std::vector<int32_t> numbers;
  std::vector<Body> bodies;
  for (size_t i = 0; i < order.size(); ++i) {
    const size_t filed = order[i];
    if (i + 1 < order.size() && numbers_[order[i + 1]] == numbers_[filed]) continue;
    numbers.push_back(numbers_[filed]);
    bodies.push_back(bodies_[filed]);
  }
  numbers_ = std::move(numbers);
  bodies_ = std::move(bodies);
}

const TriggerStringTable::Body* TriggerStringTable::find(int32_t number) const {
  if (numbers_.empty()) return nullptr;
  // The first guess: the numbers run without gaps from the first one.
  const int64_t guess = int64_t{number} - int64_t{numbers_.front()};
  if (guess >= 0 && guess < static_cast<int64_t>(numbers_.size()) &&
      numbers_[static_cast<size_t>(guess)] == number) {
    return &bodies_[static_cast<size_t>(guess)];
  }
  const auto at = std::lower_bound(numbers_.begin(), numbers_.end(), number);
  if (at == numbers_.end() || *at != number) return nullptr;
  return &bodies_[static_cast<size_t>(at - numbers_.begin())];
}

bool TriggerStringTable::appendText(int32_t number, std::string* out) const {
  const Body* body = find(number);
  if (body == nullptr) return false;
  const char* line = source_.get() + body->begin;
  const char* end = source_.get() + body->end;
  if (!body->severalLines) {
    appendUpToZero(line, end, hasZeroBytes_, out);
    return true;
  }
  // Line by line: each LF of the body becomes CR LF, up to a zero byte.
  for (;;) {
    const char* lineFeed = findByte(line, end, '\n');
    if (appendUpToZero(line, lineFeed != nullptr ? lineFeed : end, hasZeroBytes_, out)) break;
    if (lineFeed == nullptr) break;
    out->append(kBodyLineBreak);
    line = lineFeed + 1;
  }
  return true;
}

bool TriggerStringTable::findBody(int32_t number, uint64_t* begin, uint64_t* end) const {
  const Body* body = find(number);
  if (body == nullptr) return false;
  *begin = body->begin;
  *end = body->end;
  return true;
}

std::string TriggerStringTable::lookup(int32_t number) const {
  std::string text;
  appendText(number, &text);
  return text;
}

bool isTriggerStringReference(std::string_view value) {
  return value.substr(0, kReferencePrefix.size()) == kReferencePrefix;
}

int32_t referencedNumber(std::string_view value) {
  return readDecimal(value.substr(std::min(value.size(), kReferencePrefix.size())));
}

bool appendReferencedText(const TriggerStringTable& table, std::string_view value,
                          std::string* out) {
  return table.appendText(referencedNumber(value), out);
}

std::string resolveTriggerString(const TriggerStringTable& table, std::string_view value) {
  std::string text;
  appendReferencedText(table, value, &text);
  return text;
}

}  // namespace unitnames
