// The control mix-in: binding by item id, colours and the highlight look (on the headless
// screen), positioning with the home rectangle, help ids and show states.
#include "gui/scope_ctrl.h"

#include <gtest/gtest.h>

#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/control_host.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/palette.h"

namespace dialog_test {
namespace scope_ctrl_test {

using ui::testkit::ControlHost;
using ui::testkit::PumpUntilIdle;

// A control that binds by its item id and counts its refreshes.
class CountingCtrl : public CScopeCtrl {
 public:
  void UpdateFromRecord() override { ++refreshes; }
  int refreshes = 0;

 protected:
  bool BindsByItemId() const override { return true; }
};

// Test records in groups 1 and 43 in place of their own, put back afterwards.
class ScopeCtrlBinding : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    for (int32_t g : {1, 43}) saved_[g == 1 ? 0 : 1] = GetGroupDescriptor(g);
    first_.AddChoice(0, {0, 1});
    last_.AddChoice(399, {0, 1});
    first_.Install();
    last_.Install();
  }
  void TearDown() override {
    SetGroupDescriptor(1, saved_[0]);
    SetGroupDescriptor(43, saved_[1]);
    BuildControlGroup(1);
    BuildControlGroup(43);
    DialogTest::TearDown();
  }
  TestGroup first_{1}, last_{43};
  const sGroupTag* saved_[2] = {};
};

TEST_F(ScopeCtrlBinding, ItemIdsInTheRangeBindToTheirRecords) {
  ControlHost host;
  struct Case {
    int32_t item;
    sControl* record;
  } cases[] = {
      {39400, FindControl(1, 0)},
      {56599, FindControl(43, 399)},
      {39399, nullptr},                  // group 0 never binds
      {56600, nullptr},                  // past the range
      {BoundItemId(1, 5), nullptr},      // names no record
  };
  for (const Case& c : cases) {
    host.Make(WC_STATIC, 0, RECT{0, 0, 20, 10}, c.item);
    CountingCtrl ctrl;
    ctrl.Attach(host.Parent(), c.item, kHelpModeNone);
    EXPECT_EQ(ctrl.GetControlRecord(), c.record) << c.item;
    EXPECT_EQ(ctrl.refreshes, c.record ? 1 : 0) << c.item;
  }
  ASSERT_NE(cases[0].record, nullptr);
  ASSERT_NE(cases[1].record, nullptr);
}

TEST_F(ScopeCtrlBinding, AnUnboundControlIgnoresClicksAndRebindingRefreshes) {
  ControlHost host;
  host.Make(WC_BUTTON, BS_CHECKBOX, RECT{0, 0, 40, 12}, 56600);
  sControl* record = FindControl(43, 399);
  CScopeCheck check;
  check.Attach(host.Parent(), 56600, kHelpModeNone);
  ASSERT_EQ(check.GetControlRecord(), nullptr);
  check.OnCommand(nullptr, 56600, BN_CLICKED);
  EXPECT_EQ(TestGroup::ValueOf(record), 0);
  // Bound by hand, the same click writes the record.
  EXPECT_TRUE(check.BindControlRecord(record, true));
  check.OnCommand(nullptr, 56600, BN_CLICKED);
  EXPECT_EQ(TestGroup::ValueOf(record), 1);
  EXPECT_FALSE(check.BindControlRecord(nullptr, false));
  EXPECT_EQ(check.GetControlRecord(), nullptr);
}

// ---- colours and highlight

// The palette colours a test changes, put back afterwards.
class PaletteGuard {
 public:
  explicit PaletteGuard(std::initializer_list<int32_t> indexes) {
    for (int32_t i : indexes) saved_.emplace_back(i, g_ScopePalette.GetColor(i));
  }
  ~PaletteGuard() {
    for (auto [i, c] : saved_) g_ScopePalette.SetColor(i, c);
  }

 private:
  std::vector<std::pair<int32_t, RgbColour>> saved_;
};

TEST(ScopeCtrlColours, DefaultsSettersAndTheHighlightRules) {
  CScopeCtrl c;
  EXPECT_EQ(c.GetTextColor(), 40);
  EXPECT_EQ(c.GetBkColor(), 41);
  EXPECT_EQ(c.GetBrushColor(), 41);
  EXPECT_EQ(c.SetTextColor(5), 40);
  EXPECT_EQ(c.SetTextColor(-1), 5);  // the old effective index; back to the default
  EXPECT_EQ(c.GetTextColor(), 40);
  EXPECT_EQ(c.SetBkColor(7, true), 41);
  EXPECT_EQ(c.GetBrushColor(), 7);
  // Highlighting is off: the state stays.
  EXPECT_EQ(c.SetHighlight(kHighlightSolid), kHighlightNone);
  EXPECT_EQ(c.HighlightState(), kHighlightNone);
  EXPECT_EQ(c.EnableHighlight(1), 0);
  EXPECT_EQ(c.HighlightState(), kHighlightNone);  // enabling alone shows nothing
  EXPECT_EQ(c.SetHighlight(kHighlightSolid), kHighlightNone);
  EXPECT_EQ(c.HighlightState(), kHighlightSolid);
  EXPECT_EQ(c.EnableHighlight(0), 1);
  EXPECT_EQ(c.HighlightState(), kHighlightNone);
}

