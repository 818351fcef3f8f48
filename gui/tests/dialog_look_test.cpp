// The dialogs' transparency look: opaque, the translucent 41/20 checkerboard, the transparent
// screen colour, the text colour by the brightness of colour 32, and the dialogs that do not
// follow the global setting (pixel probes of the dialog's window).
#include <gtest/gtest.h>

#include "gui/dlg_interface.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_palette_dc.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/palette.h"

namespace {

using ui::testkit::PumpUntilIdle;

constexpr int32_t kLookDialog = 4344;
constexpr int32_t kCaption = 1001;

class LookDlg : public CScopeDlg {
 public:
  LookDlg() : CScopeDlg(kLookDialog, HWND()) {
    ui::DialogTemplate t;
    t.cx = 120;
    t.cy = 60;
    t.caption = "Look";
    t.items = {{WC_STATIC, "", kCaption, WS_VISIBLE, 0, 60, 30, 40, 20}};
    SetTemplate(t);
    caption.EnableHighlight(1);
    const sDlgCtrlEntry rows[] = {{&caption, kCaption, 0}, {}};
    SetControlTable(rows);
  }
  CScopeTitle caption;
};

class DialogLook : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t i : {20, 32, 41}) saved_.emplace_back(i, g_ScopePalette.GetColor(i));
    g_ScopePalette.SetColor(20, MakeRgb(0, 0, 90));
    g_ScopePalette.SetColor(41, MakeRgb(90, 0, 0));
  }
  void TearDown() override {
    dlg_.EndDialog(IDCANCEL);
    PumpUntilIdle();
    CDlgInterface::SetGlobalTransparency(CDlgInterface::kOpaque);
    for (auto [i, c] : saved_) g_ScopePalette.SetColor(i, c);
  }
  void Open() {
    ASSERT_TRUE(dlg_.ShowModeless(HWND()));
    PumpUntilIdle();
  }
  // The pixel at (x, y) of the dialog's client area as its window shows it.
  COLORREF Pixel(int x, int y) {
    PumpUntilIdle();
    RECT window{};
    ui::GetWindowRect(dlg_.Hwnd(), &window);
    POINT corner{0, 0};
    ui::ClientToScreen(dlg_.Hwnd(), &corner);
    return ui::CopyWindowPixels(dlg_.Hwnd())->GetPixel(corner.x - window.left + x,
                                                       corner.y - window.top + y);
  }
  bool Checkerboard(COLORREF a, COLORREF b) {
    const COLORREF p = Pixel(4, 4);
    return (p == a || p == b) && Pixel(5, 4) == (p == a ? b : a) && Pixel(5, 5) == p;
  }
  std::vector<std::pair<int32_t, RgbColour>> saved_;
  LookDlg dlg_;
  const COLORREF blue_ = RGB(0, 0, 90), red_ = RGB(90, 0, 0);
};

TEST_F(DialogLook, FollowingDialogsTakeTheGlobalLookAndGiveItToTheirControls) {
  struct Case {
    int32_t mode;
    bool pattern;
    COLORREF solid;
  } cases[] = {{CDlgInterface::kOpaque, false, RGB(90, 0, 0)},
               {CDlgInterface::kTranslucent, true, 0},
               {CDlgInterface::kTransparent, false, RGB(0, 0, 90)}};
  for (const Case& c : cases) {
    CDlgInterface::SetGlobalTransparency(c.mode);
    Open();
    EXPECT_EQ(dlg_.GetTransparencyMode(), c.mode);
    EXPECT_EQ(dlg_.caption.HighlightState(), c.mode);
    if (c.pattern)
      EXPECT_TRUE(Checkerboard(red_, blue_)) << c.mode;
    else
      EXPECT_EQ(Pixel(4, 4), c.solid) << c.mode;
    dlg_.EndDialog(IDCANCEL);
    PumpUntilIdle();
  }
}

TEST_F(DialogLook, TheTextColourFollowsTheBrightnessOfColour32) {
  CDlgInterface::SetGlobalTransparency(CDlgInterface::kTransparent);
  Open();
  auto surface = gfx::Surface::Create(4, 4);
  gfx::Canvas dc(*surface);
  g_ScopePalette.SetColor(32, MakeRgb(255, 255, 255));
  dlg_.GetDialogBrush(&dc);
  EXPECT_EQ(dc.GetTextColor(), PaletteColorRef(0));
  EXPECT_EQ(dc.GetBkColor(), blue_);
  g_ScopePalette.SetColor(32, MakeRgb(10, 10, 10));
  dlg_.GetDialogBrush(&dc);
  EXPECT_EQ(dc.GetTextColor(), PaletteColorRef(19));
  dlg_.ApplyTransparency(CDlgInterface::kOpaque, true);
  dlg_.GetDialogBrush(&dc);
  EXPECT_EQ(dc.GetTextColor(), PaletteColorRef(40));
}

TEST_F(DialogLook, ADialogThatDoesNotFollowStaysOpaqueAndTurningFollowOffIsAtOnce) {
  CDlgInterface::SetGlobalTransparency(CDlgInterface::kTranslucent);
  dlg_.SetFollowTransparency(false);
  Open();
  EXPECT_EQ(dlg_.GetTransparencyMode(), CDlgInterface::kOpaque);
  EXPECT_EQ(dlg_.ApplyTransparency(CDlgInterface::kTransparent, false), CDlgInterface::kOpaque);
  EXPECT_EQ(Pixel(4, 4), red_);
  dlg_.EndDialog(IDCANCEL);
  PumpUntilIdle();
  EXPECT_FALSE(dlg_.SetFollowTransparency(true));
  CDlgInterface::SetGlobalTransparency(CDlgInterface::kTransparent);
  Open();
  EXPECT_EQ(Pixel(4, 4), blue_);
  EXPECT_TRUE(dlg_.SetFollowTransparency(false));
  EXPECT_EQ(dlg_.GetTransparencyMode(), CDlgInterface::kOpaque);
  EXPECT_EQ(dlg_.caption.HighlightState(), CDlgInterface::kOpaque);
  EXPECT_EQ(Pixel(4, 4), red_);
}

}  // namespace
