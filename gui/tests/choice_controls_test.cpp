// The picture, the picture cycle, the progress bar and the radio group on a test dialog with test
// records, and one golden picture of a dialog that holds them with a title and a group box.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_picture.h"
#include "gui/scope_progress.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/control_host.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/control_db.h"
#include "settings/settings_bracket.h"

namespace dialog_test {
namespace choice_controls_test {

// Runs picture, cycle, progress and radio controls inside a modeless dialog opened through the
// global dialog manager, with three test records behind them. The fixture installs the records
// first, then Open hands a host dialog to the manager and keeps a plain pointer to it for the
// test. A test changes a record or injects a mouse click, then reads back the record, the window
// styles or the painted pixels. Record changes made by writing straight into the structure need
// UpdateFromRecord or NotifyControlChanged before the windows show them. The progress test does
// without the dialog and hooks a bare bar window instead.
constexpr int32_t kGroup = 19;
constexpr int32_t kHostId = 4323;
// BoundItemId ties a dialog item to a record by group and value number. The cycle, radio and
// picture use values 1, 2 and 3, which must match the numbers SetUp gives to AddChoice and
// AddContinuous.
constexpr int32_t kCycleId = BoundItemId(kGroup, 1);
// These have no row in the control table: the cycle takes up its three pictures from the template
// by itself.
constexpr int32_t kPicture1 = 1421, kPicture2 = 1422, kPicture3 = 1423;
constexpr int32_t kRadioId = BoundItemId(kGroup, 2);
// The buttons after the first are absent from the control table too. The radio adopts them as its
// members, so the group has five buttons but four members.
constexpr int32_t kRadio2 = 1431, kRadio3 = 1432, kRadio4 = 1433, kRadio5 = 1434;
constexpr int32_t kProgressId = 1440;
constexpr int32_t kPictureId = BoundItemId(kGroup, 3);
constexpr int32_t kTitleId = 1443;
constexpr int32_t kGroupBoxId = 1441;
constexpr int32_t kEndId = 1442;
// Bitmap resources: 16 x 16 pictures, and a 9 x 9 one.
constexpr int32_t kSel[] = {112, 113, 114};
// The three arrays run in parallel: index i gives the selected, normal and disabled picture for
// place i of the cycle.
constexpr int32_t kNorm[] = {115, 116, 117};
constexpr int32_t kDis[] = {118, 119, 134};
constexpr int32_t kSmall = 215;

class ChoiceHost : public CScopeDlg {
 public:
  ChoiceHost() : CScopeDlg(kHostId, HWND()), radio(1) {
    ui::DialogTemplate t;
    t.cx = 260;
    t.cy = 150;
    t.caption = "Choices";
    // The template asks for self-checking radio buttons on purpose, so that a test can see the
    // radio group turn them into plain ones.
    const DWORD radioStyle = WS_VISIBLE | BS_AUTORADIOBUTTON;
    // Item order and WS_GROUP matter here. A group runs from an item with WS_GROUP up to the next
    // one that has it, so the cycle's button is followed by its pictures, buttons a to e form one
    // group that the progress bar ends, and the hidden last item closes the final group.
    t.items = {
        {WC_BUTTON, "Ref", kCycleId, WS_VISIBLE | WS_GROUP | BS_OWNERDRAW, 0, 5, 5, 30, 14},
        {WC_STATIC, "", kPicture1, WS_VISIBLE, 0, 40, 5, 12, 12},
        {WC_STATIC, "", kPicture2, WS_VISIBLE, 0, 55, 5, 12, 12},
        {WC_STATIC, "", kPicture3, WS_VISIBLE, 0, 70, 5, 12, 12},
        {WC_BUTTON, "Mode", kGroupBoxId, WS_VISIBLE | WS_GROUP | BS_GROUPBOX, 0, 5, 25, 110, 80},
        {WC_BUTTON, "a", kRadioId, radioStyle | WS_GROUP, 0, 10, 38, 90, 10},
        {WC_BUTTON, "b", kRadio2, radioStyle, 0, 10, 50, 90, 10},
        {WC_BUTTON, "c", kRadio3, radioStyle, 0, 10, 62, 90, 10},
        {WC_BUTTON, "d", kRadio4, radioStyle, 0, 10, 74, 90, 10},
        {WC_BUTTON, "e", kRadio5, radioStyle, 0, 10, 86, 90, 10},
        {PROGRESS_CLASS, "", kProgressId, WS_VISIBLE | WS_GROUP, 0, 5, 110, 110, 10},
        {WC_STATIC, "", kPictureId, WS_VISIBLE, 0, 130, 5, 20, 20},
        {WC_STATIC, "Acquisition", kTitleId, WS_VISIBLE, 0, 130, 30, 100, 10},
        {WC_STATIC, "", kEndId, WS_GROUP, 0, 130, 45, 10, 10},
    };
    SetTemplate(t);
    // The rows point at members of this dialog, so the controls live exactly as long as the host
    // does. The empty row closes the table.
    const sDlgCtrlEntry rows[] = {{&cycle, kCycleId, 0},   {&box, kGroupBoxId, 0},
                                  {&radio, kRadioId, 0},   {&progress, kProgressId, 0},
                                  {&picture, kPictureId, 0}, {&title, kTitleId, 0},
                                  {}};
    SetControlTable(rows);
  }
  // The pictures can be assigned only once the controls are attached, because the loop takes its
  // count from the cycle's StateCount.
  BOOL OnInitDialog() override {
    CScopeDlg::OnInitDialog();
    InitControls();
    for (int32_t i = 0; i < cycle.StateCount(); ++i) {
      cycle.SetImage(i, kSel[i]);
      // With false this sets the picture of an unselected choice; with true it would set the one
      // for a disallowed choice.
      cycle.SetAltImage(i, kNorm[i], false);
    }
    // The picture ids arrived after the controls were attached, so the cycle has to choose again
    // for the current value.
    cycle.UpdateFromRecord();
    return TRUE;
  }
  // Keeps each notification, so a test can check both that a click was reported and that an
  // ignored one was not.
  void OnRadioClicked(CScopeCtrl* c) override { radioClicks.push_back(c); }

