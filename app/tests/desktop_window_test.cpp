// The simulated instrument in its desktop window, as the run script starts it: vantor without
// arguments on a profile naming the simulated Velmar board, on a private Xvfb server. Its 640 x 480
// window shows the instrument's screen, and the PC keys mapped to the front panel's Stop and Run
// stop and restart the acquisition through the board's key queue; closing the window while a LAN
// client streams queries ends the program (skipped where Xvfb is missing). A run without a display
// loads neither the X library nor the picture formats' libraries.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/vantor_process.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/testkit/x_server.h"
#include "testing/temp_root.h"

// Last: Xlib's macros (None, Status, ...) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace desktop_window_test {

using vantor::testing::SimControl;
using vantor::testing::Vantor;

constexpr int kScreenWidth = 640, kScreenHeight = 480;
// How long the test looks for the window or for the window to show the screen; only a hung
// program reaches it.
constexpr auto kWatchdog = std::chrono::seconds(120);
constexpr int kPollMs = 20;
// Records that show the acquisition runs again.
constexpr uint64_t kRecordsAfterRun = 3;
// Queries a client has queued when the window closes, and how long the program may take to end
// (only a hung shutdown reaches it).
constexpr int kStreamedQueries = 2000;
constexpr int kCloseWatchdogMs = 60000;

// DISPLAY for the program started in the test (none: unset), put back afterwards.
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const std::optional<std::string>& display) {
    if (const char* old = std::getenv("DISPLAY")) saved_ = old;
    if (display)
      ::setenv("DISPLAY", display->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }
  ~ScopedDisplay() {
    if (saved_)
      ::setenv("DISPLAY", saved_->c_str(), 1);
    else
      ::unsetenv("DISPLAY");
  }

 private:
  std::optional<std::string> saved_;
};

// A client of the test's X server: the program's window, its picture and key presses into it.
class XClient {
 public:
  explicit XClient(const std::string& display) : x_(XOpenDisplay(display.c_str())) {}
  ~XClient() {
    if (x_) XCloseDisplay(x_);
  }
  bool Open() const { return x_ != nullptr; }

  // The mapped top-level window of the screen's size, 0 while there is none.
  Window ScreenWindow() {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return 0;
    for (unsigned k = 0; k < count && found == 0; ++k) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(x_, children[k], &a) && a.map_state == IsViewable &&
          a.width == kScreenWidth && a.height == kScreenHeight)
        found = children[k];
    }
    if (children) XFree(children);
    return found;
  }

  // The window's picture as the X server has it.
  std::unique_ptr<gfx::Surface> Picture(Window w) {
    XImage* image = XGetImage(x_, w, 0, 0, kScreenWidth, kScreenHeight, AllPlanes, ZPixmap);
    if (!image) return nullptr;
    std::unique_ptr<gfx::Surface> surface = gfx::Surface::Create(kScreenWidth, kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        surface->SetPixel(
            x, y, RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p)));
      }
    XDestroyImage(image);
    return surface;
  }

  // The window manager's close request (WM_DELETE_WINDOW), as the window's close button sends it.
  void RequestClose(Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, w, False, NoEventMask, &ev);
    XSync(x_, False);
  }

  // A press and a release of the key, sent to the window as the window system would.
  void PressKey(Window w, KeySym key) {
    for (int type : {KeyPress, KeyRelease}) {
      XEvent ev{};
      ev.xkey.type = type;
      ev.xkey.display = x_;
      ev.xkey.window = w;
      ev.xkey.root = DefaultRootWindow(x_);
      ev.xkey.keycode = XKeysymToKeycode(x_, key);
      ev.xkey.same_screen = True;
      XSendEvent(x_, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
    }
    XSync(x_, False);
  }

 private:
  Display* x_;
};

int CountDifferences(const gfx::Surface& a, const gfx::Surface& b) {
  int n = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y);
  return n;
}

class DesktopWindowTest : public vantor::testing::TempRootTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.Host("drives/c/scope"));
    // What the run script adds to a profile without a board, and a LAN port for the client that
    // streams queries when the window closes.
    port = vantor::testing::FreePort();
    root.WriteFile("platform.conf", vantor::testing::SimProfile(port));
  }
  int port = 0;
};

