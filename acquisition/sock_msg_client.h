// The simulation server's message client: each message, both ways, is a 4-byte length in network
// byte order and that many bytes of ASCII text (no terminator travels). It keeps the outcome of
// its last operation as a code and a text: 0 success, its own -5, -6 and -7 (which leave the
// connection open), or the socket's WinSock number (the connection is then closed).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/socket.h"

class cSockMsgClient {
 public:
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNotConnected = -3;
  static constexpr int32_t kNotResponding = -5;
  static constexpr int32_t kInvalidMessage = -6;
  static constexpr int32_t kBufferTooSmall = -7;
  static constexpr size_t kStatusChars = 804;
  // The length field ahead of each message's text.
  static constexpr int32_t kHeaderBytes = 4;

  struct sStatus {
    int32_t code = 0;
    char text[kStatusChars] = {};
  };

  cSockMsgClient();
  ~cSockMsgClient();
  cSockMsgClient(const cSockMsgClient&) = delete;
  cSockMsgClient& operator=(const cSockMsgClient&) = delete;

  // 0, or -1 with the status recorded.
  int32_t Connect(std::string_view host, uint16_t port);
  void Disconnect();
  bool IsConnected() const { return socket_ != plat::net::INVALID_SOCKET; }
  void GetStatus(sStatus* out) const { *out = status_; }

  // The caller put a NUL-terminated text at buffer + 4; the length goes into the first 4 bytes
  // and the whole message is sent. 0, or -1.
  int32_t SendMessage(char* buffer);
  // One message into the buffer: its text moves to the start, NUL-terminated; answers the text
  // length, or -1. A message that does not fit with its length field and a NUL is refused.
  int32_t ReceiveMessage(char* buffer, int32_t size);

 private:
  void SetStatus(int32_t code, const char* text);
  // A socket failure: the connection is closed and the WinSock number recorded.
  void Fail(int error);
  // One receive: the byte count (0 when the peer closed), or -1 after Fail.
  int Receive(char* at, int size);

  plat::net::SOCKET socket_ = plat::net::INVALID_SOCKET;
  bool started_ = false;
  sStatus status_;
};