  CScopePictureCycle cycle;
  CScopeGroupTitle box;
  CScopeRadio radio;
  CScopeProgress progress;
  CScopePicture picture;
  CScopeTitle title;
  std::vector<CScopeCtrl*> radioClicks;
};

// Holds the records and the open dialog for the tests. A test that needs special entries or a
// narrowed set from the start edits the record before it calls Open.
class ChoiceControls : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The names are in lower case here, while the radio buttons show them capitalised, for example
    // "peak detect" as "Peak Detect".
    reference_ = group_.AddChoice(1, {0, 1, 2}, {"left", "center", "right"});
    mode_ = group_.AddChoice(2, {0, 1, 2, 3, 4}, {"normal", "peak detect", "average", "high res", "envelope"});
    // A continuous record of 0 to 10 at 5, bound to the picture. Being no choice, it is what makes
    // the picture refuse a mapper.
    level_ = group_.AddContinuous(3, 0, 10, 5, 0);
    group_.Install();
  }
  // The dialog goes first, while the manager and the records still exist, and the pump lets its
  // remaining messages run before the base cleans up. The pointer is null when a test opened
  // nothing.
  void TearDown() override {
    if (dlg_) g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    DialogTest::TearDown();
  }
  // Ownership moves to the manager, so the raw pointer is taken before the move and is only
  // borrowed. The checks are EXPECT because the fatal ASSERT forms cannot be used in a function
  // that returns a value.
  ChoiceHost* Open() {
    auto host = std::make_unique<ChoiceHost>();
    dlg_ = host.get();
    EXPECT_TRUE(g_pDlgMgr->RegisterDialog(std::move(host)));
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
    return dlg_;
  }
  static sOneOfNValue& Choices(sControl* c) { return c->value->oneofn; }
  // A person's click on a window's centre.
  static void ClickOn(HWND h) {
    // Window rectangles and injected mouse input both use screen coordinates, so no conversion is
    // needed.
    RECT r{};
    ui::GetWindowRect(h, &r);
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ui::input::MouseButton(at, ui::input::Button::kLeft, true);
    ui::input::MouseButton(at, ui::input::Button::kLeft, false);
    Pump();
  }
  // Reads the window's own style bit, which, unlike IsWindowVisible, does not depend on the parent
  // being visible.
  static bool Shown(HWND h) { return (ui::GetWindowLongPtr(h, GWL_STYLE) & WS_VISIBLE) != 0; }

