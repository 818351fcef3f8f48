// Test support for the LAN driver: a small instrument that reads program messages from every
// connection's stream and answers a handful of commands, and a TCP client with bounded waits.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/socket.h"
#include "remote/lan/inet_dr.h"
#include "remote/lang/pxl_memmgr.h"

namespace lan_test {

// Upper bound of every wait for the server: it only ends a hung test. Sanitized builds on a loaded
// machine push a 100 kB message through the parser slowly, so the bound is generous.
constexpr int kBoundMs = 60000;

using namespace plat::net;
constexpr uint32_t kLoopback = 0x7F000001;

// A TCP client on 127.0.0.1. Every read waits for socket events with a bound (no sleeping).
class Client {
 public:
  explicit Client(int port) {
    s_ = ConnectTcp({kLoopback, static_cast<uint16_t>(port)});
    EXPECT_NE(s_, INVALID_SOCKET) << "connect to port " << port;
  }
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  SOCKET socket() const { return s_; }
  void Close() {
    if (s_ != INVALID_SOCKET) CloseSocket(s_);
    s_ = INVALID_SOCKET;
  }
  // Closes with a reset instead of an orderly end.
  void Abort() {
    linger l{1, 0};
    SetSockOpt(s_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
  }
  bool Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      int n = plat::net::Send(s_, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads what arrives until `done(received)` holds, the peer closes, or `ms` pass without it.
  template <class Pred>
  std::string ReadUntil(Pred done, int ms = kBoundMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done(buf_)) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) break;
      SocketSet rd;
      rd.Add(s_);
      if (Select(&rd, nullptr, nullptr, left) <= 0) break;
      char tmp[65536];
      int n = Recv(s_, tmp, sizeof tmp);
      if (n <= 0) {
        eof_ = true;
        break;
      }
      buf_.append(tmp, static_cast<size_t>(n));
    }
    std::string out;
    out.swap(buf_);
    return out;
  }
  // Everything up to and including `marker` (the rest stays for the next read).
  std::string ReadThrough(const std::string& marker, int ms = kBoundMs) {
    std::string all = ReadUntil([&](const std::string& b) { return b.find(marker) != std::string::npos; }, ms);
    auto at = all.find(marker);
    if (at == std::string::npos) return all;
    buf_ = all.substr(at + marker.size());
    return all.substr(0, at + marker.size());
  }
  std::string ReadExactly(size_t n, int ms = kBoundMs) {
    std::string all = ReadUntil([&](const std::string& b) { return b.size() >= n; }, ms);
    if (all.size() > n) {
      buf_ = all.substr(n);
      all.resize(n);
    }
    return all;
  }
  std::string ReadLine(int ms = kBoundMs) { return ReadThrough("\n", ms); }
  // True when the server closes the connection within `ms` (data before the end is dropped).
  bool WaitClosed(int ms = kBoundMs) {
    ReadUntil([](const std::string&) { return false; }, ms);
    return eof_;
  }
  // Whatever arrives within `ms` (used only where nothing is expected).
  std::string Drain(int ms) {
    return ReadUntil([](const std::string&) { return false; }, ms);
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
  std::string buf_;
  bool eof_ = false;
};

// The instrument side: one reader thread per connection runs a tiny command set.
//   *IDN?            -> "VANTOR,FAKE,0,1.00"
//   TEXT? <text>     -> <text> (bytes as received)
//   BLOCK? <n>       -> definite-length block of n bytes, every byte value in turn
//   LONG? <n>        -> n bytes 'x'
//   LINES?           -> "A\nB";  CR?  -> "\r"
//   SRE <n>, SRQ <n>, CLS <n>  -> service-request enable, set / clear status bits
//   SYST:ERR?        -> the oldest error, or 0,"No error"
// Anything else is an undefined header (-113); a message over 100000 bytes is -223.
class Instrument {
 public:
  struct Session {
    sInetDriverHandle* h = nullptr;
    std::thread reader;
    std::mutex m;
    bool closed = false;
    std::vector<std::string> errors;
    std::vector<std::string> messages;
  };

  Instrument() : mm_(pxl_create_memmgr(0, 0, 0, 0)) {}
  ~Instrument() {
    Stop();
    mm_->destroy(mm_);
  }

  // Starts a server on a free port of 127.0.0.1 (bind from the configuration, port 0).
  bool Start(bool telnet, pxl_memmgr* mm = nullptr) {
    int32_t st = 0;
    server_ = telsock_startServer(telnet, 0, -1, 1, mm ? mm : mm_, &OnConnect,
                                  reinterpret_cast<intptr_t>(this), &st);
    status_ = st;
    if (!server_) return false;
    port_ = telsock_serverPort(server_);
    return port_ != 0;
  }
  void StopServer() {
    if (server_) telsock_stopServer(server_);
    server_ = nullptr;
  }
  void Stop() {
    StopServer();
    std::vector<std::shared_ptr<Session>> all;
    {
      std::lock_guard g(m_);
      all = sessions_;
    }
    for (auto& s : all) {
      {
        std::lock_guard g(s->m);
        if (!s->closed) pxl_stream_control(s->h, ioc_eof_terminate);
      }
      if (s->reader.joinable()) s->reader.join();
    }
  }

  int port() const { return port_; }
  int32_t status() const { return status_; }
  sInetServer* server() const { return server_; }
  int connects() const { return connects_; }
  int disconnects() const { return disconnects_; }
  int deviceClears() const { return dcas_; }
  int closedSessions() const { return closed_; }

