/*
 * Turns an address text into a host and port, then exchanges line-feed-terminated messages with
 * that host over a non-blocking TCP socket. ResolveAddress comes first and its result feeds
 * Connect, after which Write and Read share the data socket and Clear opens a second socket on
 * demand. Received bytes collect in `pending_`, and Read runs them through a small parser whose
 * state outlives the call, so a message may be fetched in pieces. Waits are bounded by deadlines
 * on a steady clock, and failures come back as `eIoError` codes.
 */
#include "tools/iolib/instrument_link.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/registry_values.h"
#include "platform/os/crt.h"
#include "platform/os/config.h"
#include "platform/os/registry.h"
#include "remote/lan/inet_dr.h"
#include "settings/utility_controls.h"

namespace iolib {
namespace {

using namespace plat::net;

constexpr const char* kControlPortQuery = ":SYSTem:COMMunicate:TCPip:CONTrol?\n";
constexpr const char* kDeviceClear = "DCL\n";
constexpr const char* kOperationComplete = "*OPC?\n";
constexpr char kLineFeed = '\n';
constexpr size_t kReceiveChunk = 4096;
constexpr int32_t kMaxLengthDigits = 9;

// Steady rather than wall-clock time, so that setting the system clock neither shortens nor
// extends a running deadline.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}


// Reads the decimal digits at `at`; false when there are none (or too many).
bool ReadNumber(std::string_view text, size_t* at, uint32_t* value) {
  // Works on a copy of the position: `*at` and `*value` change only on success.
  size_t i = *at;
  uint32_t v = 0;
  // At most six digits are taken, so `v` stays at or below 999999 and cannot overflow. A seventh
  // digit makes the check below fail instead of splitting the number.
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - *at < 6)
    v = v * 10 + static_cast<uint32_t>(text[i++] - '0');
  if (i == *at || (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))))
    return false;
  *at = i;
  *value = v;
  return true;
}

// A configured port outside 1 to 65535 counts as absent and gives the default.
uint16_t SocketServerPort() {
  const int64_t port = plat::config::GetInt("lan.socket.port", kDefaultSocketPort);
  return port > 0 && port < 65536 ? static_cast<uint16_t>(port) : kDefaultSocketPort;
}

// Where this computer's socket server listens, as a client reaches it.
std::string LocalServerHost() {
  std::string bind = plat::config::Get("lan.bind", kDefaultBindAddress);
  uint32_t any = 0;
  if (bind.empty() || (ParseAddress(bind, &any) && any == 0)) return kDefaultBindAddress;
  return bind;
}

// Read from the registry at each call, so a changed address applies to the next open. A missing
// key or value leaves the default.
uint32_t InstrumentGpibAddress() {
  plat::reg::Key key;
  DWORD value = kDefaultGpibAddress;
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kRemoteInterfaceKey, KEY_READ, &key) ==
      ERROR_SUCCESS)
    if (key.GetDword("GPIBAddress", &value) != ERROR_SUCCESS) value = kDefaultGpibAddress;
  return value;
}

// "GPIB0::7::INSTR", "gpib0,7" and the like: the bus address; false when the text is no bus
// address.
bool ParseBusAddress(std::string_view text, uint32_t* busAddress) {
  // For "GPIB0::7::INSTR" the prefix moves `at` to 4, the board digit to 5 and the "::" to 7. The
  // address 7 is then read, and the remaining "::INSTR" is exactly the 7 characters accepted at
  // the end.
  static constexpr std::string_view kPrefixes[] = {"gpib", "kvib", "hpib"};
  size_t at = 0;
  for (std::string_view p : kPrefixes)
    if (plat::crt::StartsWithNoCase(text, p)) at = p.size();
  if (at == 0) return false;
  uint32_t board = 0;
  // The board number is optional and its value is not used, but digits that do not form a number
  // reject the whole text.
  if (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
      !ReadNumber(text, &at, &board))
    return false;
  if (text.substr(at, 2) == "::")
    at += 2;
  else if (text.substr(at, 1) == ",")
    at += 1;
  else
    return false;
  if (!ReadNumber(text, &at, busAddress)) return false;
  std::string_view rest = text.substr(at);
  return rest.empty() || (rest.size() == 7 && plat::crt::StartsWithNoCase(rest, "::instr"));
}

