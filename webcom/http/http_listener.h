// The web server's HTTP side, seen from the instrument: plain requests and responses, and a
// listener that serves them on a socket. It lives in a module of its own (`vantor_http`, loaded
// when the web server first starts, webcom/http_loader.h), so that a run without the web part
// never loads the server.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zorvic_http {

struct sRequest {
  std::string method;  // "GET" or "POST"
  std::string path;    // decoded
  std::string remoteAddr;
  std::string cookie;                         // the Cookie header ("" without one)
  std::map<std::string, std::string> params;  // query and form fields, the first of each name
};

struct sResponse {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;
};

// What answers the requests. Called on the listener's threads, several at once.
class Handler {
 public:
  virtual ~Handler() = default;
  // False: the peer gets 403 before its request is looked at.
  virtual bool PeerAllowed(const std::string& remoteAddr) = 0;
  // Every GET and POST, whatever its path.
  virtual void Serve(const sRequest& request, sResponse& response) = 0;
};

struct sListen {
  std::string bind;  // the address to listen on
  int port = 0;      // 0: a free port
  size_t maxBodyBytes = 0;
  int threads = 1;
  std::string refusedText;  // the body of the 403 for a peer the handler does not allow
  // How long a connection may stay silent while its request's header arrives, and while it waits
  // for the next request on a kept-alive connection: a silent peer lets its thread go after it.
  int headerSeconds = 2;
  // A request with more header lines is answered 400.
  size_t maxHeaders = 100;
};

// A serving listener. Deleting it stops serving and waits for its threads.
class Listener {
 public:
  virtual ~Listener() = default;
  virtual int32_t Port() const = 0;
};

// The module's entry, found by name: listens for `handler` (which must outlive the listener);
// null, with the reason in *problem, when it cannot.
using ListenEntry = Listener* (*)(Handler* handler, const sListen* how, std::string* problem);
inline constexpr const char* kListenEntryName = "vantor_http_listen";

}  // namespace zorvic_http
