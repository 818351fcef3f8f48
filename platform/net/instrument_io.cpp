/*
 * Turns instrument addresses into open descriptors and exchanges lines of text over them. Sessions
 * sit in one table under a mutex; the calls that transfer text copy a session out first, so a slow
 * peer does not hold up the other sessions. A LAN session is a TCP connection to a gateway, which
 * is set up when the session opens and needs "++" commands to read, clear or release the
 * instrument, while a serial session sends none. The session number from opening is used for every
 * later call until the close releases the descriptor.
 */
#include "platform/net/instrument_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/net/socket.h"
#include "platform/os/config.h"

namespace plat::instio {
namespace {

constexpr int32_t kDefaultTimeoutMs = 5000;
constexpr std::string_view kLanPrefix = "lan[";
constexpr std::string_view kBusSuffix = "]:kvib,";
constexpr std::string_view kSerialPrefix = "COM";
constexpr int32_t kLastSerialPort = 9;

struct sSession {
  int fd = -1;
  bool serial = false;
  int32_t timeoutMs = kDefaultTimeoutMs;
};

std::mutex g_lock;
std::map<int32_t, sSession> g_sessions;
int32_t g_next = 1;

// Hands out a copy, so the caller can wait on the descriptor without the lock. A time-out changed
// meanwhile takes effect from the next call.
bool Find(int32_t session, sSession* out) {
  std::lock_guard<std::mutex> lock(g_lock);
  const auto it = g_sessions.find(session);
  if (it == g_sessions.end()) return false;
  *out = it->second;
  return true;
}

// A whole number of at most `digits` digits, nothing else.
bool ParseNumber(std::string_view text, size_t digits, int32_t* out) {
  // The length limit also rules out overflow: callers allow 1 or 2 digits, so the value is at most
  // 99.
  if (text.empty() || text.size() > digits) return false;
  int32_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}

// MSG_NOSIGNAL makes a vanished peer an error instead of a SIGPIPE that would end the process.
// Either call may take only part of the text, so the loop drops what was taken and sends the rest.
bool SendAll(const sSession& s, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = s.serial ? ::write(s.fd, text.data(), text.size())
                               : ::send(s.fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// One line: up to the line feed, the rest past `size` - 1 bytes dropped. False when the peer
// closes or stays silent past the time-out before the line feed.
bool ReadLine(const sSession& s, char* reply, size_t size) {
  size_t kept = 0;
  for (;;) {
    // The time-out starts afresh for each byte, so it limits silence and not the time for the
    // whole line.
    pollfd p{s.fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, s.timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c;
    const ssize_t n = ::read(s.fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') break;
    // One place stays free for the NUL: with size 4, the line "12345" is kept as "123". The rest
    // is still read, or it would turn up at the start of the next reply.
    if (kept + 1 < size) reply[kept++] = c;
  }
  reply[kept] = '\0';
  return true;
}

// A blocking TCP connection to a host name or dotted address; -1 when it cannot be made.
int ConnectTo(const std::string& host, int32_t port) {
  uint32_t address = 0;
  if (plat::net::Resolve(host, &address) != 0) return -1;
  const plat::net::SOCKET s = plat::net::ConnectTcp({address, static_cast<uint16_t>(port)});
  return s == plat::net::INVALID_SOCKET ? -1 : s;
}

int OpenSerial(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B9600);
    t.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

std::string SerialPath(int32_t port) {
  return plat::config::Get("instruments.com" + std::to_string(port),
                           "/dev/ttyS" + std::to_string(port - 1));
}

int32_t Register(const sSession& s) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Numbers start at 1, which leaves 0 free as the failure result of OpenSession.
  const int32_t id = g_next++;
  g_sessions[id] = s;
  return id;
}

}  // namespace

bool ParseInstrumentAddress(const char* address, sInstrumentAddress* out) {
  if (!address || !out) return false;
  const std::string_view a = address;
  if (a.substr(0, kSerialPrefix.size()) == kSerialPrefix) {
    int32_t port = 0;
    if (!ParseNumber(a.substr(kSerialPrefix.size()), 1, &port) || port < 1 ||
        port > kLastSerialPort)
      return false;
    *out = sInstrumentAddress{true, SerialPath(port), 0};
    return true;
  }
  if (a.substr(0, kLanPrefix.size()) != kLanPrefix) return false;
  // In "lan[gw]:kvib,7" the suffix is found at 6, so the host is the two characters from 4, "gw",
  // and the bus number is the text from 13, "7".
  const size_t close = a.find(kBusSuffix);
  if (close == std::string_view::npos || close == kLanPrefix.size()) return false;
  const std::string_view host = a.substr(kLanPrefix.size(), close - kLanPrefix.size());
  if (host.find_first_of(" \t[]") != std::string_view::npos) return false;
  int32_t bus = 0;
  if (!ParseNumber(a.substr(close + kBusSuffix.size()), 2, &bus) || bus > kLastBusAddress)
    return false;
  *out = sInstrumentAddress{false, std::string(host), bus};
  return true;
}

int32_t OpenSession(const char* address) {
  sInstrumentAddress a;
  if (!ParseInstrumentAddress(address, &a)) return 0;
  sSession s;
  s.serial = a.serial;
  if (a.serial) {
    s.fd = OpenSerial(a.host);
  } else {
    const auto port = plat::config::GetInt("instruments.gateway_port", kDefaultGatewayPort);
    // A port outside 1 to 65535 leaves fd at -1, so the open fails below without trying a
    // connection.
    if (port > 0 && port <= 65535) s.fd = ConnectTo(a.host, static_cast<int32_t>(port));
  }
  if (s.fd < 0) return 0;
  // Automatic reads are switched off, which is why Prompt asks for each reply with "++read eoi".
  // The descriptor is not in the table yet, so a failure here has to close it.
  if (!a.serial && !SendAll(s, "++mode 1\n++auto 0\n++addr " + std::to_string(a.busAddress) + "\n")) {
    ::close(s.fd);
    return 0;
  }
  return Register(s);
}

int32_t CloseSession(int32_t session) {
  sSession s;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    const auto it = g_sessions.find(session);
    if (it == g_sessions.end()) return -1;
    s = it->second;
    // Taking the entry out under the lock means only one caller gets to close the descriptor; a
    // second close finds nothing and returns -1.
    g_sessions.erase(it);
  }
  ::close(s.fd);
  return 0;
}

int32_t SetSessionTimeout(int32_t session, int32_t milliseconds) {
  std::lock_guard<std::mutex> lock(g_lock);
  const auto it = g_sessions.find(session);
  if (it == g_sessions.end() || milliseconds < 0) return -1;
  it->second.timeoutMs = milliseconds;
  return 0;
}

int32_t WriteText(int32_t session, const char* text) {
  sSession s;
  if (!text || !Find(session, &s)) return -1;
  return SendAll(s, text) ? 0 : -1;
}

int32_t Prompt(int32_t session, const char* query, char* reply, size_t size) {
  if (!reply || size == 0) return -1;
  reply[0] = '\0';
  sSession s;
  if (!query || !Find(session, &s)) return -1;
  if (!SendAll(s, query)) return -1;
  if (!s.serial && !SendAll(s, "++read eoi\n")) return -1;
  if (ReadLine(s, reply, size)) return 0;
  // A read that fails part-way has already put bytes into the buffer, so it is emptied again.
  reply[0] = '\0';
  return -1;
}

int32_t ClearDevice(int32_t session) {
  sSession s;
  if (!Find(session, &s)) return -1;
  return s.serial || SendAll(s, "++clr\n") ? 0 : -1;
}

int32_t GoToLocal(int32_t session) {
  sSession s;
  if (!Find(session, &s)) return -1;
  return s.serial || SendAll(s, "++loc\n") ? 0 : -1;
}

bool SetSerialStopBits(const char* port, int32_t stopBits) {
  sInstrumentAddress a;
  if (stopBits != 1 && stopBits != 2) return false;
  if (!ParseInstrumentAddress(port, &a) || !a.serial) return false;
  // Opens the port apart from any session. O_NONBLOCK keeps the open from waiting for a carrier
  // signal.
  const int fd = ::open(a.host.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  bool done = ::tcgetattr(fd, &t) == 0;
  if (done) {
    if (stopBits == 2)
      t.c_cflag |= CSTOPB;
    else
      t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    done = ::tcsetattr(fd, TCSANOW, &t) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace plat::instio
