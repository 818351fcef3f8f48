/*
 * Puts made-up keys, presses, moves and wheel steps into the window layer and checks which window
 * hears them, and with what parameters. A typical test sets up windows, pumps and clears the
 * record, calls a function of ui::input, pumps again so that the queued messages reach their
 * windows, and then reads the Recorder. Tests that need a window class of their own count messages
 * in file-level variables instead, because a window procedure is a plain function. Focus, capture,
 * cursor and key state outlive a single window, so they are put back by the fixture or by the test
 * that changed them.
 */
#include "platform/ui/input.h"

#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/message.h"
#include "platform/ui/mouse_leave.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace input_test {

using ui::testkit::PumpUntilIdle;
using ui::testkit::Recorder;

// Windows listed in made_ are destroyed after the test. A test that calls CreateWindowEx itself
// must either add the handle to made_ or destroy the window before it ends.
class Input : public ::testing::Test {
 protected:
  // Focus, activation and capture are given up first, and the pump then lets the resulting
  // messages be handled while the windows still exist. A handle in made_ may belong to a window
  // that has closed during the test, as in the close box test.
  void TearDown() override {
    ui::SetFocus(nullptr);
    ui::SetActiveWindow(nullptr);
    ui::ReleaseCapture();
    PumpUntilIdle();
    for (HWND h : made_) ui::DestroyWindow(h);
  }
  // The rectangle is in screen coordinates with right and bottom exclusive, while SetWindowPos
  // wants a size: {20, 0, 30, 10} becomes 10 by 10 at (20, 0). HWND_TOP puts a later window above
  // an earlier one, which the click test depends on where two windows overlap.
  HWND Make(const char* name, RECT r, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND h = rec_.Create(name, style);
    ui::SetWindowPos(h, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
    made_.push_back(h);
    return h;
  }
  Recorder rec_;
  std::vector<HWND> made_;
};

TEST_F(Input, ASynthesisedKeyReachesItsTargetWhileAnotherHasTheFocus) {
  HWND focused = Make("focused", RECT{0, 0, 10, 10});
  HWND target = Make("target", RECT{20, 0, 30, 10});
  ui::SetFocus(focused);
  PumpUntilIdle();
  // The messages caused by creating and focusing the windows are already in the record; without
  // this the counts below could include them.
  rec_.Clear();
  ASSERT_TRUE(ui::input::SynthesizeKey(target, 0x70, true));
  // Key names no window, so the focus decides. Because a character is given, the press is expected
  // to yield both WM_KEYDOWN and WM_CHAR.
  ui::input::Key(0x41, true, 'A');
  PumpUntilIdle();
  ASSERT_EQ(rec_.Count(WM_KEYDOWN, target), 1u);
  EXPECT_EQ(rec_.Of(WM_KEYDOWN)[0].wParam, 0x70u);
  EXPECT_EQ(rec_.Count(WM_KEYDOWN, focused), 1u);  // the ordinary key went to the focus
  EXPECT_EQ(rec_.Count(WM_CHAR, focused), 1u);
  EXPECT_EQ(rec_.Count(WM_CHAR, target), 0u);
  // A handle that belongs to no window makes the call fail instead of falling back on the focused
  // window.
  EXPECT_FALSE(ui::input::SynthesizeKey(HWND(0x7FFFFFF0u), 0x70, true));
}

// There is no pump between SetFocus and the counts, so both notices must have been delivered by
// the time SetFocus returns.
TEST_F(Input, FocusChangesAreHeard) {
  HWND a = Make("a", RECT{0, 0, 10, 10});
  HWND b = Make("b", RECT{20, 0, 30, 10});
  // The return value is the previous focus. It is null here only if the test before left no focus
  // behind, which TearDown sees to.
  EXPECT_EQ(ui::SetFocus(a), HWND());
  rec_.Clear();
  EXPECT_EQ(ui::SetFocus(b), a);
  EXPECT_EQ(ui::GetFocus(), b);
  EXPECT_EQ(rec_.Count(WM_KILLFOCUS, a), 1u);
  EXPECT_EQ(rec_.Count(WM_SETFOCUS, b), 1u);
}

TEST_F(Input, AWheelStepArrivesWithDelta120) {
  HWND h = Make("pane", RECT{0, 0, 100, 100});
  ui::SetFocus(h);
  PumpUntilIdle();
  rec_.Clear();
  ui::input::MouseWheel(POINT{50, 40}, WHEEL_DELTA);
  ui::input::MouseWheel(POINT{50, 40}, -WHEEL_DELTA);
  PumpUntilIdle();
  const auto wheel = rec_.Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 2u);
  // The step sits in the high word of wParam and is signed; reading it as unsigned would turn -120
  // into 65416.
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), 120);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1].wParam), -120);
  EXPECT_EQ(GET_X_LPARAM(wheel[0].lParam), 50);
}

