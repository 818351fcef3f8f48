#include "webcom/http/http_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "webcom/http/http_request_head.h"

namespace zorvic_http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStatusContinue = 100;
constexpr int kStatusForbidden = 403;
constexpr int kStatusMethodNotAllowed = 405;
constexpr int kStatusRequestTimeout = 408;
constexpr int kStatusPayloadTooLarge = 413;

// A head longer than this is refused (the header-line bound alone would let a few huge lines in).
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kReadChunkBytes = 16 * 1024;
// A peer that takes none of an answer for this long is dropped.
constexpr int kWriteStallMs = 10000;
// A kept-alive connection is closed after this many requests, so that one peer cannot keep a
// thread for ever with a steady trickle of requests.
constexpr int kMaxRequestsPerConnection = 100;
// A body must come at least this fast once its head is in.
constexpr size_t kMinBodyBytesPerSecond = 16 * 1024;
// After a refusal what the peer still sends is read and dropped for a while before the close: a
// close with unread bytes resets the connection, and the peer might lose the answer with it.
constexpr int kLingerMs = 1000;
constexpr int kLingerQuietMs = 200;
constexpr size_t kLingerBytes = 4u << 20;

enum class eRead { kData, kClosed, kTimedOut, kStopped };

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until `fd` has bytes, before `deadline`, and appends what came to `buf`. Past the
// deadline, bytes already there are still taken: a request that waited for a thread is served.
eRead ReadSome(int fd, int stopFd, Clock::time_point deadline, std::string& buf) {
  for (;;) {
    const int left = MillisecondsUntil(deadline);
    pollfd wait[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = ::poll(wait, 2, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return eRead::kClosed;
    if (ready == 0) return eRead::kTimedOut;
    if (wait[1].revents) return eRead::kStopped;
    char chunk[kReadChunkBytes];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) return eRead::kClosed;
    buf.append(chunk, static_cast<size_t>(got));
    return eRead::kData;
  }
}

bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd wait{fd, POLLOUT, 0};
    const int ready = ::poll(&wait, 1, kWriteStallMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "";
  }
}

// The whole answer: status line, headers, and unless `headOnly` the body.
std::string Answer(const sResponse& res, bool keepAlive, bool headOnly) {
  std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) + "\r\n";
  out += "Content-Type: " + res.contentType + "\r\n";
  out += "Content-Length: " + std::to_string(res.body.size()) + "\r\n";
  for (const auto& [name, value] : res.headers) out += name + ": " + value + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  if (!headOnly) out += res.body;
  return out;
}

// Reads and drops what the peer still sends, briefly, after a refusal (see kLingerMs).
void Linger(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto until = Clock::now() + std::chrono::milliseconds(kLingerMs);
  size_t dropped = 0;
  while (dropped < kLingerBytes) {
    const int left = MillisecondsUntil(until);
    if (left == 0) break;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, left < kLingerQuietMs ? left : kLingerQuietMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[kReadChunkBytes];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) break;
    dropped += static_cast<size_t>(got);
  }
}

// Answers `status` with `text` and ends the connection.
void Refuse(int fd, int status, const std::string& text, std::vector<std::pair<std::string, std::string>> headers = {}) {
  sResponse res;
  res.status = status;
  res.body = text;
  res.headers = std::move(headers);
  if (SendAll(fd, Answer(res, false, false))) Linger(fd);
}

bool Stopping(int stopFd) {
  pollfd wait{stopFd, POLLIN, 0};
  return ::poll(&wait, 1, 0) > 0;
}

