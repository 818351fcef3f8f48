// The test kit's pumping leaves what is not its own.
#include <gtest/gtest.h>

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

}  // namespace testkit_test