TEST_F(DesktopWindowTest, TheWindowShowsTheScreenAndTheRunKeyRestartsTheAcquisition) {
  ui::testkit::PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  XClient x(server.Display());
  ASSERT_TRUE(x.Open());
  std::unique_ptr<Vantor> v;
  {
    const ScopedDisplay display(server.Display());
    v = std::make_unique<Vantor>(std::vector<std::string>{});
  }
  ASSERT_TRUE(v->Started());
  ASSERT_TRUE(v->WaitRunning()) << v->ErrorText();
  SimControl sim(*v);
  ASSERT_TRUE(sim.Reached()) << v->ErrorText();
  // The first key after the start goes straight into the board's queue.
  std::string reply;
  EXPECT_TRUE(sim.Ask("key 49", &reply)) << reply;

  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + kWatchdog;
  while ((window = x.ScreenWindow()) == 0 && std::chrono::steady_clock::now() < deadline &&
         !v->HasEnded())
    ::poll(nullptr, 0, kPollMs);
  ASSERT_NE(window, 0u) << "no 640 x 480 window on the display\n" << v->ErrorText();

  // F6 (Stop) from the desktop: the acquisition stands still, and the window shows the screen
  // the instrument has composed.
  // The stop redraws the stopped display once the board reports stopped: the window is compared
  // with the screen as it is at each look, so a redraw between the two looks is waited out.
  x.PressKey(window, XK_F6);
  ASSERT_TRUE(sim.WaitForDisplay("stopped")) << v->ErrorText();
  ASSERT_TRUE(sim.WaitUntilStill()) << v->ErrorText();
  int differing = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    std::vector<uint8_t> png;
    ASSERT_TRUE(sim.Screen(png));
    const std::unique_ptr<gfx::Surface> screen = gfx::DecodePng(png);
    ASSERT_TRUE(screen);
    const std::unique_ptr<gfx::Surface> shown = x.Picture(window);
    ASSERT_TRUE(shown);
    differing = CountDifferences(*screen, *shown);
    if (differing == 0) break;
    ::poll(nullptr, 0, kPollMs);
  }
  EXPECT_EQ(differing, 0) << "pixels where the window differs from the screen";

  // F5 (Run) from the desktop: records complete again.
  const uint64_t stopped = sim.Records().completed;
  x.PressKey(window, XK_F5);
  EXPECT_TRUE(sim.WaitForRecords(stopped + kRecordsAfterRun)) << v->ErrorText();

  // The window closed while a client streams queries, one of them in flight: the program ends
  // with status 0 (it used to wait for the query forever).
  vantor::testing::LanClient client(port, *v);
  ASSERT_TRUE(client.Connected()) << v->ErrorText();
  std::string stream;
  for (int i = 0; i < kStreamedQueries; ++i) stream += ":MEAS:VPP? CHAN1\n";
  ASSERT_TRUE(client.Send(stream));
  ASSERT_FALSE(client.ReadLine().empty()) << v->ErrorText();
  x.RequestClose(window);
  ASSERT_TRUE(v->EndsWithin(kCloseWatchdogMs)) << "still running after the close\n"
                                               << v->ErrorText();
  EXPECT_EQ(v->Wait(), 0) << v->ErrorText();
}

// The libraries of the window and of the picture formats are opened when a window opens or a
// picture of the format is read or written: a run without a display maps none of them.
TEST_F(DesktopWindowTest, WithoutADisplayNoWindowOrImageLibraryIsLoaded) {
  std::unique_ptr<Vantor> v;
  {
    const ScopedDisplay display(std::nullopt);
    v = std::make_unique<Vantor>(std::vector<std::string>{"-noscope"});
  }
  ASSERT_TRUE(v->Started());
  ASSERT_TRUE(v->WaitRunning()) << v->ErrorText();
  std::ifstream maps("/proc/" + std::to_string(v->Pid()) + "/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  ASSERT_NE(mapped.find("libc.so"), std::string::npos) << mapped;
  for (const char* library : {"libX11.so", "libxcb.so", "libtiff.so", "libjpeg.so", "libpng"})
    EXPECT_EQ(mapped.find(library), std::string::npos) << library << " is loaded";
  v->Signal(SIGTERM);
  EXPECT_EQ(v->Wait(), 0) << v->ErrorText();
}

}  // namespace desktop_window_test