// Only a refusal and a lack of local resources keep codes of their own; any other connect failure
// is reported as unreachable.
int32_t ErrorOfConnect(int wsa) {
  switch (wsa) {
    case WSAECONNREFUSED: return kIoRefused;
    case WSAETIMEDOUT: return kIoUnreachable;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAEHOSTDOWN:
    case WSAENETDOWN: return kIoUnreachable;
    case WSAEMFILE:
    case WSAENOBUFS: return kIoNoResources;
    default: return kIoUnreachable;
  }
}

// A non-blocking connect that gives up at the deadline.
int32_t ConnectWithin(uint32_t host, uint16_t port, int32_t timeoutMs, SOCKET* out) {
  SOCKET s = Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kIoNoResources;
  // The socket stays non-blocking for its whole life. SendAll, Receive and the draining loop in
  // Clear depend on that to get WSAEWOULDBLOCK instead of hanging.
  SetNonBlocking(s, true);
  sockaddr_in to = Endpoint{host, port}.ToSockaddr();
  if (Connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    const int err = LastError();
    if (err != WSAEWOULDBLOCK && err != WSAEINPROGRESS) {
      CloseSocket(s);
      return ErrorOfConnect(err);
    }
    SocketSet wr;
    wr.Add(s);
    // The socket turns writable when the connect has finished, whether it succeeded or not, so
    // SO_ERROR has to be read afterwards to learn the outcome. Nothing within the time-out counts
    // as unreachable, not as kIoTimeout.
    const int ready = Select(nullptr, &wr, nullptr, timeoutMs);
    int soError = 0;
    socklen_t len = sizeof soError;
    if (ready <= 0) {
      CloseSocket(s);
      return kIoUnreachable;
    }
    if (GetSockOpt(s, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
      CloseSocket(s);
      return ErrorOfConnect(soError ? ErrorFromErrno(soError) : LastError());
    }
  }
  // Sends short commands at once instead of letting TCP hold them back to merge them with later
  // data.
  SetNoDelay(s, true);
  *out = s;
  return kIoOk;
}

// Sends everything or fails; the deadline is absolute, so partial sends do not extend it. The send
// is tried before any waiting, so even a time-out of 0 succeeds when the socket's buffer has room.
int32_t SendAll(SOCKET s, const char* data, size_t count, int64_t deadlineMs) {
  while (count > 0) {
    // The length is passed on as an int, so one call is capped at 1 GiB.
    const int chunk = count > (1u << 30) ? (1 << 30) : static_cast<int>(count);
    const int n = Send(s, data, chunk);
    if (n > 0) {
      data += n;
      count -= static_cast<size_t>(n);
      continue;
    }
    if (LastError() != WSAEWOULDBLOCK) return kIoConnectionLost;
    const int64_t left = deadlineMs - NowMs();
    if (left <= 0) return kIoTimeout;
    SocketSet wr;
    wr.Add(s);
    if (Select(nullptr, &wr, nullptr, static_cast<int>(left)) <= 0) return kIoTimeout;
  }
  return kIoOk;
}

}  // namespace

const char* ErrorText(int32_t code) {
  switch (code) {
    case kIoOk: return "no error";
    case kIoBadAddress: return "invalid instrument address";
    case kIoNoGpibDevice: return "no instrument listens at this GPIB address";
    case kIoHostNotFound: return "instrument host name not found";
    case kIoRefused: return "connection refused: no instrument server at this address";
    case kIoUnreachable: return "instrument not reachable";
    case kIoTimeout: return "I/O operation timed out: the instrument did not answer";
    case kIoConnectionLost: return "connection to the instrument lost";
    case kIoBadSession: return "invalid session";
    case kIoNoControlPort: return "the instrument did not name its control port";
    case kIoMessageTooLong: return "message too long";
    case kIoNoResources: return "out of resources";
    default: return "unknown error";
  }
}

