// Buttons, check boxes and combo boxes on test dialogs over test records: presses, groups, the
// choice menu, dialogs a button opens, the auto-repeat on a virtual clock, the drawn face, the
// check box's rules and the combo box's lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_palette_dc.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/settings_bracket.h"

namespace dialog_test {
namespace setting_controls_test {

using ui::testkit::AdvanceAndPump;

// Drives button, check box and combo box controls with window messages, keys and mouse input, then
// compares the setting record, the control's state and what the host dialog heard. Tests that use
// records add them to group_ first and call Open after, because Open installs the group before it
// builds the dialog. An item id from BoundItemId(kGroup, n) ties a control to record n, so no
// further binding call is needed. HostDlg collects notifications in vectors, while momentary
// records report through one file-level counter. Pump runs after most inputs so that queued
// messages are handled before a result is read.
constexpr int32_t kGroup = 19;
constexpr int32_t kHostId = 4301;
constexpr int32_t kChildId = 4302;
constexpr int32_t kUndoId = 298;

// Kept at file level because CountPress is a plain function and has no test object to write to.
// SetUp zeroes it, and a test that runs several cases must zero it again itself.
int g_presses = 0;
void CountPress(sControl*, uint32_t) { ++g_presses; }

// A dialog of the items and controls a test gives; it records what its controls tell it.
class HostDlg : public CScopeDlg {
 public:
  HostDlg(int32_t id, std::vector<ui::DialogItemTemplate> items, std::vector<sDlgCtrlEntry> rows)
      : CScopeDlg(id, HWND()) {
    ui::DialogTemplate t;
    t.cx = 300;
    t.cy = 200;
    t.caption = "Host";
    t.items = std::move(items);
    SetTemplate(t);
    // SetControlTable is given a pointer without a count, so an empty row marks where the table
    // ends. That is why rows is taken by value: it can be extended here.
    rows.push_back({});
    SetControlTable(rows.data());
  }
  // Notes the id first and then passes the press on, so the dialog's ordinary handling still takes
  // place.
  void OnStdButton(CScopeButton* button, int32_t id) override {
    stdButtons.push_back(id);
    CScopeDlg::OnStdButton(button, id);
  }
  // A null control is dropped, so the entries of changes can be used without a check.
  void OnControlChanged(CScopeCtrl* changed) override {
    if (changed) changes.push_back(changed);
  }
  // Neither this nor OnComboChanged calls the base class: for these two notifications, recording
  // replaces its handling.
  void OnCheckClicked(CScopeCtrl* box) override { checks.push_back(box); }
  void OnComboChanged(CScopeCtrl* combo) override { combos.push_back(combo); }
  // Ids are kept in order of arrival with repeats, so comparing the whole vector also catches a
  // press reported twice.
  std::vector<int32_t> stdButtons;
  std::vector<CScopeCtrl*> changes, checks, combos;
};

// A plain dialog for a button to open.
class ChildDlg : public CScopeDlg {
 public:
  // Has no items and no control table. It serves under two ids: kChildId for the button tests and
  // kUndoId for the check box test.
  explicit ChildDlg(int32_t id) : CScopeDlg(id, HWND()) {
    ui::DialogTemplate t;
    t.cx = 80;
    t.cy = 40;
    t.caption = "Child";
    SetTemplate(t);
  }
};

class SettingControls : public DialogTest {
 protected:
  // The base comes first. The rest wipes state that outlives a single test: neighbour messages,
  // the press count and keys still marked as down.
  void SetUp() override {
    DialogTest::SetUp();
    cDialogSettingsNeighbours::Messages().clear();
    g_presses = 0;
    ui::ResetKeyState();
  }
  // The hook and the main frame pointer are globals, and the pointer may refer to a local of the
  // finished test. Both are cleared before the base takes its own set-up apart.
  void TearDown() override {
    ui::SetMenuTrackingHook(nullptr);
    g_pMainFrame = nullptr;
    DialogTest::TearDown();
  }
  // Registers and opens the host dialog.
  HostDlg* Open(std::vector<ui::DialogItemTemplate> items, std::vector<sDlgCtrlEntry> rows) {
    // Has to precede OpenDialog, so that the records are in place when the controls look for them.
    group_.Install();
    auto made = std::make_unique<HostDlg>(kHostId, std::move(items), std::move(rows));
    // RegisterDialog takes ownership through the moved pointer, so the raw pointer is read
    // beforehand. Callers use it to inspect the dialog and must not delete it.
    HostDlg* dlg = made.get();
    EXPECT_TRUE(g_pDlgMgr->RegisterDialog(std::move(made)));
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
    return dlg;
  }
  // BM_CLICK is sent, not posted, so the press and release are done when SendMessage returns; Pump
  // then handles whatever they left in the queue.
  static void Click(HWND w) {
    ui::SendMessage(w, BM_CLICK, 0, 0);
    Pump();
  }
  // Works in screen coordinates, which is what the simulated mouse calls are given.
  static POINT Centre(HWND w) {
    RECT r{};
    ui::GetWindowRect(w, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The width is fixed at 40, so buttons in a row need x values further apart than that: 5, 50 and
  // 95 leave a gap of 5 between neighbours.
  static ui::DialogItemTemplate Button(int32_t id, DWORD style = 0, int x = 5, int y = 5) {
    return {WC_BUTTON, "B", id, WS_VISIBLE | style, 0, x, y, 40, 14};
  }
  TestGroup group_{kGroup};
};

// ---- buttons

TEST_F(SettingControls, PressingTheCheckedMemberOfAGroupChangesNothing) {
  CScopeButton a, b, c;
  HostDlg* dlg = Open({Button(1101, 0, 5), Button(1102, 0, 50), Button(1103, 0, 95)},
                      {{&a, 1101, 0}, {&b, 1102, 0}, {&c, 1103, 0}});
  // The null entry ends the list, since GroupButtons receives no count.
  CScopeButton* group[] = {&a, &b, &c, nullptr};
  CScopeButton::GroupButtons(group);
  // Grouping alone checks the first member; no press has happened yet.
  EXPECT_EQ(a.GetCheck(), 1);
  Click(b.Hwnd());
  EXPECT_EQ(dlg->stdButtons, (std::vector<int32_t>{1102}));
  EXPECT_EQ((std::vector<int32_t>{a.GetCheck(), b.GetCheck(), c.GetCheck()}),
            (std::vector<int32_t>{0, 1, 0}));
  // The second press of b must neither uncheck it nor reach the dialog, so stdButtons still holds
  // the single 1102 from the first press.
  Click(b.Hwnd());
  EXPECT_EQ(dlg->stdButtons, (std::vector<int32_t>{1102}));
  EXPECT_EQ(b.GetCheck(), 1);
}

TEST_F(SettingControls, AButtonWithAValueLooksPressedAtItsValueAndActsOnlyInGraphicalMode) {
  sControl* record = group_.AddChoice(1, {0, 1, 2, 3, 4});
  CScopeButton button;
  const int32_t item = BoundItemId(kGroup, 1);
  HostDlg* dlg = Open({Button(item, BS_OWNERDRAW)}, {{&button, item, 0}});
  // The button stands for choice 3 of 0 to 4. It looks pressed exactly when the record holds 3,
  // whoever set it, as the two checks below show.
  button.SetValue(3);
  EXPECT_FALSE(button.LooksPressed(0));
  UiSetControlValue(record, 3);
  EXPECT_TRUE(button.LooksPressed(0));
  // Moves the record away from 3 again; otherwise a press that acts could not be told from one
  // that does nothing.
  UiSetControlValue(record, 0);

  CMainFrame frontPanel;
  // With flag 1 cleared on the main frame, a press reaches OnControlChanged but neither sets the
  // record nor calls OnStdButton.
  frontPanel.ClearUiFlags(1);
  g_pMainFrame = &frontPanel;
  // Counted just before the click, so changes reported by the set-up above do not matter.
  const size_t changes = dlg->changes.size();
  Click(button.Hwnd());
  EXPECT_EQ(TestGroup::ValueOf(record), 0);
  EXPECT_TRUE(dlg->stdButtons.empty());
  EXPECT_EQ(dlg->changes.size(), changes + 1);  // the dialog hears of every press
  // Without a main frame the press is not held back: the same click now takes the record from 0 to
  // 3 and is reported as a standard button.
  g_pMainFrame = nullptr;
  Click(button.Hwnd());
  EXPECT_EQ(TestGroup::ValueOf(record), 3);
  EXPECT_EQ(dlg->stdButtons, (std::vector<int32_t>{item}));
}

TEST_F(SettingControls, ABoundButtonOpeningAModalDialogPressesItsRecordAfterOkOrThePageButton) {
  group_.AddMomentary(1, CountPress);
  ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<ChildDlg>(kChildId)));
  CScopeButton button;
  const int32_t item = BoundItemId(kGroup, 1);
  Open({Button(item)}, {{&button, item, 0}});
  // The last argument 0 means the record is pressed after the dialog ends, and then only if its
  // result allows it; the second half of the test passes 1.
  button.SetDialogToOpen(kChildId, cDlgMgr::kModal, 0, 0);
  struct Case {
    INT_PTR end;
    int presses;
  } cases[] = {{IDOK, 1}, {12325, 1}, {IDCANCEL, 0}};
  // IDOK and 12325 each give one press and IDCANCEL gives none. Count and script are fresh in
  // every round, so one case cannot lend its presses or dialogs to the next.
  for (const Case& c : cases) {
    g_presses = 0;
    ui::testkit::DialogScript script;
    script.Answer(c.end);
    Click(button.Hwnd());
    EXPECT_EQ(script.Shown().size(), 1u) << c.end;
    EXPECT_EQ(g_presses, c.presses) << c.end;
  }
  // Apply first: pressed before the dialog shows, not again after.
  button.SetDialogToOpen(kChildId, cDlgMgr::kModal, 0, 1);
  g_presses = 0;
  // Starts at -1 so that a dialog that never opened is distinguishable from one that opened before
  // any press.
  int pressesWhileOpen = -1;
  ui::testkit::DialogScript script;
  // Runs while the modal dialog is up and must end it, as the click that opened it does not return
  // before that.
  script.Then([&](HWND child) {
    pressesWhileOpen = g_presses;
    ui::EndDialog(child, IDOK);
  });
  Click(button.Hwnd());
  EXPECT_EQ(pressesWhileOpen, 1);
  // Still 1 after IDOK, the result that would have caused a press in the other mode.
  EXPECT_EQ(g_presses, 1);
}

TEST_F(SettingControls, AnAutoRepeatButtonPressesEvery200MsWhileThePointerStaysOnIt) {
  // Set up before the button is pressed, so the repeat interval runs on simulated time and the
  // test does not wait.
  plat::clock::VirtualClock clock;
  group_.AddMomentary(1, CountPress);
  CScopeButton button;
  const int32_t item = BoundItemId(kGroup, 1);
  Open({Button(item)}, {{&button, item, 0}});
  button.SetAutoRepeat(1);
  const POINT inside = Centre(button.Hwnd());
  // Lies 200 pixels to the right, well past the button's edge, at the same height.
  const POINT outside{inside.x + 200, inside.y};
  ui::input::MouseMove(inside);
  ui::input::MouseButton(inside, ui::input::Button::kLeft, true);
  Pump();
  // Holding the button down does not press at once; the first press comes after a full 200 ms.
  EXPECT_EQ(g_presses, 0);
  AdvanceAndPump(clock, 200);
  EXPECT_EQ(g_presses, 1);
  AdvanceAndPump(clock, 200);
  EXPECT_EQ(g_presses, 2);
  ui::input::MouseMove(outside);
  Pump();
  // Time for three repeats passes with the pointer outside, and the count stays at 2.
  AdvanceAndPump(clock, 600);
  EXPECT_EQ(g_presses, 2);
  // The mouse button was never released, so coming back is enough to resume: 200 ms later the
  // count is 3.
  ui::input::MouseMove(inside);
  Pump();
  AdvanceAndPump(clock, 200);
  EXPECT_EQ(g_presses, 3);
  ui::input::MouseButton(inside, ui::input::Button::kLeft, false);
  Pump();
  EXPECT_EQ(g_presses, 4);  // the release inside is a click
  // Five more intervals pass without a press, which shows that the release stopped the repeat.
  AdvanceAndPump(clock, 1000);
  EXPECT_EQ(g_presses, 4);
}

TEST_F(SettingControls, TheDrawnFaceIsRaisedOrSunkenWithItsContentShiftedWhilePressed) {
  CScopeButton button;
  Open({Button(1101, BS_OWNERDRAW)}, {{&button, 1101, 0}});
  button.SetImage(221);
  const COLORREF light = ui::GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = ui::GetSysColor(COLOR_BTNSHADOW);
  const COLORREF dark = ui::GetSysColor(COLOR_3DDKSHADOW);
  const COLORREF ink = PaletteColorRef(40);
  // The first pixel of the picture's ink, row by row.
  auto firstInk = [&](const gfx::Surface& s) {
    for (int y = 2; y < s.Height() - 2; ++y)
      for (int x = 2; x < s.Width() - 2; ++x)
        if (s.GetPixel(x, y) == ink) return POINT{x, y};
    return POINT{-1, -1};
  };
  // The colours expected at two opposite corners and at one point of the inner edge. A negative
  // innerAt counts from the right or bottom.
  struct Look {
    bool pressed;
    COLORREF topLeft, bottomRight, inner;
    POINT innerAt;
  };
  // Carries the raised picture's position into the pressed round, so the raised look has to come
  // first in the list.
  POINT ink0{};
  for (const Look& look : {Look{false, light, dark, shadow, {-2, -2}},
                           Look{true, dark, light, shadow, {1, 1}}}) {
    // BM_SETSTATE changes just the pressed look and causes no click, so the face can be copied at
    // leisure.
    ui::SendMessage(button.Hwnd(), BM_SETSTATE, look.pressed ? 1 : 0, 0);
    Pump();
    const auto pixels = ui::CopyWindowPixels(button.Hwnd());
    ASSERT_TRUE(pixels);
    const int w = pixels->Width(), h = pixels->Height();
    EXPECT_EQ(pixels->GetPixel(0, 0), look.topLeft) << look.pressed;
    EXPECT_EQ(pixels->GetPixel(w - 1, h - 1), look.bottomRight) << look.pressed;
    // For a width of 60, -2 becomes column 58, next to the outermost column 59; a value of 1 is
    // used as it is.
    const int ix = look.innerAt.x < 0 ? w + look.innerAt.x : look.innerAt.x;
    const int iy = look.innerAt.y < 0 ? h + look.innerAt.y : look.innerAt.y;
    EXPECT_EQ(pixels->GetPixel(ix, iy), look.inner) << look.pressed;
    const POINT at = firstInk(*pixels);
    ASSERT_GE(at.x, 0);
    if (!look.pressed) {
      ink0 = at;
    } else {
      // Pressing moves the content one pixel right and one down, measured against the raised
      // round.
      EXPECT_EQ(at.x, ink0.x + 1);
      EXPECT_EQ(at.y, ink0.y + 1);
    }
  }
}

TEST_F(SettingControls, AStateColouredButtonShowsItsHighlightAndBlendsIntoItsDialogWithout) {
  CScopeButton button;
  Open({Button(1101, BS_OWNERDRAW)}, {{&button, 1101, 0}});
  button.SetBitmaps(217, 218, 1);
  button.SetStateColoring(1);
  ASSERT_TRUE(button.HighlightEnabled());
  // Nothing is drawn on it; ApplyColors needs a canvas whose background mode it can set and the
  // test can read back.
  auto surface = gfx::Surface::Create(8, 8);
  gfx::Canvas canvas(*surface);
  // A mode of -1 means the background mode is not compared in that case, only the returned brush.
  struct Case {
    int32_t state;
    HBRUSH brush;
    int mode;
  } cases[] = {
      {kHighlightPattern, CScopeCtrl::GetHighlightBrush(), TRANSPARENT},
      {kHighlightSolid, PaletteBrush(20), OPAQUE},
      {kHighlightNone, PaletteBrush(41), -1},  // the dialog's brush
  };
  for (const Case& c : cases) {
    button.SetHighlight(c.state);
    EXPECT_EQ(button.ApplyColors(&canvas), c.brush) << c.state;
    if (c.mode >= 0) EXPECT_EQ(canvas.GetBkMode(), c.mode) << c.state;
  }
}

// ---- the choice menu

// Chooses item `n` (from 1) of the next menu with the keyboard.
void ChooseMenuItem(int n, HWND focus) {
  ui::SetFocus(focus);  // the keys go to the focus window's menu
  // The keys are sent from the hook, once the menu is being tracked, because the click that opens
  // it does not return until a choice is made. A new menu has nothing selected, so n presses of
  // Down land on item n. The count is captured by value, as the hook runs after this function has
  // returned.
  ui::SetMenuTrackingHook([n](HWND) {
    for (int k = 0; k < n; ++k) {
      ui::input::Key(VK_DOWN, true);
      ui::input::Key(VK_DOWN, false);
    }
    ui::input::Key(VK_RETURN, true);
    ui::input::Key(VK_RETURN, false);
  });
}

TEST_F(SettingControls, TheChoiceMenuShowsAllowedChoicesOrGreysTheOthersInPlace) {
  sControl* record = group_.AddChoice(1, {0, 1, 2, 3, 4}, {"a", "b", "c", "d", "e"});
  // Empties the allowed set before adding 1, 3 and 4, which leaves 0 and 2 as entries that exist
  // but may not be chosen.
  TestGroup::AllowedOf(record)->Clear();
  for (int32_t v : {1, 3, 4}) TestGroup::AllowedOf(record)->Add(v);
  *record->value->oneofn.current = 3;
  CScopeButton button;
  const int32_t item = BoundItemId(kGroup, 1);
  Open({Button(item)}, {{&button, item, 0}});
  ASSERT_TRUE(button.HasChoiceMenu());
  button.FillChoiceMenu();
  HMENU menu = button.ChoiceMenu();
  ASSERT_EQ(ui::GetMenuItemCount(menu), 3);
  // Maps menu positions to values: position 1 is value 3, the current one, so that is where the
  // check mark is expected.
  EXPECT_EQ(button.MenuValues(), (std::vector<int32_t>{1, 3, 4}));
  EXPECT_TRUE(ui::GetMenuState(menu, 1, MF_BYPOSITION) & MF_CHECKED);  // the current entry
  EXPECT_FALSE(ui::GetMenuState(menu, 0, MF_BYPOSITION) & MF_CHECKED);
  // Only prepares the keys; the menu opens with the click on the next line.
  ChooseMenuItem(3, button.Hwnd());
  Click(button.Hwnd());
  EXPECT_EQ(TestGroup::ValueOf(record), 4);  // the third allowed choice

  record->value->oneofn.style = kOneOfNShowAll;
  button.FillChoiceMenu();
  // The handle fetched earlier is still good, so FillChoiceMenu refills the same menu. All five
  // entries now appear, with positions 0 and 2 greyed.
  ASSERT_EQ(ui::GetMenuItemCount(menu), 5);
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ((ui::GetMenuState(menu, static_cast<UINT>(k), MF_BYPOSITION) & MF_GRAYED) != 0,
              k == 0 || k == 2)
        << k;
}

TEST_F(SettingControls, EveryItemOfAFortyChoiceMenuSelectsItsChoice) {
  std::vector<int32_t> values;
  // Values start at 50 so that a position or command number mistaken for a value would show up.
  for (int32_t v = 0; v < 40; ++v) values.push_back(50 + v);
  sControl* record = group_.AddChoice(1, values);
  CScopeButton button;
  const int32_t item = BoundItemId(kGroup, 1);
  Open({Button(item)}, {{&button, item, 0}});
  button.FillChoiceMenu();
  EXPECT_EQ(ui::GetMenuItemCount(button.ChoiceMenu()), 40);
  // Takes both ends and both sides of the 32-item mark. Item 33, for example, must select 50 + 33
  // - 1 = 82.
  for (int n : {1, 32, 33, 40}) {
    ChooseMenuItem(n, button.Hwnd());
    Click(button.Hwnd());
    EXPECT_EQ(TestGroup::ValueOf(record), 50 + n - 1) << n;
  }
}

// ---- check boxes

TEST_F(SettingControls, CheckBoxesFollowTheirTwoChoices) {
  sControl* single = group_.AddChoice(1, {0, 1});
  // Leaves a single permitted value, so the box has nothing to switch to and is disabled.
  TestGroup::AllowedOf(single)->Clear();
  TestGroup::AllowedOf(single)->Add(1);
  sControl* levels = group_.AddChoice(2, {1, 2, 3});
  CScopeCheck one, grey;
  const int32_t a = BoundItemId(kGroup, 1), b = BoundItemId(kGroup, 2);
  Open({{WC_BUTTON, "A", a, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 5, 5, 60, 10},
        {WC_BUTTON, "B", b, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 5, 20, 60, 10}},
       {{&one, a, 0}, {&grey, b, 0}});
  EXPECT_FALSE(one.IsEnabled());  // one allowed value
  // With this set, an even value shows the box checked and disabled. Value 2 does so, and 3 right
  // after it proves that the box becomes usable again.
  grey.SetGreyOnEven(1);
  struct Case {
    int32_t value;
    bool enabled, checked;
  } cases[] = {{2, false, true}, {3, true, false}, {1, true, false}};
  for (const Case& c : cases) {
    UiSetControlValue(levels, c.value);
    Pump();
    EXPECT_EQ(grey.IsEnabled(), c.enabled) << c.value;
    EXPECT_EQ(grey.IsChecked(), c.checked) << c.value;
  }
}

TEST_F(SettingControls, ACheckBoxClickSelectsChoiceOneOrZeroAndClosesTheUndoDialog) {
  // Choices 5 and 7 differ from their indexes 0 and 1, so the test can tell whether the box stores
  // the value or the index.
  sControl* record = group_.AddChoice(1, {5, 7});
  // The application's "Undo/Redo" box, or a stand-in where the manager has none.
  if (!g_pDlgMgr->GetDialog(kUndoId))
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::make_unique<ChildDlg>(kUndoId)));
  CScopeCheck box;
  const int32_t item = BoundItemId(kGroup, 1);
  HostDlg* dlg = Open({{WC_BUTTON, "A", item, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 5, 5, 60, 10}},
                      {{&box, item, 0}});
  // The record starts on 5, so the first click gives 7 and the second returns to 5. Each click
  // closes the undo dialog, hence the new OpenDialog in every round.
  for (int32_t expected : {7, 5}) {
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kUndoId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
    Click(box.Hwnd());
    EXPECT_EQ(TestGroup::ValueOf(record), expected);
    EXPECT_EQ(box.IsChecked(), expected == 7);
    EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kUndoId));
  }
  EXPECT_EQ(dlg->checks.size(), 2u);
}