  // Waits (bounded) until `n` connections have been handed over.
  std::shared_ptr<Session> WaitSession(int n, int ms = kBoundMs) {
    std::unique_lock l(m_);
    cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return static_cast<int>(sessions_.size()) >= n; });
    return static_cast<int>(sessions_.size()) >= n ? sessions_[n - 1] : nullptr;
  }
  // Waits (bounded) until `n` sessions have ended and closed their handles.
  bool WaitClosedSessions(int n, int ms = kBoundMs) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return closed_ >= n; });
  }
  bool WaitDeviceClears(int n, int ms = kBoundMs) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return dcas_ >= n; });
  }

 private:
  static int32_t OnConnect(sInetDriverHandle* h, int32_t connected, intptr_t user) {
    auto* self = reinterpret_cast<Instrument*>(user);
    std::lock_guard g(self->m_);
    if (!connected) {
      ++self->disconnects_;
      self->cv_.notify_all();
      return 0;
    }
    ++self->connects_;
    auto s = std::make_shared<Session>();
    s->h = h;
    self->sessions_.push_back(s);
    h->registerFunction(h, "DCASNotify", reinterpret_cast<pxl_fn>(&OnDeviceClear), user);
    s->reader = std::thread([self, s] { self->Run(s); });
    self->cv_.notify_all();
    return 0;
  }
  static void OnDeviceClear(intptr_t user) {
    auto* self = reinterpret_cast<Instrument*>(user);
    std::lock_guard g(self->m_);
    ++self->dcas_;
    self->cv_.notify_all();
  }

  static void Reply(pxl_stream* s, const std::string& text) {
    pxl_stream_control(s, ioc_valid_query);
    if (!text.empty()) pxl_put_block(s, text.data(), static_cast<int32_t>(text.size()));
    pxl_stream_control(s, ioc_eom_parsed);
    pxl_put_char(s, PXL_CODE_END);
  }

  void Execute(Session& session, pxl_stream* s, std::string msg) {
    while (!msg.empty() && (msg.back() == '\r' || msg.back() == ' ')) msg.pop_back();
    session.messages.push_back(msg);
    auto arg = [&](size_t at) { return msg.size() > at ? msg.substr(at) : std::string(); };
    auto num = [&](size_t at) { return std::atoi(arg(at).c_str()); };
    if (msg == "*IDN?") {
      Reply(s, "VANTOR,FAKE,0,1.00");
    } else if (msg.rfind("TEXT? ", 0) == 0) {
      Reply(s, arg(6));
    } else if (msg.rfind("BLOCK? ", 0) == 0) {
      int n = num(7);
      std::string digits = std::to_string(n);
      std::string block = "#" + std::to_string(digits.size()) + digits;
      for (int i = 0; i < n; ++i) block += static_cast<char>(i & 0xFF);
      Reply(s, block);
    } else if (msg.rfind("LONG? ", 0) == 0) {
      Reply(s, std::string(static_cast<size_t>(num(6)), 'x'));
    } else if (msg == "LINES?") {
      Reply(s, "A\nB");
    } else if (msg == "CR?") {
      Reply(s, "\r");
    } else if (msg.rfind("SRE ", 0) == 0) {
      s->ops->spollEnSet(s, static_cast<uint8_t>(num(4)));
      pxl_stream_control(s, ioc_eom_parsed);
    } else if (msg.rfind("SRQ ", 0) == 0) {
      s->ops->spollSet(s, static_cast<uint8_t>(num(4)));
      pxl_stream_control(s, ioc_eom_parsed);
    } else if (msg.rfind("CLS ", 0) == 0) {
      s->ops->spollClear(s, static_cast<uint8_t>(num(4)));
      pxl_stream_control(s, ioc_eom_parsed);
    } else if (msg == "SYST:ERR?") {
      if (session.errors.empty()) {
        Reply(s, "0,\"No error\"");
      } else {
        Reply(s, session.errors.front());
        session.errors.erase(session.errors.begin());
      }
    } else if (msg.empty()) {
      pxl_stream_control(s, ioc_eom_parsed);
    } else {
      session.errors.push_back("-113,\"Undefined header\"");
      pxl_stream_control(s, ioc_eom_parsed);
    }
  }

  void Run(std::shared_ptr<Session> session) {
    pxl_stream* s = session->h;
    std::string msg;
    bool tooLong = false;
    for (;;) {
      pxl_code c = pxl_get_char(s);
      if (c == PXL_CODE_EOF) break;
      if (c == PXL_CODE_DCAS) {
        msg.clear();
        tooLong = false;
        pxl_stream_control(s, ioc_release_error);
        continue;
      }
      if (c == '\n' || c >= PXL_CODE_END) {
        if (tooLong)
          session->errors.push_back("-223,\"Too much data\"");
        else
          Execute(*session, s, msg);
        msg.clear();
        tooLong = false;
        continue;
      }
      if (msg.size() >= 100000)
        tooLong = true;
      else
        msg += static_cast<char>(c);
    }
    {
      std::lock_guard g(session->m);
      s->ops->close(s);
      session->closed = true;
    }
    std::lock_guard g(m_);
    ++closed_;
    cv_.notify_all();
  }

  pxl_memmgr* mm_;
  sInetServer* server_ = nullptr;
  int port_ = 0;
  int32_t status_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Session>> sessions_;
  int connects_ = 0, disconnects_ = 0, dcas_ = 0, closed_ = 0;
};

}  // namespace lan_test