  TestGroup group_{kGroup};
  sControl* reference_ = nullptr;
  sControl* mode_ = nullptr;
  sControl* level_ = nullptr;
  ChoiceHost* dlg_ = nullptr;
};

// ---- picture

TEST_F(ChoiceControls, APictureLoadsOnlyANewIdAndMapsOnlyAChoice) {
  ChoiceHost* d = Open();
  CScopePicture& p = d->picture;
  EXPECT_EQ(p.SetBitmap(kSel[0], true), 1);
  // The load count separates a real load from a repeated id: both calls return 1, but the second
  // must leave the count as it was.
  const uint32_t loads = p.Bitmap().LoadCount();
  EXPECT_EQ(p.SetBitmap(kSel[0], true), 1);
  EXPECT_EQ(p.Bitmap().LoadCount(), loads);
  EXPECT_EQ(p.SetBitmap(99999, false), 0);  // no such resource
  // Its record is continuous: a mapper is refused.
  EXPECT_EQ(p.SetPictureMapper(1, 0, [](int32_t, int32_t id) { return id; }), 0);
}

// The picture shrinks from 16 x 16 to 9 x 9, leaving an L-shaped area in columns and rows 9 to 15
// that must be repainted. Pixels (14, 14) and (15, 15) lie inside that area; (16, 16) lies just
// outside it and must stay untouched.
TEST_F(ChoiceControls, ASmallerPictureErasesTheLargerAreaInTheDialogsLook) {
  ChoiceHost* d = Open();
  CScopePicture& p = d->picture;
  struct Case {
    int32_t look;
    bool pattern;
    // Read only where pattern is false, so the 0 in the translucent row is never compared.
    COLORREF colour;
  } cases[] = {
      {CDlgInterface::kOpaque, false, PaletteColorRef(d->GetBkColorIndex())},
      {CDlgInterface::kTranslucent, true, 0},
      {CDlgInterface::kTransparent, false, PaletteColorRef(20)},
  };
  for (const Case& c : cases) {
    d->ApplyTransparency(c.look, true);
    p.SetBitmap(0, false);
    p.SetBitmap(kSel[0], false);
    const auto surface = gfx::Surface::Create(20, 20);
    gfx::Canvas canvas(*surface);
    p.EraseBackground(&canvas);  // records the 16 x 16 area
    p.SetBitmap(kSmall, false);
    // A marker colour that none of the looks uses: wherever it survives, the second erase did not
    // paint.
    canvas.FillSolidRect(RECT{0, 0, 20, 20}, RGB(1, 2, 3));
    p.EraseBackground(&canvas);
    // The second erase has also recorded the new size, so a later one would compare against 9
    // rather than 16.
    EXPECT_EQ(p.LastSize().cx, 9);
    if (c.pattern) {
      // The checkerboard: two neighbours differ, and both are the look's colours.
      EXPECT_NE(surface->GetPixel(14, 14), surface->GetPixel(15, 14)) << c.look;
    } else {
      EXPECT_EQ(surface->GetPixel(15, 15), c.colour) << c.look;
    }
    EXPECT_NE(surface->GetPixel(14, 14), RGB(1, 2, 3)) << c.look;
    EXPECT_EQ(surface->GetPixel(16, 16), RGB(1, 2, 3)) << c.look;
  }
}

