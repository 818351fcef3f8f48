/*
 * Carries one request to the simulated instrument and brings back its answer, over a Unix stream
 * socket opened for that call alone. The request goes out whole, then bytes gather until a line
 * feed ends the reply line. Only a reply with a known head leads to a second read, whose length
 * the line itself gives. No state outlives a call.
 */
#include "sim/sim_control_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/root.h"

namespace sim {
namespace {

// The replies whose bytes follow them: a screen picture, a text.
constexpr const char* kPayloadReplies[] = {"ok png ", "ok text "};
constexpr size_t kMaxReplyLine = 65536;
constexpr size_t kMaxPayload = 64u << 20;

// Owns one descriptor, so every return closes the socket; copying is deleted because two owners
// would close it twice.
class cFd {
 public:
  explicit cFd(int fd) : fd_(fd) {}
  ~cFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  cFd(const cFd&) = delete;
  cFd& operator=(const cFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string SimControlSocketPath() { return plat::RootPath("run/sim.sock"); }

bool SimControlRequest(const std::string& socketPath, const std::string& line, std::string& reply,
                       std::vector<uint8_t>& payload, std::string& error) {
  reply.clear();
  payload.clear();
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Equal length is refused too, since the copy below includes the terminating null.
  if (socketPath.size() >= sizeof a.sun_path) {
    error = socketPath + ": the path is too long for a socket";
    return false;
  }
  std::memcpy(a.sun_path, socketPath.c_str(), socketPath.size() + 1);
  cFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0 || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    error = socketPath + ": " + std::strerror(errno) + " (is a simulated instrument running?)";
    return false;
  }
  const std::string request = line + "\n";
  for (size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = socketPath + ": " + std::strerror(errno);
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  // The reply line, then what it announces.
  std::string in;
  char buffer[4096];
  size_t eol = std::string::npos;
  while ((eol = in.find('\n')) == std::string::npos && in.size() < kMaxReplyLine) {
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    in.append(buffer, static_cast<size_t>(n));
  }
  if (eol == std::string::npos) {
    error = "the simulated instrument's reply was cut short";
    return false;
  }
  reply = in.substr(0, eol);
  const char* announced = nullptr;
  for (const char* head : kPayloadReplies)
    if (reply.rfind(head, 0) == 0) announced = head;
  if (announced == nullptr) return true;
  const unsigned long long size = std::strtoull(reply.c_str() + std::strlen(announced), nullptr, 10);
  // Zero is also what strtoull gives when no digits follow the head. The error drops "ok ", so "ok
  // png 0" reads "announced png 0".
  if (size == 0 || size > kMaxPayload) {
    error = "the simulated instrument announced " + reply.substr(3);
    return false;
  }
  // The last recv may have run past the line feed: for "ok png 5" eol is 8, and payload begins
  // with whatever arrived from index 9.
  payload.assign(in.begin() + static_cast<std::ptrdiff_t>(eol) + 1, in.end());
  while (payload.size() < size) {
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    payload.insert(payload.end(), buffer, buffer + n);
  }
  if (payload.size() != size) {
    // Compares pointers, so the png head must stay first in kPayloadReplies.
    error = announced == kPayloadReplies[0] ? "the screen's bytes were cut short"
                                            : "the reply's bytes were cut short";
    return false;
  }
  return true;
}

}  // namespace sim