int32_t ResolveAddress(std::string_view address, sLinkAddress* out) {
  if (plat::crt::StartsWithNoCase(address, "lan[")) {
    // In "lan[scope]:inst0" the bracket closes at index 9, so the host is the 5 characters from
    // index 4. A bracket at index 4 would mean an empty host. `out` is written only when the
    // address is accepted.
    const size_t close = address.find(']');
    if (close == std::string_view::npos || close == 4) return kIoBadAddress;
    out->host = std::string(address.substr(4, close - 4));
    out->port = SocketServerPort();
    return kIoOk;
  }
  uint32_t bus = 0;
  if (!ParseBusAddress(address, &bus)) return kIoBadAddress;
  if (bus != InstrumentGpibAddress()) return kIoNoGpibDevice;
  out->host = LocalServerHost();
  out->port = SocketServerPort();
  return kIoOk;
}

cInstrumentLink::~cInstrumentLink() { Close(); }

// Any earlier connection is closed first, and a failure leaves the link closed. The connect and
// the sending of the query each get the full time-out.
int32_t cInstrumentLink::Connect(const sLinkAddress& to) {
  Close();
  uint32_t host = 0;
  // Numeric addresses are tried first, which spares them a name lookup.
  if (!ParseAddress(to.host, &host) && Resolve(to.host, &host) != 0) return kIoHostNotFound;
  if (host == 0) return kIoBadAddress;
  SOCKET s = INVALID_SOCKET;
  if (int32_t r = ConnectWithin(host, to.port, timeoutMs_, &s)) return r;
  // Stored before the query is sent, so that Close can release the socket if sending fails.
  data_ = s;
  address_ = to;
  hostAddress_ = host;
  ResetInput();
  // Goes through SendAll, not Write, so `unsettled_` stays as it is: a link that is opened and
  // closed without a write does not wait for an "*OPC?" answer. The reply is not awaited here but
  // left for TakeControlPort.
  const int32_t r = SendAll(data_, kControlPortQuery, std::strlen(kControlPortQuery),
                            NowMs() + timeoutMs_);
  if (r != kIoOk) {
    Close();
    return r;
  }
  portReplyPending_ = true;
  return kIoOk;
}

void cInstrumentLink::Settle() {
  if (!unsettled_ || data_ == INVALID_SOCKET) return;
  // Write sets the flag again, and a Read that reaches the end of a message clears it.
  unsettled_ = false;
  if (Write(kOperationComplete, std::strlen(kOperationComplete), true, nullptr) != kIoOk) return;
  // Replies still unread come first; the last message is the answer.
  const int64_t deadline = NowMs() + timeoutMs_;
  // Each Read has its own time-out; the deadline checked after it keeps a steady stream of old
  // replies from holding the loop for ever.
  for (;;) {
    char reply[kReceiveChunk];
    int32_t reason = 0;
    size_t n = 0;
    if (Read(reply, sizeof reply, &reason, &n) != kIoOk || NowMs() > deadline) return;
    // The answer is "1" and a line feed, hence two bytes. A piece that merely filled the buffer
    // belongs to a longer message and is skipped.
    if (reason != kReasonBufferFull && n == 2 && reply[0] == '1') return;
  }
}

void cInstrumentLink::Close() {
  // Must run while the data socket is still open, so closing can block for about the time-out. On
  // a link already closed it returns at once, which makes a second Close harmless.
  Settle();
  if (control_ != INVALID_SOCKET) CloseSocket(control_);
  if (data_ != INVALID_SOCKET) CloseSocket(data_);
  control_ = data_ = INVALID_SOCKET;
  controlPort_ = 0;
  portReplyPending_ = false;
  ResetInput();
}

// The buffered bytes and the parser state describe one position in the stream and are reset
// together. Clearing only the bytes could leave the parser counting the next reply as block
// payload.
void cInstrumentLink::ResetInput() {
  pending_.clear();
  parse_ = eParse::kStart;
  lengthDigits_ = 0;
  blockLeft_ = 0;
}