// A focused button, which has no use for the wheel, passes it to its dialog; a pop-up keeps it.
TEST_F(Input, AFocusedButtonPassesTheWheelToItsParent) {
  HWND parent = Make("parent", RECT{0, 0, 200, 200});
  // The button is not of the Recorder's class, so what it hears itself is not in the record; only
  // the message passed on to the parent shows up there.
  HWND child = ui::CreateWindowEx(0, WC_BUTTON, "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20,
                                  parent, ui::ChildId(7), nullptr, nullptr);
  ASSERT_TRUE(child);
  ui::SetFocus(child);
  PumpUntilIdle();
  rec_.Clear();
  ui::input::MouseWheel(POINT{20, 20}, -WHEEL_DELTA);
  PumpUntilIdle();
  const auto wheel = rec_.Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(wheel[0].hwnd, parent);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), -120);
  // The button starts at x = 10, so a client coordinate would be 10. The expected 20 shows that
  // the wheel message keeps the screen position while it is passed on.
  EXPECT_EQ(GET_X_LPARAM(wheel[0].lParam), 20);
  ui::DestroyWindow(child);
  // The parent, a pop-up, keeps it.
  ui::SetFocus(parent);
  PumpUntilIdle();
  rec_.Clear();
  ui::input::MouseWheel(POINT{20, 20}, WHEEL_DELTA);
  PumpUntilIdle();
  EXPECT_EQ(rec_.Of(WM_MOUSEWHEEL).size(), 1u);
}

TEST_F(Input, ClicksGoToTheWindowOnTopOrTheCaptureInClientCoordinates) {
  HWND low = Make("low", RECT{0, 0, 100, 100});
  // The two windows share the square from (50, 50) to (100, 100). This one is made later and so
  // lies on top there, which makes (60, 70) a fair test of the stacking order.
  HWND high = Make("high", RECT{50, 50, 150, 150}, WS_POPUP | WS_BORDER | WS_VISIBLE);
  rec_.Clear();
  ui::input::MouseButton(POINT{60, 70}, ui::input::Button::kLeft, true);
  ui::input::MouseButton(POINT{60, 70}, ui::input::Button::kLeft, false);
  // (10, 10) lies in the lower window only, so this press must reach it and also move the
  // activation to it.
  ui::input::MouseButton(POINT{10, 10}, ui::input::Button::kRight, true);
  PumpUntilIdle();
  auto downs = rec_.Of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, high);
  // The upper window starts at (50, 50), so x is 60 - 50 - 1 = 9 and y is 70 - 50 - 1 = 19.
  EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 9);  // inside the 1-pixel border
  EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 19);
  EXPECT_EQ(downs[0].wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(rec_.Count(WM_LBUTTONUP, high), 1u);
  EXPECT_EQ(rec_.Count(WM_RBUTTONDOWN, low), 1u);
  EXPECT_EQ(ui::GetActiveWindow(), low);  // the last press activated its window

  // On the border: a non-client press with its hit-test code.
  rec_.Clear();
  ui::input::MouseButton(POINT{50, 60}, ui::input::Button::kLeft, true);
  PumpUntilIdle();
  ASSERT_EQ(rec_.Count(WM_NCLBUTTONDOWN, high), 1u);
  // x = 50 is the window's leftmost column, which its border occupies. Non-client mouse messages
  // carry the hit-test code in wParam where client ones carry the button flags.
  EXPECT_EQ(static_cast<LRESULT>(rec_.Of(WM_NCLBUTTONDOWN)[0].wParam), HTBORDER);

  // Captured: everything goes to the capturing window, wherever the mouse is.
  ui::SetCapture(low);
  rec_.Clear();
  // (120, 130) is inside the upper window and outside the lower one, so only the capture can bring
  // these two events to the lower window.
  ui::input::MouseMove(POINT{120, 130});
  ui::input::MouseButton(POINT{120, 130}, ui::input::Button::kLeft, false);
  PumpUntilIdle();
  EXPECT_EQ(rec_.Count(WM_MOUSEMOVE, low), 1u);
  ASSERT_EQ(rec_.Count(WM_LBUTTONUP, low), 1u);
  // The capturing window starts at (0, 0) and is 100 wide: 120 lies beyond its edge and is
  // reported as it is, not clipped to the client area.
  EXPECT_EQ(GET_X_LPARAM(rec_.Of(WM_LBUTTONUP)[0].lParam), 120);
  EXPECT_EQ(rec_.Count(WM_LBUTTONUP, high), 0u);
}

