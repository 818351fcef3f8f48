#include "platform/ui/paint.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/sys_colours.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"

namespace paint_test {

using ui::testkit::Recorder;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Paints the whole client area in g_colour, as far as the paint clip lets it.
COLORREF g_colour = kBlack;
std::optional<LRESULT> PaintRed(HWND h, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_PAINT) return std::nullopt;
  PAINTSTRUCT ps;
  HDC dc = ui::BeginPaint(h, &ps);
  if (dc) dc->FillSolidRect(RECT{-1000, -1000, 1000, 1000}, g_colour);
  ui::EndPaint(h, &ps);
  return 0;
}

TEST(Paint, ComesOnlyWhenTheQueueIsIdleAndOncePerWindow) {
  Recorder rec;
  HWND a = rec.Create("a", WS_POPUP);
  HWND b = rec.Create("b", WS_POPUP);
  ui::InvalidateRect(a, nullptr, TRUE);
  ui::InvalidateRect(a, nullptr, TRUE);
  ui::PostMessage(b, WM_USER, 1, 0);
  ui::PostMessage(b, WM_USER, 2, 0);
  MSG m;
  // A filter that leaves out paint sees no WM_PAINT.
  EXPECT_TRUE(ui::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE));
  EXPECT_EQ(m.message, WM_USER);
  ui::DispatchMessage(&m);
  ui::testkit::PumpUntilIdle();
  std::vector<UINT> seen;
  for (UINT c : rec.Codes())
    if (c == WM_USER || c == WM_PAINT) seen.push_back(c);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER, WM_USER, WM_PAINT}));  // posted first, one paint
  EXPECT_EQ(rec.Of(WM_PAINT)[0].hwnd, a);
  EXPECT_FALSE(ui::GetUpdateRect(a, nullptr, FALSE));  // the default handling validated it
  EXPECT_FALSE(ui::PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  ui::DestroyWindow(a);
  ui::DestroyWindow(b);
}

