// The slider over a continuous setting (the mapping of limits onto the slider's range, offsets
// included, both ways), the tab control's focus and its marked tab's bracket.
#include <gtest/gtest.h>

#include <memory>

#include "gui/dlg_mgr.h"
#include "gui/scope_dlg.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_slider.h"
#include "gui/scope_tab.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/control_host.h"
#include "platform/ui/testkit/pixel_art.h"
#include "platform/ui/window.h"

namespace dialog_test {
namespace slider_tab_test {

// The test records and the template's item ids both use this group, so a slider finds its setting
// only while the two agree.
constexpr int32_t kGroup = 19;
constexpr int32_t kHostId = 4321;

// Each row is checked in both directions, so its numbers divide without a remainder. For 110 in
// 10..210 the position is (110 - 10) * 100 / 200 = 50, and 50 maps back to 10 + 50 * 200 / 100 =
// 110. A row that rounds could pass one way and fail the other.
TEST(SliderMapping, LimitsMapOntoTheRangeWithTheirOffsetsAndBack) {
  struct Case {
    int32_t min, max, lo, hi;
    // Vertical turns the range round: 30 in 0..100 stands at 100 - 30 = 70.
    bool vertical;
    int32_t value, position;
  } cases[] = {
      {0, 100, 0, 100, false, 37, 37},     // one to one
      {0, 1000, 0, 100, false, 500, 50},   // scaled
      {10, 110, 0, 100, false, 60, 50},    // shifted by 10
      {10, 210, 0, 100, false, 110, 50},   // scaled and shifted
      {0, 100, 0, 100, true, 100, 0},      // the maximum at the top
      {0, 100, 0, 100, true, 30, 70},
      {10, 210, 0, 100, true, 210, 0},
      {-50, 50, 0, 100, false, 0, 50},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SliderPositionOf(c.value, c.min, c.max, c.lo, c.hi, c.vertical), c.position)
        << c.min << ".." << c.max << " " << c.value;
    EXPECT_EQ(SliderValueOf(c.position, c.min, c.max, c.lo, c.hi, c.vertical), c.value)
        << c.min << ".." << c.max << " " << c.position;
  }
  // A setting of one value, or a slider of one position, maps without dividing by zero.
  EXPECT_EQ(SliderPositionOf(5, 5, 5, 0, 100, false), 0);
  // With lo and hi both 7 there is no span to divide by; the result is the setting's minimum, 0,
  // although position 40 is not on the slider at all.
  EXPECT_EQ(SliderValueOf(40, 0, 100, 7, 7, false), 0);
}

// Two sliders get their ids from BoundItemId and so follow settings 1 and 2 of the group; the
// third has the plain id 1301 and follows none. The slider objects belong to the caller.
class SliderHost : public CScopeDlg {
 public:
  SliderHost(CScopeSlider* across, CScopeSlider* down, CScopeSlider* loose)
      : CScopeDlg(kHostId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 200;
    t.cy = 120;
    t.caption = "Sliders";
    t.items = {
        {TRACKBAR_CLASS, "", BoundItemId(kGroup, 1), WS_VISIBLE | TBS_HORZ, 0, 5, 5, 100, 14},
        {TRACKBAR_CLASS, "", BoundItemId(kGroup, 2), WS_VISIBLE | TBS_VERT, 0, 120, 5, 14, 100},
        {TRACKBAR_CLASS, "", 1301, WS_VISIBLE | TBS_HORZ, 0, 5, 40, 100, 14},
    };
    SetTemplate(t);
    // Each row ties a slider object to an item of the template by id, so the ids in both lists
    // must match. The empty row ends the table.
    const sDlgCtrlEntry rows[] = {{across, BoundItemId(kGroup, 1), 0},
                                  {down, BoundItemId(kGroup, 2), 0},
                                  {loose, 1301, 0},
                                  {}};
    SetControlTable(rows);
  }
};

class Sliders : public DialogTest {};

// The expected numbers come from the same mapping as above: 110 in 10..210 gives 50 across, and 30
// in 0..100 gives 70 on the vertical slider.
TEST_F(Sliders, ASliderFollowsItsSettingAndDraggingItSetsIt) {
  TestGroup group(kGroup);
  sControl* across = group.AddContinuous(1, 10, 210, 110, 0);
  sControl* down = group.AddContinuous(2, 0, 100, 30, 0);
  group.Install();
  CScopeSlider a, b, loose;
  ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<SliderHost>(&a, &b, &loose)));
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0), 1);
  Pump();
  // Asks the control itself, so the check sees where the thumb really stands.
  auto pos = [](CScopeSlider& s) {
    return static_cast<int32_t>(ui::SendMessage(s.Hwnd(), TBM_GETPOS, 0, 0));
  };
  EXPECT_EQ(pos(a), 50);
  EXPECT_EQ(pos(b), 70);
  EXPECT_EQ(ui::SendMessage(a.Hwnd(), TBM_GETPAGESIZE, 0, 0), CScopeSlider::kPageSize);
  // The user moves the sliders: the dialog hears the scroll, the settings follow.
  auto move = [](CScopeSlider& s, int32_t to, UINT msg) {
    // TBM_SETPOS moves the thumb without telling the parent, so the scroll message that a drag
    // would cause is sent by hand, with the code in the low word and the position in the high
    // word.
    ui::SendMessage(s.Hwnd(), TBM_SETPOS, TRUE, to);
    ui::SendMessage(ui::GetParent(s.Hwnd()), msg, MAKEWPARAM(TB_THUMBPOSITION, to), HwndToLParam(s.Hwnd()));
    Pump();
  };
  // Position 25 is 10 + 25 * 200 / 100 = 60.
  move(a, 25, WM_HSCROLL);
  EXPECT_EQ(TestGroup::IntOf(across), 60);
  // Position 10 from the top is 100 - 10 = 90.
  move(b, 10, WM_VSCROLL);
  EXPECT_EQ(TestGroup::IntOf(down), 90);
  // An unbound slider keeps its place and sets nothing.
  move(loose, 33, WM_HSCROLL);
  EXPECT_EQ(pos(loose), 33);
  EXPECT_EQ(TestGroup::IntOf(across), 60);
  EXPECT_EQ(TestGroup::IntOf(down), 90);
}

