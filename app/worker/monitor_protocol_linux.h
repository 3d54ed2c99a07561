#ifndef UNITNAMES_APP_WORKER_MONITOR_PROTOCOL_LINUX_H_
#define UNITNAMES_APP_WORKER_MONITOR_PROTOCOL_LINUX_H_

// The messages between the Linux worker and its monitor, in one place: the
// types, the frame, the order the monitor accepts, and sending and taking
// one frame. The monitor trusts nothing the worker sends: each frame is
// checked here before the monitor acts on it, and one that breaks a rule is
// a violation, which kills the worker and fails its map.
//
// A frame is one record of the SOCK_SEQPACKET socket pair:
//   bytes 0-3  the payload's length in bytes, u32 little-endian, at most
//              kMostPayloadBytes
//   bytes 4-7  the type, u32 little-endian (MessageType)
//   bytes 8-   the payload, laid out by its type (little-endian numbers)
// A descriptor rides with the frame that carries it, as the record's
// SCM_RIGHTS; a type takes one descriptor or none (kMessageRules).
//
// Adding a message: a value at the end of MessageType, its line in
// kMessageRules (who sends it, its payload's bounds, whether a descriptor
// rides with it, the request it answers), and for one that the worker sends,
// its step in kRequestOrder (with a new Phase where it opens one); its
// payload's layout beside it. A map's outcome (status, record count,
// message), or a request for a file that the monitor opens and hands over
// with its answer, fit that way.

#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/platform/descriptor.h"

