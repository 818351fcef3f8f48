// The desktop presenter on a private Xvfb server. Skipped, saying why, where Xvfb is missing.
#include "platform/ui/x11_presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/ui/compositor.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/testkit/x_server.h"
#include "platform/ui/window.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

constexpr auto kEventWatchdog = std::chrono::seconds(20);

using ui::testkit::PrivateXServer;

LRESULT Scene(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    if (HDC dc = ui::BeginPaint(h, &ps)) {
      dc->FillSolidRect(RECT{0, 0, 300, 200}, RGB(20, 200, 40));
      dc->FillSolidRect(RECT{50, 50, 250, 150}, ui::kOverlayKey);
      dc->TextOut(10, 10, "Vantor \xBF");
    }
    ui::EndPaint(h, &ps);
    return 0;
  }
  return ui::DefWindowProc(h, m, w, l);
}

TEST(X11Presenter, ShowsTheHeadlessFrameAndMapsRunToTheSink) {
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;

  std::string error;
  auto presenter = ui::X11Presenter::Open(server.Display().c_str(), &error);
  ASSERT_TRUE(presenter) << error;

  WNDCLASS wc{};
  wc.lpfnWndProc = Scene;
  wc.lpszClassName = "X11Scene";
  ASSERT_NE(ui::RegisterClass(wc), 0);
  HWND h = ui::CreateWindowEx(0, "X11Scene", "Scene", WS_POPUP | WS_CAPTION | WS_VISIBLE, 30, 40,
                              320, 240, nullptr, nullptr, nullptr, nullptr);
  ui::testkit::PumpUntilIdle();

  const gfx::Surface& shown = presenter->PresentFrame();
  auto headless = ui::ComposeScreen();
  auto back = presenter->ReadBack();
  ASSERT_TRUE(back);
  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      differing += back->GetPixel(x, y) != headless->GetPixel(x, y);
      differing += shown.GetPixel(x, y) != headless->GetPixel(x, y);
    }
  EXPECT_EQ(differing, 0);

  // F5 is Run: the sink hears word 48.
  std::atomic<uint32_t> heard{0};
  ui::input::SetInstrumentSink([&](uint32_t w) { heard = w; });
  Display* sender = XOpenDisplay(server.Display().c_str());
  ASSERT_TRUE(sender);
  XEvent ev{};
  ev.xkey.type = KeyPress;
  ev.xkey.display = sender;
  ev.xkey.window = presenter->WindowId();
  ev.xkey.root = DefaultRootWindow(sender);
  ev.xkey.keycode = XKeysymToKeycode(sender, XK_F5);
  ev.xkey.same_screen = True;
  XSendEvent(sender, presenter->WindowId(), True, KeyPressMask, &ev);
  XSync(sender, False);
  XCloseDisplay(sender);
  const auto deadline = std::chrono::steady_clock::now() + kEventWatchdog;
  while (heard == 0 && std::chrono::steady_clock::now() < deadline) {
    presenter->HandleEvents();
    std::this_thread::yield();
  }
  EXPECT_EQ(heard.load(), 48u);
  ui::input::SetInstrumentSink(nullptr);

  ui::DestroyWindow(h);
  ui::UnregisterClass("X11Scene");
}

TEST(X11Presenter, WithoutADisplayItSaysSo) {
  std::string error;
  EXPECT_FALSE(ui::X11Presenter::Open(":987654", &error));
  EXPECT_NE(error.find("cannot open the X display"), std::string::npos);
}

}  // namespace