TEST_F(Input, HitTestsFindCaptionMenuBorderAndClient) {
  // Only the address is used, as a menu handle that is not null. The hit test must set a menu row
  // aside for it although no menu was built behind it.
  static int menuToken;
  HWND h = ui::CreateWindowEx(0, Recorder::ClassName(), "t", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                              0, 0, 100, 100, nullptr, reinterpret_cast<HMENU>(&menuToken),
                              nullptr, nullptr);
  made_.push_back(h);
  EXPECT_EQ(ui::HitTest(h, POINT{0, 0}), HTBORDER);
  // The first 2 pixels are the frame, so y = 7 is 5 pixels into the caption. Adding kCaptionHeight
  // in the next check moves the same point down into the menu row.
  EXPECT_EQ(ui::HitTest(h, POINT{50, 2 + 5}), HTCAPTION);
  EXPECT_EQ(ui::HitTest(h, POINT{50, 2 + ui::kCaptionHeight + 5}), HTMENU);
  EXPECT_EQ(ui::HitTest(h, POINT{50, 60}), HTCLIENT);
  EXPECT_EQ(ui::HitTest(h, POINT{150, 60}), HTNOWHERE);
  // x = 92 is near the right end, where a close box would be if the style had WS_SYSMENU.
  EXPECT_EQ(ui::HitTest(h, POINT{92, 2 + 5}), HTCAPTION);  // no system menu, no close box
}

// A caption with a system menu ends in a close box; a press and release on it close the window.
TEST_F(Input, TheCloseBoxOfACaptionWithASystemMenuClosesTheWindow) {
  HWND h = ui::CreateWindowEx(0, Recorder::ClassName(), "t",
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 100, 100,
                              nullptr, nullptr, nullptr, nullptr);
  made_.push_back(h);
  const RECT box = ui::CloseBoxRect(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 100);
  // An empty box would make the midpoint below meaningless, so the test stops here in that case.
  ASSERT_LT(box.left, box.right);
  EXPECT_LE(box.bottom, ui::kDialogFrameWidth + ui::kCaptionHeight);
  // The window sits at (0, 0), so a point taken from the box can be used directly as a screen
  // position.
  const POINT inBox{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  EXPECT_EQ(ui::HitTest(h, inBox), HTCLOSE);
  EXPECT_EQ(ui::HitTest(h, POINT{box.left - 2, inBox.y}), HTCAPTION);

  // Pressed on the caption and released on the box: nothing.
  ui::input::MouseButton(POINT{20, inBox.y}, ui::input::Button::kLeft, true);
  ui::input::MouseButton(inBox, ui::input::Button::kLeft, false);
  PumpUntilIdle();
  // The press fell on the caption, so the release over the box alone must not close the window.
  // The press decides what a release can complete.
  EXPECT_TRUE(ui::IsWindow(h));
  // Pressed and released on it: the window hears SC_CLOSE and closes.
  ui::input::MouseButton(inBox, ui::input::Button::kLeft, true);
  ui::input::MouseButton(inBox, ui::input::Button::kLeft, false);
  PumpUntilIdle();
  EXPECT_FALSE(ui::IsWindow(h));
}

// Filled by ClickProc, which as a plain function cannot reach the test's locals; the test empties
// it at the start of each pass.
std::vector<UINT> g_clicks;
LRESULT ClickProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The three message numbers are consecutive, so the range takes in the left button's down, up
  // and double-click and nothing else.
  if (m >= WM_LBUTTONDOWN && m <= WM_LBUTTONDBLCLK) g_clicks.push_back(m);
  return ui::DefWindowProc(h, m, w, l);
}

