// The HTTP module: cpp-httplib behind the plain listener of http_listener.h. It links nothing of
// the instrument; the instrument loads it when its web server first starts.
#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "webcom/http/http_listener.h"

namespace http_module {

using zorvic_http::sListen;
using zorvic_http::sRequest;
using zorvic_http::sResponse;

sRequest PlainRequest(const httplib::Request& req) {
  sRequest plain;
  plain.method = req.method;
  plain.path = req.path;
  plain.remoteAddr = req.remote_addr;
  plain.cookie = req.get_header_value("Cookie");
  for (const auto& [name, value] : req.params) plain.params.emplace(name, value);
  return plain;
}

constexpr int kBadRequest = 400;

// Why a request is refused before it is served: more header lines than `maxHeaders`, or
// Content-Length headers that disagree (which length the body has would be a guess, and a peer
// behind another reader could smuggle a second request in it). Null when it is sound.
const char* Malformed(const httplib::Request& req, size_t maxHeaders) {
  if (req.headers.size() > maxHeaders) return "too many header lines\n";
  const auto lengths = req.headers.equal_range("Content-Length");
  for (auto it = lengths.first; it != lengths.second; ++it)
    if (it->second != lengths.first->second) return "conflicting Content-Length headers\n";
  return nullptr;
}

void Send(const sResponse& plain, httplib::Response& res) {
  res.status = plain.status;
  for (const auto& [name, value] : plain.headers) res.set_header(name, value);
  res.set_content(plain.body, plain.contentType);
}

class cListener final : public zorvic_http::Listener {
 public:
  explicit cListener(zorvic_http::Handler* handler) : handler_(handler) {}
  ~cListener() override {
    http_.stop();
    if (thread_.joinable()) thread_.join();
  }

  bool Listen(const sListen& how, std::string* problem) {
    const int threads = how.threads > 0 ? how.threads : 1;
    http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_.set_payload_max_length(how.maxBodyBytes);
    http_.set_read_timeout(how.headerSeconds, 0);
    http_.set_keep_alive_timeout(how.headerSeconds);
    const std::string refused = how.refusedText;
    const size_t maxHeaders = how.maxHeaders;
    http_.set_pre_routing_handler([this, refused, maxHeaders](const httplib::Request& req,
                                                              httplib::Response& res) {
      if (!handler_->PeerAllowed(req.remote_addr)) {
        res.status = 403;
        res.set_content(refused, "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (const char* why = Malformed(req, maxHeaders)) {
        res.status = kBadRequest;
        res.set_content(why, "text/plain");
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    auto serve = [this](const httplib::Request& req, httplib::Response& res) {
      sResponse plain;
      handler_->Serve(PlainRequest(req), plain);
      Send(plain, res);
    };
    http_.Get(".*", serve);
    http_.Post(".*", serve);
    if (how.port == 0) {
      port_ = http_.bind_to_any_port(how.bind);
    } else {
      port_ = http_.bind_to_port(how.bind, how.port) ? how.port : -1;
    }
    if (port_ <= 0) {
      if (problem) *problem = "web server: cannot listen on " + how.bind + ":" + std::to_string(how.port);
      return false;
    }
    thread_ = std::thread([this] {
      http_.listen_after_bind();
      ended_ = true;
    });
    // A stop asked before the server loop runs would be lost: it is running when this returns.
    while (!http_.is_running() && !ended_) std::this_thread::yield();
    return true;
  }

  int32_t Port() const override { return port_; }

 private:
  zorvic_http::Handler* handler_;
  httplib::Server http_;
  std::thread thread_;
  int32_t port_ = 0;
  std::atomic<bool> ended_{false};
};

}  // namespace http_module

extern "C" __attribute__((visibility("default"))) zorvic_http::Listener* vantor_http_listen(
    zorvic_http::Handler* handler, const zorvic_http::sListen* how, std::string* problem) {
  if (!handler || !how) return nullptr;
  auto listener = std::make_unique<http_module::cListener>(handler);
  if (!listener->Listen(*how, problem)) return nullptr;
  return listener.release();
}

// The entry's type is the one the instrument looks up.
static_assert(std::is_same_v<decltype(&vantor_http_listen), zorvic_http::ListenEntry>);