TEST(Paint, EveryWayAPaintGoesLeavesTheOthersDue) {
  // The ways a window's pending paint ends, each beside a window whose paint must still come.
  const struct {
    const char* what;
    void (*end)(HWND);
  } cases[] = {
      {"validated", [](HWND h) { ui::ValidateRect(h, nullptr); }},
      {"painted at once", [](HWND h) { ui::UpdateWindow(h); }},
      {"destroyed", [](HWND h) { ui::DestroyWindow(h); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec;
    HWND gone = rec.Create("gone", WS_POPUP);
    HWND kept = rec.Create("kept", WS_POPUP);
    ui::testkit::PumpUntilIdle();
    rec.Clear();
    ui::InvalidateRect(gone, nullptr, FALSE);
    c.end(gone);
    MSG m;
    EXPECT_FALSE(ui::PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    const bool alive = ui::IsWindow(gone) != FALSE;
    ui::InvalidateRect(kept, nullptr, FALSE);
    ui::InvalidateRect(gone, nullptr, FALSE);  // nothing for a window that is gone
    std::set<uint32_t> painted;
    for (int n = 0; n < 4 && ui::PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++n) {
      painted.insert(m.hwnd.value);
      ui::DispatchMessage(&m);
    }
    const std::set<uint32_t> expected =
        alive ? std::set<uint32_t>{kept.value, gone.value} : std::set<uint32_t>{kept.value};
    EXPECT_EQ(painted, expected);
    if (alive) ui::DestroyWindow(gone);
    ui::DestroyWindow(kept);
  }
}

TEST(Paint, AnInvalidationFromAnotherThreadIsPaintedByTheOwner) {
  Recorder rec;
  rec.SetHandler(PaintRed);
  HWND h = rec.Create("pane", WS_POPUP);
  ui::SetWindowPos(h, nullptr, 0, 0, 8, 6, SWP_NOZORDER);
  g_colour = kBlack;
  ui::testkit::PumpUntilIdle();  // the new size paints itself once, all black
  rec.Clear();
  g_colour = kRed;
  DWORD helperError = 0;
  HDC helperDc = nullptr;
  auto helper = ui::testkit::RunOnHelper([&] {
    PAINTSTRUCT ps;
    helperDc = ui::BeginPaint(h, &ps);  // only the owner paints
    helperError = plat::GetLastError();
    RECT r{2, 1, 4, 3};
    ui::InvalidateRect(h, &r, FALSE);
  });
  MSG m;
  ASSERT_TRUE(ui::GetMessage(&m, nullptr, 0, 0));  // wakes for the paint
  EXPECT_EQ(m.message, WM_PAINT);
  ui::DispatchMessage(&m);
  helper->Join();
  EXPECT_EQ(helperDc, nullptr);
  EXPECT_EQ(helperError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_EQ(rec.Of(WM_PAINT).size(), 1u);
  EXPECT_EQ(rec.Of(WM_PAINT)[0].thread, plat::CurrentThreadId());
  auto pixels = ui::CopyWindowPixels(h);
  ASSERT_TRUE(pixels);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(pixels->GetPixel(x, y), inside ? kRed : kBlack) << x << "," << y;
    }
  ui::DestroyWindow(h);
}

TEST(Paint, DeviceContextsStartAtTheClientCorner) {
  Recorder rec;
  HWND h = rec.Create("framed", WS_POPUP | WS_BORDER);
  ui::SetWindowPos(h, nullptr, 0, 0, 6, 5, SWP_NOZORDER);
  HDC dc = ui::GetDC(h);
  ASSERT_TRUE(dc);
  dc->FillSolidRect(RECT{-10, -10, 100, 100}, kRed);
  EXPECT_EQ(ui::ReleaseDC(h, dc), 1);
  EXPECT_EQ(ui::ReleaseDC(h, dc), 0);  // once only
  auto pixels = ui::CopyWindowPixels(h);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->GetPixel(0, 0), kBlack);  // the border stays the frame's
  EXPECT_EQ(pixels->GetPixel(1, 1), kRed);
  EXPECT_EQ(pixels->GetPixel(4, 3), kRed);
  EXPECT_EQ(pixels->GetPixel(5, 4), kBlack);
  ui::DestroyWindow(h);
}

// The screen sees a window's drawing only as its contexts are released: never half-drawn, and
// overlapping contexts each hand over what was drawn so far, the drawing of both kept.
TEST(Paint, TheScreenSeesWhatEachReleasedContextDrew) {
  constexpr COLORREF kBlue = RGB(0, 0, 255);
  Recorder rec;
  HWND h = rec.Create("plain", WS_POPUP);
  ui::SetWindowPos(h, nullptr, 0, 0, 4, 2, SWP_NOZORDER);
  HDC first = ui::GetDC(h);
  ASSERT_TRUE(first);
  first->FillSolidRect(RECT{0, 0, 2, 2}, kRed);
  EXPECT_FALSE(ui::CopyWindowPixels(h));  // nothing handed over yet
  HDC second = ui::GetDC(h);
  ASSERT_TRUE(second);
  second->FillSolidRect(RECT{2, 0, 4, 2}, kBlue);
  ASSERT_EQ(ui::ReleaseDC(h, second), 1);
  auto both = ui::CopyWindowPixels(h);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->GetPixel(0, 0), kRed);
  EXPECT_EQ(both->GetPixel(3, 1), kBlue);
  first->FillSolidRect(RECT{0, 1, 4, 2}, kBlue);  // still open: not seen until released
  EXPECT_EQ(ui::CopyWindowPixels(h)->GetPixel(0, 1), kRed);
  ASSERT_EQ(ui::ReleaseDC(h, first), 1);
  auto last = ui::CopyWindowPixels(h);
  EXPECT_EQ(last->GetPixel(0, 0), kRed);
  EXPECT_EQ(last->GetPixel(0, 1), kBlue);
  // A later context starts from what the screen shows, and a resize keeps what still fits.
  ui::SetWindowPos(h, nullptr, 0, 0, 5, 2, SWP_NOZORDER);
  HDC third = ui::GetDC(h);
  ASSERT_TRUE(third);
  third->SetPixel(4, 0, kBlue);
  ASSERT_EQ(ui::ReleaseDC(h, third), 1);
  auto grown = ui::CopyWindowPixels(h);
  ASSERT_EQ(grown->Width(), 5);
  EXPECT_EQ(grown->GetPixel(0, 0), kRed);
  EXPECT_EQ(grown->GetPixel(3, 1), kBlue);
  EXPECT_EQ(grown->GetPixel(4, 0), kBlue);
  EXPECT_EQ(grown->GetPixel(4, 1), kBlack);
  ui::DestroyWindow(h);
}

// Paints nothing itself: records whether BeginPaint left the background to it.
std::vector<BOOL> g_fErase;
LRESULT ErasingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    ui::BeginPaint(h, &ps);
    g_fErase.push_back(ps.fErase);
    ui::EndPaint(h, &ps);
    return 0;
  }
  return ui::DefWindowProc(h, m, w, l);
}

