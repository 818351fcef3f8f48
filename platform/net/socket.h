// Sockets as the instrument's network code expects them: WinSock 1.1 calls over the host's BSD
// sockets, with the Windows error numbers (WSAE*) kept per thread, non-blocking mode switched
// like FIONBIO, select() answered through poll() (so descriptor numbers have no upper bound), and
// no SIGPIPE ever: a peer that vanishes turns into WSAECONNRESET / WSAESHUTDOWN, never a signal.
//
// Addresses are IPv4, as the instrument's servers and clients use them.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::net {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// shutdown() directions (the same values as SHUT_RD, SHUT_WR, SHUT_RDWR).
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// WinSock error numbers.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The WinSock number for a host errno value (WSAEINVAL for one without a counterpart).
int ErrorFromErrno(int err);
// The calling thread's last socket error (WSAGetLastError / WSASetLastError).
int LastError();
void SetLastError(int code);

// WSAStartup: the version asked for must be 1.1 or later (else WSAVERNOTSUPPORTED); returns 0.
int Startup(uint8_t major = 1, uint8_t minor = 1);
int Cleanup();

// Calls that fail return SOCKET_ERROR (or INVALID_SOCKET) and set LastError(). Every socket is
// created close-on-exec, so programs the instrument starts never inherit a connection.
SOCKET Socket(int af, int type, int protocol);
int Bind(SOCKET s, const sockaddr* addr, socklen_t len);
int Listen(SOCKET s, int backlog);
SOCKET Accept(SOCKET s, sockaddr* addr, socklen_t* len);
int Connect(SOCKET s, const sockaddr* addr, socklen_t len);
// Sends never raise SIGPIPE; a connection the peer has closed fails with WSAECONNRESET, one this
// side has shut down for sending with WSAESHUTDOWN.
int Send(SOCKET s, const void* data, int len, int flags = 0);
// A connection this side has shut down for receiving fails with WSAESHUTDOWN.
int Recv(SOCKET s, void* data, int len, int flags = 0);
int Shutdown(SOCKET s, int how);
int CloseSocket(SOCKET s);
int GetSockOpt(SOCKET s, int level, int name, void* value, socklen_t* len);
int SetSockOpt(SOCKET s, int level, int name, const void* value, socklen_t len);
int GetSockName(SOCKET s, sockaddr* addr, socklen_t* len);
int GetPeerName(SOCKET s, sockaddr* addr, socklen_t* len);

// ioctlsocket(FIONBIO).
int SetNonBlocking(SOCKET s, bool on);
// The socket options the instrument sets, each SOCKET_ERROR or 0.
int SetReuseAddr(SOCKET s, bool on);
int SetKeepAlive(SOCKET s, bool on);
int SetNoDelay(SOCKET s, bool on);

// A set of sockets for Select (fd_set without its size limit).
class SocketSet {
 public:
  void Clear() { sockets_.clear(); }
  void Add(SOCKET s);
  void Remove(SOCKET s);
  bool Contains(SOCKET s) const;
  bool Empty() const { return sockets_.empty(); }
  const std::vector<SOCKET>& Sockets() const { return sockets_; }
  // Keep only the members for which `keep` is true.
  template <class F>
  void Filter(F keep) {
    std::vector<SOCKET> kept;
    for (SOCKET s : sockets_)
      if (keep(s)) kept.push_back(s);
    sockets_.swap(kept);
  }

 private:
  std::vector<SOCKET> sockets_;
};

// select(): waits until a member of `read` is readable (data, end of stream, a pending
// connection on a listener), of `write` writable, or of `except` in error, or until `timeoutMs`
// passes (negative: no time-out). The sets keep only the members that are ready. Returns the
// number of ready members, 0 on time-out, SOCKET_ERROR on failure (WSAENOTSOCK for a socket that
// is not open, WSAEINVAL when all sets are empty and there is no time-out).
int Select(SocketSet* read, SocketSet* write, SocketSet* except, int timeoutMs);
// The same, with `ended`: it keeps the connections whose peer has ended its sending or which
// failed, whatever data they still hold unread, so that a reader with no room for the data
// still learns that its peer has gone.
int Select(SocketSet* read, SocketSet* write, SocketSet* except, SocketSet* ended, int timeoutMs);

// An IPv4 address and port (host byte order), with the conversions the instrument needs.
struct Endpoint {
  uint32_t address = 0;  // INADDR_ANY
  uint16_t port = 0;
  sockaddr_in ToSockaddr() const;
  static Endpoint FromSockaddr(const sockaddr_in& sa);
  std::string AddressText() const;  // dotted decimal
};

// Parses a dotted IPv4 address ("0.0.0.0" and "*" mean any); false for anything else.
bool ParseAddress(std::string_view text, uint32_t* address);
// getaddrinfo: the first IPv4 address of a host name or dotted address. 0, or WSAHOST_NOT_FOUND /
// WSATRY_AGAIN / WSANO_RECOVERY (also set as LastError()).
int Resolve(std::string_view host, uint32_t* address);
// Reverse lookup of an address (getnameinfo). With `numericOnly` (or when no name is known) the
// dotted address is returned, so a network without name service never stalls a caller that
// asked for numbers.
std::string HostName(uint32_t address, bool numericOnly);

// The local or peer endpoint of a socket; false (LastError set) on failure.
bool LocalEndpoint(SOCKET s, Endpoint* out);
bool PeerEndpoint(SOCKET s, Endpoint* out);

// A TCP listener on `at` with SO_REUSEADDR; INVALID_SOCKET on failure (LastError set: for a
// privileged port without the right, WSAEACCES; for a port in use, WSAEADDRINUSE).
SOCKET ListenTcp(const Endpoint& at, int backlog);
// A blocking TCP connection to `to`; INVALID_SOCKET on failure.
SOCKET ConnectTcp(const Endpoint& to);

}  // namespace plat::net
