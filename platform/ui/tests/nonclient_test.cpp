/*
 * Checks how much of a window is left for its client area, and where that area starts on the
 * screen, once borders, caption and menu bar have taken their share. The fixture registers one
 * class per test and keeps the top-level windows it makes, so that they can be destroyed before
 * the class goes. One test runs a table of styles over the same outer rectangle; the other builds
 * a full frame and places child panes in it, whose screen corners follow from the frame's client
 * origin.
 */
#include "platform/ui/nonclient.h"

#include <gtest/gtest.h>

#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace nonclient_test {

// Handles nothing itself, so the measured geometry is that of the default handling.
LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return ui::DefWindowProc(h, m, w, l); }

class NonClient : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASS wc{};
    wc.lpfnWndProc = Plain;
    wc.lpszClassName = "NcTest";
    ASSERT_NE(ui::RegisterClass(wc), 0);
  }
  void TearDown() override {
    for (HWND h : created_) ui::DestroyWindow(h);
    ui::UnregisterClass("NcTest");
  }
  // Takes edges and turns them into position and size: {-2, -2, 642, 482} becomes 644 x 484 at
  // (-2, -2).
  HWND Make(DWORD ex, DWORD style, RECT r, HWND parent = nullptr, HMENU menu = nullptr) {
    HWND h = ui::CreateWindowEx(ex, "NcTest", "", style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, parent, menu, nullptr, nullptr);
    // Children are left out because they go with their parent; TearDown would otherwise destroy
    // them a second time.
    if (!parent) created_.push_back(h);
    return h;
  }
  std::vector<HWND> created_;
};

// Any non-null pointer serves as a menu for the geometry.
HMENU SomeMenu() { static int token; return reinterpret_cast<HMENU>(&token); }

TEST_F(NonClient, ClientAreasFollowTheStyle) {
  // The outer rectangle is 100 x 80 at (10, 20). With a caption the origin (12, 40) means 2 pixels
  // lost on the left and 20 at the top; with 2 more on the right and bottom, 96 x 58 remain.
  const struct {
    const char* what;
    DWORD ex, style;
    bool menu;
    RECT client;
    POINT origin;  // screen position of the client origin for a window at (10, 20)
  } cases[] = {
      {"bare popup", 0, WS_POPUP, false, {0, 0, 100, 80}, {10, 20}},
      {"bordered popup", 0, WS_POPUP | WS_BORDER, false, {0, 0, 98, 78}, {11, 21}},
      {"dialog frame", 0, WS_POPUP | WS_DLGFRAME, false, {0, 0, 96, 76}, {12, 22}},
      {"caption", 0, WS_POPUP | WS_CAPTION, false, {0, 0, 96, 58}, {12, 40}},
      {"thick frame and menu", 0, WS_OVERLAPPEDWINDOW, true, {0, 0, 92, 35}, {14, 61}},
      {"client edge", WS_EX_CLIENTEDGE, WS_POPUP, false, {0, 0, 96, 76}, {12, 22}},
      {"smaller than its frame", 0, WS_OVERLAPPEDWINDOW, true, {0, 0, 92, 35}, {14, 61}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // This window is 5 x 10, while its frame and menu need 8 across and 45 down. The client size
    // must stop at zero instead of going negative, and the row's own client and origin values are
    // not used.
    const bool tiny = std::string(c.what) == "smaller than its frame";
    HWND h = Make(c.ex, c.style, tiny ? RECT{10, 20, 15, 30} : RECT{10, 20, 110, 100}, nullptr,
                  c.menu ? SomeMenu() : nullptr);
    ASSERT_TRUE(h);
    RECT r{};
    ASSERT_TRUE(ui::GetClientRect(h, &r));
    if (tiny) {
      EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
      continue;
    }
    EXPECT_EQ(r, c.client);
    POINT p{0, 0};
    ASSERT_TRUE(ui::ClientToScreen(h, &p));
    EXPECT_EQ(p, c.origin);
    ASSERT_TRUE(ui::ScreenToClient(h, &p));
    EXPECT_EQ(p, (POINT{0, 0}));
    RECT w{};
    ASSERT_TRUE(ui::GetWindowRect(h, &w));
    EXPECT_EQ(w, (RECT{10, 20, 110, 100}));
  }
}

// The graphical interface's frame: at -2,-2, 644 x 484, dialog frame and menu bar. The panes of
// that mode fit its client area, which starts at the screen's left edge under the menu bar.
TEST_F(NonClient, GraphicalFrameHoldsTheGraphicalPanes) {
  HWND frame = Make(0, WS_POPUP | WS_DLGFRAME | WS_VISIBLE, RECT{-2, -2, 642, 482}, nullptr,
                    SomeMenu());
  ASSERT_TRUE(frame);
  RECT client{};
  ASSERT_TRUE(ui::GetClientRect(frame, &client));
  // The dialog frame takes 2 pixels on each side: 644 - 4 gives 640 and 484 - 4 gives 480, less
  // the menu bar. Starting at -2 puts the left border just off the screen.
  EXPECT_EQ(client, (RECT{0, 0, 640, 480 - ui::kMenuBarHeight}));
  POINT origin{0, 0};
  ui::ClientToScreen(frame, &origin);
  EXPECT_EQ(origin, (POINT{0, ui::kMenuBarHeight}));
  const RECT panes[] = {
      {0, 0, 640, 28},     // status
      {0, 28, 632, 395},   // waveform
      {0, 395, 632, 455},  // results
  };
  for (const RECT& p : panes) {
    EXPECT_LE(p.right, client.right);
    EXPECT_LE(p.bottom, client.bottom);
    HWND pane = Make(0, WS_CHILD | WS_VISIBLE, p, frame);
    ASSERT_TRUE(pane);
    POINT corner{0, 0};
    ui::ClientToScreen(pane, &corner);
    // Pane positions count from the frame's client origin, so the menu bar's height is added once:
    // the pane at 28 starts at 28 plus that height.
    EXPECT_EQ(corner, (POINT{p.left, p.top + ui::kMenuBarHeight}));
  }
}

}  // namespace nonclient_test