TEST(Paint, BeginPaintErasesWithTheClassBrushWhenTheInvalidationAskedForIt) {
  struct Case {
    const char* name;
    HBRUSH background;
    COLORREF expected;
    BOOL fErase;
  };
  HBRUSH own = ui::CreateSolidBrush(kRed);
  const Case cases[] = {
      {"OwnBrush", own, kRed, FALSE},
      {"SystemIndex", reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), ui::GetSysColor(COLOR_BTNFACE),
       FALSE},
      {"NoBrush", nullptr, kBlack, TRUE},  // nobody erased: the painter must
  };
  for (const Case& c : cases) {
    WNDCLASS wc{};
    wc.lpfnWndProc = ErasingProc;
    wc.hbrBackground = c.background;
    wc.lpszClassName = c.name;
    ASSERT_NE(ui::RegisterClass(wc), 0);
    HWND h = ui::CreateWindowEx(0, c.name, "", WS_POPUP | WS_VISIBLE, 0, 0, 6, 4, nullptr,
                                nullptr, nullptr, nullptr);
    g_fErase.clear();
    ui::testkit::PumpUntilIdle();  // shown: invalidated with erase
    ASSERT_EQ(g_fErase.size(), 1u) << c.name;
    EXPECT_EQ(g_fErase[0], c.fErase) << c.name;
    auto pixels = ui::CopyWindowPixels(h);
    ASSERT_TRUE(pixels) << c.name;
    EXPECT_EQ(pixels->GetPixel(3, 2), c.expected) << c.name;

    // Without erase, the background stays as painted.
    g_fErase.clear();
    ui::InvalidateRect(h, nullptr, FALSE);
    ui::testkit::PumpUntilIdle();
    ASSERT_EQ(g_fErase.size(), 1u);
    EXPECT_EQ(g_fErase[0], FALSE) << c.name;
    ui::DestroyWindow(h);
    ui::UnregisterClass(c.name);
  }
  EXPECT_TRUE(ui::DeleteObject(own));
  EXPECT_FALSE(ui::DeleteObject(own));
  EXPECT_FALSE(ui::DeleteObject(ui::GetSysColorBrush(COLOR_WINDOW)));  // stock brushes stay
}

// What the spare-picture painter draws: its colour over everything its paint clip lets through,
// then, when asked, a second colour under a clip it sets wider itself.
struct SparePaint {
  COLORREF colour = 0;
  RECT widened{};
  COLORREF widenedColour = 0;
};
SparePaint g_sparePaint;
LRESULT SparePaintProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m != WM_PAINT) return ui::DefWindowProc(h, m, w, l);
  PAINTSTRUCT ps;
  HDC dc = ui::BeginPaint(h, &ps);
  if (dc) {
    dc->FillSolidRect(RECT{-100, -100, 100, 100}, g_sparePaint.colour);
    if (g_sparePaint.widened.right > g_sparePaint.widened.left) {
      dc->SetClipRect(g_sparePaint.widened);
      dc->FillSolidRect(RECT{-100, -100, 100, 100}, g_sparePaint.widenedColour);
    }
  }
  ui::EndPaint(h, &ps);
  return 0;
}

