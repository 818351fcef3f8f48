// The desktop presenter on a private Xvfb server. Skipped, saying why, where Xvfb is missing.
#include "platform/ui/x11_presenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <chrono>
#include <string>
#include <thread>

#include "platform/ui/clipboard.h"
#include "platform/ui/compositor.h"
#include "platform/ui/cursor.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/program_windows.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/testkit/x_server.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

namespace x11_presenter_test {

// An upper limit for the loops that wait on the X server. They end as soon as the awaited thing
// happens, so a long limit costs time only when a test is about to fail.
constexpr auto kEventWatchdog = std::chrono::seconds(20);

using ui::testkit::PrivateXServer;

// Paints fixed content, a coloured field with a rectangle in the overlay key colour and a line of
// text, so the pixel comparisons cover all three kinds of drawing.
LRESULT Scene(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    // EndPaint is called even if no device context was given, which keeps the Begin and End calls
    // paired.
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

// Sends a button or key event to the presenter's window from a second connection.
void SendToWindow(const PrivateXServer& server, unsigned long window, int type, unsigned int detail,
                  unsigned int state) {
  // ASSERT leaves only this helper when it fails. The calling test goes on, and its own wait then
  // runs into the time limit.
  Display* sender = XOpenDisplay(server.Display().c_str());
  ASSERT_TRUE(sender);
  XEvent ev{};
  if (type == ButtonPress) {
    ev.xbutton.type = ButtonPress;
    ev.xbutton.display = sender;
    ev.xbutton.window = window;
    ev.xbutton.root = DefaultRootWindow(sender);
    ev.xbutton.button = detail;
    ev.xbutton.state = state;
    ev.xbutton.x = 100;
    ev.xbutton.y = 100;
    ev.xbutton.same_screen = True;
    // The mask picks the clients that receive the event: those that selected button presses on
    // this window.
    XSendEvent(sender, window, True, ButtonPressMask, &ev);
  } else {
    ev.xkey.type = type;
    ev.xkey.display = sender;
    ev.xkey.window = window;
    ev.xkey.root = DefaultRootWindow(sender);
    // For keys the detail is a key symbol, while X events carry key codes, so it is translated
    // with the server's own mapping. For buttons the detail is the button number itself.
    ev.xkey.keycode = XKeysymToKeycode(sender, detail);
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
    XSendEvent(sender, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
  }
  // Waits until the server has processed the event, so it is on its way before the connection
  // closes.
  XSync(sender, False);
  XCloseDisplay(sender);
}

TEST(X11Presenter, ShowsTheHeadlessFrameAndMapsRunToTheSink) {
  PrivateXServer server;
  std::string why;
  // The skip returns from the test at once. Since server is declared before the presenter, it is
  // also destroyed after it, and the presenter closes while its server still runs.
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
  // Lets the window handle its pending paint first, so that the presented frame and the composed
  // one show the same finished picture.
  ui::testkit::PumpUntilIdle();

  const gfx::Surface& shown = presenter->PresentFrame();
  auto headless = ui::ComposeScreen();
  // The pixels as the X server holds them. Comparing these as well as the returned surface covers
  // the way through the server.
  auto back = presenter->ReadBack();
  ASSERT_TRUE(back);
  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // Each pixel is compared twice, once as read back and once as presented, so a wrong one can
      // add 2 to the sum.
      differing += back->GetPixel(x, y) != headless->GetPixel(x, y);
      differing += shown.GetPixel(x, y) != headless->GetPixel(x, y);
    }
  EXPECT_EQ(differing, 0);

  // F5 is Run: the sink hears word 48.
  std::atomic<uint32_t> heard{0};
  ui::input::SetInstrumentSink([&](uint32_t w) { heard = w; });
  SendToWindow(server, presenter->WindowId(), KeyPress, XK_F5, 0);
  const auto deadline = std::chrono::steady_clock::now() + kEventWatchdog;
  // The key arrives through the server at some later moment, so the presenter has to be asked
  // repeatedly.
  while (heard == 0 && std::chrono::steady_clock::now() < deadline) {
    presenter->HandleEvents();
    std::this_thread::yield();
  }
  EXPECT_EQ(heard.load(), 48u);
  // The sink refers to a local variable of this test and must be taken out before that variable
  // goes.
  ui::input::SetInstrumentSink(nullptr);

  ui::DestroyWindow(h);
  ui::UnregisterClass("X11Scene");
}

// A frame like the one shown sends nothing to the server; a change sends only its rows, and the
// window then shows what the headless screen shows.
TEST(X11Presenter, SendsOnlyTheRowsThatChanged) {
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  std::string error;
  auto presenter = ui::X11Presenter::Open(server.Display().c_str(), &error);
  ASSERT_TRUE(presenter) << error;
  WNDCLASS wc{};
  wc.lpfnWndProc = Scene;
  wc.lpszClassName = "X11Rows";
  ASSERT_NE(ui::RegisterClass(wc), 0);
  HWND h = ui::CreateWindowEx(0, "X11Rows", "Rows", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240,
                              nullptr, nullptr, nullptr, nullptr);
  ui::testkit::PumpUntilIdle();

  presenter->PresentFrame();
  // Nothing has been shown yet, so the first frame sends the full 480 rows. The second, with no
  // change in between, sends none.
  EXPECT_EQ(presenter->RowsSentLastFrame(), 480);
  presenter->PresentFrame();
  EXPECT_EQ(presenter->RowsSentLastFrame(), 0);

  constexpr int kTop = 100, kRows = 7;
  // Draws directly into the window without a paint message, so the seven rows from 100 to 106 are
  // the only ones that change.
  HDC dc = ui::GetDC(h);
  dc->FillSolidRect(RECT{60, kTop, 90, kTop + kRows}, RGB(250, 10, 10));
  ui::ReleaseDC(h, dc);
  presenter->PresentFrame();
  EXPECT_EQ(presenter->RowsSentLastFrame(), kRows);
  auto headless = ui::ComposeScreen();
  auto back = presenter->ReadBack();
  ASSERT_TRUE(back);
  int differing = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) differing += back->GetPixel(x, y) != headless->GetPixel(x, y);
  EXPECT_EQ(differing, 0);
  // The window sits at (0, 0) and has no caption, so its coordinates are also those of the screen.
  // The point (70, 103) lies inside the rectangle just drawn and proves that the new colour
  // arrived.
  EXPECT_EQ(back->GetPixel(70, kTop + 3), RGB(250, 10, 10));

  ui::DestroyWindow(h);
  ui::UnregisterClass("X11Rows");
}

// Another program's windows, named by their process, come to the front when asked; a window of
// another process stays as it was.
TEST(X11Presenter, RaisesTheWindowsOfTheProgramAskedFor) {
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  std::string error;
  auto presenter = ui::X11Presenter::Open(server.Display().c_str(), &error);
  ASSERT_TRUE(presenter) << error;

  // Only labels: the windows are made by this test and merely carry these numbers as their
  // process, so no such processes need to exist.
  constexpr unsigned long kProgram = 4242, kOther = 4343;
  Display* other = XOpenDisplay(server.Display().c_str());
  ASSERT_TRUE(other);
  const Atom pidAtom = XInternAtom(other, "_NET_WM_PID", False);
  auto programWindow = [&](unsigned long pid) {
    // A new X window starts unmapped, which lets the test recognise raising by the window becoming
    // mapped.
    const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 50, 50, 0, 0, 0);
    // Xlib takes data of format 32 as an array of long, even where a long has 64 bits. That is why
    // pid is an unsigned long and not a 32-bit type.
    XChangeProperty(other, w, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    return w;
  };
  const Window asked = programWindow(kProgram), left = programWindow(kOther);
  // Makes sure that the server knows both windows and their properties before the presenter looks
  // for them.
  XSync(other, False);
  auto mapped = [&](Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(other, w, &a);
    return a.map_state != IsUnmapped;
  };
  ASSERT_FALSE(mapped(asked));

  // This only leaves a request; the presenter carries it out while handling its events in the loop
  // below.
  ui::RequestRaiseProcessWindows(kProgram);
  const auto deadline = std::chrono::steady_clock::now() + kEventWatchdog;
  while (!mapped(asked) && std::chrono::steady_clock::now() < deadline) {
    presenter->HandleEvents();
    std::this_thread::yield();
  }
  EXPECT_TRUE(mapped(asked));
  EXPECT_FALSE(mapped(left));
  // The presenter has taken the request, so it will not be carried out a second time.
  EXPECT_TRUE(ui::TakeRaiseRequests().empty());
  XCloseDisplay(other);
}

TEST(X11Presenter, ACopyIsTheDesktopsClipboardAsPngOrText) {
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  std::string error;
  auto presenter = ui::X11Presenter::Open(server.Display().c_str(), &error);
  ASSERT_TRUE(presenter) << error;

  vantor::testing::TempRoot root;  // the copy's file goes there
  std::unique_ptr<gfx::Surface> picture = gfx::Surface::Create(8, 4);
  picture->Fill(RGB(10, 200, 30));
  // Plain ASCII, so the bytes are the same as UTF-8 and as Latin-1 and both targets can be
  // compared with one string.
  const std::string text = " Deruduro - Channel 1\r\nV p-p = 1.0 V\r\n";

  // Another program asks for the CLIPBOARD in the target's form.
  Display* other = XOpenDisplay(server.Display().c_str());
  ASSERT_TRUE(other);
  // Not meant to be seen: the window exists to receive the answer, which the clipboard's owner
  // stores as a property on it.
  const Window requestor = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(other, "CLIPBOARD", False);
  const Atom png = XInternAtom(other, "image/png", False);
  const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
  const Atom property = XInternAtom(other, "VANTOR_TEST", False);
  // The target is the form asked for, and answered says whether the copied kind can be given in
  // that form.
  struct sCase {
    const char* name;
    bool copyText;
    Atom target;
    bool answered;
  } cases[] = {
      {"a picture as PNG", false, png, true},
      {"a picture is no text", false, utf8, false},
      {"text as a string", true, utf8, true},
      {"text as Latin-1", true, XA_STRING, true},
      {"text is no picture", true, png, false},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.copyText ? ui::SetClipboardText(text) : ui::SetClipboardImage(*picture));
    // The server takes the new owner once the presenter's request has reached it.
    const auto owned = std::chrono::steady_clock::now() + kEventWatchdog;
    // The body runs at least once. From the second case on, the presenter already owns the
    // selection, so testing first would skip the step in which it takes up the new copy.
    do {
      presenter->HandleEvents();
    } while (XGetSelectionOwner(other, clipboard) != presenter->WindowId() &&
             std::chrono::steady_clock::now() < owned);
    EXPECT_EQ(XGetSelectionOwner(other, clipboard), presenter->WindowId());
    XConvertSelection(other, clipboard, c.target, property, requestor, CurrentTime);
    // Sends the buffered request now, since XConvertSelection itself does not wait for a reply.
    XFlush(other);
    XEvent ev{};
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + kEventWatchdog;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
      // Both sides of the exchange run on this thread, so the loop alternates between letting the
      // presenter answer and looking for that answer.
      presenter->HandleEvents();
      if (XCheckTypedWindowEvent(other, requestor, SelectionNotify, &ev)) answered = true;
      std::this_thread::yield();
    }
    ASSERT_TRUE(answered);
    if (!c.answered) {
      // A refusal is still a SelectionNotify, but with no property named in it.
      EXPECT_EQ(ev.xselection.property, 0u);
      continue;
    }
    ASSERT_EQ(ev.xselection.property, property);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4 MiB are read. True deletes the property after
    // reading, and the next case cannot find old data.
    ASSERT_EQ(XGetWindowProperty(other, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                 &count, &after, &data),
              Success);
    EXPECT_EQ(type, c.target);
    if (c.copyText) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), text);
    } else {
      EXPECT_EQ(std::vector<uint8_t>(data, data + count), ui::ClipboardPng());
    }
    // Xlib allocated the buffer, so it has to be released with XFree.
    XFree(data);
  }
  XDestroyWindow(other, requestor);
  XCloseDisplay(other);
}

