/*
 * Runs one blocking TCP connection at a time and keeps the reason for the last failure as a code
 * and a text. Connect has to succeed before Send or Receive do anything; a socket error in any of
 * them drops the socket and then records the error, so Connect can be tried again. Close also ends
 * the socket use begun by the constructor, so it belongs last.
 */
#include "services/sock_client.h"

#include <cstdio>
#include <cstring>

namespace net = plat::net;

namespace {
constexpr char kRefusedText[] = "Error:  Unable To Connect To Server";
constexpr char kWinSockText[] = "Error Code %d: WinSock Socket Error";
constexpr char kNotConnectedText[] = "Error: Attempt To Send/Receive On Unconnected Socket";
constexpr char kBusyText[] = "Error:  Socket Busy";
}  // namespace

cSockClient::cSockClient() { started_ = net::Startup(1, 1) == 0; }

cSockClient::~cSockClient() { Close(); }

void cSockClient::SetErrorState(int code) {
  error_.code = code;
  switch (code) {
    case kOk:
      error_.text[0] = '\0';
      break;
    case kNotConnected:
      std::snprintf(error_.text, sizeof error_.text, "%s", kNotConnectedText);
      break;
    case kBusy:
      std::snprintf(error_.text, sizeof error_.text, "%s", kBusyText);
      break;
    case kWinSockFailure:
      // Fail replaces the code stored above with the thread's WinSock number.
      Fail(net::LastError());
      break;
    default:
      error_.text[0] = '\0';
      break;
  }
}

void cSockClient::Fail(int winsockError) {
  error_.code = winsockError;
  if (winsockError == net::WSAECONNREFUSED)
    std::snprintf(error_.text, sizeof error_.text, "%s", kRefusedText);
  else
    std::snprintf(error_.text, sizeof error_.text, kWinSockText, winsockError);
}

void cSockClient::Drop() {
  if (socket_ != net::INVALID_SOCKET) net::CloseSocket(socket_);
  // Resetting the handle makes a repeated Drop harmless; otherwise it could close a descriptor
  // that has since been reused.
  socket_ = net::INVALID_SOCKET;
  connected_ = false;
}

int cSockClient::Connect(std::string_view host, uint16_t port) {
  if (connected_) {
    SetErrorState(kOk);
    return 0;
  }
  Drop();
  uint32_t address = 0;
  const int resolved = net::Resolve(host, &address);
  if (resolved != 0) {
    Fail(resolved);
    return -1;
  }
  socket_ = net::Socket(AF_INET, SOCK_STREAM, 0);
  if (socket_ == net::INVALID_SOCKET) {
    Fail(net::LastError());
    return -1;
  }
  if (localPort_ != 0) {
    const sockaddr_in local = net::Endpoint{0, localPort_}.ToSockaddr();
    if (net::Bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      // The error is read before Drop, since closing the socket may change the thread's last
      // error.
      const int err = net::LastError();
      Drop();
      Fail(err);
      return -1;
    }
  }
  const sockaddr_in remote = net::Endpoint{address, port}.ToSockaddr();
  if (net::Connect(socket_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    const int err = net::LastError();
    Drop();  // a failed attempt keeps no descriptor
    Fail(err);
    return -1;
  }
  connected_ = true;
  SetErrorState(kOk);
  return 0;
}

int cSockClient::ConnectFromPorts(std::string_view host, uint16_t port, uint16_t firstLocal,
                                  uint16_t lastLocal) {
  // The counter is wider than a port: with lastLocal 65535 a 16-bit one would wrap to 0 and the
  // loop would not end. The last port tried stays set for later Connect calls.
  for (uint32_t p = firstLocal; p <= lastLocal; ++p) {
    SetLocalPort(static_cast<uint16_t>(p));
    if (Connect(host, port) == 0) return 0;
    if (error_.code != net::WSAEADDRINUSE) return -1;
  }
  return -1;
}

int cSockClient::Send(const void* data, int length) {
  if (!connected_) {
    SetErrorState(kNotConnected);
    return -1;
  }
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    // One call may take only part of the data: if 600 of 1000 bytes go out, the loop continues
    // with the remaining 400.
    const int sent = net::Send(socket_, p, length);
    if (sent == net::SOCKET_ERROR) {
      const int err = net::LastError();
      Drop();
      Fail(err);
      return -1;
    }
    p += sent;
    length -= sent;
  }
  return 0;
}

int cSockClient::Receive(void* buffer, int size) {
  if (!connected_) {
    SetErrorState(kNotConnected);
    return -1;
  }
  const int got = net::Recv(socket_, buffer, size);
  if (got == net::SOCKET_ERROR) {
    const int err = net::LastError();
    Drop();
    Fail(err);
    return -1;
  }
  // A result of 0 leaves connected_ set, so the caller has to Disconnect before Connect will open
  // a new connection.
  return got;
}

int cSockClient::Disconnect() {
  if (!connected_) return 0;
  const int result = net::CloseSocket(socket_);
  socket_ = net::INVALID_SOCKET;
  connected_ = false;
  return result;
}

void cSockClient::Close() {
  Drop();
  // The flag pairs a successful Startup with a single Cleanup, even when the destructor runs after
  // an explicit Close.
  if (started_) net::Cleanup();
  started_ = false;
}
