// The running instrument serves a LAN client: the start-up opens the remote sessions, the view
// runs every command on the GUI thread while the application's message loop runs, and the
// shutdown ends the sessions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "core/instrument_info.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "remote/lan/tests/lan_test_support.h"
#include "remote/lan_library.h"
#include "remote/remote_if.h"
#include "testing/temp_root.h"

namespace {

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
  std::string idn, error, learnHeader, learnBody, stored, reset;
  size_t learnLength = 0;
  bool restored = false;
  std::thread client([&] {
    lan_test::Client c(port);
    if (c.Send("*IDN?\n")) idn = c.ReadLine();
    restored = !ui::IsIconic(main);
    // The start-up left its own messages in the queue; they go first.
    if (c.Send("*CLS;*ESE 300\n:SYST:ERR?\n")) error = c.ReadLine();
    // The learn string is a definite-length block of the setup.
    if (c.Send("*LRN?\n")) {
      learnHeader = c.ReadExactly(2);
      if (learnHeader.size() == 2 && learnHeader[1] >= '1' && learnHeader[1] <= '9') {
        const std::string digits = c.ReadExactly(static_cast<size_t>(learnHeader[1] - '0'));
        learnLength = std::stoul(digits);
        learnBody = c.ReadExactly(learnLength + 1);
      }
    }
    if (c.Send("*CLS;*SAV 3;*RCL 3;:SYST:ERR?\n")) stored = c.ReadLine();
    if (c.Send("*RST;:STAT? CHAN1;:STAT? CLOC;*OPC?;:SYST:ERR?\n")) reset = c.ReadLine();
    ui::PostMessage(main, WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(app->Run(), 0);
  client.join();
  const std::string expected = std::string("Corvane Technologies,") +
                               g_InstrumentInfo.GetModelName(true) + "," +
                               g_InstrumentInfo.GetSerialNumber() + ",A.03.60,0\n";
  EXPECT_EQ(idn, expected);
  EXPECT_EQ(error, "-222,\"Data out of range\"\n");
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

}  // namespace