int32_t cInstrumentLink::Write(const void* data, size_t count, bool end, size_t* written) {
  if (written) *written = 0;
  if (!IsOpen()) return kIoBadSession;
  // Checked before anything is sent, so the instrument never gets part of an oversized message.
  if (count > kMaxMessageBytes) return kIoMessageTooLong;
  const int64_t deadline = NowMs() + timeoutMs_;
  const char* bytes = static_cast<const char*>(data);
  if (int32_t r = SendAll(data_, bytes, count, deadline)) return r;
  // With `end`, "*IDN?" goes out as 6 bytes while `written` reports 5, since the added line feed
  // is not counted. The test for 0 comes first because an empty message has no last byte to look
  // at; it is sent as a lone line feed.
  if (end && (count == 0 || bytes[count - 1] != kLineFeed))
    if (int32_t r = SendAll(data_, &kLineFeed, 1, deadline)) return r;
  if (written) *written = count;
  unsettled_ = true;
  return kIoOk;
}

// Returns after the first successful receive, so one call adds between 1 and 4096 bytes. Data
// already there is taken without waiting, and a receive of 0 bytes means that the peer has closed.
int32_t cInstrumentLink::Receive(SOCKET s, std::string* into, int64_t deadlineMs) {
  for (;;) {
    char chunk[kReceiveChunk];
    const int n = Recv(s, chunk, sizeof chunk);
    if (n > 0) {
      into->append(chunk, static_cast<size_t>(n));
      return kIoOk;
    }
    if (n == 0 || LastError() != WSAEWOULDBLOCK) return kIoConnectionLost;
    const int64_t left = deadlineMs - NowMs();
    if (left <= 0) return kIoTimeout;
    SocketSet rd;
    rd.Add(s);
    if (Select(&rd, nullptr, nullptr, static_cast<int>(left)) <= 0) return kIoTimeout;
  }
}

int32_t cInstrumentLink::Read(void* buffer, size_t size, int32_t* reason, size_t* count) {
  if (reason) *reason = 0;
  if (count) *count = 0;
  if (!IsOpen()) return kIoBadSession;
  // The control-port reply is first in the stream; without this step the caller would get it as
  // the answer to its own query.
  if (int32_t r = TakeControlPort()) return r;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t stored = 0;
  size_t used = 0;
  const int64_t deadline = NowMs() + timeoutMs_;
  int32_t why = 0;
  while (why == 0) {
    // Tested only while no end has been seen, so a message that exactly fills the buffer ends with
    // kReasonEnd, not kReasonBufferFull.
    if (stored == size) {
      why = kReasonBufferFull;
      break;
    }
    if (used == pending_.size()) {
      pending_.erase(0, used);
      used = 0;
      // Everything buffered has been handed out by now, so returning here loses nothing. `count`
      // still tells how many bytes reached the caller, and the parser keeps its place for the next
      // Read.
      if (int32_t r = Receive(data_, &pending_, deadline)) {
        if (count) *count = stored;
        return r;
      }
      continue;
    }
    const auto byte = static_cast<uint8_t>(pending_[used++]);
    out[stored++] = byte;
    // Traced for "#15hello" and a line feed: '#' leads to kHash, '1' announces one length digit,
    // '5' sets `blockLeft_` to 5, and the five payload bytes pass unexamined. The parser is then
    // in kText, where the line feed ends the message. A '#' counts only as the first byte of a
    // message.
    switch (parse_) {
      case eParse::kStart:
        parse_ = byte == '#' ? eParse::kHash : eParse::kText;
        break;
      case eParse::kHash:
        if (byte >= '1' && byte <= '9') {
          lengthDigits_ = byte - '0';
          blockLeft_ = 0;
          parse_ = eParse::kLength;
          continue;
        }
        // Anything but 1 to 9 after '#' starts no counted block. The byte is then treated as text
        // and may itself end the message.
        parse_ = eParse::kText;
        break;
      case eParse::kLength:
        if (byte >= '0' && byte <= '9' && lengthDigits_ <= kMaxLengthDigits) {
          blockLeft_ = blockLeft_ * 10 + (byte - '0');
          // A length of zero has no payload, so it goes straight to text; entering kPayload would
          // make the decrement wrap around.
          if (--lengthDigits_ == 0) parse_ = blockLeft_ ? eParse::kPayload : eParse::kText;
          continue;
        }
        parse_ = eParse::kText;
        break;
      case eParse::kPayload:
        if (--blockLeft_ == 0) parse_ = eParse::kText;
        continue;
      case eParse::kText:
        break;
    }
    // Still inside a block header, so this byte cannot end the message, even if it equals the
    // termination character.
    if (parse_ == eParse::kHash || parse_ == eParse::kLength) continue;
    if (byte == kLineFeed) why = kReasonEnd;
    if (termChar_ != kNoTermChar && byte == static_cast<uint8_t>(termChar_)) why |= kReasonTermChar;
    // The next byte starts a new message. A full buffer does not pass here, so a block cut off by
    // it continues in the next Read.
    if (why) parse_ = eParse::kStart;
  }
  pending_.erase(0, used);
  if (why & kReasonEnd) unsettled_ = false;
  if (reason) *reason = why;
  if (count) *count = stored;
  return kIoOk;
}

