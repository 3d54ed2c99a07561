/*
 * Keeps a window from next_ to end_ over the unread bytes, which is either a whole memory buffer
 * or a chunk refilled from the stream. The inline reads in the header serve what the window holds,
 * and the functions here take over when it runs out. The destructor settles the stream's position,
 * so the stream should not be read elsewhere while the reader lives.
 */
#include "mapdata/chunked_reader.h"

namespace unitnames {

namespace {

constexpr size_t kChunkSize = size_t{64} << 10;

}  // namespace

ChunkedReader::ChunkedReader(std::istream& in) {
  // A stream that is not good leaves all pointers null, so every read finds the end at once.
  if (!in.good()) return;
  memory_ = dynamic_cast<MemoryStreamBuffer*>(in.rdbuf());
  if (memory_ != nullptr) {
    const std::string_view bytes = memory_->unread();
    memoryStart_ = next_ = bytes.data();
    end_ = bytes.data() + bytes.size();
    return;
  }
  source_ = in.rdbuf();
  chunk_.reset(new char[kChunkSize]);
  next_ = end_ = chunk_.get();
}

ChunkedReader::~ChunkedReader() {
  if (memory_ != nullptr) {
    memory_->consume(static_cast<size_t>(next_ - memoryStart_));
  } else if (source_ != nullptr && end_ > next_) {
    // After 10 bytes read of a chunk of 100, this seeks back by 90.
    source_->pubseekoff(-(end_ - next_), std::ios::cur, std::ios::in);
  }
}

bool ChunkedReader::refill() {
  if (source_ == nullptr) return false;
  const std::streamsize got = source_->sgetn(chunk_.get(), kChunkSize);
  next_ = chunk_.get();
  end_ = next_ + (got > 0 ? got : 0);
  return got > 0;
}

size_t ChunkedReader::readAcrossChunks(char* out, size_t size) {
  size_t copied = 0;
  while (copied < size) {
    if (next_ == end_ && !refill()) break;
    const size_t part = std::min(size - copied, static_cast<size_t>(end_ - next_));
    std::memcpy(out + copied, next_, part);
    next_ += part;
    copied += part;
  }
  return copied;
}

std::string_view ChunkedReader::readStringAcrossChunks(bool* terminated) {
  // The tail must be saved before refill, which overwrites the chunk it lies in.
  spanning_.assign(next_, end_);
  next_ = end_;
  while (refill()) {
    const char* zero = findByte(next_, end_, '\0');
    if (zero != nullptr) {
      spanning_.append(next_, zero);
      next_ = zero + 1;
      *terminated = true;
      return spanning_;
    }
    spanning_.append(next_, end_);
    next_ = end_;
  }
  *terminated = false;
  return spanning_;
}

}  // namespace unitnames
