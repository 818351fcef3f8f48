// Scroll bars, sliders, up-down controls and progress bars: what they tell their parent and
// where they stand after clicks, drags and keys.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/control_host.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace range_controls_test {

using ui::testkit::PumpUntilIdle;

// One WM_HSCROLL or WM_VSCROLL as the parent received it: the code from the low word of wParam and
// the position from the high word.
struct Scroll {
  UINT msg;
  WORD code;
  int pos;
};
std::vector<Scroll> g_scrolls;
// When set, HostHandler answers UDN_DELTAPOS with 1, which forbids the step.
bool g_refuseSpin = false;

// What the parent window answers. It is a free function, so it shares its record with the tests
// through globals. An empty result means that it has no answer of its own for the message.
std::optional<LRESULT> HostHandler(HWND, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_HSCROLL || msg == WM_VSCROLL)
    g_scrolls.push_back({msg, LOWORD(w), static_cast<int16_t>(HIWORD(w))});
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(l)->code == UDN_DELTAPOS)
    return g_refuseSpin ? 1 : 0;
  return std::nullopt;
}

class RangeControls : public ::testing::Test {
 protected:
  void SetUp() override {
    g_scrolls.clear();
    g_refuseSpin = false;
  }
  HWND Make(const char* cls, DWORD style, RECT r, int id = 1) { return host_.Make(cls, style, r, id); }
  void Press(POINT p, bool down = true) { host_.Press(p, down); }
  void Key(UINT vk) { host_.Key(vk); }
  // Just the codes, in order of arrival, for comparing a whole gesture at once.
  std::vector<WORD> Codes() const {
    std::vector<WORD> c;
    for (const Scroll& s : g_scrolls) c.push_back(s.code);
    return c;
  }
  ui::testkit::ControlHost host_{HostHandler};
};