// ---- picture cycle

TEST_F(ChoiceControls, ACycleShowsSelectedNormalAndDisabledPicturesInEachMode) {
  // In "listed" each entry keeps its place: 1 is not allowed, so picture 1 shows 119 and is
  // greyed. In "narrowed" the allowed values 1 and 2 move up to pictures 0 and 1; the current
  // value 2 is then the second choice and lights picture 1 with 113. Picture 2 is surplus and
  // keeps the 134 it had.
  struct Case {
    const char* name;
    bool allowedSet;
    int32_t style;
    std::vector<int32_t> allowed;
    int32_t current;
    std::vector<int32_t> ids;
    std::vector<bool> enabled;
  } cases[] = {
      {"no set", false, 0, {}, 1, {kNorm[0], kSel[1], kNorm[2]}, {true, true, true}},
      {"listed", true, kOneOfNShowAll, {0, 2}, 2, {kNorm[0], kDis[1], kSel[2]}, {true, false, true}},
      {"narrowed", true, 0, {1, 2}, 2, {kNorm[0], kSel[1], kDis[2]}, {true, true, true}},
  };
  ChoiceHost* d = Open();
  ASSERT_EQ(d->cycle.StateCount(), 3);
  // Kept aside because the first case sets the record's pointer to null, which stands for every
  // entry being allowed.
  sSignalSet* allowed = TestGroup::AllowedOf(reference_);
  for (const Case& c : cases) {
    // Every picture starts out on its disabled bitmap, so one that the update leaves alone can be
    // told from one set to normal or selected.
    for (int32_t i = 0; i < 3; ++i) {
      d->cycle.SetAltImage(i, kDis[i], true);
      d->cycle.SetAltImage(i, kNorm[i], false);  // the disabled id stays
      d->cycle.GetPicture(i)->SetBitmap(kDis[i], false);  // what surplus pictures keep
    }
    Choices(reference_).style = c.style;
    Choices(reference_).allowed = c.allowedSet ? allowed : nullptr;
    *allowed = sSignalSet(128);
    // The set has been replaced in place, so the record's pointer to it still holds and it
    // contains this case's values alone.
    for (int32_t v : c.allowed) allowed->Add(v);
    *Choices(reference_).current = c.current;
    d->cycle.UpdateFromRecord();
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(d->cycle.GetPicture(i)->GetBitmapId(), c.ids[static_cast<size_t>(i)]) << c.name << " " << i;
      // The comparison with FALSE turns the BOOL into a bool, since any nonzero value means
      // enabled.
      EXPECT_EQ(ui::IsWindowEnabled(d->cycle.GetPicture(i)->Hwnd()) != FALSE, c.enabled[static_cast<size_t>(i)])
          << c.name << " " << i;
    }
  }
  Choices(reference_).style = 0;
  Choices(reference_).allowed = allowed;
}

// The entries have the values 0, 1 and 2, so 7 matches none of them and the selection falls to the
// last picture, index 2.
TEST_F(ChoiceControls, ACycleLightsTheLastPictureForAValueNoneShows) {
  ChoiceHost* d = Open();
  Choices(reference_).allowed = nullptr;
  *Choices(reference_).current = 7;  // no entry of that value
  d->cycle.UpdateFromRecord();
  EXPECT_EQ(d->cycle.GetPicture(2)->GetBitmapId(), kSel[2]);
  EXPECT_EQ(d->cycle.GetPicture(0)->GetBitmapId(), kNorm[0]);
}

