// A socket or telnet server whose every accepted connection gets a parser session of the
// command language's test tree on a thread of its own; the session runs until its stream ends
// and then closes the connection's handle. Used by the LAN tests and the LAN benchmarks.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "remote/lan/inet_dr.h"
#include "remote/lang/pxl_memmgr.h"
#include "remote/lang/testing/test_tree.h"

namespace lan_test {

class ParserHost {
 public:
  struct Conn {
    sInetDriverHandle* h = nullptr;
    std::thread t;
    std::mutex m;
    bool closed = false;
  };
  ParserHost() : mm_(pxl_create_memmgr(0, 0, 0, 0)) {}
  ~ParserHost() {
    if (server_) telsock_stopServer(server_);
    std::vector<std::shared_ptr<Conn>> all;
    {
      std::lock_guard g(m_);
      all = conns_;
    }
    for (auto& c : all) {
      {
        std::lock_guard g(c->m);
        if (!c->closed) pxl_stream_control(c->h, ioc_eof_terminate);
      }
      c->t.join();
    }
    mm_->destroy(mm_);
  }
  // `replyBlockSize`: the sessions' reply block size (0 keeps the parser's own).
  bool Start(bool telnet, int32_t replyBlockSize = 0) {
    replyBlockSize_ = replyBlockSize;
    int32_t st = 0;
    server_ = telsock_startServer(telnet, 0, -1, 1, mm_, &OnConnect,
                                  reinterpret_cast<intptr_t>(this), &st);
    return server_ != nullptr;
  }
  int port() const { return server_ ? telsock_serverPort(server_) : 0; }
  // The n-th connection once its session runs (waits at most 10 s), or null.
  std::shared_ptr<Conn> WaitConn(int n) {
    std::unique_lock l(m_);
    cv_.wait_for(l, std::chrono::seconds(10),
                 [&] { return static_cast<int>(conns_.size()) >= n; });
    return static_cast<int>(conns_.size()) >= n ? conns_[n - 1] : nullptr;
  }

 private:
  static int32_t OnConnect(sInetDriverHandle* h, int32_t connected, intptr_t user) {
    if (!connected) return 0;
    auto* self = reinterpret_cast<ParserHost*>(user);
    auto c = std::make_shared<Conn>();
    c->h = h;
    std::lock_guard g(self->m_);
    self->conns_.push_back(c);
    const int32_t blockSize = self->replyBlockSize_;
    c->t = std::thread([c, blockSize] {
      {
        pxl_testing::Session session(c->h);
        if (blockSize > 0) session.state.reply_block_size = blockSize;
        session.Process();
      }
      std::lock_guard g(c->m);
      c->h->ops->close(c->h);
      c->closed = true;
    });
    self->cv_.notify_all();
    return 0;
  }

  pxl_memmgr* mm_;
  sInetServer* server_ = nullptr;
  int32_t replyBlockSize_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Conn>> conns_;
};

}  // namespace lan_test