TEST(ScopeScroll, TheWheelGoesToTheScrollBarsOwnHandling) {
  ui::testkit::ControlHost host;
  host.Make(WC_SCROLLBAR, SBS_VERT, RECT{0, 0, 16, 100}, 1501);
  CScopeScroll bar;
  bar.Subclass(host.Parent(), 1501);
  // Drops whatever was noted during the set-up, because the list of codes below must match
  // exactly.
  host.Messages().Clear();
  // Two wheel notches upward become two line steps, followed by one end of scroll.
  EXPECT_TRUE(bar.OnKnob(0, 2 * WHEEL_DELTA, 0, 0));
  ui::testkit::PumpUntilIdle();
  std::vector<WORD> codes;
  for (const auto& e : host.Messages().Of(WM_VSCROLL)) codes.push_back(LOWORD(e.wParam));
  EXPECT_EQ(codes, (std::vector<WORD>{SB_LINEUP, SB_LINEUP, SB_ENDSCROLL}));
  bar.Unsubclass();
}

// ---- tabs

TEST(ScopeTab, TheFocusGoesStraightBackToTheWindowThatHadIt) {
  ui::testkit::ControlHost host;
  host.Make(WC_TABCONTROL, WS_TABSTOP, RECT{0, 0, 200, 60}, 1401);
  const HWND button = host.Make(WC_BUTTON, WS_TABSTOP, RECT{0, 80, 60, 100}, 1402);
  CScopeTab tab;
  tab.Subclass(host.Parent(), 1401);
  // The button must hold the focus first, since it is the window the tab has to give the focus
  // back to.
  ui::SetFocus(button);
  ui::testkit::PumpUntilIdle();
  ui::SetFocus(tab.Hwnd());
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(ui::GetFocus(), button);
  tab.Unsubclass();
}

TEST(ScopeTab, AMarkedTabGetsABracketInColour29) {
  ui::testkit::ControlHost host;
  host.Make(WC_TABCONTROL, 0, RECT{0, 0, 200, 60}, 1401);
  CScopeTab tab;
  tab.Subclass(host.Parent(), 1401);
  // The tab's data doubles as its insert position: the plain tab goes in first at 0 and the marked
  // one after it. The item ids 0 and 1 used for drawing rely on that order.
  for (LPARAM data : {LPARAM{0}, CScopeTab::kMarkedTab}) {
    TCITEM item;
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = "Tab";
    item.lParam = data;
    ui::SendMessage(tab.Hwnd(), TCM_INSERTITEM, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(&item));
  }
  const COLORREF bracket = PaletteColorRef(CScopeTab::kBracketColour);
  for (bool bottom : {false, true}) {
    CScopeTab drawn(bottom ? 1 : 0, 0);
    drawn.Subclass(host.Parent(), 1401);
    for (UINT index : {0u, 1u}) {
      // A new surface for each drawing keeps pixels of an earlier tab out of the count.
      auto surface = gfx::Surface::Create(60, 20);
      gfx::Canvas canvas(*surface);
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_STATIC;
      dis.itemID = index;
      dis.itemState = ODS_SELECTED;
      dis.hDC = &canvas;
      dis.rcItem = RECT{0, 0, 60, 20};
      drawn.DrawItem(dis);
      const int count = ui::testkit::CountPixels(*surface, RECT{0, 0, 60, 20}, bracket);
      if (index == 0) {
        EXPECT_EQ(count, 0) << bottom;
        continue;
      }
      EXPECT_GT(count, 60) << bottom;  // three lines two pixels wide
      // Top tabs: the line along the top 3 pixels down; bottom tabs: along the bottom.
      const int row = bottom ? 20 - 3 - 1 : 3;
      // Column 30 is the middle of the 60 pixel width, clear of the bracket's sides. The row is 3
      // for top tabs and 20 - 3 - 1 = 16 for bottom tabs.
      EXPECT_EQ(surface->GetPixel(30, row), bracket) << bottom;
    }
    // This object was put on the window after the outer one, so it comes off first.
    drawn.Unsubclass();
  }
  tab.Unsubclass();
}

}  // namespace
}  // namespace dialog_test