int32_t cInstrumentLink::TakeControlPort() {
  if (!portReplyPending_) return kIoOk;
  // Cleared before the call because Read itself calls TakeControlPort and would otherwise recurse
  // without end.
  portReplyPending_ = false;
  char reply[64];
  int32_t reason = 0;
  size_t n = 0;
  // One byte is kept free for the terminating zero that strtol needs.
  const int32_t r = Read(reply, sizeof reply - 1, &reason, &n);
  if (r != kIoOk) {
    // Still to come.
    portReplyPending_ = r == kIoTimeout;
    return r;
  }
  // A longer reply is no port: the rest of it goes too.
  while (reason == kReasonBufferFull) {
    char rest[64];
    size_t more = 0;
    if (Read(rest, sizeof rest, &reason, &more) != kIoOk) break;
  }
  reply[n] = '\0';
  char* end = nullptr;
  const long port = std::strtol(reply, &end, 10);
  // "40123" followed by a line end is accepted; text, trailing characters or a number out of range
  // leave `controlPort_` at 0. That is no error here, so reads go on working and only Clear
  // reports kIoNoControlPort.
  if (end != reply && (*end == '\n' || *end == '\r') && port > 0 && port < 65536)
    controlPort_ = static_cast<uint16_t>(port);
  return kIoOk;
}

int32_t cInstrumentLink::Clear() {
  if (!IsOpen()) return kIoBadSession;
  if (int32_t r = TakeControlPort()) return r;
  if (controlPort_ == 0) return kIoNoControlPort;
  // The control connection is opened by the first clear and kept for later ones.
  if (control_ == INVALID_SOCKET)
    if (int32_t r = ConnectWithin(hostAddress_, controlPort_, timeoutMs_, &control_)) return r;
  const int64_t deadline = NowMs() + timeoutMs_;
  int32_t r = SendAll(control_, kDeviceClear, std::strlen(kDeviceClear), deadline);
  std::string ack;
  while (r == kIoOk) {
    // An empty line is the server's answer to a keep-alive; the clear's own answer is "DCL".
    while (!ack.empty() && ack[0] == kLineFeed) ack.erase(0, 1);
    // Four bytes make up "DCL" and its line feed. With only "DC" received, the loop waits for more
    // under the same deadline.
    if (ack.size() >= 4) {
      if (ack.compare(0, 4, kDeviceClear) != 0) r = kIoNoControlPort;
      break;
    }
    r = Receive(control_, &ack, deadline);
  }
  if (r != kIoOk) {
    // After a failure a late acknowledgement could be taken for the answer to the next clear, so
    // the connection is dropped and the next clear opens a new one.
    CloseSocket(control_);
    control_ = INVALID_SOCKET;
    return r;
  }
  // What the connection still held belongs to the cleared exchange.
  ResetInput();
  // Drops what has already arrived without waiting for more: the non-blocking receive fails as
  // soon as the socket is empty.
  for (;;) {
    char chunk[kReceiveChunk];
    if (Recv(data_, chunk, sizeof chunk) <= 0) break;
  }
  return kIoOk;
}

}  // namespace iolib