// ---- combo boxes

// Draws line `line` of the combo into a fresh surface; the colour at its corner.
COLORREF DrawnLineColour(CScopeComboBox& combo, int32_t line, UINT state) {
  // Calls DrawItem directly with a hand-filled structure, so a line can be examined without
  // dropping the list, in whichever state the caller passes.
  auto surface = gfx::Surface::Create(60, 16);
  gfx::Canvas canvas(*surface);
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_COMBOBOX;
  dis.itemID = static_cast<UINT>(line);
  dis.itemState = state;
  dis.hDC = &canvas;
  dis.rcItem = RECT{0, 0, 60, 16};
  combo.DrawItem(dis);
  return surface->GetPixel(57, 3);  // right of the text, inside the focus frame
}

TEST_F(SettingControls, AComboWhoseValueIsNoneShowsOneLine) {
  // Three ways to have the value -1: an entry whose name is removed below, an entry with a name,
  // and no such entry at all.
  sControl* plain = group_.AddChoice(1, {-1, 0, 1});
  sControl* named = group_.AddChoice(2, {0, -1, 1}, {"zero", "no source", "one"});
  sControl* without = group_.AddChoice(3, {0, 1});
  plain->value->oneofn.entries[0].name = nullptr;
  *plain->value->oneofn.current = -1;
  *named->value->oneofn.current = -1;
  *without->value->oneofn.current = -1;
  CScopeComboBox a, b, c;
  const int32_t ia = BoundItemId(kGroup, 1), ib = BoundItemId(kGroup, 2), ic = BoundItemId(kGroup, 3);
  Open({{WC_COMBOBOX, "", ia, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 5, 5, 80, 60},
        {WC_COMBOBOX, "", ib, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 5, 30, 80, 60},
        {WC_COMBOBOX, "", ic, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 5, 55, 80, 60}},
       {{&a, ia, 0}, {&b, ib, 0}, {&c, ic, 0}});
  // While the value is -1 the list shrinks to that one line, although 0 and 1 are choices too.
  EXPECT_EQ(a.ListedValues(), (std::vector<int32_t>{-1}));
  EXPECT_EQ(a.SelectedValue(), -1);
  EXPECT_EQ(a.LineText(0), "None");
  // The -1 entry without a name reads "None" in the plain lines' colours (19 behind); only a
  // setting with no -1 entry at all shows the "None" line in its own colours (54 on 32).
  EXPECT_EQ(DrawnLineColour(a, 0, 0), PaletteColorRef(19)) << std::hex << PaletteColorRef(19);
  EXPECT_EQ(c.LineText(0), "None");
  EXPECT_EQ(DrawnLineColour(c, 0, 0), PaletteColorRef(32)) << std::hex << PaletteColorRef(32);
  // The entry's name is "no source"; the line shows it with capitals.
  EXPECT_EQ(b.LineText(0), "No Source");
  // A line with no colours of its own, selected: the system highlight.
  UiSetControlValue(named, 1);
  Pump();
  EXPECT_EQ(b.ListedValues(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(DrawnLineColour(b, 1, ODS_SELECTED), ui::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(DrawnLineColour(b, 1, 0), PaletteColorRef(19));
}

TEST_F(SettingControls, EachComboLineSelectsTheChoiceItShows) {
  sControl* narrowed = group_.AddChoice(1, {0, 1, 2, 3, 4});
  TestGroup::AllowedOf(narrowed)->Clear();
  for (int32_t v : {1, 3, 4}) TestGroup::AllowedOf(narrowed)->Add(v);
  // Every entry listed as allowed or not, a "none" entry first: lines and choices must agree.
  sControl* showAll = group_.AddChoice(2, {-1, 0, 1, 2});
  showAll->value->oneofn.style = kOneOfNShowAll;
  *showAll->value->oneofn.current = 0;
  TestGroup::AllowedOf(showAll)->Clear();
  // Allows 0 and 2 but not -1 or 1. The combo lists just the allowed pair even in the show-all
  // style, where the choice menu would grey the others.
  for (int32_t v : {0, 2}) TestGroup::AllowedOf(showAll)->Add(v);
  CScopeComboBox a, b;
  const int32_t ia = BoundItemId(kGroup, 1), ib = BoundItemId(kGroup, 2);
  HostDlg* dlg = Open(
      {{WC_COMBOBOX, "", ia, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 5, 5, 80, 60},
       {WC_COMBOBOX, "", ib, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 5, 30, 80, 60}},
      {{&a, ia, 0}, {&b, ib, 0}});
  struct Case {
    CScopeComboBox* combo;
    sControl* record;
    std::vector<int32_t> lines;
    int32_t choose, expected;
  } cases[] = {{&a, narrowed, {1, 3, 4}, 1, 3}, {&b, showAll, {0, 2}, 1, 2}, {&b, showAll, {0, 2}, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.combo->ListedValues(), c.lines);
    ASSERT_TRUE(c.combo->ChooseLine(c.choose));
    Pump();
    EXPECT_EQ(TestGroup::ValueOf(c.record), c.expected);
    const sOneOfNEntry* shown = c.combo->EntryOfLine(c.choose);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value, c.expected);
  }
  EXPECT_EQ(dlg->combos.size(), 3u);
}

TEST_F(SettingControls, APictureTallerThanTheFontRaisesAFixedListOnlyAsItsFirstLine) {
  sControl* first = group_.AddChoice(1, {0, 1});
  // Equal names make the text widths cancel out when the two lines are compared.
  sControl* second = group_.AddChoice(2, {0, 1}, {"same", "same"});
  first->value->oneofn.entries[0].flags = 197;   // a 16-pixel picture
  second->value->oneofn.entries[1].flags = 197;
  CScopeComboBox a, b;
  const int32_t ia = BoundItemId(kGroup, 1), ib = BoundItemId(kGroup, 2);
  Open({{WC_COMBOBOX, "", ia, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 5, 5, 80, 60},
        {WC_COMBOBOX, "", ib, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 5, 30, 80, 60}},
       {{&a, ia, 0}, {&b, ib, 0}});
  // An item of -1 asks for the height of the closed combo's selection field and not for that of a
  // list line.
  const auto height = [](CScopeComboBox& c) {
    return static_cast<int32_t>(ui::SendMessage(c.Hwnd(), CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
  };
  // The picture is on b's second line and does not raise it. Were the font 16 pixels or taller,
  // the check on a would prove nothing.
  ASSERT_LT(height(b), 16);  // the font's height
  EXPECT_EQ(height(a), 16);
  // A line measures its name and its picture: 3 between them, 6 more, 4 above and below.
  const SIZE plain = b.MeasureLine(0), pictured = b.MeasureLine(1);
  EXPECT_EQ(pictured.cx - plain.cx, 16 + 3);  // the same name's width, the picture and the gap
  EXPECT_EQ(pictured.cy, 16 + 4);
  EXPECT_EQ(CScopeComboBox().MeasureLine(0).cx, 0);  // no record: nothing to measure
}

TEST_F(SettingControls, TheWheelOverAClosedComboMovesItsChoiceAndTheDropDownRecordCountsLines) {
  sControl* record = group_.AddChoice(1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  *record->value->oneofn.current = 5;
  CScopeComboBox combo;
  const int32_t item = BoundItemId(kGroup, 1);
  Open({{WC_COMBOBOX, "", item, WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0, 5, 5, 80, 60}},
       {{&combo, item, 0}});
  // A detent is 120, so 60 is taken in but moves nothing; the second 60 completes it and the value
  // goes from 5 to 4.
  EXPECT_TRUE(combo.OnKnob(0, 60, 0, 0));
  EXPECT_EQ(TestGroup::ValueOf(record), 5);  // half a detent
  EXPECT_TRUE(combo.OnKnob(0, 60, 0, 0));
  Pump();
  EXPECT_EQ(TestGroup::ValueOf(record), 4);  // forward: the line above
  // Two detents backward move two lines down, from 4 to 6.
  EXPECT_TRUE(combo.OnKnob(0, -240, 0, 0));
  Pump();
  EXPECT_EQ(TestGroup::ValueOf(record), 6);
  const sComboDropDown d = combo.GetDropDown();
  EXPECT_EQ(d.dropped, 0);
  EXPECT_EQ(d.itemCount, 10);
  ASSERT_GT(d.itemHeight, 0);
  // The list's height is a whole number of lines, so no line is cut off at the bottom.
  EXPECT_EQ((d.list.bottom - d.list.top) % d.itemHeight, 0);
  // moreItems is 1 when ten lines do not fit into the list's height and 0 when they do.
  EXPECT_EQ(d.moreItems, d.list.bottom - d.list.top < 10 * d.itemHeight ? 1 : 0);
}

// ---- bad records

TEST_F(SettingControls, RecordsOfTheWrongKindOrWithoutEntriesLeaveTheControlsPassive) {
  sControl* value = group_.AddContinuous(1, 0, 10, 4, 0);
  // A choice record with no entries, shared by the check box and the second combo.
  sControl* empty = group_.AddChoice(2, {});
  CScopeButton button;
  CScopeCheck box;
  CScopeComboBox combo, emptyCombo;
  const int32_t i1 = BoundItemId(kGroup, 1), i2 = BoundItemId(kGroup, 2);
  Open({Button(i1), {WC_BUTTON, "A", i2, WS_VISIBLE | BS_AUTOCHECKBOX, 0, 5, 25, 60, 10},
        {WC_COMBOBOX, "", 1201, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 5, 45, 80, 60},
        {WC_COMBOBOX, "", 1202, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 5, 70, 80, 60}},
       {{&button, i1, 0}, {&box, i2, 0}, {&combo, 1201, 0}, {&emptyCombo, 1202, 0}});
  // The ids 1201 and 1202 do not come from BoundItemId, so these two combos are given their
  // records by hand.
  combo.BindControlRecord(value, true);
  emptyCombo.BindControlRecord(empty, true);
  EXPECT_FALSE(button.HasChoiceMenu());
  // Nothing is compared right after the two clicks; they have to return without harm.
  Click(button.Hwnd());
  Click(box.Hwnd());
  EXPECT_TRUE(combo.ListedValues().empty());
  EXPECT_TRUE(emptyCombo.ListedValues().empty());
  // The combo may report the wheel as handled or not, as long as the record keeps its 4.
  EXPECT_FALSE(combo.OnKnob(0, 120, 0, 0) && TestGroup::IntOf(value) != 4);
  EXPECT_EQ(TestGroup::IntOf(value), 4);
}

}  // namespace
}  // namespace dialog_test
