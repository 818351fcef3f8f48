/*
 * Exchanges text messages with a server over one TCP connection, each preceded by a four-byte
 * length, highest byte first. Connect must succeed before a message can be sent or received; both
 * directions use the caller's buffer, with room for the length field at its front. Outcomes are
 * kept in the status as a code and a text, and failing calls return -1. Socket errors go through
 * Fail, which closes the connection, so the caller has to connect again.
 */
#include "acquisition/sock_msg_client.h"

#include <cstdio>
#include <cstring>

#include <sys/time.h>

namespace net = plat::net;

namespace {
constexpr char kNotConnectedText[] = "Error: Attempt To Send/Receive On Unconnected Socket";
constexpr char kNotRespondingText[] = "Server Not Responding";
constexpr char kInvalidText[] = "Error: Invalid Message From Server";
constexpr char kTooSmallText[] = "Error: Msg Buffer Too Small To Hold Server Msg";
constexpr char kRefusedText[] = "Error:  Unable To Connect To Server";
constexpr char kClosedText[] = "Error: Server Closed The Connection";
constexpr char kWinSockText[] = "Error Code %d: WinSock Socket Error";
constexpr char kSentinel[] = "NR";
// A server that stays silent this long is taken as not responding, so that no caller waits
// without end.
constexpr int kReceiveTimeoutSeconds = 10;
}  // namespace

cSockMsgClient::cSockMsgClient() { started_ = net::Startup(1, 1) == 0; }

// The socket is closed before the network library is released, and Cleanup runs only to balance a
// Startup that succeeded.
cSockMsgClient::~cSockMsgClient() {
  Disconnect();
  if (started_) net::Cleanup();
}

void cSockMsgClient::SetStatus(int32_t code, const char* text) {
  status_.code = code;
  std::snprintf(status_.text, sizeof status_.text, "%s", text);
}

// Callers pass the error code in, so it is fetched before Disconnect closes the socket and could
// replace the last error.
void cSockMsgClient::Fail(int error) {
  Disconnect();
  status_.code = error;
  if (error == net::WSAECONNREFUSED)
    std::snprintf(status_.text, sizeof status_.text, "%s", kRefusedText);
  else
    std::snprintf(status_.text, sizeof status_.text, kWinSockText, error);
}

// An existing connection is kept and the host and port are not looked at; to change server, call
// Disconnect first.
int32_t cSockMsgClient::Connect(std::string_view host, uint16_t port) {
  if (IsConnected()) {
    SetStatus(kOk, "");
    return 0;
  }
  uint32_t address = 0;
  const int resolved = net::Resolve(host, &address);
  if (resolved != 0) {
    Fail(resolved);
    return -1;
  }
  socket_ = net::ConnectTcp(net::Endpoint{address, port});
  if (socket_ == net::INVALID_SOCKET) {
    Fail(net::LastError());
    return -1;
  }
  timeval limit{kReceiveTimeoutSeconds, 0};
  net::SetSockOpt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SetStatus(kOk, "");
  return 0;
}

// Leaves the status alone, so callers set their text after it. Resetting the handle makes a second
// call do nothing.
void cSockMsgClient::Disconnect() {
  if (socket_ != net::INVALID_SOCKET) net::CloseSocket(socket_);
  socket_ = net::INVALID_SOCKET;
}

