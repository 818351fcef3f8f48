// An indefinite-length block (#0...) over the socket server, whose input carries no END: the
// message terminator ends the block, so the queries after it are answered; an over-long block is
// refused and read past up to its end.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/os/config.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/lang/testing/test_tree.h"
#include "testing/temp_root.h"

namespace {

using lan_test::Client;

const std::string kIdn = "VANTOR,TEST-TREE,0,1.00\n";

// One socket connection served by a parser session of the test tree until the client leaves.
class TreeOverSocket : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.reverse_lookup", "0");
    mm_ = pxl_create_memmgr(0, 0, 0, 0);
    int32_t st = 0;
    server_ = telsock_startServer(0, 0, -1, 1, mm_, &OnConnect, reinterpret_cast<intptr_t>(this),
                                  &st);
    ASSERT_NE(server_, nullptr) << telsock_lastStartMessage();
  }
  void TearDown() override {
    if (server_) telsock_stopServer(server_);
    if (reader_.joinable()) reader_.join();
    mm_->destroy(mm_);
  }
  static int32_t OnConnect(sInetDriverHandle* h, int32_t connected, intptr_t user) {
    if (!connected) return 0;
    auto* self = reinterpret_cast<TreeOverSocket*>(user);
    self->reader_ = std::thread([h] {
      {
        pxl_testing::Session session(h);
        session.Process();
      }
      h->ops->close(h);
    });
    return 0;
  }
  int port() const { return telsock_serverPort(server_); }

  pxl_memmgr* mm_ = nullptr;
  sInetServer* server_ = nullptr;
  std::thread reader_;
};

TEST_F(TreeOverSocket, TheTerminatorEndsAnIndefiniteBlock) {
  Client c(port());
  ASSERT_TRUE(c.Send(":DISP:DATA #0abc\n*IDN?\n"));
  EXPECT_EQ(c.ReadLine(), kIdn);
  ASSERT_TRUE(c.Send(":DISP:DATA?\n:SYST:ERR?\n"));
  EXPECT_EQ(c.ReadLine(), "#13abc\n");
  EXPECT_EQ(c.ReadLine(), "0,\"No error\"\n");
}

TEST_F(TreeOverSocket, AnOverLongIndefiniteBlockIsReadPastUpToItsEnd) {
  Client c(port());
  ASSERT_TRUE(c.Send(":DISP:DATA #0" + std::string(5000, 'x') + "\n*IDN?\n:SYST:ERR?\n"));
  EXPECT_EQ(c.ReadLine(), kIdn);
  const std::string error = c.ReadLine();
  EXPECT_EQ(error.rfind("-223,", 0), 0u) << error;  // too much data
}

}  // namespace