TEST_F(Input, TwoQuickPressesMakeADoubleClickForClassesThatAskForIt) {
  // The test moves the time itself with Advance, so it can check both sides of the double-click
  // limit to the millisecond without waiting.
  plat::clock::VirtualClock clock;
  // The same clicks run twice: with CS_DBLCLKS the last press must arrive as a double-click,
  // without it as an ordinary press.
  for (const UINT classStyle : {CS_DBLCLKS, 0u}) {
    WNDCLASS wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = ClickProc;
    wc.lpszClassName = "DoubleClicks";
    ASSERT_NE(ui::RegisterClass(wc), 0);
    HWND h = ui::CreateWindowEx(0, "DoubleClicks", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                nullptr, nullptr, nullptr, nullptr);
    g_clicks.clear();
    auto click = [](POINT p) {
      ui::input::MouseButton(p, ui::input::Button::kLeft, true);
      ui::input::MouseButton(p, ui::input::Button::kLeft, false);
    };
    click(POINT{10, 10});
    // Each press is judged against the one before it. The second comes 1 ms over the limit; the
    // third only 10 ms later but 20 pixels away; the fourth 1 ms under the limit and 1 pixel away,
    // so it alone qualifies.
    clock.Advance(ui::input::kDoubleClickMs + 1);
    click(POINT{11, 10});  // too late: single
    clock.Advance(10);
    click(POINT{30, 30});  // too far: single
    clock.Advance(ui::input::kDoubleClickMs - 1);
    click(POINT{31, 30});  // quick and close: double
    PumpUntilIdle();
    const UINT second = classStyle ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    // A double-click replaces the second press and adds no message: four clicks give eight entries
    // in both passes, and only the seventh differs.
    EXPECT_EQ(g_clicks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN,
                                           WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP, second,
                                           WM_LBUTTONUP}))
        << "class style " << classStyle;
    // The window goes before its class, and the class must go before the next pass, which
    // registers the same name with another style.
    ui::DestroyWindow(h);
    ui::UnregisterClass("DoubleClicks");
  }
}

TEST_F(Input, FrontPanelWordsGoToTheInstalledSink) {
  // With no sink installed a word has no taker, and the result says so.
  EXPECT_FALSE(ui::input::DeliverInstrumentWord(48));
  std::vector<uint32_t> words;
  ui::input::SetInstrumentSink([&](uint32_t w) { words.push_back(w); });
  EXPECT_TRUE(ui::input::DeliverInstrumentWord(48));
  // The sink refers to the local vector, so it must be removed before the test ends or a later
  // word would be written to a dead object.
  ui::input::SetInstrumentSink(nullptr);
  EXPECT_EQ(words, std::vector<uint32_t>{48});
}



// A window whose client area is transparent to the mouse where x < 20 and which counts the
// routing questions it hears.
int g_hitTests = 0;
int g_setCursors = 0;
LRESULT RoutedProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCHITTEST) {
    ++g_hitTests;
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    // WM_NCHITTEST carries a screen position, while the transparent strip is defined in client
    // coordinates.
    ui::ScreenToClient(h, &p);
    // HTTRANSPARENT sends the search on to the window beneath, in the test below the parent. The
    // question is counted even when this is the answer.
    if (p.x < 20) return HTTRANSPARENT;
  }
  // The message is counted and still goes to DefWindowProc, which picks the class cursor;
  // returning here would leave the cursor unchanged.
  if (m == WM_SETCURSOR) ++g_setCursors;
  return ui::DefWindowProc(h, m, w, l);
}

