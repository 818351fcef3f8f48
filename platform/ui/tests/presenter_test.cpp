/*
 * Checks which presenter a setting leads to with and without a display, then drives a window
 * through the test desktop with clicks, wheel steps and screen probes. The window procedure shares
 * two globals with the test: input changes them, and painting turns the click into a colour that
 * the desktop reads back.
 */
#include "platform/ui/presenter.h"

#include <gtest/gtest.h>

#include "platform/ui/gfx_png.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/desktop.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace presenter_test {

using ui::PresenterKind;

TEST(Presenter, TheSettingAndTheDisplayChooseThePresenter) {
  const struct {
    const char* setting;
    bool display;
    PresenterKind kind;
    // Set where the request could not be met, as for x11 without a display. Falling back under
    // auto is an ordinary choice and leaves the note empty.
    bool noted;
  } cases[] = {
      {"auto", true, PresenterKind::kX11, false},
      {"auto", false, PresenterKind::kHeadless, false},
      {"", true, PresenterKind::kX11, false},
      {"headless", true, PresenterKind::kHeadless, false},
      {"x11", true, PresenterKind::kX11, false},
      {"x11", false, PresenterKind::kHeadless, true},  // says so, runs headless
      {"wayland", true, PresenterKind::kHeadless, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + (c.display ? " with display" : " without"));
    std::string note;
    EXPECT_EQ(ui::ChoosePresenter(c.setting, c.display, &note), c.kind);
    EXPECT_EQ(!note.empty(), c.noted) << note;
  }
}

// A button that turns green when clicked and counts wheel steps.
int g_wheelSteps = 0;
bool g_clicked = false;
LRESULT ButtonProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_LBUTTONUP:
      g_clicked = true;
      // Without this no paint would follow the click, and the probe would still find red.
      ui::InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_MOUSEWHEEL:
      // Counts in whole notches: three towards the user add up to a delta of -360, which gives -3.
      g_wheelSteps += GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA;
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (HDC dc = ui::BeginPaint(h, &ps))
        dc->FillSolidRect(ps.rcPaint, g_clicked ? RGB(0, 255, 0) : RGB(255, 0, 0));
      ui::EndPaint(h, &ps);
      return 0;
    }
  }
  return ui::DefWindowProc(h, m, w, l);
}

TEST(Presenter, TheTestDesktopClicksWheelsAndProbesTheScreen) {
  WNDCLASS wc{};
  wc.lpfnWndProc = ButtonProc;
  wc.lpszClassName = "DesktopButton";
  ASSERT_NE(ui::RegisterClass(wc), 0);
  HWND h = ui::CreateWindowEx(0, "DesktopButton", "", WS_POPUP | WS_VISIBLE, 100, 100, 40, 20,
                              nullptr, nullptr, nullptr, nullptr);
  ui::testkit::Desktop desk;
  // The first paint has to be through before the screen is probed.
  desk.Pump();
  EXPECT_EQ(desk.Probe(110, 110), RGB(255, 0, 0));
  EXPECT_EQ(desk.Probe(10, 10), RGB(0, 0, 0));
  desk.Click(POINT{110, 110});
  EXPECT_EQ(desk.Probe(110, 110), RGB(0, 255, 0));
  // Wheel messages go to the window with the focus, and ButtonProc does not take it when clicked.
  ui::SetFocus(h);
  desk.Wheel(POINT{110, 110}, -3);
  EXPECT_EQ(g_wheelSteps, -3);
  const std::vector<uint8_t> png = desk.Png();
  auto frame = gfx::DecodePng(png);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Width(), 640);
  // The button's last pixel: 100 + 40 - 1 across and 100 + 20 - 1 down, so the green must reach
  // its far corner.
  EXPECT_EQ(frame->GetPixel(139, 119), RGB(0, 255, 0));
  ui::SetFocus(nullptr);
  ui::DestroyWindow(h);
  ui::UnregisterClass("DesktopButton");
}

}  // namespace presenter_test