TEST_F(ChoiceControls, ClicksOnPicturesAndPressesOfTheButtonSelectChoices) {
  ChoiceHost* d = Open();
  // A picture acts as a button for its own choice: the click changes the record, and the record's
  // change then lights the picture.
  ClickOn(d->cycle.GetPicture(2)->Hwnd());
  EXPECT_EQ(TestGroup::ValueOf(reference_), 2);
  EXPECT_EQ(d->cycle.GetPicture(2)->GetBitmapId(), kSel[2]);
  ClickOn(d->cycle.GetPicture(1)->Hwnd());
  EXPECT_EQ(TestGroup::ValueOf(reference_), 1);
  // With 2 still allowed, the press below would step from 1 to 2. Removing it leaves 0 and 1,
  // which makes the wrap visible.
  TestGroup::AllowedOf(reference_)->Remove(2);
  ClickOn(d->cycle.Hwnd());  // the next allowed choice after 1 wraps to 0
  EXPECT_EQ(TestGroup::ValueOf(reference_), 0);
  // MoveTo with -1 keeps every picture at its offset from the button.
  const RECT button = d->cycle.GetRect();
  const RECT picture = d->cycle.GetPicture(1)->GetRect();
  // The two offsets differ, so exchanged axes would show up as well.
  d->cycle.MoveTo(button.left + 7, button.top + 3, kAllMembers);
  const RECT moved = d->cycle.GetPicture(1)->GetRect();
  EXPECT_EQ(moved.left - picture.left, 7);
  EXPECT_EQ(moved.top - picture.top, 3);
}

