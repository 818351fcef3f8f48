// The program's presenter: the choice at start-up, where front-panel words go, and the desktop
// window's close.
#include "app/presenter_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "acquisition/acq_if.h"
#include "app/system_threads.h"
#include "core/system_action.h"
#include "drivers/scope_ioctl.h"
#include "gui/scope_view.h"
#include "platform/device/device.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/ui/drawn_message_box.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/testkit/x_server.h"
#include "platform/ui/window.h"
#include "platform/ui/winuser.h"
#include "sim/scope_device.h"
#include "testing/temp_root.h"

// Last: Xlib's macros (None, Status, ...) would clash with the headers above.
#include <X11/Xlib.h>

namespace presenter_host_test {

namespace dev = plat::device;
using vantor::testing::TempRootTest;

// A display that no server answers.
constexpr const char* kNoServer = ":4711";

struct sChoiceCase {
  const char* setting;
  const char* expectedNote;  // a part of the note; "" when there is none
};

TEST(PresenterChoice, WithoutADisplayTheProgramRunsHeadlessAndSaysWhy) {
  const sChoiceCase cases[] = {
      {"headless", ""},
      {"auto", "no X display is reachable: running headless"},
      {"x11", "no X display is reachable: running headless"},
      {"", "no X display is reachable: running headless"},
      {"vga", "unknown ui.presenter \"vga\": running headless"},
  };
  for (const sChoiceCase& c : cases) {
    SCOPED_TRACE(c.setting);
    cPresenterHost::sOptions options;
    options.setting = c.setting;
    options.display = kNoServer;
    std::string note = "stale";
    const std::unique_ptr<cPresenterHost> host = cPresenterHost::Start(options, &note);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->Kind(), ui::PresenterKind::kHeadless);
    if (*c.expectedNote) {
      EXPECT_NE(note.find(c.expectedNote), std::string::npos) << note;
    } else {
      EXPECT_EQ(note, "");
    }
    // Nobody could answer a drawn box on a screen nobody sees.
    EXPECT_FALSE(ui::DrawnMessageBoxes());
  }
}

class InstrumentSinkTest : public TempRootTest {
 protected:
  void SetUp() override {
    view = recorder.Create("view");
    SetSystemActionWindow(view);
    g_pAcqIF = nullptr;
    g_PanelForwarding = 1;
    g_PendingPanelWords = 0;
    InitSystemThreads();  // no word seen yet: an earlier test's words are forgotten
  }
  void TearDown() override {
    if (file) dev::Close(file);
    if (board) dev::Unregister(kScopeDeviceName);
    SetSystemActionWindow(HWND());
    g_PanelForwarding = 0;
    g_PendingPanelWords = 0;
  }
  // The simulated board, with the key event handed over so that key words are queued.
  void StartBoard() {
    sim::sSimConfig config{"velmar", 21, 6, "SIM0000001"};
    board = sim::ScopeDevice::Create(config);
    ASSERT_TRUE(board);
    ASSERT_TRUE(dev::Register(kScopeDeviceName, board));
    file = dev::Open(kScopeDeviceName);
    ASSERT_TRUE(file);
    timerEvent = plat::Event::Create(false, false);
    keyEvent = plat::Event::Create(false, false);
    const uint32_t events[] = {dev::EventHandleValue(timerEvent), dev::EventHandleValue(keyEvent)};
    DWORD returned = 0;
    ASSERT_TRUE(
        dev::Control(file, IOCTL_ACQ_SET_EVENTS, events, sizeof events, nullptr, 0, &returned));
    ASSERT_TRUE(dev::Control(file, IOCTL_SCOPE_START_ALL, nullptr, 0, nullptr, 0, &returned));
  }
  // The next word on the board's key queue; false when it is empty.
  bool PopKey(uint32_t* word) {
    DWORD returned = 0;
    return dev::Control(file, IOCTL_ACQ_POP_KEY, nullptr, 0, word, 4, &returned) && returned == 4;
  }

  ui::testkit::Recorder recorder;
  HWND view;
  std::shared_ptr<sim::ScopeDevice> board;
  dev::FileHandle file;
  std::shared_ptr<plat::Event> timerEvent;
  std::shared_ptr<plat::Event> keyEvent;
};

constexpr uint32_t kRunWord = 48;

TEST_F(InstrumentSinkTest, WithTheSimulatedBoardAWordIsQueuedOnItsKeyQueue) {
  StartBoard();
  const ui::input::InstrumentSink sink = MakeInstrumentSink(board);
  sink(kRunWord);
  EXPECT_TRUE(keyEvent->IsSet());
  uint32_t word = 0;
  ASSERT_TRUE(PopKey(&word));
  EXPECT_EQ(word, kRunWord);
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(recorder.Count(WM_USER, view), 0u);  // the board's own path brings it to the view
}

TEST_F(InstrumentSinkTest, WithoutABoardAWordIsPostedToTheView) {
  const ui::input::InstrumentSink sink = MakeInstrumentSink({});
  sink(kRunWord);
  ui::testkit::PumpUntilIdle();
  const auto words = recorder.Of(WM_USER);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].hwnd, view);
  EXPECT_EQ(words[0].wParam, kRunWord);
}

