// The test kit's pumping leaves what is not its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "platform/os/clock.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace testkit_test {

TEST(TestKit, PumpingStopsAtAQuitRequestAndLeavesItQueued) {
  ui::testkit::Recorder rec;
  HWND h = rec.Create("w");
  ui::PostMessage(h, WM_USER + 1, 0, 0);
  ui::PostMessage(h, WM_USER + 2, 0, 0);
  ui::PostQuitMessage(5);
  EXPECT_EQ(ui::testkit::PumpUntilIdle(), 2u);
  EXPECT_EQ(ui::testkit::PumpUntilIdle(), 0u);
  MSG m;
  ASSERT_EQ(ui::GetMessage(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 5u);
  // A helper's send is answered while the kit pumps, with a quit request pending meanwhile.
  ui::PostQuitMessage(6);
  rec.SetHandler([](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_USER + 3) return static_cast<LRESULT>(w + 1);
    return std::nullopt;
  });
  EXPECT_EQ(ui::testkit::SendFromHelper(h, WM_USER + 3, 41, 0), 42);
  ASSERT_EQ(ui::GetMessage(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.wParam, 6u);
  ui::DestroyWindow(h);
}

// PumpUntil returns once its condition holds, whether a message it dispatched made it true or
// another thread did without a message; false once the watchdog ran out, under a virtual clock as
// well (whose time stands still: a wait on it would never end).
TEST(TestKit, PumpUntilSeesWhatMessagesAndOtherThreadsDoAndEndsAtItsWatchdog) {
  constexpr std::chrono::seconds kWatchdog{60};
  constexpr std::chrono::milliseconds kShortWatchdog{20};
  ui::testkit::Recorder rec;
  HWND h = rec.Create("w");
  bool handled = false;
  rec.SetHandler([&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_USER + 1) handled = true;
    return std::nullopt;
  });
  auto poster = ui::testkit::RunOnHelper([h] { ui::PostMessage(h, WM_USER + 1, 0, 0); });
  EXPECT_TRUE(ui::testkit::PumpUntil([&] { return handled; }, kWatchdog));
  poster->Join();

  std::atomic<bool> set{false};
  auto setter = ui::testkit::RunOnHelper([&] { set = true; });
  EXPECT_TRUE(ui::testkit::PumpUntil([&] { return set.load(); }, kWatchdog));
  setter->Join();

  EXPECT_FALSE(ui::testkit::PumpUntil([] { return false; }, kShortWatchdog));
  {
    plat::clock::VirtualClock clock;
    EXPECT_FALSE(ui::testkit::PumpUntil([] { return false; }, kShortWatchdog));
  }
  ui::DestroyWindow(h);
}

}  // namespace testkit_test