// The pictures have no record of their own, so the cycle has to pass its disabled state on to
// them.
TEST_F(ChoiceControls, ACycleWithoutARecordDisablesEveryPart) {
  ChoiceHost* d = Open();
  d->cycle.BindControlRecord(nullptr, true);
  EXPECT_FALSE(d->cycle.IsEnabled());
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(ui::IsWindowEnabled(d->cycle.GetPicture(i)->Hwnd())) << i;
  EXPECT_EQ(ui::SendMessage(d->cycle.Hwnd(), BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
}

// ---- progress bar

TEST(ScopeProgress, SetRangeSendsRangePositionAndStepInThatOrder) {
  ui::testkit::ControlHost host;
  const HWND bar = host.Make(PROGRESS_CLASS, 0, RECT{0, 0, 100, 12}, 1440);
  // These are static because a lambda used as a WNDPROC cannot capture. Statics outlast the test,
  // hence the clear before each run.
  static std::vector<UINT> seen;
  static WNDPROC original = nullptr;
  seen.clear();
  // Hooked before the control subclasses the bar, so this procedure sits beneath the control's and
  // sees what it sends to the window.
  original = ui::SubclassWindow(bar, [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m >= PBM_SETRANGE && m <= PBM_SETBARCOLOR) seen.push_back(m);
    return ui::CallWindowProc(original, h, m, w, l);
  });
  CScopeProgress progress;
  progress.Subclass(host.Parent(), 1440);
  // The range has to go first, because a progress bar clamps a new position to the range in force
  // at that moment.
  progress.SetRange(10, 90, 50, 5);
  // Compared before the position is read back: PBM_GETPOS lies within the recorded span of
  // messages and would be added to the list.
  EXPECT_EQ(seen, (std::vector<UINT>{PBM_SETRANGE32, PBM_SETPOS, PBM_SETSTEP}));
  EXPECT_EQ(ui::SendMessage(bar, PBM_GETPOS, 0, 0), 50);
  // Detached while the bar still exists; the host was declared first and therefore outlives the
  // control.
  progress.Unsubclass();
}

// ---- radio group

TEST_F(ChoiceControls, RadioButtonsBecomePlainRadiosAndOnlyAPressSelects) {
  ChoiceHost* d = Open();
  ASSERT_EQ(d->radio.GetMemberCount(), 4);
  // A plain radio button does not check itself on a click, so the mark follows the record. The
  // type is a number in the low style bits and not a set of flags, hence the mask before
  // comparing.
  for (int32_t id : d->radio.ButtonIds())
    EXPECT_EQ(ui::GetWindowLongPtr(ui::GetDlgItem(d->Hwnd(), id), GWL_STYLE) & BS_TYPEMASK,
              static_cast<LONG_PTR>(BS_RADIOBUTTON));
  EXPECT_EQ(ui::GetWindowTextString(ui::GetDlgItem(d->Hwnd(), kRadio2)), "Peak Detect");
  EXPECT_EQ(d->radio.Selected(), 0);
  // A click notification without a press (from the keyboard, say) is ignored.
  ui::SendMessage(d->Hwnd(), WM_COMMAND, MAKEWPARAM(kRadio3, BN_CLICKED), HwndToLParam(ui::GetDlgItem(d->Hwnd(), kRadio3)));
  Pump();
  EXPECT_EQ(TestGroup::ValueOf(mode_), 0);
  EXPECT_TRUE(d->radioClicks.empty());
  ClickOn(ui::GetDlgItem(d->Hwnd(), kRadio3));
  EXPECT_EQ(TestGroup::ValueOf(mode_), 2);
  EXPECT_EQ(d->radio.Selected(), 2);
  ASSERT_EQ(d->radioClicks.size(), 1u);
  // A click on the checked button changes nothing.
  ClickOn(ui::GetDlgItem(d->Hwnd(), kRadio3));
  EXPECT_EQ(TestGroup::ValueOf(mode_), 2);
  EXPECT_EQ(d->radioClicks.size(), 1u);
}

TEST_F(ChoiceControls, NarrowedChoicesHideTheSpareButtonsAndShowThemAgain) {
  sSignalSet* allowed = TestGroup::AllowedOf(mode_);
  *allowed = sSignalSet(128);
  // Three allowed values fill the first three buttons in order: Normal, Average, Envelope. Buttons
  // 3 and 4 are spare and must be hidden.
  for (int32_t v : {0, 2, 4}) allowed->Add(v);
  ChoiceHost* d = Open();
  const std::vector<int32_t> ids = d->radio.ButtonIds();
  auto button = [&](size_t j) { return ui::GetDlgItem(d->Hwnd(), ids[j]); };
  EXPECT_TRUE(Shown(button(2)));
  EXPECT_EQ(ui::GetWindowTextString(button(1)), "Average");
  EXPECT_FALSE(Shown(button(3)));
  EXPECT_FALSE(Shown(button(4)));
  // The allowed values are now 0, 2, 3 and 4. High Res takes button 2, Envelope moves on to button
  // 3, which reappears, and only button 4 stays spare.
  allowed->Add(3);
  NotifyControlChanged(mode_);
  Pump();
  EXPECT_TRUE(Shown(button(3)));
  EXPECT_EQ(ui::GetWindowTextString(button(2)), "High Res");
  EXPECT_EQ(ui::GetWindowTextString(button(3)), "Envelope");
  EXPECT_FALSE(Shown(button(4)));
  // Listed (0x2): every choice shows, the disallowed greyed.
  Choices(mode_).style = kOneOfNShowAll;
  // Button and entry indexes agree again: button 1 stands for the disallowed value 1, button 2 for
  // the allowed value 2.
  d->radio.UpdateFromRecord();
  EXPECT_TRUE(Shown(button(1)));
  EXPECT_FALSE(ui::IsWindowEnabled(button(1)));
  EXPECT_TRUE(ui::IsWindowEnabled(button(2)));
  Choices(mode_).style = 0;
}

TEST_F(ChoiceControls, EntryColoursAndPicturesGoToTheirButtons) {
  sOneOfNEntry* entries = Choices(mode_).entries;
  // The low byte is the text colour and the high byte the background: 5 | (6 << 8) is 1541.
  entries[1].word = static_cast<uint16_t>(5 | (6 << 8));
  entries[2].flags = static_cast<uint16_t>(kSel[0]);
  ChoiceHost* d = Open();
  // Members are counted without the leading button, so entry 1 belongs to member 0 and entry 2 to
  // member 1.
  CScopeRadio* second = d->radio.GetMember(0);
  EXPECT_EQ(second->GetTextColor(), 5);
  EXPECT_EQ(second->GetBkColor(), 6);
  CScopeRadio* third = d->radio.GetMember(1);
  EXPECT_EQ(third->BitmapId(), static_cast<uint32_t>(kSel[0]));
  EXPECT_EQ(third->GetText(), "");
  EXPECT_NE(ui::GetWindowLongPtr(third->Hwnd(), GWL_STYLE) & BS_BITMAP, 0);
  // Colour bytes of 0 bring the defaults back.
  entries[1].word = 0;
  d->radio.UpdateFromRecord();
  EXPECT_EQ(second->GetTextColor(), kDefaultTextColour);
  EXPECT_EQ(second->GetBkColor(), kDefaultBackColour);
  EXPECT_EQ(second->GetBrushColor(), kDefaultBrushColour);
  entries[2].flags = 0;
}

TEST_F(ChoiceControls, InATranslucentDialogARadioPaintsThePatternBehindItself) {
  ChoiceHost* d = Open();
  d->SetFollowTransparency(false);  // the dialog's controls keep no highlight of their own
  d->radio.EnableHighlight(0);
  d->ApplyTransparency(CDlgInterface::kTranslucent, true);
  const auto surface = gfx::Surface::Create(8, 8);
  gfx::Canvas canvas(*surface);
  HBRUSH brush = d->radio.GetMember(0)->ApplyColors(&canvas);
  // The brush is tried out by filling a small surface. A solid brush would give two equal
  // neighbours, so a difference proves a pattern.
  gfx::Brush resolved;
  ASSERT_TRUE(ui::ResolveBrush(brush, &resolved));
  canvas.FillRect(RECT{0, 0, 8, 8}, resolved);
  EXPECT_NE(surface->GetPixel(0, 0), surface->GetPixel(1, 0));  // a checkerboard
}

// ---- the golden picture

TEST_F(ChoiceControls, TheDialogsPictureIsGolden) {
  ChoiceHost* d = Open();
  d->box.SetImage(kSel[1]);
  d->progress.SetRange(0, 100, 50, 10);
  d->picture.SetBitmap(kNorm[1], true);
  Pump();
  const std::unique_ptr<gfx::Surface> screen = ui::ComposeWindows();
  ASSERT_TRUE(screen);
  const RECT r = d->GetDialogRect();
  auto part = gfx::Surface::Create(r.right - r.left, r.bottom - r.top);
  // Composing gives the whole screen, so the dialog's rectangle is copied out with its top left
  // corner moved to (0, 0).
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) part->SetPixel(x - r.left, y - r.top, screen->GetPixel(x, y));
  const std::vector<uint8_t> png = gfx::EncodePng(*part);
  // VANTOR_DUMP_FRAME=<prefix> writes the picture to <prefix>choices.png for a look.
  if (const char* dump = std::getenv("VANTOR_DUMP_FRAME")) {
    // The prefix is joined as it stands, so "out_" gives "out_choices.png" and a directory needs
    // its trailing slash. The file is written before the checks, so a failing run leaves its
    // picture too.
    if (FILE* f = std::fopen((std::string(dump) + "choices.png").c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  // The checksum covers the encoded file and not the raw pixels, so a change in the PNG encoder
  // alters it just as a change in drawing does.
  const uLong crc = crc32(0, png.data(), static_cast<uInt>(png.size()));
  // A title, a group box with a picture, a radio group, a picture cycle and a bar at 50 %.
  constexpr size_t kGoldenSize = 2580;
  constexpr uLong kGoldenCrc = 4190190812;
  EXPECT_EQ(png.size(), kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace
}  // namespace dialog_test