TEST_F(RangeControls, AScrollBarTellsItsParentAndLeavesThePositionToIt) {
  HWND bar = Make(WC_SCROLLBAR, SBS_VERT, RECT{10, 10, 26, 210});  // 16 x 200: 16-pixel arrows
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 95;
  // The highest position is nMax - nPage + 1 = 99 - 10 + 1 = 90, so the 95 asked for is cut to 90,
  // and the call returns the position actually set.
  EXPECT_EQ(ui::SetScrollInfo(bar, SB_CTL, &si, TRUE), 90);  // the last page starts at 90
  EXPECT_EQ(ui::GetScrollPos(bar, SB_CTL), 90);
  // Puts the thumb back at the top, so that the click at 150 lies below it and pages down.
  ui::SetScrollPos(bar, SB_CTL, 0, TRUE);

  struct Case {
    const char* what;
    POINT at;  // in the bar
    std::vector<WORD> codes;
  };
  // Points are relative to the bar, 16 wide and 200 high: 5 lies in the top arrow (0 to 16), 195
  // in the bottom one (184 to 200). Each click gives the action on press and SB_ENDSCROLL on
  // release.
  const Case cases[] = {
      {"top arrow", {8, 5}, {SB_LINEUP, SB_ENDSCROLL}},
      {"bottom arrow", {8, 195}, {SB_LINEDOWN, SB_ENDSCROLL}},
      {"track below the thumb", {8, 150}, {SB_PAGEDOWN, SB_ENDSCROLL}},
  };
  for (const Case& c : cases) {
    g_scrolls.clear();
    // The bar stands at 10, 10 in the host, hence the added 10.
    Press(POINT{10 + c.at.x, 10 + c.at.y});
    Press(POINT{10 + c.at.x, 10 + c.at.y}, false);
    EXPECT_EQ(Codes(), c.codes) << c.what;
    EXPECT_EQ(g_scrolls.front().msg, WM_VSCROLL) << c.what;
  }
  EXPECT_EQ(ui::GetScrollPos(bar, SB_CTL), 0);  // the parent did not move it

  // Dragging the thumb (at the top, 16 to 32) to the bottom of the track.
  g_scrolls.clear();
  // 20 down the bar is inside the thumb, so this press starts a drag rather than paging.
  Press(POINT{18, 10 + 20});
  // The bar ends at y 210, so this is well past it; the reported position must still stop at 90.
  // The pump that follows lets the move be handled before the button is released.
  ui::input::MouseMove(POINT{18, 10 + 300});
  PumpUntilIdle();
  Press(POINT{18, 10 + 300}, false);
  ASSERT_EQ(Codes(), (std::vector<WORD>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  EXPECT_EQ(g_scrolls[0].pos, 90);
  EXPECT_EQ(g_scrolls[1].pos, 90);
}

TEST_F(RangeControls, ASliderMovesByLinePageAndDragAndTellsItsParent) {
  HWND slider = Make(TRACKBAR_CLASS, TBS_HORZ | WS_TABSTOP, RECT{10, 10, 124, 40});
  ui::SendMessage(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
  ui::SendMessage(slider, TBM_SETPAGESIZE, 0, 10);
  ui::SetFocus(slider);
  struct Case {
    UINT key;
    int pos;
    WORD code;
  };
  // The rows build on each other: from 0 one line to 1, a page of 10 to 11, then 100, still 100,
  // 0, and still 0.
  const Case cases[] = {
      {VK_RIGHT, 1, TB_LINEDOWN}, {VK_NEXT, 11, TB_PAGEDOWN}, {VK_END, 100, TB_BOTTOM},
      {VK_RIGHT, 100, TB_LINEDOWN},  // stays at the maximum
      {VK_HOME, 0, TB_TOP},       {VK_LEFT, 0, TB_LINEUP},
  };
  for (const Case& c : cases) {
    g_scrolls.clear();
    Key(c.key);
    EXPECT_EQ(ui::SendMessage(slider, TBM_GETPOS, 0, 0), c.pos) << c.key;
    // Two messages per key, the action and then TB_ENDTRACK, even where the slider is at a limit
    // and does not move.
    ASSERT_EQ(g_scrolls.size(), 2u) << c.key;
    EXPECT_EQ(g_scrolls[0].code, c.code);
    EXPECT_EQ(g_scrolls[0].msg, WM_HSCROLL);
    EXPECT_EQ(g_scrolls[1].code, TB_ENDTRACK);
  }
  // A click on the channel right of the thumb moves a page.
  Press(POINT{100, 25});
  Press(POINT{100, 25}, false);
  EXPECT_EQ(ui::SendMessage(slider, TBM_GETPOS, 0, 0), 10);
  // The thumb (at 10 of 0..100 over the 100-pixel channel from x 7) dragged to the far end.
  g_scrolls.clear();
  // Left edge 10, plus 7 to the start of the channel, plus 10 for the position: 100 pixels for 100
  // steps make one pixel per step.
  const int thumbX = 10 + 7 + 10;
  Press(POINT{thumbX, 25});
  ui::input::MouseMove(POINT{300, 25});
  PumpUntilIdle();
  Press(POINT{300, 25}, false);
  EXPECT_EQ(ui::SendMessage(slider, TBM_GETPOS, 0, 0), 100);
  EXPECT_EQ(Codes(), (std::vector<WORD>{TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK}));
  // Positions outside the range are clamped.
  ui::SendMessage(slider, TBM_SETPOS, TRUE, 500);
  EXPECT_EQ(ui::SendMessage(slider, TBM_GETPOS, 0, 0), 100);
}

TEST_F(RangeControls, AnUpDownStepsItsBuddyWithinTheRange) {
  HWND edit = Make(WC_EDIT, WS_BORDER, RECT{10, 10, 60, 30}, 1);
  // UDS_AUTOBUDDY picks the window created just before it, so the edit has to be made first.
  // UDS_SETBUDDYINT makes the control write its position into that edit.
  HWND spin = Make(UPDOWN_CLASS, UDS_AUTOBUDDY | UDS_SETBUDDYINT, RECT{60, 10, 76, 30}, 2);
  EXPECT_EQ(HWND(static_cast<uint32_t>(ui::SendMessage(spin, UDM_GETBUDDY, 0, 0))), edit);
  ui::SendMessage(spin, UDM_SETRANGE32, 0, 3);
  ui::SendMessage(spin, UDM_SETPOS32, 0, 2);
  EXPECT_EQ(ui::GetWindowTextString(edit), "2");
  // The control covers y 10 to 30, so 13 falls in the upper arrow and 27 in the lower one.
  const POINT up{68, 13}, down{68, 27};
  struct Case {
    const char* what;
    DWORD wrap;
    bool refuse;
    POINT at;
    int pos;
  };
  // The rows continue from position 2 and depend on their order. A refused step must leave both
  // the position and the buddy's text at 3.
  const Case cases[] = {
      {"up", 0, false, up, 3},
      {"up at the maximum stays", 0, false, up, 3},
      {"refused by the parent", 0, true, down, 3},
      {"down", 0, false, down, 2},
  };
  for (const Case& c : cases) {
    g_refuseSpin = c.refuse;
    Press(c.at);
    Press(c.at, false);
    EXPECT_EQ(ui::SendMessage(spin, UDM_GETPOS32, 0, 0), c.pos) << c.what;
    EXPECT_EQ(ui::GetWindowTextString(edit), std::to_string(c.pos)) << c.what;
  }
  // With UDS_WRAP the arrows go round.
  g_refuseSpin = false;
  // The style is added to the existing control, so wrapping has to be read at the time of the
  // click. One step up from the maximum 3 then gives 0.
  ui::SetWindowLongPtr(spin, GWL_STYLE, ui::GetWindowLongPtr(spin, GWL_STYLE) | UDS_WRAP);
  ui::SendMessage(spin, UDM_SETPOS32, 0, 3);
  Press(up);
  Press(up, false);
  EXPECT_EQ(ui::SendMessage(spin, UDM_GETPOS32, 0, 0), 0);
  ASSERT_FALSE(g_scrolls.empty());
  EXPECT_EQ(g_scrolls.back().msg, WM_VSCROLL);
  // The parent is told the position after wrapping, not the one before.
  EXPECT_EQ(g_scrolls.back().pos, 0);
}

TEST_F(RangeControls, AProgressBarKeepsItsPositionInRangeAndStepsRound) {
  HWND bar = Make(PROGRESS_CLASS, 0, RECT{10, 10, 110, 30});
  ui::SendMessage(bar, PBM_SETRANGE32, 0, 50);
  ui::SendMessage(bar, PBM_SETSTEP, 20, 0);
  std::vector<LRESULT> steps;
  for (int i = 0; i < 4; ++i) {
    ui::SendMessage(bar, PBM_STEPIT, 0, 0);
    steps.push_back(ui::SendMessage(bar, PBM_GETPOS, 0, 0));
  }
  // From 40 a step of 20 would reach 60, beyond 50, so the bar starts again at 0 instead of
  // stopping at the maximum.
  EXPECT_EQ(steps, (std::vector<LRESULT>{20, 40, 0, 20}));  // past the maximum: from the start
  EXPECT_EQ(ui::SendMessage(bar, PBM_SETPOS, 80, 0), 20);   // the previous position
  EXPECT_EQ(ui::SendMessage(bar, PBM_GETPOS, 0, 0), 50);    // clamped
  // The distance is signed but travels in the unsigned wParam, hence the cast: 50 - 30 = 20.
  ui::SendMessage(bar, PBM_DELTAPOS, static_cast<WPARAM>(-30), 0);
  EXPECT_EQ(ui::SendMessage(bar, PBM_GETPOS, 0, 0), 20);
  // TRUE asks for the lower limit, FALSE for the upper one.
  EXPECT_EQ(ui::SendMessage(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(ui::SendMessage(bar, PBM_GETRANGE, FALSE, 0), 50);
  // Drawn: the filled part is the highlight colour, two fifths of the inside.
  PumpUntilIdle();
  auto pixels = ui::CopyWindowPixels(bar);
  ASSERT_TRUE(pixels);
  // At 20 of 50 the fill ends near x 40 of the 100-pixel bar, so x 20 is well inside it and x 80
  // well outside, whatever the border takes.
  EXPECT_EQ(pixels->GetPixel(20, 10), ui::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(pixels->GetPixel(80, 10), ui::GetSysColor(COLOR_BTNFACE));
}

}  // namespace range_controls_test