TEST(X11Presenter, CtrlWheelAndCtrlArrowsTurnKnobsAndTheCursorShapeIsShown) {
  PrivateXServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  std::string error;
  auto presenter = ui::X11Presenter::Open(server.Display().c_str(), &error);
  ASSERT_TRUE(presenter) << error;

  std::mutex mutex;
  std::vector<uint32_t> heard;
  ui::input::SetInstrumentSink([&](uint32_t w) {
    std::lock_guard<std::mutex> guard(mutex);
    heard.push_back(w);
  });
  const unsigned long window = presenter->WindowId();
  // X reports the wheel as buttons, and button 4 is one step forward.
  SendToWindow(server, window, ButtonPress, 4, ControlMask);  // wheel forward, Ctrl
  SendToWindow(server, window, KeyPress, XK_Left, ControlMask);
  SendToWindow(server, window, KeyRelease, XK_Left, ControlMask);
  // Three events give four words, and the order counts as well. The third word is 192 | 15 = 207.
  const std::vector<uint32_t> expected{0x001, 53, 192 | 0xF, 53};
  const auto deadline = std::chrono::steady_clock::now() + kEventWatchdog;
  for (;;) {
    presenter->HandleEvents();
    // Taken after HandleEvents and released at the end of each round. The sink locks the same
    // mutex, and holding it during that call could block the test on itself.
    std::lock_guard<std::mutex> guard(mutex);
    if (heard.size() >= expected.size() || std::chrono::steady_clock::now() > deadline) break;
  }
  // With the sink removed, heard can be read below without the lock.
  ui::input::SetInstrumentSink(nullptr);
  EXPECT_EQ(heard, expected);

  ui::SetCursor(ui::LoadCursor(nullptr, IDC_WAIT));
  presenter->PresentFrame();
  EXPECT_EQ(presenter->ShownCursorGlyph(), XC_watch);
  ui::ShowCursor(FALSE);
  presenter->PresentFrame();
  // A hidden cursor is reported as -1 instead of a glyph number.
  EXPECT_EQ(presenter->ShownCursorGlyph(), -1);
  // Visibility and shape are set outside this test's own objects, so both are put back for
  // whatever runs next.
  ui::ShowCursor(TRUE);
  ui::SetCursor(ui::LoadCursor(nullptr, IDC_ARROW));
}

