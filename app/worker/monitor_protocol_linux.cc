// Sending, taking and checking the frames between the Linux worker and its
// monitor (monitor_protocol_linux.h).

#include "app/worker/monitor_protocol_linux.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unitnames {

namespace {

// Room for more descriptors than a frame may carry, so that a record with
// several is seen as such, not cut by the kernel unseen.
constexpr std::size_t kDescriptorRoom = 4;

// Put together byte by byte, so the result depends neither on the host's byte order nor on the
// alignment of `bytes`; each byte is widened to 32 bits before its shift, so that a high byte
// never reaches a sign bit. The bytes 2C 01 00 00 give 44 + 256 = 300.
std::uint32_t readU32(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void writeU32(std::uint32_t value, unsigned char* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A type as it came off the socket may be any number, so it is compared as a number and not cast
// to MessageType first. Null means that no rule names it, which both expect functions report as
// kUnknownType.
const MessageRule* ruleOf(std::uint32_t type) {
  for (const MessageRule& rule : kMessageRules) {
    if (static_cast<std::uint32_t>(rule.type) == type) return &rule;
  }
  return nullptr;
}

// The checks of a frame that depend on its type alone.
Violation checkAgainstRule(const MessageRule& rule, const Frame& frame) {
  // Both bounds are inclusive: kRecordsWritten has 8 and 8, so 7 or 9 bytes fail, and
  // kAskForReport has 0 and 0, so a single byte does.
  if (frame.payload.size() < rule.leastPayloadBytes ||
      frame.payload.size() > rule.mostPayloadBytes) {
    return Violation::kWrongLength;
  }
  if (frame.descriptor.valid() && !rule.carriesDescriptor) return Violation::kStrayDescriptor;
  if (!frame.descriptor.valid() && rule.carriesDescriptor) return Violation::kMissingDescriptor;
  return Violation::kNone;
}

// Closes every descriptor that rode with the record but `*kept`, which it
// keeps when exactly one came and nothing else; false when anything else
// came with it (more descriptors, other control data).
bool sortControl(msghdr* header, UniqueFd* kept) {
  // Once false it stays false, and from then on each descriptor found is closed at once. The walk
  // still goes on to the end, since the kernel has already installed every descriptor in this
  // process and one passed over would stay open.
  bool alone = true;
  for (cmsghdr* control = CMSG_FIRSTHDR(header); control != nullptr;
       control = CMSG_NXTHDR(header, control)) {
    if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS) {
      alone = false;
      continue;
    }
    // The length counts the control header too, so that is taken off first. With a 16-byte header
    // and 4-byte ints, two descriptors give 24, and (24 - 16) / 4 = 2.
    const std::size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(control) + i * sizeof(int), sizeof fd);
      if (!kept->valid() && alone) {
        kept->reset(fd);
      } else {
        alone = false;
        close(fd);
      }
    }
  }
  // The first descriptor was kept before a second, or other control data, showed up, so it has to
  // be closed here as well.
  if (!alone) kept->reset();
  return alone;
}

// The parts of a frame: its header, written into `head`, and its payload;
// their count (a payload of none is left out).
std::size_t frameParts(MessageType type, std::string_view payload,
                       unsigned char (&head)[kFrameHeaderBytes], iovec (&parts)[2]) {
  // The parts only point at `head` and at the payload's own bytes, so both must outlive the send.
  writeFrameHeader(type, static_cast<std::uint32_t>(payload.size()), head);
  parts[0] = {head, sizeof head};
  parts[1] = {const_cast<char*>(payload.data()), payload.size()};  // NOLINT: iovec's type
  return payload.empty() ? 1 : 2;
}

std::size_t byteCount(const iovec* parts, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i) bytes += parts[i].iov_len;
  return bytes;
}

}  // namespace

const char* violationWords(Violation violation) {
  switch (violation) {
    case Violation::kNone:
      break;
    case Violation::kCutShort:
      return "a message cut short";
    case Violation::kTooLong:
      return "a message longer than the protocol allows";
    case Violation::kWrongLength:
      return "a message of the wrong length";
    case Violation::kUnknownType:
      return "a message of no known type";
    case Violation::kOutOfOrder:
      return "a message out of order";
    case Violation::kStrayDescriptor:
      return "a descriptor where none belongs";
    case Violation::kMissingDescriptor:
      return "a message without its descriptor";
  }
  // Reached for kNone, and for a value outside the enumeration.
  return "no violation";
}

// Lowest byte first: 300 records become 2C 01 and six zero bytes.
std::string recordsWrittenPayload(std::uint64_t records) {
  std::string payload(8, '\0');
  for (int i = 0; i < 8; ++i) payload[i] = static_cast<char>(records >> (8 * i));
  return payload;
}

std::uint64_t recordsWrittenIn(std::string_view payload) {
  std::uint64_t records = 0;
  // Bytes that a shorter payload lacks count as zero and those past the eighth are ignored;
  // expectRequest() has already held the payload to exactly 8.
  for (std::size_t i = 0; i < 8 && i < payload.size(); ++i) {
    records |= std::uint64_t{static_cast<unsigned char>(payload[i])} << (8 * i);
  }
  return records;
}

