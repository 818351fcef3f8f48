// A small blocking TCP client: the e-mail service checks with it that the mail server takes
// connections before the mail session, and other dialogs use it for their own connections. Each
// object keeps its last error as a code and a text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/socket.h"

class cSockClient {
 public:
  // Error codes besides the WinSock numbers.
  static constexpr int kOk = 0;
  static constexpr int kWinSockFailure = -2;  // replaced at once by the WinSock number
  static constexpr int kNotConnected = -3;
  static constexpr int kBusy = -4;
  static constexpr size_t kErrorTextChars = 804;

  struct sErrorRecord {
    int code = 0;
    char text[kErrorTextChars] = {};
  };

  cSockClient();
  ~cSockClient();
  cSockClient(const cSockClient&) = delete;
  cSockClient& operator=(const cSockClient&) = delete;

  // 0 connected (at once when already connected), -1 with the error recorded. A failed attempt
  // closes the socket it made.
  int Connect(std::string_view host, uint16_t port);
  // Connect from each local port of first..last in turn; stops at the first success, or with -1
  // at a failure other than "address in use" or when the range is exhausted.
  int ConnectFromPorts(std::string_view host, uint16_t port, uint16_t firstLocal,
                       uint16_t lastLocal);
  // The local port the next Connect binds to (0: none).
  void SetLocalPort(uint16_t port) { localPort_ = port; }
  // Sends every byte: 0, or -1 (not connected: code -3; a send error closes the connection).
  int Send(const void* data, int length);
  // One receive: the byte count (0 when the peer closed), or -1 as Send.
  int Receive(void* buffer, int size);
  // Closes the connection; the close result, 0 when not connected.
  int Disconnect();
  // Closes the socket and ends socket use; called before the object goes away.
  void Close();

  bool IsConnected() const { return connected_; }
  int ErrorCode() const { return error_.code; }
  const char* ErrorText() const { return error_.text; }
  void GetErrorRecord(sErrorRecord* out) const { *out = error_; }
  // 0 clears the error; -3 and -4 store their texts; -2 stores the thread's WinSock error.
  void SetErrorState(int code);

 private:
  void Fail(int winsockError);
  void Drop();

  plat::net::SOCKET socket_ = plat::net::INVALID_SOCKET;
  bool connected_ = false;
  bool started_ = false;
  uint16_t localPort_ = 0;
  sErrorRecord error_;
};
