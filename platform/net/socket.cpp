/*
 * Offers WinSock-style calls on top of POSIX sockets. A failing host call has its errno turned
 * into a WSA code, which is stored per thread for LastError; success leaves the stored code as it
 * was. A process-wide table notes the directions shut down for each descriptor: Shutdown fills it,
 * Send and Recv consult it, and CloseSocket clears it. Select is built on poll and trims the
 * caller's sets to the sockets that are ready. The endpoint helpers and ListenTcp and ConnectTcp
 * combine these calls for IPv4, holding addresses in host byte order outside a sockaddr.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace plat::net {
namespace {

thread_local int t_lastError = 0;

// Directions this process has shut down, per open socket: WinSock fails later calls in those
// directions with WSAESHUTDOWN, where the host would return 0 or EPIPE.
struct ShutdownTable {
  std::mutex lock;
  std::unordered_map<int, int> how;  // bit 1: receive, bit 2: send
};
ShutdownTable& Shut() {
  static ShutdownTable t;
  return t;
}
constexpr int kShutRecv = 1;
constexpr int kShutSend = 2;

// The lock covers the lookup alone, so the answer may be out of date once the host call runs. That
// is why Send and Recv look again afterwards.
int ShutState(SOCKET s) {
  auto& t = Shut();
  std::lock_guard g(t.lock);
  auto it = t.how.find(s);
  return it == t.how.end() ? 0 : it->second;
}

int Fail(int wsaError) {
  t_lastError = wsaError;
  return SOCKET_ERROR;
}
int FailErrno() { return Fail(ErrorFromErrno(errno)); }

}  // namespace

// Several host errors can share one code: EPIPE and ECONNRESET both give WSAECONNRESET, and EBADF
// gives WSAENOTSOCK because a closed number no longer names a socket. An unlisted value becomes
// WSAEINVAL.
int ErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    // Two case labels with the same value do not compile, so this one is present only where the
    // constants differ.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
    case EINPROGRESS: return WSAEWOULDBLOCK;  // a non-blocking connect under way, as WinSock says
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

int LastError() { return t_lastError; }
void SetLastError(int code) { t_lastError = code; }

// Accepts version 1.1 and later: 1.0 is refused and 2.2 passes. Nothing is set up here, so Cleanup
// has nothing to undo.
int Startup(uint8_t major, uint8_t minor) {
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  return 0;
}
int Cleanup() { return 0; }

SOCKET Socket(int af, int type, int protocol) {
  // Setting close-on-exec in the same call leaves no moment in which a child started by another
  // thread could inherit the descriptor.
  int fd = ::socket(af, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return FailErrno();
  return fd;
}

int Bind(SOCKET s, const sockaddr* addr, socklen_t len) {
  if (::bind(s, addr, len) != 0) return FailErrno();
  return 0;
}

int Listen(SOCKET s, int backlog) {
  if (::listen(s, backlog) != 0) return FailErrno();
  return 0;
}

SOCKET Accept(SOCKET s, sockaddr* addr, socklen_t* len) {
  for (;;) {
    int fd = ::accept4(s, addr, len, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    // A listener shut down by another thread: WinSock's accept fails with "interrupted".
    if (errno == EINVAL) return Fail(WSAEINTR);
    // A signal only restarts the wait, so WSAEINTR from this function means the EINVAL case above.
    if (errno != EINTR) return FailErrno();
  }
}

int Connect(SOCKET s, const sockaddr* addr, socklen_t len) {
  if (::connect(s, addr, len) != 0) return FailErrno();
  return 0;
}

int Send(SOCKET s, const void* data, int len, int flags) {
  // Null data is accepted when the length is 0.
  if (len < 0 || (len > 0 && !data)) return Fail(WSAEFAULT);
  if (ShutState(s) & kShutSend) return Fail(WSAESHUTDOWN);
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE. The count
    // returned may be less than len; sending the rest is up to the caller.
    ssize_t n = ::send(s, data, static_cast<size_t>(len), flags | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    // Another thread may have shut down sending after the check above. The second look tells that
    // case from a peer that went away, which is reported as WSAECONNRESET.
    if (errno == EPIPE && (ShutState(s) & kShutSend)) return Fail(WSAESHUTDOWN);
    return FailErrno();
  }
}

int Recv(SOCKET s, void* data, int len, int flags) {
  if (len < 0 || (len > 0 && !data)) return Fail(WSAEFAULT);
  if (ShutState(s) & kShutRecv) return Fail(WSAESHUTDOWN);
  for (;;) {
    ssize_t n = ::recv(s, data, static_cast<size_t>(len), flags);
    if (n >= 0) {
      // Woken by our own shutdown rather than by the peer: say so, as WinSock does.
      if (n == 0 && len > 0 && (ShutState(s) & kShutRecv)) return Fail(WSAESHUTDOWN);
      return static_cast<int>(n);
    }
    if (errno == EINTR) continue;
    return FailErrno();
  }
}

int Shutdown(SOCKET s, int how) {
  // SD_RECEIVE, SD_SEND and SD_BOTH are 0, 1 and 2, the same as the host's SHUT_ constants, so the
  // value is passed on unchanged.
  if (how < SD_RECEIVE || how > SD_BOTH) return Fail(WSAEINVAL);
  if (::shutdown(s, how) != 0) return FailErrno();
  auto& t = Shut();
  std::lock_guard g(t.lock);
  int bits = how == SD_RECEIVE ? kShutRecv : how == SD_SEND ? kShutSend : kShutRecv | kShutSend;
  // Marks add up: SD_RECEIVE followed by SD_SEND leaves 1 | 2 = 3, both directions.
  t.how[s] |= bits;
  return 0;
}

int CloseSocket(SOCKET s) {
  {
    auto& t = Shut();
    std::lock_guard g(t.lock);
    // Cleared before the close, because the host may give the same number to a new socket at once,
    // and that socket must not inherit the marks.
    t.how.erase(s);
  }
  if (s < 0) return Fail(WSAENOTSOCK);
  // On Linux the descriptor is already released when close reports EINTR, so this counts as
  // success and must not be tried again.
  if (::close(s) != 0 && errno != EINTR) return FailErrno();
  return 0;
}

int GetSockOpt(SOCKET s, int level, int name, void* value, socklen_t* len) {
  if (::getsockopt(s, level, name, value, len) != 0) return FailErrno();
  return 0;
}

int SetSockOpt(SOCKET s, int level, int name, const void* value, socklen_t len) {
  if (::setsockopt(s, level, name, value, len) != 0) return FailErrno();
  return 0;
}

int GetSockName(SOCKET s, sockaddr* addr, socklen_t* len) {
  if (::getsockname(s, addr, len) != 0) return FailErrno();
  return 0;
}

int GetPeerName(SOCKET s, sockaddr* addr, socklen_t* len) {
  if (::getpeername(s, addr, len) != 0) return FailErrno();
  return 0;
}

int SetNonBlocking(SOCKET s, bool on) {
  // The current flags are read first so that only O_NONBLOCK changes.
  int flags = ::fcntl(s, F_GETFL);
  if (flags < 0) return FailErrno();
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(s, F_SETFL, flags) != 0) return FailErrno();
  return 0;
}

namespace {
int SetIntOpt(SOCKET s, int level, int name, bool on) {
  int v = on ? 1 : 0;
  return SetSockOpt(s, level, name, &v, sizeof v);
}
}  // namespace

int SetReuseAddr(SOCKET s, bool on) { return SetIntOpt(s, SOL_SOCKET, SO_REUSEADDR, on); }
int SetKeepAlive(SOCKET s, bool on) { return SetIntOpt(s, SOL_SOCKET, SO_KEEPALIVE, on); }
int SetNoDelay(SOCKET s, bool on) { return SetIntOpt(s, IPPROTO_TCP, TCP_NODELAY, on); }

void SocketSet::Add(SOCKET s) {
  if (!Contains(s)) sockets_.push_back(s);
}
void SocketSet::Remove(SOCKET s) {
  Filter([s](SOCKET x) { return x != s; });
}
bool SocketSet::Contains(SOCKET s) const {
  for (SOCKET x : sockets_)
    if (x == s) return true;
  return false;
}

int Select(SocketSet* read, SocketSet* write, SocketSet* except, int timeoutMs) {
  return Select(read, write, except, nullptr, timeoutMs);
}

// Each set goes in with the sockets to watch and comes out with the ready ones, or empty after a
// time-out; on an error the sets stay as they were. The result adds up the set sizes, so a socket
// that is both readable and writable counts twice. A negative time-out waits without limit and 0
// only looks.
int Select(SocketSet* read, SocketSet* write, SocketSet* except, SocketSet* ended,
           int timeoutMs) {
  std::vector<pollfd> fds;
  auto add = [&fds](const SocketSet* set, short ev) {
    if (!set) return;
    for (SOCKET s : set->Sockets()) {
      bool found = false;
      for (auto& p : fds)
        if (p.fd == s) {
          // poll gets one entry per socket: one that is in both read and write is watched for
          // POLLIN | POLLOUT.
          p.events |= ev;
          found = true;
        }
      if (!found) fds.push_back(pollfd{s, ev, 0});
    }
  };
  add(read, POLLIN);
  add(write, POLLOUT);
  add(except, POLLPRI);
  add(ended, POLLRDHUP);
  // With no sockets and no time limit the wait would never end. With a time limit, an empty call
  // is simply a pause.
  if (fds.empty() && timeoutMs < 0) return Fail(WSAEINVAL);
  // poll ignores negative descriptors without an error, so they have to be caught here.
  for (auto& p : fds)
    if (p.fd < 0) return Fail(WSAENOTSOCK);
  for (;;) {
    if (::poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs) >= 0) break;
    if (errno != EINTR) return FailErrno();
  }
  // poll reports a descriptor that is not open through POLLNVAL and not through its return value.
  // One such socket fails the whole call.
  for (auto& p : fds)
    if (p.revents & POLLNVAL) return Fail(WSAENOTSOCK);
  auto revents = [&fds](SOCKET s) -> short {
    for (auto& p : fds)
      if (p.fd == s) return p.revents;
    return 0;
  };
  int ready = 0;
  // A closed or failed connection counts as readable (the read then says why), as with select.
  if (read) {
    read->Filter([&](SOCKET s) { return (revents(s) & (POLLIN | POLLHUP | POLLERR)) != 0; });
    ready += static_cast<int>(read->Sockets().size());
  }
  if (write) {
    write->Filter([&](SOCKET s) { return (revents(s) & (POLLOUT | POLLHUP | POLLERR)) != 0; });
    ready += static_cast<int>(write->Sockets().size());
  }
  if (except) {
    except->Filter([&](SOCKET s) { return (revents(s) & (POLLPRI | POLLERR)) != 0; });
    ready += static_cast<int>(except->Sockets().size());
  }
  if (ended) {
    // POLLRDHUP shows that the peer has closed its sending side even while unread data remains,
    // which readability alone cannot tell.
    ended->Filter([&](SOCKET s) { return (revents(s) & (POLLRDHUP | POLLHUP | POLLERR)) != 0; });
    ready += static_cast<int>(ended->Sockets().size());
  }
  return ready;
}

sockaddr_in Endpoint::ToSockaddr() const {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

Endpoint Endpoint::FromSockaddr(const sockaddr_in& sa) {
  return Endpoint{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

std::string Endpoint::AddressText() const {
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{htonl(address)};
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

bool ParseAddress(std::string_view text, uint32_t* address) {
  if (text == "*") {
    *address = INADDR_ANY;
    return true;
  }
  std::string t(text);
  in_addr a{};
  if (::inet_pton(AF_INET, t.c_str(), &a) != 1) return false;
  *address = ntohl(a.s_addr);
  return true;
}

// Returns the WSA code itself, not SOCKET_ERROR, and stores it as well. A dotted address or "*"
// needs no lookup; for a name, the first IPv4 result is taken.
int Resolve(std::string_view host, uint32_t* address) {
  if (ParseAddress(host, address)) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string h(host);
  int rc = ::getaddrinfo(h.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    int e = rc == EAI_AGAIN ? WSATRY_AGAIN : rc == EAI_FAIL ? WSANO_RECOVERY : WSAHOST_NOT_FOUND;
    if (res) ::freeaddrinfo(res);
    t_lastError = e;
    return e;
  }
  *address = ntohl(reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr);
  ::freeaddrinfo(res);
  return 0;
}

std::string HostName(uint32_t address, bool numericOnly) {
  Endpoint ep{address, 0};
  if (numericOnly) return ep.AddressText();
  sockaddr_in sa = ep.ToSockaddr();
  char host[NI_MAXHOST] = {};
  // NI_NAMEREQD makes an address without a name fail instead of coming back as digits, so
  // AddressText is the one source of the numeric form.
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return ep.AddressText();
  return host;
}

bool LocalEndpoint(SOCKET s, Endpoint* out) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (GetSockName(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  // The buffer fits an IPv4 address, so a socket of another family is refused before its fields
  // are read.
  if (sa.sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT), false;
  *out = Endpoint::FromSockaddr(sa);
  return true;
}

bool PeerEndpoint(SOCKET s, Endpoint* out) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (GetPeerName(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  if (sa.sin_family != AF_INET) return Fail(WSAEAFNOSUPPORT), false;
  *out = Endpoint::FromSockaddr(sa);
  return true;
}

SOCKET ListenTcp(const Endpoint& at, int backlog) {
  SOCKET s = Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  sockaddr_in sa = at.ToSockaddr();
  // SO_REUSEADDR has to be set before Bind. It lets a restarted server take its port while old
  // connections are still in TIME_WAIT.
  if (SetReuseAddr(s, true) != 0 || Bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      Listen(s, backlog) != 0) {
    // CloseSocket can store an error of its own, so the real cause is saved and put back.
    int e = LastError();
    CloseSocket(s);
    t_lastError = e;
    return INVALID_SOCKET;
  }
  return s;
}

// The caller owns the returned socket, which is in blocking mode. After a failed connection no
// descriptor stays open, and LastError gives the reason Connect failed.
SOCKET ConnectTcp(const Endpoint& to) {
  SOCKET s = Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return INVALID_SOCKET;
  sockaddr_in sa = to.ToSockaddr();
  if (Connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    int e = LastError();
    CloseSocket(s);
    t_lastError = e;
    return INVALID_SOCKET;
  }
  return s;
}

}  // namespace plat::net