void writeFrameHeader(MessageType type, std::uint32_t payloadBytes,
                      unsigned char (&header)[kFrameHeaderBytes]) {
  writeU32(payloadBytes, header);
  writeU32(static_cast<std::uint32_t>(type), header + 4);
}

Taken takeFrame(int socket, int flags, bool hungUp, FrameRoom* room, Frame* frame,
                Violation* violation) {
  iovec content{room->data(), room->size()};
  // If more descriptors come than fit here, the kernel sets MSG_CTRUNC, which is checked below.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kDescriptorRoom)];
  msghdr header{};
  header.msg_iov = &content;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  const ssize_t got = recvmsg(socket, &header, flags | MSG_CMSG_CLOEXEC);
  // On this path `*frame` and `*violation` keep what they held before.
  if (got < 0) return errno == EINTR || errno == EAGAIN ? Taken::kNothing : Taken::kEnd;
  // sortControl() keeps a descriptor only while this one is empty, so one left from an earlier
  // frame would make the new one count as a second.
  frame->descriptor.reset();
  const bool controlAlone = sortControl(&header, &frame->descriptor);
  *violation = Violation::kNone;
  const auto size = static_cast<std::size_t>(got);
  if (size == 0 && hungUp && !frame->descriptor.valid() && controlAlone) return Taken::kEnd;
  // The header first: its length is checked before the payload is looked at.
  const bool wholeHeader = size >= kFrameHeaderBytes;
  const std::uint32_t length = wholeHeader ? readU32(room->data()) : 0;
  // The order matters: the subtractions are unsigned and would wrap for a record below 8 bytes,
  // which the tests of `wholeHeader` rule out first. For a stated length of 10, a record of 18
  // bytes fits, 15 is cut short and 20 is of the wrong length.
  if (wholeHeader && (length > kMostPayloadBytes || (header.msg_flags & MSG_TRUNC) != 0)) {
    *violation = Violation::kTooLong;
  } else if (!wholeHeader || size - kFrameHeaderBytes < length) {
    *violation = Violation::kCutShort;
  } else if (size - kFrameHeaderBytes > length) {
    *violation = Violation::kWrongLength;
  } else if (!controlAlone || (header.msg_flags & MSG_CTRUNC) != 0) {
    *violation = Violation::kStrayDescriptor;
  }
  if (*violation != Violation::kNone) {
    frame->descriptor.reset();
    return Taken::kBroken;
  }
  frame->type = readU32(room->data() + 4);
  // The view holds only until the next frame is taken into the same room.
  frame->payload =
      std::string_view(reinterpret_cast<const char*>(room->data() + kFrameHeaderBytes), length);
  return Taken::kFrame;
}

Violation expectRequest(Phase* phase, const Frame& frame) {
  const MessageRule* rule = ruleOf(frame.type);
  if (rule == nullptr) return Violation::kUnknownType;
  const RequestStep* step = nullptr;
  for (const RequestStep& candidate : kRequestOrder) {
    if (candidate.from == *phase && candidate.request == rule->type) step = &candidate;
  }
  // A second kAskForReport ends here: the first moved the phase to kWriting, from which no step
  // takes that request.
  if (rule->sender != Sender::kWorker || step == nullptr) return Violation::kOutOfOrder;
  const Violation broken = checkAgainstRule(*rule, frame);
  // The phase moves only once the frame has passed every check, so a refused one leaves it as it
  // was.
  if (broken == Violation::kNone) *phase = step->to;
  return broken;
}

Violation expectAnswer(MessageType request, const Frame& frame) {
  const MessageRule* rule = ruleOf(frame.type);
  if (rule == nullptr) return Violation::kUnknownType;
  if (rule->sender != Sender::kMonitor || rule->answers != request) return Violation::kOutOfOrder;
  return checkAgainstRule(*rule, frame);
}

bool sendRecord(int socket, const iovec* parts, std::size_t count, int descriptor) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = const_cast<iovec*>(parts);  // NOLINT: msghdr's type; sendmsg only reads it
  header.msg_iovlen = count;
  // Without a descriptor the control fields stay null and zero, and the record carries no control
  // data.
  if (descriptor >= 0) {
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &descriptor, sizeof descriptor);
  }
  ssize_t sent = 0;
  do {
    sent = sendmsg(socket, &header, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // The socket keeps record boundaries, so a send that failed gives -1, which never equals the
  // byte count.
  return sent == static_cast<ssize_t>(byteCount(parts, count));
}

bool sendToWorker(int socket, MessageType type, std::string_view payload, int descriptor) {
  unsigned char head[kFrameHeaderBytes];
  iovec parts[2];
  const std::size_t count = frameParts(type, payload, head, parts);
  return sendRecord(socket, parts, count, descriptor);
}

bool sendToMonitor(int socket, MessageType type, std::string_view payload) {
  unsigned char head[kFrameHeaderBytes];
  iovec parts[2];
  const std::size_t count = frameParts(type, payload, head, parts);
  ssize_t sent = 0;
  do {
    // Header and payload must go in one call, as each write makes a record of its own: sent apart,
    // a header announcing 8 bytes would arrive alone and be taken as cut short.
    sent = writev(socket, parts, static_cast<int>(count));
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(byteCount(parts, count));
}

}  // namespace unitnames