// Reads the next head into `buf` (which may already hold some of it) and returns where it ends,
// or npos when the connection is to end (answered already where an answer is due).
size_t ReadHead(int fd, int stopFd, Clock::time_point deadline, std::string& buf) {
  for (;;) {
    const size_t end = HeadEnd(buf);
    if (end != std::string::npos && end <= kMaxHeadBytes) return end;
    if (buf.size() > kMaxHeadBytes) {
      Refuse(fd, kStatusBadRequest, "request header too large\n");
      return std::string::npos;
    }
    switch (ReadSome(fd, stopFd, deadline, buf)) {
      case eRead::kData:
        continue;
      case eRead::kTimedOut:
        // Silence between requests ends the connection quietly; half a head gets its answer.
        if (buf.find_first_not_of("\r\n") != std::string::npos)
          Refuse(fd, kStatusRequestTimeout, "the request's header did not come in time\n");
        return std::string::npos;
      default:
        return std::string::npos;
    }
  }
}

}  // namespace

void ServeConnection(int fd, const std::string& remoteAddr, Clock::time_point acceptedAt, Handler& handler,
                     const sListen& how, int stopFd) {
  std::string buf;
  Clock::time_point waitFrom = acceptedAt;
  for (int served = 0; served < kMaxRequestsPerConnection; ++served) {
    const size_t end = ReadHead(fd, stopFd, waitFrom + std::chrono::seconds(how.headerSeconds), buf);
    if (end == std::string::npos) break;
    const auto headDone = Clock::now();
    sRequestHead head;
    const sHeadVerdict verdict = ParseRequestHead(std::string_view(buf).substr(0, end), how.maxHeaders, &head);
    if (verdict.status) {
      Refuse(fd, verdict.status, verdict.why);
      break;
    }
    buf.erase(0, end);
    if (!handler.PeerAllowed(remoteAddr)) {
      Refuse(fd, kStatusForbidden, how.refusedText);
      break;
    }
    const bool headOnly = head.method == "HEAD";
    if (head.method != "GET" && head.method != "POST" && !headOnly) {
      Refuse(fd, kStatusMethodNotAllowed, "GET, HEAD and POST only\n", {{"Allow", "GET, HEAD, POST"}});
      break;
    }
    sRequest req;
    std::string path;
    std::string query;
    if (!SplitTarget(head.target, &path, &query)) {
      Refuse(fd, kStatusBadRequest, "malformed request target\n");
      break;
    }
    req.path = DecodePercent(path, false);
    if (req.path.find('\0') != std::string::npos) {
      Refuse(fd, kStatusBadRequest, "malformed request target\n");
      break;
    }
    if (head.contentLength > how.maxBodyBytes) {
      Refuse(fd, kStatusPayloadTooLarge, "request body too large\n");
      break;
    }
    if (head.expectsContinue && buf.size() < head.contentLength &&
        !SendAll(fd, "HTTP/1.1 " + std::to_string(kStatusContinue) + " " + Reason(kStatusContinue) + "\r\n\r\n"))
      break;
    const auto bodyDeadline = headDone + std::chrono::seconds(how.headerSeconds) +
                              std::chrono::milliseconds(head.contentLength * 1000 / kMinBodyBytesPerSecond);
    eRead read = eRead::kData;
    while (buf.size() < head.contentLength && read == eRead::kData) read = ReadSome(fd, stopFd, bodyDeadline, buf);
    if (buf.size() < head.contentLength) {
      if (read == eRead::kTimedOut) Refuse(fd, kStatusRequestTimeout, "the request's body did not come in time\n");
      break;
    }
    const std::string body = buf.substr(0, head.contentLength);
    buf.erase(0, head.contentLength);

    req.method = headOnly ? "GET" : head.method;
    req.remoteAddr = remoteAddr;
    req.cookie = head.Header("Cookie");
    AddFields(query, req.params);
    if (head.method == "POST" && StartsWithNoCase(head.Header("Content-Type"), "application/x-www-form-urlencoded"))
      AddFields(body, req.params);
    sResponse res;
    handler.Serve(req, res);
    const bool keepAlive = head.keepAlive && served + 1 < kMaxRequestsPerConnection && !Stopping(stopFd);
    if (!SendAll(fd, Answer(res, keepAlive, headOnly)) || !keepAlive) break;
    waitFrom = Clock::now();
  }
  ::close(fd);
}

}  // namespace zorvic_http
