#include "platform/ui/drawn_message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message_box.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace drawn_message_box_test {

constexpr auto kWatchdog = std::chrono::seconds(20);

// Waits (with a watchdog) for a box to be up.
HWND WaitForBox() {
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (std::chrono::steady_clock::now() < deadline) {
    auto open = ui::OpenMessageBoxes();
    if (!open.empty()) return open.front().box;
    std::this_thread::yield();
  }
  return nullptr;
}

// Waits (with a watchdog) until no box is up; false when one still is.
bool WaitForNoBox() {
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ui::OpenMessageBoxes().empty()) return true;
    std::this_thread::yield();
  }
  return false;
}

// The answer of a box the watchdog closed: no button's.
constexpr int kUnanswered = -1;

TEST(DrawnMessageBox, APersonAnswersWithAClickOrAKey) {
  ui::SetDrawnMessageBoxes(true);
  const struct {
    const char* what;
    UINT type;
    int press;  // a button to click, or 0: a key
    UINT key;
    int answer;
  } cases[] = {
      {"click No", MB_YESNO, IDNO, 0, IDNO},
      {"Enter takes the default", MB_YESNOCANCEL | MB_DEFBUTTON2, 0, 0x0D, IDNO},
      {"Escape cancels", MB_OKCANCEL, 0, 0x1B, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto helper = ui::testkit::RunOnHelper([&] {
      HWND box = WaitForBox();
      if (!box) return;
      RECT b{};
      if (!c.press) {
        ui::SetFocus(box);
        ui::input::Key(c.key, true);
      } else if (ui::drawn_box::ButtonScreenRect(box, c.press, &b)) {
        const POINT mid{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        ui::input::MouseButton(mid, ui::input::Button::kLeft, true);
        ui::input::MouseButton(mid, ui::input::Button::kLeft, false);
      }
      // A box the press did not reach is closed with no button's answer: the test fails instead
      // of waiting for ever.
      if (WaitForNoBox()) return;
      ui::AnswerMessageBox(box, kUnanswered);
    });
    EXPECT_EQ(ui::MessageBox(nullptr, "Save the setup before leaving?", "Vantor", c.type),
              c.answer);
    helper->Join();
    ui::SetFocus(nullptr);
  }
  ui::SetDrawnMessageBoxes(false);
}

// True once the screen shows text-coloured pixels inside the box's client area.
bool BoxShowsText(HWND box) {
  RECT r{};
  if (!ui::GetWindowRect(box, &r)) return false;
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  if (!screen) return false;
  for (int y = r.top + 1; y < r.bottom - 1; ++y)
    for (int x = r.left + 1; x < r.right - 1; ++x)
      if (screen->GetPixel(x, y) == RGB(0, 0, 0)) return true;
  return false;
}

// The box paints its text and buttons as it comes up, also in a program whose dialogs have
// registered the dialog class the box shares with them.
TEST(DrawnMessageBox, ItIsPaintedAsItComesUp) {
  ui::RegisterStandardControls();
  ui::SetDrawnMessageBoxes(true);
  bool painted = false;
  auto helper = ui::testkit::RunOnHelper([&] {
    HWND box = WaitForBox();
    if (!box) return;
    const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
    while (!(painted = BoxShowsText(box)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ui::AnswerMessageBox(box, IDOK);
  });
  EXPECT_EQ(ui::MessageBox(nullptr, "An overload was detected on channel 2!", "", MB_OK), IDOK);
  helper->Join();
  EXPECT_TRUE(painted);
  ui::SetDrawnMessageBoxes(false);
}

// A window another thread opens while the box waits (a modeless dialog over the overload box)
// comes up behind the box: the box's caption still shows where the two overlap.
TEST(DrawnMessageBox, AWindowOpenedWhileItWaitsComesUpBehindIt) {
  ui::RegisterStandardControls();
  ui::SetDrawnMessageBoxes(true);
  bool behind = false, captionShows = false;
  auto helper = ui::testkit::RunOnHelper([&] {
    HWND box = WaitForBox();
    if (!box) return;
    RECT r{};
    ui::GetWindowRect(box, &r);
    HWND later = ui::CreateWindowEx(0, WC_STATIC, "", WS_POPUP | WS_VISIBLE, r.left, r.top,
                                    r.right - r.left, r.bottom - r.top, HWND(), nullptr, nullptr,
                                    nullptr);
    const std::vector<HWND> order = ui::TopLevelWindows();
    const auto at = [&](HWND h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
    behind = later && at(box) < at(later);
    const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
    captionShows = screen && screen->GetPixel(r.left + ui::kCaptionHeight / 2,
                                              r.top + ui::kCaptionHeight / 2) == ui::kCaptionColour;
    ui::DestroyWindow(later);
    ui::AnswerMessageBox(box, IDOK);
  });
  EXPECT_EQ(ui::MessageBox(nullptr, "An overload was detected on channel 1!", "", MB_OK), IDOK);
  helper->Join();
  EXPECT_TRUE(behind);
  EXPECT_TRUE(captionShows);
  ui::SetDrawnMessageBoxes(false);
}

TEST(DrawnMessageBox, TheScriptedResponderStillAnswersForTests) {
  ui::SetDrawnMessageBoxes(true);
  ui::testkit::BoxScript script;
  script.Answer(IDRETRY);
  EXPECT_EQ(ui::MessageBox(nullptr, "text", "caption", MB_RETRYCANCEL), IDRETRY);
  ui::SetDrawnMessageBoxes(false);
}

}  // namespace drawn_message_box_test