// A window that repaints often draws on the picture it showed before, brought up to date by what
// was drawn since: whatever part each paint drew, clips set wider and overlapping contexts
// included, the screen shows what drawing on a fresh copy would; so does a paint after a pause.
TEST(Paint, RepaintsOnThePreviousPictureShowWhatWasDrawn) {
  constexpr COLORREF kGreen = RGB(0, 255, 0), kBlue = RGB(0, 0, 255);
  constexpr COLORREF kYellow = RGB(255, 255, 0), kWhite = RGB(255, 255, 255);
  constexpr int kW = 12, kH = 8;
  struct Step {
    const char* what;
    uint64_t pauseMs;  // before the step, on the virtual clock
    RECT area;         // invalidated and painted
    SparePaint paint;
    RECT other;        // a client context open across the paint, drawing here; empty: none
  };
  const Step steps[] = {
      {"a corner", 0, {0, 0, 3, 3}, {kRed, {}, 0}, {}},
      {"the opposite corner", 0, {9, 5, 12, 8}, {kBlue, {}, 0}, {}},
      {"a band across", 0, {0, 3, 12, 5}, {kGreen, {}, 0}, {}},
      {"a clip set wider", 0, {5, 0, 6, 1}, {kWhite, {2, 2, 10, 6}, kYellow}, {}},
      {"a context open across", 0, {1, 1, 2, 2}, {kBlue, {}, 0}, {7, 0, 12, 8}},
      {"another pixel", 0, {10, 0, 11, 1}, {kYellow, {}, 0}, {}},
      {"the whole client", 0, {0, 0, kW, kH}, {kYellow, {}, 0}, {}},
      {"a pixel", 0, {11, 7, 12, 8}, {kBlack, {}, 0}, {}},
      {"a column after a pause", 300, {4, 0, 6, 8}, {kWhite, {}, 0}, {}},
      {"right away again", 0, {0, 0, 1, 8}, {kRed, {}, 0}, {}},
  };
  // Quick repaints before the steps: more than a window needs to count as one that animates.
  constexpr int kWarmUpPaints = 16;
  plat::clock::VirtualClock clock;
  WNDCLASS wc{};
  wc.lpfnWndProc = SparePaintProc;
  wc.lpszClassName = "SparePaint";
  ASSERT_NE(ui::RegisterClass(wc), 0);
  HWND h = ui::CreateWindowEx(0, "SparePaint", "", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(h);
  struct Gone {  // even when an assertion ends the test early
    HWND h;
    ~Gone() {
      ui::DestroyWindow(h);
      ui::UnregisterClass("SparePaint");
    }
  } gone{h};
  std::vector<COLORREF> model(kW * kH, kBlack);
  const auto fill = [&](const RECT& r, COLORREF c) {
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) model[static_cast<size_t>(y * kW + x)] = c;
  };
  const auto empty = [](const RECT& r) { return r.right <= r.left || r.bottom <= r.top; };
  g_sparePaint = SparePaint{kBlack, {}, 0};
  for (int i = 0; i < kWarmUpPaints; ++i) {
    ui::InvalidateRect(h, nullptr, FALSE);
    ui::UpdateWindow(h);
  }
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    clock.Advance(s.pauseMs);
    HDC other = empty(s.other) ? nullptr : ui::GetDC(h);
    g_sparePaint = s.paint;
    ui::InvalidateRect(h, &s.area, FALSE);
    ui::UpdateWindow(h);
    fill(s.area, s.paint.colour);
    if (!empty(s.paint.widened)) fill(s.paint.widened, s.paint.widenedColour);
    if (other) {
      other->FillSolidRect(s.other, kGreen);
      fill(s.other, kGreen);
      ASSERT_EQ(ui::ReleaseDC(h, other), 1);
    }
    auto shown = ui::CopyWindowPixels(h);
    ASSERT_TRUE(shown);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(shown->GetPixel(x, y), model[static_cast<size_t>(y * kW + x)])
            << "at " << x << "," << y;
  }
}

}  // namespace paint_test
