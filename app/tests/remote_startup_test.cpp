// The running instrument serves a LAN client: the start-up opens the remote sessions, the view
// runs every command on the GUI thread while the application's message loop runs, and the
// shutdown ends the sessions, also when the program is closed while a client streams queries.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "acquisition/acq_if.h"
#include "core/instrument_options.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/presenter_host.h"
#include "app/tests/shutdown_order.h"
#include "core/instrument_info.h"
#include "core/startup_trace.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/gui_execute.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "testing/temp_root.h"

namespace remote_startup_test {

class RemoteStartupTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    plat::config::Set("lan.bind", "127.0.0.1");
    plat::config::Set("lan.reverse_lookup", "0");
    plat::config::Set("lan.telnet.port", "0");
    plat::config::Set("lan.socket.port", "0");
    // C:\scope exists, so that the start-up lays out its folders and setups can be stored.
    std::filesystem::create_directories(root.Host("drives/c/scope"));
  }
};

TEST_F(RemoteStartupTest, ALanClientIsServedWhileTheMessageLoopRuns) {
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  const int port = LanLibraryServerPort(RemoteLanStream(), false);
  ASSERT_GT(port, 0);
  const HWND main = app->GetMainWindow();
  ui::ShowWindow(main, SW_MINIMIZE);
  ASSERT_NE(g_pAcqIF, nullptr);
  const std::string options =
      OptionDesignations(g_InstrumentInfo.Model(), g_pAcqIF->GetMaxMemoryDepth());
  std::string idn, error, learnHeader, learnBody, stored, reset;
  std::vector<std::string> startupErrors;
  size_t learnLength = 0;
  bool restored = false;
  std::thread client([&] {
    lan_test::Client c(port);
    if (c.Send("*IDN?\n")) idn = c.ReadLine();
    restored = !ui::IsIconic(main);
    // What the start-up itself reported, up to the empty queue.
    for (int k = 0; k < 32 && c.Send(":SYST:ERR? STR\n"); ++k) {
      startupErrors.push_back(c.ReadLine());
      if (startupErrors.back().rfind("0,", 0) == 0) break;
    }
    // The start-up left its own messages in the queue; they go first.
    if (c.Send("*CLS;*ESE 300\n:SYST:ERR? STR\n")) error = c.ReadLine();
    // The learn string is a definite-length block of the setup.
    if (c.Send("*LRN?\n")) {
      learnHeader = c.ReadExactly(2);
      if (learnHeader.size() == 2 && learnHeader[1] >= '1' && learnHeader[1] <= '9') {
        const std::string digits = c.ReadExactly(static_cast<size_t>(learnHeader[1] - '0'));
        learnLength = std::stoul(digits);
        learnBody = c.ReadExactly(learnLength + 1);
      }
    }
    if (c.Send("*CLS;*SAV 3;*RCL 3;:SYST:ERR? STR\n")) stored = c.ReadLine();
    if (c.Send("*RST;:STAT? CHAN1;:STAT? CLOC;*OPC?;:SYST:ERR? STR\n")) reset = c.ReadLine();
    ui::PostMessage(main, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(app->Run(), 0);
  client.join();
  const std::string expected = std::string("Corvane Technologies,") +
                               g_InstrumentInfo.GetModelName(true) + "," +
                               g_InstrumentInfo.GetSerialNumber() + ",A.03.60," + options + "\n";
  EXPECT_EQ(idn, expected);
  EXPECT_EQ(error, "-222,\"Data out of range\"\n");
  // A fresh start sets no setting back to its default behind the user's back.
  for (const std::string& e : startupErrors) EXPECT_NE(e.rfind("26,", 0), 0u) << e;
  EXPECT_TRUE(restored) << "a remote command restores the minimised main window";
  EXPECT_EQ(learnHeader.substr(0, 1), "#");
  EXPECT_GT(learnLength, 0u);
  EXPECT_EQ(learnBody.size(), learnLength + 1);
  EXPECT_EQ(learnBody.substr(learnBody.size() - 1), "\n");
  EXPECT_EQ(stored, "0,\"No error\"\n");
  EXPECT_TRUE(std::filesystem::exists(root.Host("drives/c/scope/setups/setup3.set")));
  // After the default setup channel 1 is shown; the clock source never is.
  EXPECT_EQ(reset, "1;0;1;0,\"No error\"\n");
  app.reset();
  EXPECT_EQ(RemoteLanStream(), nullptr);
  EXPECT_EQ(RemoteThreadExitCode(1), 0);
}

// Ends the test program when the shutdown does not end: a hung shutdown never returns to the test.
class ShutdownWatchdog {
 public:
  static constexpr auto kBound = std::chrono::seconds(120);
  explicit ShutdownWatchdog(const char* what)
      : thread_([this, what] {
          std::unique_lock<std::mutex> hold(lock_);
          if (!done_.wait_for(hold, kBound, [this] { return ended_; })) {
            std::fprintf(stderr, "watchdog: %s did not end\n", what);
            std::abort();
          }
        }) {}
  ~ShutdownWatchdog() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ended_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  bool ended_ = false;
  std::thread thread_;
};

// Waits (bounded) until a message in [min, max] is queued for the calling thread, the GUI thread,
// without taking it out.
bool WaitUntilQueued(UINT min, UINT max) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(lan_test::kBoundMs);
  MSG msg;
  while (!ui::PeekMessage(&msg, HWND(), min, max, PM_NOREMOVE)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ui::MsgWaitForMultipleObjects({}, FALSE, lan_test::kBoundMs, QS_POSTMESSAGE);
  }
  return true;
}

enum class eCloseBy { kWindowMessage, kSigterm, kSigint, kDesktopWindow };

class RemoteShutdownTest : public RemoteStartupTest {
 protected:
  void SetUp() override {
    RemoteStartupTest::SetUp();
    SetStartupTraceSink([this](const char* call) {
      std::lock_guard<std::mutex> hold(lock_);
      calls_.push_back(call);
    });
  }
  void TearDown() override { SetStartupTraceSink({}); }

  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
  }

  // Asks the running application to close as `by` does: the window's own close message, a signal
  // through the program's watcher, or the desktop window's close through the handler it calls.
  static void Close(eCloseBy by, HWND main) {
    if (by == eCloseBy::kWindowMessage) ui::PostMessage(main, WM_CLOSE, 0, 0);
    if (by == eCloseBy::kSigterm) ::kill(::getpid(), SIGTERM);
    if (by == eCloseBy::kSigint) ::kill(::getpid(), SIGINT);
    if (by == eCloseBy::kDesktopWindow) MakeCloseHandler([main] { return main; })();
  }

 private:
  std::mutex lock_;
  std::vector<std::string> calls_;
};

// A client streams queries, one of them handed to the GUI thread, when the close comes: the
// program shuts down in its order to its end, however the close came. The window's own close
// message queues ahead of the next query, whose hand-over then goes with the window: the shutdown
// refuses it (it used to wait for the session thread, which waited for the GUI thread, forever).
// A signal or the desktop window refuses the queries at once, also the one already handed over
// (it used to run and wait for a record without a board, and the next one was lost as above).
TEST_F(RemoteShutdownTest, ACloseWhileAClientStreamsQueriesShutsDownInOrder) {
  constexpr int kQueries = 2000;
  std::string stream;
  for (int i = 0; i < kQueries; ++i) stream += ":MEAS:VPP? CHAN1\n";
  const struct {
    const char* what;
    eCloseBy by;
  } kCases[] = {{"the window's close message", eCloseBy::kWindowMessage},
                {"SIGTERM", eCloseBy::kSigterm},
                {"SIGINT", eCloseBy::kSigint},
                {"the desktop window's close", eCloseBy::kDesktopWindow}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    auto app = std::make_unique<CScopeApp>("");
    ASSERT_TRUE(app->InitInstance());
    const int port = LanLibraryServerPort(RemoteLanStream(), false);
    ASSERT_GT(port, 0);
    const bool closeFirst = c.by == eCloseBy::kWindowMessage;
    if (closeFirst) {
      Close(c.by, app->GetMainWindow());
      ASSERT_TRUE(WaitUntilQueued(WM_CLOSE, WM_CLOSE));
    }
    lan_test::Client client(port);
    ASSERT_TRUE(client.Send(stream));
    ASSERT_TRUE(WaitUntilQueued(kRemoteUnitMessage, kRemoteUnitMessage));
    if (!closeFirst) {
      Close(c.by, app->GetMainWindow());
      ASSERT_TRUE(WaitUntilQueued(WM_CLOSE, WM_CLOSE));
    }
    ClearCalls();
    {
      ShutdownWatchdog watchdog("the shutdown with a query in flight");
      EXPECT_EQ(app->Run(), 0);
      app.reset();
    }
    EXPECT_TRUE(vantor::testing::CallsInOrder(Calls(), vantor::testing::kShutdownOrder));
    EXPECT_EQ(RemoteLanStream(), nullptr);
    EXPECT_EQ(RemoteThreadExitCode(1), 0);
    EXPECT_TRUE(client.WaitClosed());
  }
}

}  // namespace remote_startup_test
