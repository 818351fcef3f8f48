// The value field of a continuous setting on a test dialog over test records: the arrow strip
// of every style, the text, the wheel, shift-clicks, the zero button, the read-only look, the
// context menu's commands, the keypad a click opens, the pointer, held arrows on a virtual
// clock and the step gate of the up-down arrows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/units.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_continuous.h"
#include "gui/scope_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/panel_repeat.h"
#include "settings/settings_bracket.h"

namespace dialog_test {
namespace continuous_field_test {

using ui::testkit::AdvanceAndPump;

// Puts one value field on a small dialog, bound to a test record of 0 to 100, and drives it with
// injected mouse and keyboard input, direct calls and a virtual clock. Open builds the record, the
// field and the dialog in that order, because each needs the one before it; the tests then compare
// the record's value, the field's look and the arrow windows. Step gates, key state and the
// message list are globals shared by the tests, so SetUp resets them. Tests that loop over styles
// close the dialog and run TearDown and SetUp by hand between cases.
constexpr int32_t kGroup = 19;
constexpr int32_t kHostId = 4311;
constexpr int32_t kValue = 1;
constexpr int32_t kFieldItem = BoundItemId(kGroup, kValue);
constexpr int32_t kAtLimitMessage = 23;

// Hosts a field that belongs to the fixture: the table holds a bare pointer, so the field must
// outlive the open dialog.
class FieldDlg : public CScopeDlg {
 public:
  explicit FieldDlg(CScopeContinuous* field) : CScopeDlg(kHostId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 200;
    t.cy = 80;
    t.caption = "Field";
    t.items = {{WC_EDIT, "", kFieldItem, WS_VISIBLE | ES_READONLY, 0, 10, 10, 80, 12}};
    SetTemplate(t);
    const sDlgCtrlEntry rows[] = {{field, kFieldItem, 0}, {}};
    SetControlTable(rows);
  }
  // Records one entry for each reported change, which lets tests tell a single notification from
  // none or several.
  void OnValueChanged(CScopeCtrl* field) override { changed.push_back(field); }
  std::vector<CScopeCtrl*> changed;
};

class ContinuousField : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The list outlasts a test, and the limit test compares its whole contents.
    cDialogSettingsNeighbours::Messages().clear();
    ui::ResetKeyState();
    g_ArrowStepDone = 1;
    g_KnobStepDone = 1;
    g_RepeatDelay = 0;
  }
  void TearDown() override {
    // Lifts a Shift key that a test stopped by a failure may have left down.
    ui::ResetKeyState();
    DialogTest::TearDown();
  }
  // The record (0..100, at `value`, default 50) and an open dialog with a field of `style`.
  void Open(int32_t style, int32_t value = 10, uint32_t valueFlags = 0, int32_t entryMode = 0,
            bool limits = true) {
    // The old group is destroyed before the new one with the same number is built. Assignment
    // alone would construct the new one first and let the two overlap.
    group_.reset();
    group_ = std::make_unique<TestGroup>(kGroup);
    record_ = group_->AddContinuous(kValue, 0, limits ? 100 : 0, value, 50, "vertical scale",
                                   valueFlags, limits);
    // The usual limit of 100 is too small for hexadecimal values such as 4095, so these records
    // get 0 to 65535. The record keeps a pointer to the fixture's member.
    if (entryMode) record_->value->continuous.limits = &wide_;
    group_->Install();
    field_ = std::make_unique<CScopeContinuous>(style, entryMode);
    auto dlg = std::make_unique<FieldDlg>(field_.get());
    dlg_ = dlg.get();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(dlg)));
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
  }
  int32_t Value() const { return TestGroup::IntOf(record_); }
  HWND Arrow(int32_t id) const { return ui::GetDlgItem(dlg_->Hwnd(), id); }
  static POINT Centre(HWND w) {
    RECT r{};
    ui::GetWindowRect(w, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static void ClickAt(POINT p) {
    // The pointer is moved there first, so the press happens with the pointer already over the
    // window.
    ui::input::MouseMove(p);
    ui::input::MouseButton(p, ui::input::Button::kLeft, true);
    ui::input::MouseButton(p, ui::input::Button::kLeft, false);
    Pump();
  }
  // The key stays down until the call with false, so clicks in between count as shift-clicks.
  void Shift(bool down) {
    ui::SetFocus(dlg_->Hwnd());  // the keyboard's input goes to the dialog
    ui::input::Key(VK_SHIFT, down);
    Pump();
  }
  std::unique_ptr<TestGroup> group_;
  sLimitsInt wide_{0, 0xFFFF, 1, 1};
  sControl* record_ = nullptr;
  std::unique_ptr<CScopeContinuous> field_;
  FieldDlg* dlg_ = nullptr;
};

// ---- the arrow strip of each style

TEST_F(ContinuousField, EachStyleHasItsStripArrowsAndPictures) {
  // The bit 0x100 adds a middle button 15 pixels wide: style 4 has a strip of 20 and 0x104 one of
  // 35; style 5 has 30 and 0x105 has 45. Styles 0 and 2 have a strip of 18 but leave the field at
  // its full width.
  struct Case {
    int32_t style;
    int32_t strip;
    bool shortened;
    std::vector<int32_t> windows;
    uint32_t images[4];  // leader, partner, leader disabled, partner disabled
  } cases[] = {
      {0, 18, false, {kSpinButtonId}, {}},
      {1, 16, true, {kSpinButtonId}, {}},
      {2, 18, false, {kSpinButtonId}, {}},
      {3, 30, true, {kSpinButtonId}, {}},
      {4, 20, true, {kLeaderArrowId, kPartnerArrowId}, {221, 222, 235, 232}},
      {5, 30, true, {kLeaderArrowId, kPartnerArrowId}, {220, 219, 233, 234}},
      {0x104, 35, true, {kLeaderArrowId, kMiddleArrowId, kPartnerArrowId}, {221, 222, 235, 232}},
      {0x105, 45, true, {kLeaderArrowId, kMiddleArrowId, kPartnerArrowId}, {220, 219, 233, 234}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Open(c.style);
    EXPECT_EQ(field_->StripWidth(), c.strip);
    const RECT initial = field_->InitialRect(), field = field_->GetRect(0);
    EXPECT_EQ(field.right - field.left,
              initial.right - initial.left - (c.shortened ? c.strip : 0));
    // Goes through all four possible windows, so an arrow that should not exist is noticed as
    // well.
    for (int32_t id : {kSpinButtonId, kLeaderArrowId, kPartnerArrowId, kMiddleArrowId}) {
      const bool expected = std::find(c.windows.begin(), c.windows.end(), id) != c.windows.end();
      EXPECT_EQ(static_cast<bool>(Arrow(id)), expected) << id;
    }
    // The spin styles 0 to 3 have no arrow pair, so their empty image lists are never read.
    if (CScopeCustomSpin* pair = field_->ArrowPair()) {
      EXPECT_EQ(pair->ImageId(), c.images[0]);
      EXPECT_EQ(pair->Partner()->ImageId(), c.images[1]);
      EXPECT_EQ(pair->DisabledImageId(), c.images[2]);
      EXPECT_EQ(pair->Partner()->DisabledImageId(), c.images[3]);
      if (pair->Middle()) {
        EXPECT_EQ(pair->Middle()->ImageId(), 387u);
      }
    }
    g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    // Gives the next style a fresh start. The fixture's automatic TearDown then matches the last
    // SetUp made here.
    TearDown();
    SetUp();
  }
}

// A dialog that attaches its controls a second time (its own initialisation after the base's)
// leaves the field as wide as after the first: the strip is cut off once, the arrows beside it.
TEST_F(ContinuousField, AttachedAgainTheFieldIsCutForItsArrowsOnlyOnce) {
  for (int32_t style : {1, 4, 5, 0x105}) {
    SCOPED_TRACE(style);
    Open(style);
    const RECT once = field_->GetRect(0);
    dlg_->InitControls();
    Pump();
    const RECT twice = field_->GetRect(0);
    EXPECT_EQ(twice.right - twice.left, once.right - once.left);
    // The initial rectangle must stay uncut. If the second attachment measured the shortened field
    // instead, a strip of 20 would be taken off twice and the field would end 40 pixels short.
    EXPECT_EQ(field_->InitialRect().right, once.right + field_->StripWidth());
    RECT arrow{};
    ui::GetWindowRect(Arrow(style == 1 ? kSpinButtonId : kLeaderArrowId), &arrow);
    POINT corner{arrow.left, arrow.top};
    // The arrow's rectangle is in screen coordinates and the field's in the dialog's, so the
    // corner is converted before the edges are compared.
    ui::ScreenToClient(dlg_->Hwnd(), &corner);
    EXPECT_EQ(corner.x, twice.right);
    g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    TearDown();
    SetUp();
  }
}

TEST_F(ContinuousField, AHorizontalStripWithTheMiddleButtonHasThreeEqualThirds) {
  Open(0x105);
  RECT left{}, middle{}, right{};
  ui::GetWindowRect(Arrow(kLeaderArrowId), &left);
  ui::GetWindowRect(Arrow(kMiddleArrowId), &middle);
  ui::GetWindowRect(Arrow(kPartnerArrowId), &right);
  // The strip of 45 pixels divides into three of 15, and the matching edges below show that there
  // are no gaps or overlaps.
  for (const RECT& r : {left, middle, right}) EXPECT_EQ(r.right - r.left, 15);
  EXPECT_EQ(middle.left, left.right);
  EXPECT_EQ(right.left, middle.right);
  // Each arrow has the help id of its own window.
  field_->ArrowPair()->SetHelpId(0, kHelpModeOwn);
  EXPECT_EQ(field_->ArrowPair()->HelpId(), MakeHelpId(kLeaderArrowId));
  EXPECT_EQ(field_->ArrowPair()->Middle()->HelpId(), MakeHelpId(kMiddleArrowId));
  EXPECT_EQ(field_->ArrowPair()->Partner()->HelpId(), MakeHelpId(kPartnerArrowId));
  // The middle button sets zero.
  ClickAt(Centre(Arrow(kMiddleArrowId)));
  EXPECT_EQ(Value(), 0);
  // Moving the field takes its arrows along.
  field_->MoveBy(7, 3);
  RECT moved{};
  ui::GetWindowRect(Arrow(kMiddleArrowId), &moved);
  EXPECT_EQ(moved.left, middle.left + 7);
  EXPECT_EQ(moved.top, middle.top + 3);
}

// ---- the text

TEST_F(ContinuousField, EntryMode1ShowsTheValueInHexadecimalWithTheUnit) {
  // Static because the record keeps a pointer to the units.
  static const sUnits volts{kUnitVolt, 9, 1, 0};
  Open(4, 4095, 0, CScopeContinuous::kEntryHex);
  record_->value->continuous.units = &volts;
  // The units were attached after the dialog opened, so the text has to be built again.
  field_->UpdateFromRecord();
  // 4095 is FFF in hexadecimal; the h marks the base and the V is the unit.
  EXPECT_EQ(field_->GetText(), "FFFhV");
  field_->SetEntryMode(CScopeContinuous::kEntryDecimal);
  field_->UpdateFromRecord();
  EXPECT_EQ(field_->GetText(), "4095V");
}

// ---- the wheel

TEST_F(ContinuousField, TheWheelStepsByWholeDetentsAndHorizontalFieldsTheOtherWay) {
  // One detent of the wheel is 120, so two turns of 60 make one step. From 40 a forward step gives
  // 41 in styles 4 and 0, and 39 in the horizontal styles 5 and 2.
  struct Case {
    int32_t style;
    int32_t stepOfForward;
  } cases[] = {{4, +1}, {0, +1}, {5, -1}, {2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Open(c.style, 40);
    EXPECT_TRUE(field_->OnKnob(0, 60, 0, 0));
    EXPECT_EQ(Value(), 40);  // half a detent changes nothing
    EXPECT_TRUE(field_->OnKnob(0, 60, 0, 0));
    RestartSpinSequence();
    EXPECT_EQ(Value(), 40 + c.stepOfForward);
    // The half detent must not be reported as a change, so the two calls give one notification.
    EXPECT_EQ(dlg_->changed.size(), 1u);
    g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    TearDown();
    SetUp();
  }
}

TEST_F(ContinuousField, AStepAtALimitShowsTheLimitMessage) {
  Open(4, 100);
  // The wheel input counts as handled even though the value cannot rise beyond 100.
  EXPECT_TRUE(field_->OnKnob(0, 120, 0, 0));
  EXPECT_EQ(Value(), 100);
  EXPECT_EQ(cDialogSettingsNeighbours::Messages(), (std::vector<int32_t>{kAtLimitMessage}));
}

// ---- shift-clicks and the context menu

TEST_F(ContinuousField, ShiftClicksSetTheDefaultTheMaximumOrTheMinimum) {
  // Each click starts from a different value, so each effect can be seen: 10, 50, 100, 0 normally,
  // and 10, 50, 0, 100 with inverted steps, where the up arrow leads to the minimum.
  struct Case {
    uint32_t valueFlags;
    int32_t upArrow, downArrow;
  } cases[] = {{0, 100, 0}, {kValInvertSteps, 0, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.valueFlags);
    Open(4, 10, c.valueFlags);
    Shift(true);
    ClickAt(Centre(field_->Hwnd()));
    EXPECT_EQ(Value(), 50);
    ClickAt(Centre(Arrow(kLeaderArrowId)));
    EXPECT_EQ(Value(), c.upArrow);
    ClickAt(Centre(Arrow(kPartnerArrowId)));
    EXPECT_EQ(Value(), c.downArrow);
    Shift(false);
    g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    TearDown();
    SetUp();
  }
}

// A writable field keeps the keys for itself, all but Escape: with the keyboard on the field,
// Escape is the dialog's Cancel and closes it.
TEST_F(ContinuousField, EscapeOnAFieldClosesTheDialog) {
  Open(4, 10);
  const struct {
    UINT message;
    WPARAM key;
    bool fieldWants;
  } cases[] = {{WM_KEYDOWN, VK_ESCAPE, false}, {WM_KEYDOWN, VK_LEFT, true},
               {WM_KEYDOWN, VK_RETURN, true}, {WM_CHAR, 'a', true}};
  for (const auto& c : cases) {
    // Dialog code queries carry the pending message, and the field looks into it to give up Escape
    // while claiming the other keys.
    MSG msg{};
    msg.hwnd = field_->Hwnd();
    msg.message = c.message;
    msg.wParam = c.key;
    const LRESULT code = ui::SendMessage(field_->Hwnd(), WM_GETDLGCODE, c.key,
                                         reinterpret_cast<LPARAM>(&msg));
    EXPECT_EQ((code & DLGC_WANTALLKEYS) != 0, c.fieldWants) << c.key;
  }
  ui::SetFocus(field_->Hwnd());
  MSG escape{};
  escape.hwnd = field_->Hwnd();
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  // A true result means the dialog consumed the key rather than leaving it for normal dispatch.
  EXPECT_TRUE(ui::IsDialogMessage(dlg_->Hwnd(), &escape));
  Pump();
  // The manager keeps the dialog object after closing it, so the pointer can still be asked.
  EXPECT_FALSE(dlg_->IsOpen());
}

TEST_F(ContinuousField, AReadOnlyFieldShowsItsColoursAndTakesNoInput) {
  Open(4, 10);
  for (UINT command : {kCmdSetToDefault, kCmdSetToMax, kCmdSetToMin})
    EXPECT_TRUE(field_->IsMenuCommandEnabled(command)) << command;
  // Shows that the commands work while the field is writable, and leaves the value at 0 for the
  // read-only part.
  field_->OnMenuCommand(kCmdSetToMax);
  EXPECT_EQ(Value(), 100);
  field_->OnMenuCommand(kCmdSetToMin);
  EXPECT_EQ(Value(), 0);

  // Here 2 makes the field read-only and 3, further down, makes it writable again.
  field_->Show(2);
  EXPECT_TRUE(field_->IsReadOnly());
  EXPECT_EQ(field_->GetTextColor(), 0);
  EXPECT_EQ(field_->GetBkColor(), 41);
  EXPECT_EQ(field_->GetBrushColor(), 41);
  for (UINT command : {kCmdSetToDefault, kCmdSetToMax, kCmdSetToMin})
    EXPECT_FALSE(field_->IsMenuCommandEnabled(command)) << command;
  // Sent although the menu item is disabled, because the field has to refuse the command itself.
  field_->OnMenuCommand(kCmdSetToMax);
  EXPECT_FALSE(field_->OnKnob(0, 120, 0, 0));
  Shift(true);
  ClickAt(Centre(field_->Hwnd()));
  Shift(false);
  // Any of the three attempts would have shown: the command gives 100, the wheel 1 and the
  // shift-click 50.
  EXPECT_EQ(Value(), 0);
  EXPECT_FALSE(ui::IsWindowEnabled(Arrow(kLeaderArrowId)));
  // Writable again: the field's own colours come back.
  field_->Show(3);
  EXPECT_EQ(field_->GetBkColor(), 19);
  EXPECT_TRUE(ui::IsWindowEnabled(Arrow(kLeaderArrowId)));
}

// ---- the keypad and the pointer

TEST_F(ContinuousField, AClickOpensTheKeypadOfTheEntryModeWithTheCapitalisedName) {
  struct Case {
    int32_t entryMode;
    int32_t keypad;
  } cases[] = {{CScopeContinuous::kEntryDecimal, kNumericKeypadId}, {CScopeContinuous::kEntryHex, kHexKeypadId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keypad);
    Open(4, 10, 0, c.entryMode);
    std::string title;
    int32_t text = -1, back = -1, keypad = 0;
    ui::testkit::DialogScript script;
    // The keypad is modal, so the click below does not return until it closes. Whatever holds only
    // while it is open, such as the highlighted colours, has to be read inside this step.
    script.Then([&](HWND window) {
      title = CurrentKeypadRequest().title;
      text = field_->GetTextColor();
      back = field_->GetBkColor();
      if (CDlgInterface* opened = CDlgInterface::FromWindow(window)) keypad = opened->DialogId();
      // Without this the keypad would stay open and the click would never return.
      ui::EndDialog(window, IDOK);
    });
    ClickAt(Centre(field_->Hwnd()));
    // The window caption puts "Enter" before the capitalised name, while the request's title is
    // the name alone.
    EXPECT_EQ(script.Shown(), (std::vector<std::string>{"Enter Vertical Scale"}));
    EXPECT_EQ(keypad, c.keypad);
    EXPECT_EQ(title, "Vertical Scale");
    EXPECT_EQ(text, 19);
    EXPECT_EQ(back, 4);
    EXPECT_EQ(field_->GetTextColor(), 0);
    EXPECT_EQ(field_->GetBkColor(), 19);
    // Closing with OK reports one change, even though nothing was typed.
    EXPECT_EQ(dlg_->changed.size(), 1u);
    g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    TearDown();
    SetUp();
  }
}

TEST_F(ContinuousField, WithoutAKeypadAClickOpensNothing) {
  // A manager without the application's dialogs has no keypad.
  delete g_pDlgMgr;
  // Replaced before Open, which registers the test dialog with whichever manager the global points
  // to.
  g_pDlgMgr = new cDlgMgr;
  Open(4, 10);
  ui::testkit::DialogScript script;
  ClickAt(Centre(field_->Hwnd()));
  EXPECT_TRUE(script.Shown().empty());
  EXPECT_EQ(Value(), 10);
}

TEST_F(ContinuousField, ThePointerOverAWritableFieldShowsTheValueCursor) {
  Open(4, 10);
  // Starts from the plain arrow, so the value cursor can only come from the pointer moving over
  // the field.
  ui::SetCursor(ui::LoadCursor(nullptr, IDC_ARROW));
  ui::input::MouseMove(Centre(field_->Hwnd()));
  Pump();
  EXPECT_EQ(ui::GetCursor(), ValueFieldCursor());
  // This point lies away from the field.
  ui::input::MouseMove(POINT{1, 470});
  Pump();
  EXPECT_NE(ui::GetCursor(), ValueFieldCursor());
  field_->Show(2);
  ui::input::MouseMove(Centre(field_->Hwnd()));
  Pump();
  EXPECT_NE(ui::GetCursor(), ValueFieldCursor());
}

// ---- held arrows

TEST_F(ContinuousField, AHeldArrowStepsAtOnceThenEvery200MsUntilThePointerLeaves) {
  // Created before the dialog and its timers, so that the repeat runs on virtual time and the test
  // does not wait.
  plat::clock::VirtualClock clock;
  Open(4, 10);
  const POINT up = Centre(Arrow(kLeaderArrowId));
  ui::input::MouseMove(up);
  ui::input::MouseButton(up, ui::input::Button::kLeft, true);
  Pump();
  EXPECT_EQ(Value(), 11);
  int32_t last = Value();
  for (int k = 0; k < 2; ++k) {
    AdvanceAndPump(clock, 200);
    // Only growth is checked, since the steps of a held arrow may become larger than one.
    EXPECT_GT(Value(), last) << k;
    last = Value();
  }
  ui::input::MouseMove(POINT{1, 470});
  Pump();
  // At one step every 200 ms this span would hold three more steps if the repeat were still
  // running.
  AdvanceAndPump(clock, 600);
  const int32_t left = Value();
  ui::input::MouseButton(POINT{1, 470}, ui::input::Button::kLeft, false);
  Pump();
  AdvanceAndPump(clock, 600);
  EXPECT_EQ(Value(), left);
  EXPECT_EQ(g_StepIdle.load(), 1);
  EXPECT_EQ(g_PanelTimerFlag.load(), 0);
}

// The first step of an arrow starts a knob hold on the timer window's timer 1, which the arrow's
// release stops: the hold ends with it, so the panel's knobs (and the desktop's knob keys) turn
// at once after a click.
TEST_F(ContinuousField, AnArrowClickLeavesTheKnobsFreeToTurn) {
  // SetUp does not touch these two flags, so the test sets them itself and puts them back at the
  // end.
  g_KnobStepReady = 1;
  g_KnobHoldExpired = 0;
  Open(4, 10);
  const POINT up = Centre(Arrow(kLeaderArrowId));
  ui::input::MouseMove(up);
  ui::input::MouseButton(up, ui::input::Button::kLeft, true);
  Pump();
  EXPECT_EQ(Value(), 11);
  EXPECT_EQ(g_KnobStepReady.load(), 0);  // the step's hold
  ui::input::MouseButton(up, ui::input::Button::kLeft, false);
  Pump();
  // Either flag is enough: the knob is ready, or its hold has run out.
  EXPECT_TRUE(g_KnobStepReady || g_KnobHoldExpired);
  g_KnobStepReady = 1;
  g_KnobHoldExpired = 0;
}

TEST_F(ContinuousField, AHeldSpinArrowStepsAtOnceThenAtMostEvery250Ms) {
  plat::clock::VirtualClock clock;
  Open(1, 10);
  const HWND spin = Arrow(kSpinButtonId);
  ASSERT_TRUE(spin);
  RECT r{};
  ui::GetWindowRect(spin, &r);
  // Two pixels below the top edge falls in the upper arrow; the centre would lie on the border
  // between the two.
  const POINT up{(r.left + r.right) / 2, r.top + 2};
  ui::input::MouseMove(up);
  ui::input::MouseButton(up, ui::input::Button::kLeft, true);
  Pump();
  EXPECT_EQ(Value(), 11);
  // The arrows' own repeat while held: each asks again.
  auto repeat = [&] {
    NMUPDOWN n;
    n.hdr.hwndFrom = spin;
    n.hdr.idFrom = kSpinButtonId;
    n.hdr.code = UDN_DELTAPOS;
    n.iDelta = 1;  // up
    ui::SendMessage(dlg_->Hwnd(), WM_NOTIFY, kSpinButtonId, reinterpret_cast<LPARAM>(&n));
    Pump();
  };
  repeat();
  EXPECT_EQ(Value(), 11);  // too soon
  // Together with the single millisecond below this makes 250, so both sides of the gate's limit
  // are checked.
  AdvanceAndPump(clock, 249);
  repeat();
  EXPECT_EQ(Value(), 11);
  AdvanceAndPump(clock, 1);
  repeat();
  EXPECT_GT(Value(), 11);
  const int32_t second = Value();
  // An accepted step closes the gate again, so an immediate second request is refused.
  repeat();
  EXPECT_EQ(Value(), second);
  ui::input::MouseButton(up, ui::input::Button::kLeft, false);
  Pump();
  // After the release the next press steps at once and starts without acceleration.
  ui::input::MouseButton(up, ui::input::Button::kLeft, true);
  Pump();
  // A step of exactly one shows that the release cleared both the waiting time and the growth of
  // the steps.
  EXPECT_EQ(Value(), second + 1);
  ui::input::MouseButton(up, ui::input::Button::kLeft, false);
  Pump();
}

// ---- bad records

TEST_F(ContinuousField, ARecordWithoutLimitsLeavesTheFieldPassive) {
  // The last argument builds a record without limits. The field drops such a record, so it has no
  // text, and the wheel, an arrow and a shift-click all leave the value at 10.
  Open(4, 10, 0, 0, false);
  EXPECT_EQ(field_->GetControlRecord(), nullptr);
  EXPECT_EQ(field_->GetText(), "");
  EXPECT_FALSE(field_->OnKnob(0, 120, 0, 0));
  ClickAt(Centre(Arrow(kLeaderArrowId)));
  Shift(true);
  ClickAt(Centre(field_->Hwnd()));
  Shift(false);
  EXPECT_EQ(Value(), 10);
}

}  // namespace
}  // namespace dialog_test