// A word carries the microseconds since the previous one; the first word after a long uptime
// gives the whole gap, not an overflowed count.
TEST_F(InstrumentSinkTest, TheGapBeforeAWordSurvivesALongUptime) {
  constexpr uint64_t kThirtyDaysMs = 30ull * 24 * 3600 * 1000;
  plat::clock::VirtualClock clock(kThirtyDaysMs);
  MakeInstrumentSink({})(kRunWord);
  ui::testkit::PumpUntilIdle();
  const auto words = recorder.Of(WM_USER);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(words[0].lParam), static_cast<int64_t>(kThirtyDaysMs) * 1000);
}

TEST_F(InstrumentSinkTest, AWordForABoardThatHasGoneIsDropped) {
  StartBoard();
  const ui::input::InstrumentSink sink = MakeInstrumentSink(board);
  dev::Close(file);
  file = {};
  dev::Unregister(kScopeDeviceName);
  board.reset();
  sink(kRunWord);  // neither the dead board nor the view
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(recorder.Count(WM_USER, view), 0u);
}

// How long a test waits for the desktop window's thread before it gives up.
constexpr auto kDesktopWatchdog = std::chrono::seconds(20);

// Asks the only top-level window of the display to close, as a window manager does.
bool SendDeleteWindow(const std::string& displayName) {
  Display* x = XOpenDisplay(displayName.c_str());
  if (!x) return false;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  const bool found =
      XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) && count > 0;
  if (found) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = children[count - 1];
    ev.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, children[count - 1], False, NoEventMask, &ev);
    XFlush(x);
  }
  if (children) XFree(children);
  XCloseDisplay(x);
  return found;
}

TEST_F(InstrumentSinkTest, OnADisplayTheDesktopWindowRunsAndClosingItClosesTheMainFrame) {
  ui::testkit::PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  const HWND frame = recorder.Create("frame", WS_POPUP);
  cPresenterHost::sOptions options;
  options.setting = "auto";
  options.display = server.Display().c_str();
  options.mainWindow = [frame] { return frame; };
  std::string note = "stale";
  std::unique_ptr<cPresenterHost> host = cPresenterHost::Start(options, &note);
  ASSERT_EQ(host->Kind(), ui::PresenterKind::kX11);
  EXPECT_EQ(note, "");
  EXPECT_TRUE(ui::DrawnMessageBoxes());
  EXPECT_TRUE(ui::input::DeliverInstrumentWord(kRunWord));  // no board: to the view

  ASSERT_TRUE(SendDeleteWindow(server.Display()));
  const auto deadline = std::chrono::steady_clock::now() + kDesktopWatchdog;
  while (recorder.Count(WM_CLOSE, frame) == 0 && std::chrono::steady_clock::now() < deadline) {
    ui::MsgWaitForMultipleObjects({}, FALSE, 100, QS_ALLINPUT);
    ui::testkit::PumpUntilIdle();
  }
  EXPECT_EQ(recorder.Count(WM_CLOSE, frame), 1u);
  const auto words = recorder.Of(WM_USER);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].wParam, kRunWord);

  host.reset();
  EXPECT_FALSE(ui::DrawnMessageBoxes());
  EXPECT_FALSE(ui::input::DeliverInstrumentWord(kRunWord));
}

// File > Minimize on a desktop without a window manager: nothing iconifies the window, so the
// main frame comes back as it was (maximised) instead of leaving the window black.
TEST_F(InstrumentSinkTest, AMinimisedFrameComesBackWhereNothingIconifiesTheWindow) {
  ui::testkit::PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  const HWND frame = recorder.Create("frame", WS_POPUP);
  ui::ShowWindow(frame, SW_SHOWMAXIMIZED);
  cPresenterHost::sOptions options;
  options.setting = "x11";
  options.display = server.Display().c_str();
  options.mainWindow = [frame] { return frame; };
  std::string note;
  std::unique_ptr<cPresenterHost> host = cPresenterHost::Start(options, &note);
  ASSERT_EQ(host->Kind(), ui::PresenterKind::kX11);

  ui::ShowWindow(frame, SW_MINIMIZE);
  ASSERT_TRUE(ui::IsIconic(frame));
  const auto deadline = std::chrono::steady_clock::now() + kDesktopWatchdog;
  while (ui::IsIconic(frame) && std::chrono::steady_clock::now() < deadline) {
    ui::MsgWaitForMultipleObjects({}, FALSE, 100, QS_ALLINPUT);
    ui::testkit::PumpUntilIdle();
  }
  EXPECT_FALSE(ui::IsIconic(frame));
  EXPECT_TRUE(ui::IsZoomed(frame));
  host.reset();
}

TEST(CloseHandler, PostsWmCloseToTheMainFrameAndNothingWithoutOne) {
  ui::testkit::Recorder recorder;
  HWND frame = recorder.Create("frame", WS_POPUP);
  HWND current = HWND();  // none yet
  const std::function<void()> onClose = MakeCloseHandler([&current] { return current; });
  onClose();
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(recorder.Count(WM_CLOSE), 0u);
  current = frame;
  onClose();
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(recorder.Count(WM_CLOSE, frame), 1u);
}

}  // namespace presenter_host_test
