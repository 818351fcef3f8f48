// The companion programs' connection to an instrument: one TCP connection to the instrument's
// socket server carrying command-language messages, each ending in a line feed, and the
// connection's control port for a device clear.
//
// Addresses:
//   "lan[<host>]:inst0"      the socket server of <host> at the port of the root's platform.conf
//                            key `lan.socket.port` (the instrument's own default when absent);
//   "GPIB<n>::<a>::INSTR", "gpib<n>,<a>", "kvib<n>,<a>", "hpib<n>,<a>"
//                            bus address <a>: there is no GPIB here, so these reach this
//                            computer's socket server when <a> is the instrument's GPIB address
//                            (the registry's "GPIBAddress", 7 by default); any other address
//                            fails with kIoNoGpibDevice.
//
// A read ends at the end of a message (its line feed, outside a definite-length block), at the
// termination character when one is set, or when the caller's buffer is full. A new connection
// asks at once for its control port (":SYSTem:COMMunicate:TCPip:CONTrol?"): the reply is the
// first message the instrument sends, and the first read or device clear takes it before
// anything else. A device clear sends "DCL" to the control port, waits for the instrument's
// "DCL" acknowledgement and drops whatever the connection held.
//
// The instrument drops what a client sent but has not run yet when the client leaves; a bus
// instrument runs what it has taken in. So that a program may write its last commands and end,
// closing a connection that wrote since its last complete reply first asks "*OPC?" and waits
// (within the time-out) for the instrument to answer it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/socket.h"

namespace iolib {

// Error codes of the layer (0: success).
enum eIoError : int32_t {
  kIoOk = 0,
  kIoBadAddress = 1,
  kIoNoGpibDevice = 2,
  kIoHostNotFound = 3,
  kIoRefused = 4,
  kIoUnreachable = 5,
  kIoTimeout = 6,
  kIoConnectionLost = 7,
  kIoBadSession = 8,
  kIoNoControlPort = 9,
  kIoMessageTooLong = 10,
  kIoNoResources = 11,
};
// The text of an error code ("unknown error" for a code that is none).
const char* ErrorText(int32_t code);

// Why a read ended (bits).
constexpr int32_t kReasonBufferFull = 1;
constexpr int32_t kReasonTermChar = 2;
constexpr int32_t kReasonEnd = 4;

// The longest message a write sends (larger ones fail with kIoMessageTooLong, nothing sent).
constexpr size_t kMaxMessageBytes = size_t{1} << 20;
// The time-out of a new connection, its connect included.
constexpr int32_t kDefaultTimeoutMs = 10000;
// No termination character.
constexpr int32_t kNoTermChar = -1;

struct sLinkAddress {
  std::string host;
  uint16_t port = 0;
};
// Resolves an address text to the host and port it reaches (see above).
int32_t ResolveAddress(std::string_view address, sLinkAddress* out);

class cInstrumentLink {
 public:
  cInstrumentLink() = default;
  ~cInstrumentLink();
  cInstrumentLink(const cInstrumentLink&) = delete;
  cInstrumentLink& operator=(const cInstrumentLink&) = delete;

  // Connects within the time-out; an error code on failure.
  int32_t Connect(const sLinkAddress& to);
  void Close();
  bool IsOpen() const { return data_ != plat::net::INVALID_SOCKET; }

  void SetTimeout(int32_t ms) { timeoutMs_ = ms < 0 ? 0 : ms; }
  int32_t Timeout() const { return timeoutMs_; }
  void SetTermChar(int32_t ch) { termChar_ = ch; }

  // Sends the bytes; with `end` the message is ended by a line feed unless it ends in one.
  int32_t Write(const void* data, size_t count, bool end, size_t* written);
  // Reads into the buffer until a message ends, the termination character arrives or the buffer
  // is full; `count` gets the bytes stored (the terminator included), `reason` why it ended.
  int32_t Read(void* buffer, size_t size, int32_t* reason, size_t* count);
  // Device clear through the control port.
  int32_t Clear();

 private:
  enum class eParse { kStart, kHash, kLength, kPayload, kText };
  // Waits for more bytes of `s` into `into`; an error code on time-out or a closed connection.
  int32_t Receive(plat::net::SOCKET s, std::string* into, int64_t deadlineMs);
  // Takes the control port's reply when it is still to come.
  int32_t TakeControlPort();
  // Waits until the instrument has run everything written (see above).
  void Settle();
  void ResetInput();

  plat::net::SOCKET data_ = plat::net::INVALID_SOCKET;
  plat::net::SOCKET control_ = plat::net::INVALID_SOCKET;
  sLinkAddress address_;
  uint32_t hostAddress_ = 0;
  uint16_t controlPort_ = 0;
  bool portReplyPending_ = false;
  bool unsettled_ = false;
  int32_t timeoutMs_ = kDefaultTimeoutMs;
  int32_t termChar_ = kNoTermChar;
  std::string pending_;
  eParse parse_ = eParse::kStart;
  int32_t lengthDigits_ = 0;
  uint64_t blockLeft_ = 0;
};

}  // namespace iolib