TEST(ScopeCtrlColours, HighlightTextColourFollowsTheBrightnessOfColour32) {
  PaletteGuard guard({32});
  struct Case {
    RgbColour colour;
    int32_t text;
  } cases[] = {
      {MakeRgb(255, 255, 255), 0},
      {MakeRgb(128, 128, 128), 0},   // length 221.7: bright
      {MakeRgb(127, 127, 127), 19},  // length 219.9: dark
      {MakeRgb(0, 0, 0), 19},
  };
  for (const Case& c : cases) {
    g_ScopePalette.SetColor(32, c.colour);
    EXPECT_EQ(CScopeCtrl::HighlightTextColour(), c.text) << std::hex << c.colour;
  }
}

// A dialog with one caption the test highlights.
constexpr int32_t kLookDialogId = 4343;
constexpr int32_t kCaptionId = 1001;
class LookDlg : public CScopeDlg {
 public:
  LookDlg() : CScopeDlg(kLookDialogId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 120;
    t.cy = 60;
    t.caption = "Look";
    t.items = {{WC_STATIC, "", kCaptionId, WS_VISIBLE, 0, 10, 10, 60, 20}};
    SetTemplate(t);
    const sDlgCtrlEntry rows[] = {{&caption, kCaptionId, 0}, {}};
    SetControlTable(rows);
  }
  CScopeTitle caption;
};

class ScopeCtrlLook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg_.ShowModeless(HWND()));
    PumpUntilIdle();
    dlg_.caption.EnableHighlight(1);
  }
  void TearDown() override {
    dlg_.EndDialog(IDCANCEL);
    PumpUntilIdle();
  }
  // The caption's pixel (x, y) as its window shows it.
  COLORREF Pixel(int x, int y) {
    PumpUntilIdle();
    return ui::CopyWindowPixels(dlg_.caption.Hwnd())->GetPixel(x, y);
  }
  void ExpectPattern(COLORREF a, COLORREF b) {
    const COLORREF first = Pixel(4, 4);
    EXPECT_TRUE(first == a || first == b) << std::hex << first;
    EXPECT_EQ(Pixel(5, 4), first == a ? b : a);
    EXPECT_EQ(Pixel(5, 5), first);
    EXPECT_EQ(Pixel(4, 5), Pixel(5, 4));
  }
  LookDlg dlg_;
};

TEST_F(ScopeCtrlLook, PatternSolidAndOpaqueLooks) {
  PaletteGuard guard({32, 41});
  g_ScopePalette.SetColor(32, MakeRgb(200, 0, 0));
  g_ScopePalette.SetColor(41, MakeRgb(0, 0, 200));
  const COLORREF red = RGB(200, 0, 0), blue = RGB(0, 0, 200);
  dlg_.caption.SetHighlight(kHighlightPattern);
  ExpectPattern(red, blue);
  dlg_.caption.SetHighlight(kHighlightSolid);
  EXPECT_EQ(Pixel(4, 4), red);
  EXPECT_EQ(Pixel(5, 4), red);
  dlg_.caption.SetHighlight(kHighlightNone);
  EXPECT_EQ(Pixel(4, 4), blue);  // the brush colour 41
  // New colours 32 and 41: the next highlighted control shows the new pattern.
  g_ScopePalette.SetColor(32, MakeRgb(0, 200, 0));
  g_ScopePalette.SetColor(41, MakeRgb(200, 200, 0));
  dlg_.caption.SetHighlight(kHighlightPattern);
  ExpectPattern(RGB(0, 200, 0), RGB(200, 200, 0));
}

TEST_F(ScopeCtrlLook, ColoursOfTheContextAndTheGreyOfAGreyedControl) {
  auto surface = gfx::Surface::Create(4, 4);
  gfx::Canvas dc(*surface);
  dlg_.caption.SetTextColor(21);
  dlg_.caption.SetBkColor(22, true);
  gfx::Brush brush;
  ASSERT_TRUE(ui::ResolveBrush(dlg_.caption.ApplyColors(&dc), &brush));
  EXPECT_EQ(dc.GetTextColor(), g_ScopePalette.GetColor(21));
  EXPECT_EQ(dc.GetBkColor(), g_ScopePalette.GetColor(22));
  EXPECT_EQ(brush.colour, g_ScopePalette.GetColor(22));
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
  dlg_.caption.Show(kShowGreyed);
  dlg_.caption.ApplyColors(&dc);
  EXPECT_EQ(dc.GetTextColor(), ui::GetSysColor(COLOR_GRAYTEXT));
}

