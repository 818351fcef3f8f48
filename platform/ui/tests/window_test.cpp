// Windows: classes, creation and destruction, procedures, the table and its look-ups, placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/os/sync.h"
#include "platform/ui/queue_snapshot.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace window_test {

using ui::testkit::Recorder;

// Keeps the message codes alone, in the order of arrival, so that a whole sequence can be compared
// with one list.
std::vector<UINT> Codes(const std::vector<Recorder::Entry>& entries) {
  std::vector<UINT> out;
  for (const auto& e : entries) out.push_back(e.msg);
  return out;
}

// Gives the position of the first entry with this window and message, which lets the tests compare
// the order of two messages by index.
size_t IndexOf(const std::vector<Recorder::Entry>& log, HWND h, UINT msg) {
  for (size_t i = 0; i < log.size(); ++i)
    if (log[i].hwnd == h && log[i].msg == msg) return i;
  // ADD_FAILURE is used because the ASSERT macros need a function returning void. The test goes on
  // with log.size(), an index past every real entry.
  ADD_FAILURE() << "no message " << msg << " for " << h;
  return log.size();
}

TEST(Window, CreationSendsItsMessagesWithTheCreationRecord) {
  Recorder rec;
  std::string seenName;
  int seenX = 0, seenCx = 0;
  // The fields are copied out during WM_CREATE, as the creation record is there only while the
  // message is being handled.
  rec.SetHandler([&](HWND, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (msg == WM_CREATE) {
      const auto* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      seenName = cs->lpszName;
      seenX = cs->x;
      seenCx = cs->cx;
    }
    return std::nullopt;
  });
  HWND h = ui::CreateWindowEx(0, Recorder::ClassName(), "Timer server", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                              20, 300, 200, nullptr, nullptr, nullptr, &rec);
  ASSERT_TRUE(h);
  // WM_SHOWWINDOW comes last and is there because of WS_VISIBLE. Size and position are reported
  // after WM_CREATE has been accepted.
  EXPECT_EQ(Codes(rec.Entries()),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  EXPECT_EQ(seenName, "Timer server");
  EXPECT_EQ(seenX, 10);
  EXPECT_EQ(seenCx, 300);
  // The low word is the width and the high word the height: 300 + 200 * 65536 = 13107500. WM_MOVE
  // packs x and y in the same way.
  EXPECT_EQ(rec.Of(WM_SIZE)[0].lParam, MAKELPARAM(300, 200));
  EXPECT_EQ(rec.Of(WM_MOVE)[0].lParam, MAKELPARAM(10, 20));
  EXPECT_TRUE(ui::IsWindowVisible(h));
  EXPECT_EQ(ui::GetWindowThreadId(h), plat::CurrentThreadId());
  EXPECT_EQ(ui::GetWindowTextString(h), "Timer server");
  EXPECT_EQ(ui::GetClassNameString(h), Recorder::ClassName());
  ui::DestroyWindow(h);
}

TEST(Window, RefusedCreationLeavesNoWindow) {
  Recorder rec;
  rec.SetHandler([](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // A result of -1 from WM_CREATE refuses the window, and the creating call then returns a null
    // handle.
    if (msg == WM_CREATE) return -1;
    return std::nullopt;
  });
  // Compared with the count from before and not with zero, so windows that exist for other reasons
  // do not matter.
  const size_t before = ui::inspect::WindowCount();
  EXPECT_FALSE(rec.Create("refused"));
  EXPECT_EQ(ui::inspect::WindowCount(), before);
  const auto codes = Codes(rec.Entries());
  // The half-made window still gets both of its destroy messages, so a procedure can release what
  // it set up earlier. WM_SIZE and WM_MOVE are not sent.
  EXPECT_EQ(codes, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST(Window, CreationFailuresSayWhy) {
  struct Case {
    const char* cls;
    DWORD style;
    HWND parent;
    DWORD error;
  };
  // The last two rows differ in the parent alone: a child with no parent and a child whose parent
  // handle names no window give different errors.
  const Case cases[] = {
      {"No Such Class", WS_OVERLAPPED, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {nullptr, WS_OVERLAPPED, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {Recorder::ClassName(), WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
      {Recorder::ClassName(), WS_CHILD, HWND{0x5555u}, ERROR_INVALID_WINDOW_HANDLE},
  };
  Recorder rec;
  for (const Case& c : cases) {
    // Cleared before each case, so that an error left by the previous row cannot pass for this
    // one's.
    plat::SetLastError(0);
    EXPECT_FALSE(ui::CreateWindow(c.cls, "x", c.style, 0, 0, 1, 1, c.parent, nullptr, nullptr, &rec));
    // A null char pointer must not be streamed, so it is replaced by a word in the failure text.
    EXPECT_EQ(plat::GetLastError(), c.error) << (c.cls ? c.cls : "(null)");
  }
}

TEST(Window, ClassesAreRegisteredOnceAndFoundIgnoringCase) {
  Recorder rec;  // registers its class
  WNDCLASS wc;
  wc.lpfnWndProc = ui::DefWindowProc;
  // The recorder's class name in other letter case. Registering it has to collide with the class
  // that the recorder registered.
  wc.lpszClassName = "vantor TEST recorder";
  // Zero stands for failure, as a successful registration returns a nonzero atom.
  EXPECT_EQ(ui::RegisterClass(wc), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  HWND h = ui::CreateWindow("VANTOR TEST RECORDER", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, &rec);
  ASSERT_TRUE(h);
  wc.lpszClassName = "Timer Manager";
  ASSERT_NE(ui::RegisterClass(wc), 0);
  HWND t = ui::CreateWindow("Timer Manager", "Timer server", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(t);
  // A class is kept as long as a window of it exists. Once t is destroyed the same call succeeds,
  // this time with the name in lower case.
  EXPECT_FALSE(ui::UnregisterClass("Timer Manager"));
  EXPECT_EQ(plat::GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  ui::DestroyWindow(t);
  EXPECT_TRUE(ui::UnregisterClass("timer manager"));
  // The class is gone by now, so a second removal reports that it does not exist.
  EXPECT_FALSE(ui::UnregisterClass("Timer Manager"));
  EXPECT_EQ(plat::GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  ui::DestroyWindow(h);
}

// Destroying a window takes its owned windows first; then WM_DESTROY travels down the children
// and WM_NCDESTROY comes back up, the window's own last.
TEST(Window, DestroyGoesDownThenUpAndLeavesDeadHandles) {
  Recorder rec;
  HWND frame = rec.Create("frame");
  HWND pane = rec.Create("pane", WS_CHILD, frame, 1);
  HWND control = rec.Create("control", WS_CHILD, pane, 2);
  HWND status = rec.Create("status", WS_CHILD, frame, 3);
  // Without WS_CHILD the third argument makes frame the owner and not the parent, so popup is a
  // top-level window that goes together with frame.
  HWND popup = rec.Create("popup", WS_POPUP, frame);
  // The timer and the two posted messages are there to be thrown away; the end of the test checks
  // that nothing of them outlives the windows.
  ui::SetTimer(pane, 1, 100, nullptr);
  ui::PostMessage(control, WM_USER, 0, 0);
  ui::PostMessage(popup, WM_USER, 0, 0);
  // Drops the creation messages, so the log below holds the destruction alone.
  rec.Clear();

  ASSERT_TRUE(ui::DestroyWindow(frame));
  const auto log = rec.Entries();
  const size_t frameDestroy = IndexOf(log, frame, WM_DESTROY);
  const size_t frameNc = IndexOf(log, frame, WM_NCDESTROY);
  EXPECT_EQ(frameNc, log.size() - 1) << "the window's WM_NCDESTROY is the last message";
  EXPECT_LT(IndexOf(log, popup, WM_NCDESTROY), frameDestroy) << "owned windows go first";
  // Each child hears WM_DESTROY after the frame and before its own WM_NCDESTROY. The two lines
  // after the loop check the nesting between pane and control.
  for (HWND c : {pane, control, status}) {
    EXPECT_LT(frameDestroy, IndexOf(log, c, WM_DESTROY));
    EXPECT_LT(IndexOf(log, c, WM_DESTROY), IndexOf(log, c, WM_NCDESTROY));
  }
  EXPECT_LT(IndexOf(log, pane, WM_DESTROY), IndexOf(log, control, WM_DESTROY));
  EXPECT_LT(IndexOf(log, control, WM_NCDESTROY), IndexOf(log, pane, WM_NCDESTROY));
  // Five windows with two messages each make ten, so no window is told twice and nothing else is
  // sent.
  EXPECT_EQ(log.size(), 10u);

  for (HWND h : {frame, pane, control, status, popup}) {
    EXPECT_FALSE(ui::IsWindow(h));
    plat::SetLastError(0);
    // Zero could also be a valid style, so the last error is what tells a dead handle from a real
    // value.
    EXPECT_EQ(ui::GetWindowLongPtr(h, GWL_STYLE), 0);
    EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(ui::SendMessage(h, WM_USER, 0, 0), 0);
    EXPECT_FALSE(ui::DestroyWindow(h));
  }
  EXPECT_TRUE(ui::testkit::Queued().empty()) << "messages posted to the dead windows are dropped";
  EXPECT_TRUE(ui::inspect::Queue(plat::CurrentThreadId()).timers.empty());
}

TEST(Window, HandlesAreNeverReused) {
  Recorder rec;
  // Holds the value of each handle handed out so far; insert reports false in second when a value
  // comes back. Each window is destroyed before the next is made, which is when reuse would show.
  std::set<uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    HWND h = rec.Create("w");
    ASSERT_TRUE(h);
    EXPECT_TRUE(seen.insert(h.value).second);
    // HWND_BROADCAST has a meaning of its own as a message target, so it must not name a window.
    EXPECT_NE(h, HWND_BROADCAST);
    ui::DestroyWindow(h);
  }
}

TEST(Window, OnlyTheOwnerThreadDestroysIt) {
  Recorder rec;
  HWND h = rec.Create("mine");
  // Starts as TRUE, so the check below also fails if the helper did not run the call at all.
  BOOL ok = TRUE;
  DWORD error = 0;
  auto t = ui::testkit::RunOnHelper([&] {
    ok = ui::DestroyWindow(h);
    // The last error belongs to the thread that made the call and has to be read there, not after
    // the Join.
    error = plat::GetLastError();
  });
  // The lambda writes to locals of this test by reference, so they are read only after the helper
  // has ended.
  t->Join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(ui::IsWindow(h));
  ui::DestroyWindow(h);
}

TEST(Window, FindByClassAndTitle) {
  Recorder rec;
  WNDCLASS wc;
  wc.lpfnWndProc = ui::DefWindowProc;
  wc.lpszClassName = "Timer Manager";
  ui::RegisterClass(wc);
  HWND timer = ui::CreateWindow("Timer Manager", "Timer server", WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, nullptr,
                                nullptr, nullptr, nullptr);
  // The leading space is part of the title. One row below searches without it and must find
  // nothing.
  HWND props = rec.Create(" (C:) Properties");
  HWND pane = rec.Create("Waveform", WS_CHILD, props, 2);
  struct Case {
    const char* cls;
    const char* title;
    HWND expected;
  };
  // A null class or title matches anything, while a row that gives both needs both to match in the
  // same window.
  const Case cases[] = {
      {"Timer Manager", "Timer server", timer},
      {"timer manager", nullptr, timer},
      {nullptr, "TIMER SERVER", timer},
      {nullptr, " (C:) Properties", props},
      {Recorder::ClassName(), "(C:) Properties", HWND{}},  // exact text, only case is ignored
      {"Timer Manager", " (C:) Properties", HWND{}},
      {nullptr, "Waveform", HWND{}},                      // children are not top-level windows
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui::FindWindow(c.cls, c.title), c.expected) << (c.cls ? c.cls : "-") << "/" << (c.title ? c.title : "-");
  EXPECT_EQ(ui::FindWindowEx(props, nullptr, nullptr, "waveform"), pane);
  // The search starts behind pane, and no sibling after it has that title.
  EXPECT_EQ(ui::FindWindowEx(props, pane, nullptr, "waveform"), HWND{});
  EXPECT_EQ(ui::GetDlgItem(props, 2), pane);
  EXPECT_EQ(ui::GetDlgCtrlID(pane), 2);
  // The look-up goes by the present title, so the new text is found at once.
  ui::SetWindowText(props, "Map Network Drive");
  EXPECT_EQ(ui::FindWindow(nullptr, "Map Network Drive"), props);
  ui::DestroyWindow(timer);
  // Takes pane along, as it is a child of props.
  ui::DestroyWindow(props);
  EXPECT_EQ(ui::FindWindow("Timer Manager", nullptr), HWND{});
  ui::UnregisterClass("Timer Manager");
}

TEST(Window, RelationsAndEnumeration) {
  Recorder rec;
  HWND frame = rec.Create("frame");
  HWND a = rec.Create("a", WS_CHILD, frame, 1);
  HWND b = rec.Create("b", WS_CHILD, frame, 2);  // newest on top
  HWND inner = rec.Create("inner", WS_CHILD, a, 3);
  HWND popup = rec.Create("popup", WS_POPUP, frame);
  // Owned by the frame like popup, but without WS_POPUP. GetParent reports the owner for popup and
  // nothing here, so the owner has to be asked for with GW_OWNER.
  HWND owned = rec.Create("owned", WS_OVERLAPPED, frame);

  EXPECT_EQ(ui::GetParent(a), frame);
  EXPECT_EQ(ui::GetParent(popup), frame) << "a popup's parent is its owner";
  EXPECT_EQ(ui::GetParent(owned), HWND{});
  EXPECT_EQ(ui::GetWindow(owned, GW_OWNER), frame);
  EXPECT_EQ(ui::GetWindow(frame, GW_CHILD), b);
  EXPECT_EQ(ui::GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(ui::GetWindow(a, GW_HWNDPREV), b);
  EXPECT_EQ(ui::GetAncestor(inner, GA_ROOT), frame);
  EXPECT_EQ(ui::GetAncestor(frame, GA_PARENT), ui::GetDesktopWindow());
  // GA_ROOT follows parents only; GA_ROOTOWNER also follows owners and so gets from popup to
  // frame.
  EXPECT_EQ(ui::GetAncestor(popup, GA_ROOTOWNER), frame);
  EXPECT_TRUE(ui::IsChild(frame, inner));
  // Being owned does not make popup a child.
  EXPECT_FALSE(ui::IsChild(frame, popup));
  // Top to bottom, with each window followed by its own descendants: b, then a, then inner inside
  // a.
  EXPECT_EQ(ui::ChildWindows(frame), (std::vector<HWND>{b, a, inner}));
  EXPECT_EQ(ui::TopLevelWindows().front(), owned);

  std::vector<HWND> walked;
  ui::EnumChildWindows(
      frame,
      [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        // Returns FALSE once two windows are stored, which ends the walk before inner. The vector
        // travels through the LPARAM because a lambda passed as a plain callback cannot capture
        // it.
        return reinterpret_cast<std::vector<HWND>*>(l)->size() < 2;
      },
      reinterpret_cast<LPARAM>(&walked));
  EXPECT_EQ(walked, (std::vector<HWND>{b, a})) << "the walk stops when the callback says so";
  walked.clear();
  ui::EnumThreadWindows(
      plat::CurrentThreadId(),
      [](HWND h, LPARAM l) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walked));
  // Only top-level windows are listed, topmost first; a, b and inner are left out.
  EXPECT_EQ(walked, (std::vector<HWND>{owned, popup, frame}));
  ui::DestroyWindow(frame);
  EXPECT_FALSE(ui::IsWindow(owned));
}

// These are globals because a window procedure is a plain function pointer and can carry no state
// of its own.
LRESULT g_lastSeenBySubclass = 0;
WNDPROC g_previous = nullptr;
LRESULT Subclass(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Changes both the argument on the way down and the result on the way back, which proves that
  // the call passes through here in both directions.
  if (msg == WM_USER + 5) {
    g_lastSeenBySubclass = static_cast<LRESULT>(w);
    return ui::CallWindowProc(g_previous, h, msg, w + 1, l) * 10;
  }
  // Reports success without calling the previous procedure, and that is where the text would have
  // been stored.
  if (msg == WM_SETTEXT) return TRUE;  // swallowed: the stored text stays
  return ui::CallWindowProc(g_previous, h, msg, w, l);
}

TEST(Window, SubclassingSeesMessagesFirstAndChainsToThePrevious) {
  Recorder rec;
  rec.SetHandler([](HWND, UINT msg, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (msg == WM_USER + 5) return static_cast<LRESULT>(w);
    return std::nullopt;
  });
  HWND h = rec.Create("original");
  // The return value is the procedure that was in place. It must be kept, as Subclass forwards to
  // it and it is needed to undo the change.
  g_previous = ui::SubclassWindow(h, Subclass);
  ASSERT_NE(g_previous, nullptr);
  // 4 goes in, the subclass passes on 5, the handler returns 5, and the subclass makes it 50.
  EXPECT_EQ(ui::SendMessage(h, WM_USER + 5, 4, 0), 50);
  EXPECT_EQ(g_lastSeenBySubclass, 4);
  EXPECT_TRUE(ui::SetWindowText(h, "changed"));
  // SetWindowText returned TRUE just above, yet the old text is still there because the subclass
  // swallowed WM_SETTEXT.
  EXPECT_EQ(ui::GetWindowTextString(h), "original");
  // Putting the old procedure back returns the one it replaces, Subclass. The same message then
  // gives a plain 4.
  EXPECT_EQ(ui::SubclassWindow(h, g_previous), Subclass);
  EXPECT_EQ(ui::SendMessage(h, WM_USER + 5, 4, 0), 4);
  EXPECT_TRUE(ui::SetWindowText(h, "changed"));
  // Room for four characters and the terminating zero, so "changed" is cut to "chan". The returned
  // length does not count the terminator.
  char buf[5];
  EXPECT_EQ(ui::GetWindowText(h, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "chan");
  char text[32];
  EXPECT_EQ(ui::SendMessage(h, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 7);
  EXPECT_STREQ(text, "changed");
  ui::DestroyWindow(h);
}

TEST(Window, LongValuesAndExtraBytes) {
  WNDCLASS wc;
  wc.lpfnWndProc = ui::DefWindowProc;
  wc.lpszClassName = "Extra Bytes";
  // Sixteen bytes hold two 8-byte values, at offsets 0 and 8.
  wc.cbWndExtra = 16;
  ASSERT_NE(ui::RegisterClass(wc), 0);
  HWND h = ui::CreateWindowEx(WS_EX_TOOLWINDOW, "Extra Bytes", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(h);
  // The result is the previous value, and 0 here shows that the extra bytes start out cleared.
  EXPECT_EQ(ui::SetWindowLongPtr(h, 0, 0x1234), 0);
  EXPECT_EQ(ui::SetWindowLongPtr(h, 8, -5), 0);
  EXPECT_EQ(ui::GetWindowLongPtr(h, 0), 0x1234);
  EXPECT_EQ(ui::GetWindowLongPtr(h, 8), -5);
  // Reads four bytes from the middle of the value at offset 8. On a little-endian machine that is
  // the upper half of -5, all bits set, which is -1.
  EXPECT_EQ(ui::GetWindowLong(h, 12), -1);
  // Eight bytes from offset 9 would end at 17, beyond the 16 reserved, so the read is refused with
  // an error.
  EXPECT_EQ(ui::GetWindowLongPtr(h, 9), 0);
  EXPECT_EQ(plat::GetLastError(), ERROR_INVALID_INDEX);
  EXPECT_EQ(ui::SetWindowLongPtr(h, GWLP_USERDATA, 77), 0);
  EXPECT_EQ(ui::GetWindowLongPtr(h, GWLP_USERDATA), 77);
  EXPECT_EQ(ui::GetWindowLongPtr(h, GWL_EXSTYLE), static_cast<LONG_PTR>(WS_EX_TOOLWINDOW));
  EXPECT_EQ(ui::GetWindowLong(h, GWL_STYLE), static_cast<LONG>(WS_POPUP));
  ui::DestroyWindow(h);
  ui::UnregisterClass("Extra Bytes");
}

TEST(Window, PlacementMessagesAndScreenCoordinates) {
  Recorder rec;
  rec.SetHandler([](HWND, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (msg == WM_WINDOWPOSCHANGING) {
      auto* wp = reinterpret_cast<WINDOWPOS*>(l);
      // The procedure may edit the proposed placement before it takes effect. The request for 644
      // below therefore becomes 640, while the height of 484 stays.
      wp->cx = std::min(wp->cx, 640);  // a size limit, as the frame keeps
    }
    return std::nullopt;
  });
  HWND frame = rec.Create("frame", WS_POPUP);  // no frame bits: client = window
  HWND pane = rec.Create("Waveform", WS_CHILD | WS_VISIBLE, frame, 2);
  ASSERT_TRUE(ui::SetWindowPos(frame, nullptr, -2, -2, 644, 484, SWP_NOZORDER | SWP_NOACTIVATE));
  // A child's position counts from the client area of its parent, not from the screen.
  ASSERT_TRUE(ui::MoveWindow(pane, 6, 28, 632, 380, TRUE));
  RECT r;
  ASSERT_TRUE(ui::GetWindowRect(frame, &r));
  // The right edge is -2 + 640 = 638 and the bottom edge -2 + 484 = 482.
  EXPECT_EQ(r, (RECT{-2, -2, 638, 482}));
  ASSERT_TRUE(ui::GetWindowRect(pane, &r));
  // The frame's corner is added to the pane's: 6 - 2 = 4 and 28 - 2 = 26. Adding 632 and 380 gives
  // 636 and 406.
  EXPECT_EQ(r, (RECT{4, 26, 636, 406}));
  ASSERT_TRUE(ui::GetClientRect(pane, &r));
  EXPECT_EQ(r, (RECT{0, 0, 632, 380}));
  POINT p{10, 10};
  ui::ClientToScreen(pane, &p);
  // The pane's corner on the screen is (4, 26), so (10, 10) inside it becomes (14, 36).
  EXPECT_EQ(p, (POINT{14, 36}));
  ui::ScreenToClient(pane, &p);
  EXPECT_EQ(p, (POINT{10, 10}));

  // Moving without resizing sends WM_MOVE only.
  rec.Clear();
  // Moves the pane from x = 6 to x = 0. The zero width and height are ignored because of
  // SWP_NOSIZE.
  ui::SetWindowPos(pane, nullptr, 0, 28, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Codes(rec.Entries()), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));
  rec.Clear();
  // The same call again changes nothing. The two WINDOWPOS messages are still sent, but WM_MOVE is
  // not.
  ui::SetWindowPos(pane, nullptr, 0, 28, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(Codes(rec.Entries()), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
  ui::DestroyWindow(frame);
}

TEST(Window, ZOrderKeepsTopmostWindowsAbove) {
  Recorder rec;
  HWND a = rec.Create("a");
  HWND b = rec.Create("b");
  HWND c = rec.Create("c");
  // Reduces the list to the three windows of this test, so other top-level windows cannot disturb
  // the comparison.
  const auto order = [&] {
    std::vector<HWND> mine;
    for (HWND h : ui::TopLevelWindows())
      if (h == a || h == b || h == c) mine.push_back(h);
    return mine;
  };
  EXPECT_EQ(order(), (std::vector<HWND>{c, b, a}));
  ui::SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
  EXPECT_TRUE(ui::GetWindowLongPtr(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  ui::SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{a, b, c})) << "HWND_TOP stays below the topmost band";
  // A window given as the second argument means directly below it, so b goes behind c.
  ui::SetWindowPos(b, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
  ui::SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // The order stays the same because a lands at the head of the ordinary windows, where it already
  // stood. What changes is the WS_EX_TOPMOST bit, checked next.
  EXPECT_EQ(order(), (std::vector<HWND>{a, c, b}));
  EXPECT_FALSE(ui::GetWindowLongPtr(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  ui::SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(order(), (std::vector<HWND>{c, b, a}));
  for (HWND h : {a, b, c}) ui::DestroyWindow(h);
}

TEST(Window, MaximiseAsksForItsPlacementAndRestoreReturns) {
  Recorder rec;
  rec.SetHandler([](HWND, UINT msg, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (msg == WM_GETMINMAXINFO) {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
      // The answer to WM_GETMINMAXINFO decides where the maximised window goes. A frame moved out
      // by 2 on each side gets its border off a 640 by 480 screen.
      mmi->ptMaxPosition = POINT{-2, -2};
      mmi->ptMaxSize = POINT{644, 484};
      return 0;
    }
    return std::nullopt;
  });
  HWND frame = ui::CreateWindow(Recorder::ClassName(), "frame", WS_POPUP, 10, 10, 644, 484, nullptr, nullptr,
                                nullptr, &rec);
  rec.Clear();
  // ShowWindow returns whether the window was visible before. It was created without WS_VISIBLE,
  // so the first call gives FALSE and the later ones give TRUE.
  EXPECT_FALSE(ui::ShowWindow(frame, SW_SHOWMAXIMIZED));
  EXPECT_TRUE(ui::IsZoomed(frame));
  RECT r;
  ui::GetWindowRect(frame, &r);
  EXPECT_EQ(r, (RECT{-2, -2, 642, 482}));
  // The maximised size equals the normal one, 644 by 484, so this message is due to the change of
  // state.
  ASSERT_EQ(rec.Of(WM_SIZE).size(), 1u);
  EXPECT_EQ(rec.Of(WM_SIZE)[0].wParam, SIZE_MAXIMIZED);

  EXPECT_TRUE(ui::ShowWindow(frame, SW_MINIMIZE));
  EXPECT_TRUE(ui::IsIconic(frame));
  EXPECT_EQ(rec.Of(WM_SIZE).back().wParam, SIZE_MINIMIZED);
  // One restore ends both states here and returns to the placement given at creation, so the right
  // edge is 10 + 644 = 654 and the bottom edge 494.
  ui::ShowWindow(frame, SW_RESTORE);
  EXPECT_FALSE(ui::IsIconic(frame));
  EXPECT_FALSE(ui::IsZoomed(frame));
  EXPECT_EQ(rec.Of(WM_SIZE).back().wParam, SIZE_RESTORED);
  ui::GetWindowRect(frame, &r);
  EXPECT_EQ(r, (RECT{10, 10, 654, 494}));
  EXPECT_TRUE(ui::ShowWindow(frame, SW_HIDE));
  EXPECT_FALSE(ui::IsWindowVisible(frame));
  // One for the first showing and one for the hiding; minimising and restoring a window that is
  // already visible add none.
  EXPECT_EQ(rec.Of(WM_SHOWWINDOW).size(), 2u);

  rec.Clear();
  // The result says whether the window was disabled before, so the first call returns FALSE and
  // the next two return TRUE. The second call changes nothing and sends no WM_ENABLE.
  EXPECT_FALSE(ui::EnableWindow(frame, FALSE));
  EXPECT_TRUE(ui::EnableWindow(frame, FALSE));
  EXPECT_TRUE(ui::EnableWindow(frame, TRUE));
  EXPECT_EQ(rec.Of(WM_ENABLE).size(), 2u) << "sent on a change only";
  ui::DestroyWindow(frame);
}

TEST(Window, CloseDestroysByDefault) {
  Recorder rec;
  HWND h = rec.Create("closing");
  // The default handling turns SC_CLOSE into WM_CLOSE, and the default for WM_CLOSE destroys the
  // window.
  ui::SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(ui::IsWindow(h));
  EXPECT_EQ(Codes(rec.Entries()).back(), WM_NCDESTROY);
  EXPECT_EQ(rec.Count(WM_CLOSE), 1u);
}

}  // namespace window_test
