// The dialogs' transparency look: opaque, the translucent 41/20 checkerboard, the transparent
// screen colour, the text colour by the brightness of colour 32, and the dialogs that do not
// follow the global setting (pixel probes of the dialog's window).
#include <gtest/gtest.h>

#include "gui/dlg_interface.h"
#include "gui/main_frame.h"
#include "gui/scope_view.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_palette_dc.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/palette.h"

namespace dialog_look_test {

using ui::testkit::PumpUntilIdle;

constexpr int32_t kLookDialog = 4344;
constexpr int32_t kCaption = 1001;

// The static starts at 60, 30 in dialog units, well away from the corner, so the pixels probed
// near (4, 4) show bare background and not a control. The title has its highlight enabled so that
// its state can be compared with the dialog's mode.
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

// Colour 41 is made red and colour 20 blue, so a probe tells the looks apart: red alone is opaque,
// blue alone transparent, and both alternating translucent. The palette and the global look
// outlive a test, so TearDown puts both back.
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
    // The copied picture covers the whole window with its frame, so the client corner's distance
    // from the window corner is added. With the window at 100 and its client area at 104, x = 4
    // reads column 8.
    RECT window{};
    ui::GetWindowRect(dlg_.Hwnd(), &window);
    POINT corner{0, 0};
    ui::ClientToScreen(dlg_.Hwnd(), &corner);
    return ui::CopyWindowPixels(dlg_.Hwnd())->GetPixel(corner.x - window.left + x,
                                                       corner.y - window.top + y);
  }
  // Either colour may fall on (4, 4), but the right neighbour must be the other one and the
  // diagonal neighbour the same again. Red at (4, 4) needs blue at (5, 4) and red at (5, 5); a
  // solid red fails at the second probe.
  bool Checkerboard(COLORREF a, COLORREF b) {
    const COLORREF p = Pixel(4, 4);
    return (p == a || p == b) && Pixel(5, 4) == (p == a ? b : a) && Pixel(5, 5) == p;
  }
  std::vector<std::pair<int32_t, RgbColour>> saved_;
  LookDlg dlg_;
  const COLORREF blue_ = RGB(0, 0, 90), red_ = RGB(90, 0, 0);
};

// The global mode is set while the dialog is closed, so each round checks that showing it picks
// the mode up and hands it on to the title. The title's highlight state is compared with the mode
// number itself.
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
  // GetDialogBrush leaves its text and background colours on the canvas it is given, so a small
  // off-screen one is enough and no window pixels are read.
  auto surface = gfx::Surface::Create(4, 4);
  gfx::Canvas dc(*surface);
  g_ScopePalette.SetColor(32, MakeRgb(255, 255, 255));
  dlg_.GetDialogBrush(&dc);
  EXPECT_EQ(dc.GetTextColor(), PaletteColorRef(0));
  EXPECT_EQ(dc.GetBkColor(), blue_);
  g_ScopePalette.SetColor(32, MakeRgb(10, 10, 10));
  dlg_.GetDialogBrush(&dc);
  EXPECT_EQ(dc.GetTextColor(), PaletteColorRef(19));
  // Colour 32 is still dark here, yet the text changes from colour 19 to 40: the opaque look does
  // not go by the brightness. The global mode stays transparent; this call changes the one dialog.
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
  // The return value is the previous setting: false here, true at the later call that turns
  // following off.
  EXPECT_FALSE(dlg_.SetFollowTransparency(true));
  CDlgInterface::SetGlobalTransparency(CDlgInterface::kTransparent);
  Open();
  EXPECT_EQ(Pixel(4, 4), blue_);
  // There is no reopening in between: the open window goes from blue to red on this call, and its
  // title changes with it.
  EXPECT_TRUE(dlg_.SetFollowTransparency(false));
  EXPECT_EQ(dlg_.GetTransparencyMode(), CDlgInterface::kOpaque);
  EXPECT_EQ(dlg_.caption.HighlightState(), CDlgInterface::kOpaque);
  EXPECT_EQ(Pixel(4, 4), red_);
}

}  // namespace