// Letters give the upper-case code whether the symbol is a small or a capital one.
// XK_ISO_Left_Tab, which X sends for Shift+Tab, counts as Tab, and the right Ctrl key as the
// general one. Keypad 3 is VK_NUMPAD0 + 3 = 0x63, and a symbol without a counterpart gives 0.
TEST(X11Presenter, KeySymbolsBecomeVirtualKeys) {
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_F5), VK_F5);
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_a), static_cast<UINT>('A'));
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_Q), static_cast<UINT>('Q'));
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_7), static_cast<UINT>('7'));
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_Prior), VK_PRIOR);
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_ISO_Left_Tab), VK_TAB);
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_Control_R), VK_CONTROL);
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_KP_3), VK_NUMPAD0 + 3);
  EXPECT_EQ(ui::VirtualKeyOfKeySym(XK_dead_acute), 0u);
}

// Needs no X server, so it also runs where the tests above are skipped. The display number is one
// that no server is expected to use.
TEST(X11Presenter, WithoutADisplayItSaysSo) {
  std::string error;
  EXPECT_FALSE(ui::X11Presenter::Open(":987654", &error));
  // Looks for part of the message only, which leaves room for details around it.
  EXPECT_NE(error.find("cannot open the X display"), std::string::npos);
}

}  // namespace x11_presenter_test
