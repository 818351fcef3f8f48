// The HTTP module: the plain listener of http_listener.h on a socket of its own, with a fixed set
// of threads serving the accepted connections (http_connection.h). It links nothing of the
// instrument; the instrument loads it when its web server first starts.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "webcom/http/http_connection.h"
#include "webcom/http/http_listener.h"

namespace http_module {

using zorvic_http::sListen;

// Accepted connections no thread has taken yet; beyond this many a new one is closed at once.
constexpr size_t kMaxWaitingConnections = 256;

// Whoever takes an entry off the queue owns its socket: ServeConnection closes it, or the
// listener's destructor does for entries never taken.
struct sAccepted {
  int fd;
  std::string remoteAddr;
  std::chrono::steady_clock::time_point at;
};

// The numeric form avoids a reverse name lookup, which could stall the accepting thread. On
// failure the address is empty, and the handler's peer check gets that empty text.
std::string NumericAddress(const sockaddr_storage& at, socklen_t size) {
  char host[NI_MAXHOST] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&at), size, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return {};
  return host;
}

// A listening socket on `bind`:`port` (0: a free one); -1 when there is none.
int OpenListeningSocket(const std::string& bind, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // With a null host, AI_PASSIVE yields the wildcard address, so an empty `bind` listens on all
  // interfaces.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(bind.empty() ? nullptr : bind.c_str(), service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  // Candidates are tried in order until one both binds and listens; a failed one resets fd to -1,
  // which keeps the loop going.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

// One thread accepts and queues connections; a fixed set of workers takes them in arrival order.
// The queue and the stopping flag are guarded by lock_, while the stop descriptor wakes threads
// blocked in poll.
class cListener final : public zorvic_http::Listener {
 public:
  explicit cListener(zorvic_http::Handler* handler) : handler_(handler) {}
  ~cListener() override {
    if (stopFd_ >= 0) {
      const uint64_t one = 1;
      // Nobody reads the eventfd, so this single write leaves it readable for every polling thread
      // at once.
      [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    }
    {
      // Setting the flag under the lock keeps a worker from missing the wake-up between testing
      // its condition and going to sleep.
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& t : workers_) t.join();
    // With all threads joined, the queue needs no lock, and the descriptors they polled can be
    // closed.
    for (const auto& a : waiting_) ::close(a.fd);
    if (listenFd_ >= 0) ::close(listenFd_);
    if (stopFd_ >= 0) ::close(stopFd_);
  }

  bool Listen(const sListen& how, std::string* problem) {
    how_ = how;
    if (how_.threads < 1) how_.threads = 1;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    listenFd_ = OpenListeningSocket(how.bind, how.port);
    sockaddr_storage at{};
    socklen_t size = sizeof at;
    // getsockname tells the port really bound, which matters when port 0 was asked for. A failure
    // here returns before any thread starts and leaves open descriptors to the destructor.
    if (stopFd_ < 0 || listenFd_ < 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
      if (problem) *problem = "web server: cannot listen on " + how.bind + ":" + std::to_string(how.port);
      return false;
    }
    port_ = at.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(at).sin6_port)
                                     : ntohs(reinterpret_cast<const sockaddr_in&>(at).sin_port);
    // Threads start last because they read how_ and both descriptors without a lock.
    for (int i = 0; i < how_.threads; ++i) workers_.emplace_back([this] { Work(); });
    acceptor_ = std::thread([this] { Accept(); });
    return true;
  }

  int32_t Port() const override { return port_; }

 private:
  void Accept() {
    for (;;) {
      pollfd wait[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      // An interrupted poll leaves both revents at zero, so the loop simply polls again.
      if (::poll(wait, 2, -1) < 0 && errno != EINTR) return;
      if (wait[1].revents) return;
      if (!(wait[0].revents & POLLIN)) continue;
      sockaddr_storage at{};
      socklen_t size = sizeof at;
      const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&at), &size, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::unique_lock<std::mutex> hold(lock_);
      // With 256 connections waiting, the next one is closed without an answer, which bounds the
      // descriptors held by the queue.
      if (waiting_.size() >= kMaxWaitingConnections) {
        hold.unlock();
        ::close(fd);
        continue;
      }
      // The time is taken here so that waiting for a worker counts against the first header's
      // deadline.
      waiting_.push_back({fd, NumericAddress(at, size), std::chrono::steady_clock::now()});
      hold.unlock();
      wake_.notify_one();
    }
  }

  void Work() {
    for (;;) {
      sAccepted next;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
        // Stopping wins over queued work: connections still waiting are not served.
        if (stopping_) return;
        next = std::move(waiting_.front());
        waiting_.pop_front();
      }
      // Runs outside the lock and returns only when the connection has ended, so with 4 threads at
      // most 4 connections are served at once.
      zorvic_http::ServeConnection(next.fd, next.remoteAddr, next.at, *handler_, how_, stopFd_);
    }
  }

  zorvic_http::Handler* handler_;
  sListen how_;
  int listenFd_ = -1;
  int stopFd_ = -1;  // readable once the listener stops
  int32_t port_ = 0;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<sAccepted> waiting_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace http_module

extern "C" __attribute__((visibility("default"))) zorvic_http::Listener* vantor_http_listen(
    zorvic_http::Handler* handler, const zorvic_http::sListen* how, std::string* problem) {
  if (!handler || !how) return nullptr;
  auto listener = std::make_unique<http_module::cListener>(handler);
  // On failure the unique_ptr deletes the half-opened listener; on success the caller takes
  // ownership and stops serving by deleting it.
  if (!listener->Listen(*how, problem)) return nullptr;
  return listener.release();
}

// The entry's type is the one the instrument looks up.
static_assert(std::is_same_v<decltype(&vantor_http_listen), zorvic_http::ListenEntry>);