namespace dialog_look_test {

using dialog_test::KnobTitle;

constexpr int32_t kWheelDialog = 4345;
class WheelDlg : public CScopeDlg {
 public:
  WheelDlg() : CScopeDlg(kWheelDialog, HWND()) {
    ui::DialogTemplate t;
    t.cx = 120;
    t.cy = 60;
    t.caption = "Wheel";
    t.items = {{WC_STATIC, "", 1001, WS_VISIBLE, 0, 5, 5, 40, 20},
               {WC_STATIC, "", 1002, WS_VISIBLE, 0, 60, 5, 40, 20}};
    SetTemplate(t);
    const sDlgCtrlEntry rows[] = {{&first, 1001, 0}, {&second, 1002, 0}, {}};
    SetControlTable(rows);
  }
  KnobTitle first, second;
};

// The recorder is handed over to InstallFrameNeighbours, so the ids go into a vector that the test
// keeps and can still read.
class MenuRecorder : public cFrameNeighbours {
 public:
  void TrackContextMenu(int32_t menu, POINT) override { shown->push_back(menu); }
  std::vector<int32_t>* shown;
};

TEST(DialogMouse, TheWheelReachesOnlyAnEnabledVisibleControlUnderThePointer) {
  WheelDlg dlg;
  EXPECT_FALSE(dlg.OnWheel(0, 120, 0, 0));  // no window
  ASSERT_TRUE(dlg.ShowModeless(HWND()));
  PumpUntilIdle();
  RECT r{};
  ui::GetWindowRect(dlg.first.Hwnd(), &r);
  // OnWheel takes screen coordinates; two pixels in from the corner lies inside the first knob.
  const POINT inside{r.left + 2, r.top + 2};
  struct Case {
    int32_t state;
    bool used;
  } cases[] = {{kShowLive, true}, {kShowGreyed, false}, {kShowHidden, false}};
  for (const Case& c : cases) {
    dlg.first.Show(c.state);
    dlg.first.turned = 0;
    EXPECT_EQ(dlg.OnWheel(0, 120, inside.x, inside.y), c.used) << c.state;
    EXPECT_EQ(dlg.first.turned, c.used ? 120 : 0) << c.state;
  }
  EXPECT_FALSE(dlg.OnWheel(0, 120, r.right + 200, r.top));  // over no control
  EXPECT_EQ(dlg.second.turned, 0);
  // The view's wheel goes to the dialog under the pointer.
  dlg.first.Show(kShowLive);
  dlg.first.turned = 0;
  // A mouse move is what makes this the dialog under the pointer, and the view passes its wheel on
  // to that dialog.
  ui::SendMessage(dlg.Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  ui::testkit::Recorder rec;
  CScopeView view;
  ASSERT_TRUE(view.Create(rec.Create("frame", WS_POPUP)));
  EXPECT_TRUE(view.ForwardMouseWheel(0, -120, inside.x, inside.y));
  EXPECT_EQ(dlg.first.turned, -120);
  // The dialog's own wheel message takes the same way.
  ui::SendMessage(dlg.Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120),
                  MAKELPARAM(static_cast<WORD>(inside.x), static_cast<WORD>(inside.y)));
  EXPECT_EQ(dlg.first.turned, 0);  // -120 + 120
  dlg.EndDialog(IDCANCEL);
  PumpUntilIdle();
}

TEST(DialogMouse, TheLooksMenuNeedsAFollowingDialogAndNoLeftButton) {
  std::vector<int32_t> shown;
  auto recorder = std::make_unique<MenuRecorder>();
  recorder->shown = &shown;
  InstallFrameNeighbours(std::move(recorder));
  WheelDlg dlg;
  ASSERT_TRUE(dlg.ShowModeless(HWND()));
  PumpUntilIdle();
  ui::SendMessage(dlg.Hwnd(), WM_RBUTTONUP, MK_LBUTTON, MAKELPARAM(3, 3));
  EXPECT_TRUE(shown.empty());
  ui::SendMessage(dlg.Hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(shown, std::vector<int32_t>{CDlgInterface::kDialogContextMenu});
  dlg.SetFollowTransparency(false);
  ui::SendMessage(dlg.Hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(shown.size(), 1u);
  ui::SendMessage(dlg.Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  EXPECT_EQ(CDlgInterface::DialogUnderPointer(), &dlg);
  dlg.EndDialog(IDCANCEL);
  PumpUntilIdle();
  EXPECT_EQ(CDlgInterface::DialogUnderPointer(), nullptr);
  // Takes the recorder out before the vector it points to goes out of scope.
  InstallFrameNeighbours(nullptr);
}

}  // namespace