// A window that asks hears once that the pointer left it, wherever the pointer went; a move
// inside it, or a window that never asked, hears nothing.
TEST_F(Input, AWatchedWindowHearsOnceThatThePointerLeftIt) {
  HWND pane = Make("pane", RECT{0, 0, 100, 100});
  HWND other = Make("other", RECT{200, 0, 300, 100});
  struct sCase {
    const char* what;
    POINT to;
  } cases[] = {{"onto another window", {250, 50}}, {"onto the desktop", {500, 500}}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The pointer must be inside before the request is made, and on the second round it first has
    // to come back from the other window.
    ui::input::MouseMove(POINT{50, 50});
    PumpUntilIdle();
    // A request is good for one leave, so it is made anew in each round.
    ASSERT_TRUE(ui::TrackMouseLeave(pane));
    rec_.Clear();
    ui::input::MouseMove(POINT{60, 50});  // still inside
    PumpUntilIdle();
    EXPECT_EQ(rec_.Count(WM_MOUSELEAVE, pane), 0u);
    ui::input::MouseMove(c.to);
    // A second move outside shows that the notice is not repeated while the pointer stays away.
    ui::input::MouseMove(POINT{c.to.x + 1, c.to.y});
    PumpUntilIdle();
    EXPECT_EQ(rec_.Count(WM_MOUSELEAVE, pane), 1u);
    EXPECT_EQ(rec_.Count(WM_MOUSELEAVE, other), 0u);
  }
  // Not asked again: no notice at the next leave.
  ui::input::MouseMove(POINT{50, 50});
  rec_.Clear();
  ui::input::MouseMove(POINT{250, 50});
  PumpUntilIdle();
  EXPECT_EQ(rec_.Count(WM_MOUSELEAVE, pane), 0u);
  EXPECT_FALSE(ui::TrackMouseLeave(HWND(0x7FFFFFF0u)));
}

TEST_F(Input, TheMouseAsksTheWindowWhereItIsAndWhichCursorItWants) {
  WNDCLASS wc{};
  wc.lpfnWndProc = RoutedProc;
  wc.hCursor = ui::LoadCursor(nullptr, IDC_CROSS);
  wc.lpszClassName = "Routed";
  ASSERT_NE(ui::RegisterClass(wc), 0);
  // The parent is a Recorder window and the child is not: the parent's messages are read from the
  // record, the child's from the two counters.
  HWND parent = Make("parent", RECT{0, 0, 200, 200}, WS_POPUP | WS_CAPTION | WS_VISIBLE);
  HWND child = ui::CreateWindowEx(0, "Routed", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50,
                                  parent, ui::ChildId(5), nullptr, nullptr);
  ASSERT_TRUE(child);
  POINT corner{0, 0};
  // The child's place is relative to the parent's client area, which begins below the frame and
  // caption. Asking for the screen position keeps the test free of their sizes.
  ui::ClientToScreen(child, &corner);

  // Over the child's solid part: asked once each, the class cursor is chosen.
  g_hitTests = g_setCursors = 0;
  // Starting from the arrow proves that the cross seen below was set by the move.
  ui::SetCursor(ui::LoadCursor(nullptr, IDC_ARROW));
  rec_.Clear();
  ui::input::MouseMove(POINT{corner.x + 50, corner.y + 10});
  PumpUntilIdle();
  EXPECT_EQ(g_hitTests, 1);
  EXPECT_EQ(g_setCursors, 1);
  EXPECT_EQ(ui::ShapeOf(ui::GetCursor()), CursorKind::kCross);

  // Over its transparent part: the parent takes the click.
  ui::input::MouseButton(POINT{corner.x + 5, corner.y + 10}, ui::input::Button::kLeft, true);
  PumpUntilIdle();
  EXPECT_EQ(rec_.Count(WM_LBUTTONDOWN, parent), 1u);
  EXPECT_EQ(ui::ShapeOf(ui::GetCursor()), CursorKind::kCross);  // the parent's class sets none

  // Over the parent's caption: the arrow, and a non-client move.
  ui::input::MouseMove(POINT{100, 5});
  PumpUntilIdle();
  EXPECT_EQ(ui::ShapeOf(ui::GetCursor()), CursorKind::kArrow);
  ASSERT_EQ(rec_.Count(WM_NCMOUSEMOVE, parent), 1u);
  // (100, 5) is in the caption strip at the top of the parent, and the code for it arrives in
  // wParam.
  EXPECT_EQ(static_cast<LRESULT>(rec_.Of(WM_NCMOUSEMOVE)[0].wParam), HTCAPTION);
  // Ends the press made over the transparent strip, so that the left button is not left down for
  // later tests.
  ui::input::MouseButton(POINT{100, 5}, ui::input::Button::kLeft, false);
  ui::DestroyWindow(child);
  ui::UnregisterClass("Routed");
}