// The text starts at buffer + kHeaderBytes and must end in a NUL, which is not sent. The bytes
// before it are overwritten with the length: 300 characters give 0, 0, 1, 44.
int32_t cSockMsgClient::SendMessage(char* buffer) {
  if (!IsConnected()) {
    SetStatus(kNotConnected, kNotConnectedText);
    return -1;
  }
  const size_t n = std::strlen(buffer + kHeaderBytes);
  const uint32_t length = static_cast<uint32_t>(n);
  buffer[0] = static_cast<char>(length >> 24);
  buffer[1] = static_cast<char>(length >> 16);
  buffer[2] = static_cast<char>(length >> 8);
  buffer[3] = static_cast<char>(length);
  const char* p = buffer;
  size_t left = n + kHeaderBytes;
  // A send may accept only part of the data, so the loop goes on from where it stopped. The chunk
  // limit keeps the size within an int.
  while (left > 0) {
    const int chunk = left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
    const int sent = net::Send(socket_, p, chunk);
    if (sent == net::SOCKET_ERROR) {
      Fail(net::LastError());
      return -1;
    }
    p += sent;
    left -= static_cast<size_t>(sent);
  }
  SetStatus(kOk, "");
  return 0;
}

// Passes 0 on unchanged: it means the server closed its side, and ReceiveMessage reports that
// itself.
int cSockMsgClient::Receive(char* at, int size) {
  const int got = net::Recv(socket_, at, size);
  if (got == net::SOCKET_ERROR) {
    Fail(net::LastError());
    return -1;
  }
  return got;
}

int32_t cSockMsgClient::ReceiveMessage(char* buffer, int32_t size) {
  if (size < kHeaderBytes || buffer == nullptr) {
    SetStatus(kBufferTooSmall, kTooSmallText);
    return -1;
  }
  if (!IsConnected()) {
    SetStatus(kNotConnected, kNotConnectedText);
    return -1;
  }
  std::memcpy(buffer, kSentinel, sizeof kSentinel);  // "NR" stays when nothing arrives
  // Only the length field first: a second message already queued behind this one stays on the
  // socket for the next receive.
  int got = net::Recv(socket_, buffer, kHeaderBytes);
  // A time-out before the first byte joins the zero case below, which leaves the socket open, so a
  // late answer can be read by the next call. Once part of a message has been taken, a time-out
  // goes through Fail instead, since a new call would start reading in the middle of that message.
  if (got == net::SOCKET_ERROR && net::LastError() == net::WSAEWOULDBLOCK) got = 0;  // time-out
  if (got == net::SOCKET_ERROR) {
    Fail(net::LastError());
    return -1;
  }
  if (got == 0) {
    SetStatus(kNotResponding, kNotRespondingText);
    return -1;
  }
  // The length field may arrive in pieces.
  while (got < kHeaderBytes) {
    const int more = Receive(buffer + got, kHeaderBytes - got);
    if (more < 0) return -1;
    if (more == 0) {
      Disconnect();
      SetStatus(-1, kClosedText);
      return -1;
    }
    got += more;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(buffer);
  // The bytes are widened as unsigned before shifting, so values from 128 up do not spread their
  // sign. A length with its top bit set turns negative and is refused by the next test.
  const int32_t len = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 |
                                           static_cast<uint32_t>(b[1]) << 16 |
                                           static_cast<uint32_t>(b[2]) << 8 | b[3]);
  if (len < 1) {
    SetStatus(kInvalidMessage, kInvalidText);
    return -1;
  }
  // The text, its length field and the NUL put after it must fit.
  if (len > size - kHeaderBytes - 1) {
    SetStatus(kBufferTooSmall, kTooSmallText);
    return -1;
  }
  // The fit test above keeps this sum below `size`: a buffer of 256 admits at most 251 characters,
  // 255 bytes with the length field. Asking for no more than the rest leaves a following message
  // on the socket.
  const int whole = kHeaderBytes + len;
  while (got < whole) {
    const int more = Receive(buffer + got, whole - got);
    if (more < 0) return -1;
    if (more == 0) {  // the server closed in the middle of the message
      Disconnect();
      SetStatus(-1, kClosedText);
      return -1;
    }
    got += more;
  }
  // Source and destination overlap once the text is longer than the length field, hence memmove.
  // The caller finds the text at the start of the buffer.
  std::memmove(buffer, buffer + kHeaderBytes, static_cast<size_t>(len));
  buffer[len] = '\0';
  SetStatus(kOk, "");
  return len;
}
