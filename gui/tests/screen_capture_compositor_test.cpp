// The capture's default screen: the compositor's image of the windows, without the overlay.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gui/screen_capture.h"
#include "platform/ui/compositor.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"

namespace screen_capture_compositor_test {

// Paints nothing of its own, so the window's pixels are those the test draws.
LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return ui::DefWindowProc(h, m, w, l); }

class BlueOverlay : public ui::OverlaySource {
 public:
  // Solid blue appears nowhere else in the picture, so an overlay that got into the capture would
  // show at once.
  bool CopyOverlay(gfx::Surface& into) override {
    into.Fill(RGB(0, 0, 255));
    return true;
  }
};

TEST(ScreenCaptureDefault, CopiesTheComposedWindowsAndLeavesTheKeyColourForTheMerge) {
  // Drops any scripted screen, so the default copy runs.
  InstallCaptureNeighbours(nullptr);
  ui::SetOverlaySource(std::make_shared<BlueOverlay>());
  WNDCLASS wc{};
  wc.lpfnWndProc = Plain;
  wc.lpszClassName = "CaptureScreenTest";
  ASSERT_NE(ui::RegisterClass(wc), 0);
  HWND h = ui::CreateWindowEx(0, "CaptureScreenTest", "", WS_POPUP | WS_VISIBLE, 0, 0, 4, 2,
                              nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  HDC dc = ui::GetDC(h);
  ASSERT_TRUE(dc);
  dc->FillSolidRect(RECT{0, 0, 4, 2}, RGB(255, 0, 0));
  // The window's last pixel takes the key colour, through which the overlay would show.
  dc->SetPixel(3, 1, ui::kOverlayKey);
  ui::ReleaseDC(h, dc);

  sCaptureContext ctx;
  // The bitmap must match the rectangle: from -2 to 4 is 6 wide. Bitmap x is screen x plus 2, so
  // the key pixel at 3 lands at 5.
  ctx.Resize(6, 2);
  CaptureNeighbours().CopyScreen(RECT{-2, 0, 4, 2}, ctx);
  // Bytes run blue, green, red, so red is {0, 0, 255}.
  const uint8_t black[3] = {0, 0, 0}, red[3] = {0, 0, 255}, key[3] = {9, 9, 10};
  for (int x = 0; x < 6; ++x) {
    SCOPED_TRACE(x);
    const uint8_t* want = x < 2 ? black : red;  // left of the screen: black
    EXPECT_EQ(std::memcmp(ctx.Pixel(x, 0), want, 3), 0);
  }
  EXPECT_EQ(std::memcmp(ctx.Pixel(5, 1), key, 3), 0);  // not the overlay: merged later

  // The overlay source is shared by the process and is taken out for later tests.
  ui::SetOverlaySource(nullptr);
  ui::DestroyWindow(h);
  ui::UnregisterClass("CaptureScreenTest");
}

}  // namespace
