// The remote shell client: Execute refuses without touching the network; the reading side over a
// scripted connection (each receive hands out the next chunk, then the peer closes).
#include "services/remote_shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

namespace {

constexpr int kClosed = 0, kFailed = -1;

class cScriptedConnection final : public cShellConnection {
 public:
  explicit cScriptedConnection(std::deque<std::string> chunks, int end = kClosed)
      : chunks_(std::move(chunks)), end_(end) {}
  int Receive(void* buffer, int size) override {
    ++receives;
    if (chunks_.empty()) return end_;
    std::string& chunk = chunks_.front();
    const int n = std::min(size, static_cast<int>(chunk.size()));
    std::memcpy(buffer, chunk.data(), static_cast<size_t>(n));
    chunk.erase(0, static_cast<size_t>(n));
    if (chunk.empty()) chunks_.pop_front();
    return n;
  }
  int Send(const void* data, int length) override {
    sent.append(static_cast<const char*>(data), static_cast<size_t>(length));
    return 0;
  }
  void Disconnect() override { disconnected = true; }
  int LastError() const override { return 10054; }
  int receives = 0;
  std::string sent;
  bool disconnected = false;

 private:
  std::deque<std::string> chunks_;
  int end_;
};

}  // namespace

TEST(RemoteShell, ExecuteRefusesAndSaysWhy) {
  cRemoteShell shell("me", "root", "127.0.0.1", "ls");
  testing::internal::CaptureStderr();
  EXPECT_EQ(shell.Execute(), 0);
  EXPECT_EQ(shell.Run("reboot"), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("remote shell refused"), std::string::npos) << said;
}

TEST(RemoteShell, LinesComeOutOfOneReceiveAndTheRestStaysPending) {
  auto owned = std::make_unique<cScriptedConnection>(std::deque<std::string>{"ab\ncd"});
  cScriptedConnection* connection = owned.get();
  cRemoteShell shell(std::move(owned));
  EXPECT_EQ(shell.ReadLine(), "ab\n");
  EXPECT_EQ(shell.Poll(), 0);
  EXPECT_EQ(shell.Pending(), "cd");
  const int receivesBefore = connection->receives;
  EXPECT_EQ(shell.ReadLine(), "");  // the peer closed without a line feed
  EXPECT_EQ(connection->receives, receivesBefore + 1);
  EXPECT_EQ(shell.Pending(), "cd");
  EXPECT_EQ(shell.ReadChar(), 'c');
  EXPECT_EQ(shell.ReadChar(), 'd');
  EXPECT_EQ(shell.ReadChar(), -1);
  EXPECT_EQ(shell.Poll(), 1);
}

TEST(RemoteShell, ReadingAcrossReceivesAndErrors) {
  struct Case {
    const char* name;
    std::deque<std::string> chunks;
    int end;
    const char* first;
    const char* pending;
    bool errorReported;
  };
  const Case cases[] = {
      {"a line over three receives", {"he", "ll", "o\nx"}, kClosed, "hello\n", "x", false},
      {"a line longer than a receive", {std::string(400, 'z') + "\n"}, kClosed, nullptr, "", false},
      {"a receive error", {"par"}, kFailed, "", "par", true},
      {"nothing at all", {}, kClosed, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cRemoteShell shell(std::make_unique<cScriptedConnection>(c.chunks, c.end));
    testing::internal::CaptureStderr();
    const std::string line = shell.ReadLine();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, c.first ? std::string(c.first) : std::string(400, 'z') + "\n");
    EXPECT_EQ(shell.Pending(), c.pending);
    EXPECT_EQ(said.find("winsock error:10054") != std::string::npos, c.errorReported) << said;
  }
}

TEST(RemoteShell, SendsWithAndWithoutTheNul) {
  auto owned = std::make_unique<cScriptedConnection>(std::deque<std::string>{});
  cScriptedConnection* connection = owned.get();
  cRemoteShell shell(std::move(owned));
  shell.Send("ab");
  shell.SendWithNul("cd");
  EXPECT_EQ(connection->sent, std::string("abcd\0", 5));
  shell.Disconnect();
  EXPECT_TRUE(connection->disconnected);
}
