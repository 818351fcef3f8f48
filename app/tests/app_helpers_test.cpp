// Closing the helper programs at shutdown: only those Vantor started, by their id, with bounded
// waits.
#include "app/app_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/os/clock.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace app_helpers_test {

// A built-in helper with a console-like window "portmap": it ends when its window closes, or
// when it is told to stop. With `ignoreClose` its window does not close on WM_CLOSE.
std::shared_ptr<plat::Event> g_windowUp;
std::shared_ptr<plat::Event> g_release;  // the test lets a helper that was terminated go
std::shared_ptr<plat::Event> g_done;     // the helper's thread has finished
std::atomic<bool> g_ignoreClose{false};

LRESULT HelperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE && g_ignoreClose) return 0;
  if (msg == WM_DESTROY) ui::PostQuitMessage(0);
  return ui::DefWindowProc(hwnd, msg, wParam, lParam);
}

DWORD HelperLoop() {
  WNDCLASS wc;
  wc.lpszClassName = "ConsoleWindowClass";
  wc.lpfnWndProc = HelperProc;
  ui::RegisterClass(wc);
  HWND hwnd = ui::CreateWindowEx(0, "ConsoleWindowClass", "portmap", WS_OVERLAPPED, 0, 0, 10, 10,
                                 HWND(), nullptr, nullptr, nullptr);
  g_windowUp->Set();
  for (;;) {
    if (ui::MsgWaitForMultipleObjects({g_release}, FALSE, INFINITE, QS_ALLINPUT) ==
        WAIT_OBJECT_0) {
      break;
    }
    MSG msg;
    while (ui::PeekMessage(&msg, HWND(), 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 7;
      ui::DispatchMessage(&msg);
    }
  }
  if (ui::IsWindow(hwnd)) ui::DestroyWindow(hwnd);
  return 0;
}

DWORD Helper(const std::vector<std::string>&, const std::atomic<bool>&) {
  const DWORD code = HelperLoop();
  g_done->Set();
  return code;
}

class HelperTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    g_windowUp = plat::Event::Create(true, false);
    g_release = plat::Event::Create(true, false);
    g_done = plat::Event::Create(true, false);
    g_ignoreClose = false;
    plat::process::RegisterBuiltin("helper.exe", Helper);
  }
  void TearDown() override {
    // A terminated built-in only counts as ended: let its thread finish before the test ends.
    g_release->Set();
    plat::WaitFor(g_done, INFINITE);
    plat::process::UnregisterBuiltin("helper.exe");
  }

  std::shared_ptr<plat::Process> StartHelper() {
    auto p = plat::Process::Start(std::vector<std::string>{"helper.exe"});
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(plat::WaitFor(g_windowUp, INFINITE), WAIT_OBJECT_0);
    return p;
  }
};

TEST_F(HelperTest, AStartedHelperIsAskedToCloseAndEnds) {
  auto p = StartHelper();
  RegisterHelperProcess("portmap", p->Id());
  CloseHelperWindow("ConsoleWindowClass", "portmap");
  ASSERT_EQ(plat::WaitFor(p, 0), WAIT_OBJECT_0);
  EXPECT_EQ(p->ExitCode(), 7u);  // it ended by itself, through its window
  EXPECT_EQ(ui::FindWindow("ConsoleWindowClass", "portmap"), HWND());
}

TEST_F(HelperTest, AHelperThatKeepsItsWindowIsEndedAfterTwoSeconds) {
  plat::clock::VirtualClock clock;
  g_ignoreClose = true;
  auto p = StartHelper();
  RegisterHelperProcess("portmap", p->Id());
  auto closer = plat::Thread::Create([] {
    CloseHelperWindow("ConsoleWindowClass", "portmap");
    return DWORD{0};
  });
  // The closer waits for the helper on the layer's clock: let its two seconds pass.
  ASSERT_TRUE(plat::clock::VirtualClock::AwaitBlocked(2));
  clock.Advance(kHelperCloseWaitMs);
  ASSERT_TRUE(closer->Join());
  ASSERT_TRUE(p->HasExited());
  EXPECT_EQ(p->ExitCode(), 1u);  // terminated by id
  g_release->Set();
  plat::WaitFor(g_done, INFINITE);
}

TEST_F(HelperTest, AWindowOfAProgramVantorDidNotStartIsLeftAlone) {
  auto p = StartHelper();  // running, but never registered as Vantor's helper
  CloseHelperWindow("ConsoleWindowClass", "portmap");
  EXPECT_FALSE(p->HasExited());
  EXPECT_NE(ui::FindWindow("ConsoleWindowClass", "portmap"), HWND());
  // A registered title of another helper does not reach this one either.
  RegisterHelperProcess("LAN Server", 999999);
  CloseHelperWindow("ConsoleWindowClass", "LAN Server");
  EXPECT_FALSE(p->HasExited());
  p->Terminate(0);
}

}  // namespace app_helpers_test