TEST_F(Input, CursorsComeFromTheStockAndTheDisplayCountHidesThem) {
  // Loading a stock cursor twice gives the same handle, which the comparison with SetCursor's
  // result further down relies on.
  EXPECT_EQ(ui::LoadCursor(nullptr, IDC_WAIT), ui::LoadCursor(nullptr, IDC_WAIT));
  EXPECT_EQ(ui::ShapeOf(ui::LoadCursor(nullptr, IDC_IBEAM)), CursorKind::kIBeam);
  EXPECT_EQ(ui::LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(ui::LoadCursor(nullptr, "NoSuchCursor"), nullptr);
  EXPECT_EQ(plat::GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

  ui::SetCursor(ui::LoadCursor(nullptr, IDC_WAIT));
  const ui::CursorView before = ui::CurrentCursor();
  EXPECT_EQ(before.shape, CursorKind::kWait);
  EXPECT_TRUE(before.visible);
  // The display count starts at 0 and the cursor shows while it is not negative: hiding gives -1,
  // showing again gives 0.
  EXPECT_EQ(ui::ShowCursor(FALSE), -1);
  const ui::CursorView hidden = ui::CurrentCursor();
  EXPECT_FALSE(hidden.visible);
  // The shape is the same in both views, so the new serial marks the change of visibility alone.
  EXPECT_NE(hidden.serial, before.serial);
  EXPECT_EQ(ui::ShowCursor(TRUE), 0);
  EXPECT_TRUE(ui::CurrentCursor().visible);
  EXPECT_EQ(ui::SetCursor(nullptr), ui::LoadCursor(nullptr, IDC_WAIT));
  EXPECT_FALSE(ui::CurrentCursor().visible);  // no cursor set: none shows
  ui::SetCursor(ui::LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(Input, KeyStateFollowsPressesAndAltMakesSystemKeys) {
  // The toggle bit survives a release, so an earlier Shift press would spoil the exact values
  // expected below.
  ui::ResetKeyState();
  HWND h = Make("keys", RECT{0, 0, 10, 10});
  ui::SetFocus(h);
  PumpUntilIdle();
  rec_.Clear();
  ui::input::Key(VK_SHIFT, true);
  // The top bit means down, which makes the 16-bit result negative; the lowest bit flips with each
  // press.
  EXPECT_LT(ui::GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_EQ(ui::GetKeyState(VK_SHIFT), 0);  // not yet taken from the queue
  MSG m;
  // Taking the message out is what brings GetKeyState up to date. GetAsyncKeyState had changed
  // already at the press.
  ASSERT_TRUE(ui::PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_LT(ui::GetKeyState(VK_SHIFT), 0);  // as of the message taken out
  ui::input::Key(VK_SHIFT, false);
  PumpUntilIdle();
  EXPECT_EQ(ui::GetKeyState(VK_SHIFT), 1);  // up, toggled once
  EXPECT_EQ(ui::GetAsyncKeyState(VK_SHIFT), 1);
  // Alt stays down around the 'O', so its press and character turn into the system variants and no
  // WM_CHAR appears.
  ui::input::Key(VK_MENU, true);
  ui::input::Key('O', true, 'o');
  ui::input::Key('O', false);
  ui::input::Key(VK_MENU, false);
  PumpUntilIdle();
  EXPECT_EQ(rec_.Count(WM_SYSKEYDOWN, h), 1u);  // 'O' with Alt
  EXPECT_EQ(rec_.Count(WM_SYSCHAR, h), 1u);
  EXPECT_EQ(rec_.Count(WM_CHAR, h), 0u);
  ui::input::MouseButton(POINT{5, 5}, ui::input::Button::kLeft, true);
  // No message is pumped here: for the mouse button, GetKeyState changes at the press itself,
  // unlike the Shift key above.
  EXPECT_LT(ui::GetKeyState(VK_LBUTTON), 0);
  ui::input::MouseButton(POINT{5, 5}, ui::input::Button::kLeft, false);
  EXPECT_GE(ui::GetKeyState(VK_LBUTTON), 0);
  ui::ResetKeyState();
}

}  // namespace input_test