TEST_F(ScopeCtrlLook, DisablingTheHighlightClearsItAndRepaints) {
  dlg_.caption.SetHighlight(kHighlightSolid);
  PumpUntilIdle();
  RECT update{};
  ASSERT_FALSE(ui::GetUpdateRect(dlg_.caption.Hwnd(), &update, FALSE));
  dlg_.caption.EnableHighlight(0);
  EXPECT_EQ(dlg_.caption.HighlightState(), kHighlightNone);
  EXPECT_TRUE(ui::GetUpdateRect(dlg_.caption.Hwnd(), &update, FALSE));
  // A colour change while a highlight shows does not repaint.
  dlg_.caption.EnableHighlight(1);
  dlg_.caption.SetHighlight(kHighlightPattern);
  PumpUntilIdle();
  dlg_.caption.SetTextColor(3);
  EXPECT_FALSE(ui::GetUpdateRect(dlg_.caption.Hwnd(), &update, FALSE));
}

TEST_F(ScopeCtrlLook, ThePointerOverAControlMakesItsDialogTheDialogUnderThePointer) {
  CDlgInterface::SetDialogUnderPointer(nullptr);
  EXPECT_EQ(dlg_.caption.GetParentDialog(), &dlg_);
  dlg_.caption.TrackPointer();
  EXPECT_EQ(CDlgInterface::DialogUnderPointer(), &dlg_);
  // A control outside any dialog has none.
  ControlHost host;
  host.Make(WC_STATIC, 0, RECT{0, 0, 10, 10}, 3);
  CScopeCtrl loose;
  loose.Attach(host.Parent(), 3, kHelpModeNone);
  EXPECT_EQ(loose.GetParentDialog(), nullptr);
}

// ---- positioning, help ids, show states

TEST(ScopeCtrlPlace, MemberIndexesHomeRectangleAndHelpIds) {
  ControlHost host;
  host.Make(WC_STATIC, 0, RECT{10, 20, 50, 30}, 7);
  CScopeCtrl c;
  c.SetHomeRect(RECT{1, 2, 3, 4});
  c.Attach(host.Parent(), 7, kHelpModeOwn);
  // A home set earlier is kept, and the current rectangle left as it was.
  EXPECT_EQ(c.GetHomeRect().left, 1);
  EXPECT_EQ(c.CurrentRect().right, 0);
  EXPECT_EQ(c.HelpId(), MakeHelpId(7));
  EXPECT_EQ(MakeHelpId(7), 7 + 0x50000);
  c.SetHelpId(7, kHelpModeNone);
  EXPECT_EQ(c.HelpId(), 0);
  // A plain control reads no member index.
  for (int32_t member : {-1, 0, 3}) {
    const RECT before = c.GetRect();
    c.MoveBy(5, 1, member);
    EXPECT_EQ(c.GetRect().left, before.left + 5) << member;
    EXPECT_EQ(c.CurrentRect().top, before.top + 1) << member;
  }
  c.Resize(30, 8);
  c.Grow(2, 2);
  EXPECT_EQ(c.GetRect().right - c.GetRect().left, 32);
  c.MoveHome();
  EXPECT_EQ(c.GetRect().left, 1);
  EXPECT_EQ(c.GetRect().bottom, 4);
  // A control whose home is empty captures it at attachment.
  CScopeCtrl d;
  d.Attach(host.Parent(), 7, kHelpModeNone);
  EXPECT_EQ(d.GetHomeRect().left, 1);
  EXPECT_EQ(d.CurrentRect().left, 1);
}

TEST(ScopeCtrlPlace, ShowWindowStates) {
  ControlHost host;
  const HWND w = host.Make(WC_STATIC, 0, RECT{0, 0, 10, 10}, 9);
  struct Case {
    int32_t state;
    bool visible, enabled;
  } cases[] = {{0, false, false}, {1, true, false}, {2, true, false}, {3, true, true}};
  for (const Case& c : cases) {
    ShowWindowState(w, c.state);
    EXPECT_EQ(ui::IsWindowVisible(w) != 0, c.visible) << c.state;
    EXPECT_EQ(ui::IsWindowEnabled(w) != 0, c.enabled) << c.state;
  }
}

}  // namespace
}  // namespace dialog_test