namespace unitnames {

enum class MessageType : std::uint32_t {
  kNone = 0,  // never sent: a frame of type 0 is of no known type
  // The worker, once both entries are read: open the report. No payload.
  kAskForReport = 1,
  // The monitor's answers to it, without payload: the report's descriptor
  // rides along; or the report could not be opened (status 1), or was
  // refused (status 64), whose line the monitor has written.
  kReport = 2,
  kNoReport = 3,
  kReportRefused = 4,
  // The worker, in a run of many maps, once its report is closed: how many
  // records it holds, for the map's outcome. Payload: u64 little-endian.
  kRecordsWritten = 5,
  // The worker that writes a new map, once it is written and has passed
  // every check: the parent may hand it over. No payload.
  kNewMapChecked = 6,
};

enum class Sender : std::uint8_t { kWorker, kMonitor };

// What a frame of each type must be.
struct MessageRule {
  MessageType type;
  Sender sender;
  std::uint32_t leastPayloadBytes;
  std::uint32_t mostPayloadBytes;
  bool carriesDescriptor;
  MessageType answers;  // the monitor's: the request it answers
};

inline constexpr MessageRule kMessageRules[] = {
    {MessageType::kAskForReport, Sender::kWorker, 0, 0, false, MessageType::kNone},
    {MessageType::kReport, Sender::kMonitor, 0, 0, true, MessageType::kAskForReport},
    {MessageType::kNoReport, Sender::kMonitor, 0, 0, false, MessageType::kAskForReport},
    {MessageType::kReportRefused, Sender::kMonitor, 0, 0, false, MessageType::kAskForReport},
    {MessageType::kRecordsWritten, Sender::kWorker, 8, 8, false, MessageType::kNone},
    {MessageType::kNewMapChecked, Sender::kWorker, 0, 0, false, MessageType::kNone},
};

// Where the worker is, as its requests tell the monitor.
enum class Phase : std::uint8_t {
  kReading,  // from its start: the read limits hold
  kWriting,  // the report handed over (or refused)
  kDone,     // its records counted: nothing more to say
};

// The order of the worker's requests: in phase `from`, `request` may come
// and leads to phase `to`. Every other frame from the worker, in any phase,
// is out of order.
struct RequestStep {
  Phase from;
  MessageType request;
  Phase to;
};

inline constexpr RequestStep kRequestOrder[] = {
    {Phase::kReading, MessageType::kAskForReport, Phase::kWriting},
    {Phase::kWriting, MessageType::kRecordsWritten, Phase::kDone},
    // A new map's writer asks for no report: it only says it is done.
    {Phase::kReading, MessageType::kNewMapChecked, Phase::kDone},
};

inline constexpr std::size_t kFrameHeaderBytes = 8;
// No payload is longer: room for a line of text and a few numbers.
inline constexpr std::uint32_t kMostPayloadBytes = 64 * 1024;

// Why a frame was refused, for the line "... protocol violation (<why>)".
enum class Violation : std::uint8_t {
  kNone,
  kCutShort,           // shorter than its header, or than its length says
  kTooLong,            // a length past kMostPayloadBytes
  kWrongLength,        // longer than its length says, or a length its type does not take
  kUnknownType,        // no MessageType
  kOutOfOrder,         // not the sender's, or not allowed in this phase
  kStrayDescriptor,    // a descriptor (or other control data) where none belongs
  kMissingDescriptor,  // no descriptor with a type that carries one
};

// The words for `violation`, for protocolViolationLine() (app/base/messages.h).
const char* violationWords(Violation violation);

// Room for the largest frame, which the caller keeps: the payload that
// takeFrame() gives points into it. No other memory is taken for a frame.
using FrameRoom = std::array<unsigned char, kFrameHeaderBytes + kMostPayloadBytes>;

// One frame as it came: its header read and its length checked against what
// came, its type not yet checked (expectRequest(), expectAnswer()).
struct Frame {
  std::uint32_t type = 0;
  std::string_view payload;  // in the FrameRoom
  UniqueFd descriptor;       // the one that rode along, if any
};

enum class Taken : std::uint8_t {
  kFrame,    // in `*frame`
  kNothing,  // nothing there yet (MSG_DONTWAIT), or interrupted
  kEnd,      // the peer has closed its end, or the socket failed
  kBroken,   // a violation, in `*violation`; any descriptor that came is closed
};

// Takes the next frame from `socket` into `room`. `flags` go to recvmsg
// (MSG_DONTWAIT for the monitor). `hungUp`: the peer has hung up (POLLHUP),
// so that an empty record is its end; else an empty record is cut short.
Taken takeFrame(int socket, int flags, bool hungUp, FrameRoom* room, Frame* frame,
                Violation* violation);

// The monitor's check of a frame from the worker in `*phase`: its type, its
// payload's length and descriptor by kMessageRules, and its place by
// kRequestOrder; moves `*phase` on where it is a request in order.
Violation expectRequest(Phase* phase, const Frame& frame);

// The worker's check of the monitor's answer to `request`.
Violation expectAnswer(MessageType request, const Frame& frame);

// Sends a frame from the monitor, with `descriptor` (-1: none); no SIGPIPE
// should the worker have gone. False when it could not be sent.
bool sendToWorker(int socket, MessageType type, std::string_view payload, int descriptor);

// Sends one record of the `count` parts with `descriptor` beside it (-1:
// none), by sendmsg; no SIGPIPE. Whether it all went. The monitor's frames'
// carrier, and a probe's for records that no frame would be.
bool sendRecord(int socket, const iovec* parts, std::size_t count, int descriptor);

// Sends a frame from the worker, whose sandbox lets it write but not
// sendmsg: no descriptor. False when it could not be sent.
bool sendToMonitor(int socket, MessageType type, std::string_view payload);

// The payload of kRecordsWritten, and what one holds.
std::string recordsWrittenPayload(std::uint64_t records);
std::uint64_t recordsWrittenIn(std::string_view payload);

// Writes a frame's header for `type` and `payloadBytes` into `header`: for
// both senders, and for the tests that send frames of their own.
void writeFrameHeader(MessageType type, std::uint32_t payloadBytes,
                      unsigned char (&header)[kFrameHeaderBytes]);

}  // namespace unitnames

#endif  // UNITNAMES_APP_WORKER_MONITOR_PROTOCOL_LINUX_H_
