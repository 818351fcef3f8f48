// Dialog templates, modal and modeless dialogs with their keyboard navigation, and the standard
// controls they hold, driven as a person would through the test desktop.
#include "platform/ui/dialog.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/gfx_font.h"
#include "platform/ui/gfx_png.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/nonclient.h"
#include "platform/ui/testkit/desktop.h"
#include "platform/ui/testkit/pixel_art.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"

namespace dialog_test {

using ui::DialogItemTemplate;
using ui::DialogTemplate;

// Ids of the Settings dialog's controls. SettingsProc reads them from the low word of WM_COMMAND,
// so they must fit in 16 bits and stay clear of IDOK (1) and IDCANCEL (2), which end the dialog.
constexpr int kName = 100, kNameEdit = 101, kFast = 102, kSlow = 103, kBeep = 104, kMode = 105;

// The order of the items carries meaning. The label stands right before the edit, so Alt+N lands
// in the edit; Fast and Slow form one radio group, which ends at Beep because Beep has WS_GROUP.
// Tab follows the same order. Tests also pick items by position (items[1] is the edit, and
// resize(1) keeps the label alone), and the golden picture depends on these positions and texts.
DialogTemplate SettingsTemplate() {
  DialogTemplate t;
  // WS_VISIBLE is left out here: OpenSettings adds it for the modeless dialog, while the modal
  // tests pass the template as it is.
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.x = 20;
  t.y = 20;
  t.cx = 160;
  t.cy = 100;
  t.caption = "Settings";
  t.items = {
      {WC_STATIC, "&Name:", kName, SS_LEFT, 0, 7, 9, 30, 8},
      {WC_EDIT, "", kNameEdit, WS_TABSTOP | WS_BORDER | WS_GROUP | ES_AUTOHSCROLL, 0, 40, 7, 80, 12},
      {WC_BUTTON, "&Fast", kFast, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 7, 26, 50, 10},
      {WC_BUTTON, "&Slow", kSlow, BS_AUTORADIOBUTTON, 0, 7, 38, 50, 10},
      {WC_BUTTON, "&Beep", kBeep, BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 0, 70, 26, 50, 10},
      {WC_COMBOBOX, "", kMode, CBS_DROPDOWNLIST | WS_TABSTOP | WS_GROUP, 0, 70, 40, 60, 12},
      {WC_BUTTON, "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 50, 80, 50, 14},
      {WC_BUTTON, "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 0, 105, 80, 50, 14},
  };
  for (DialogItemTemplate& item : t.items) item.style |= WS_VISIBLE;
  return t;
}

// The two halves of a WM_COMMAND's wParam: the low word is the control's id, the high word its
// notification code.
struct Command {
  int id;
  int code;
};
// A global because the dialog procedure is a plain function with no way to reach the fixture.
// Opening a dialog can already add entries, such as the edit's focus notice, so tests that count
// commands clear it again after OpenSettings.
std::vector<Command> g_commands;
// Copies of the draw records in the order they arrived. The hDC in a copy belongs to the paint
// that sent it, so tests compare it with null and do not draw with it.
std::vector<DRAWITEMSTRUCT> g_drawn;

// Returns TRUE for what it handles and FALSE to leave the message to the dialog's default
// handling. WM_CLOSE takes the second way and comes back as an IDCANCEL command. TRUE from
// WM_INITDIALOG lets the dialog put the focus on its first tab stop.
INT_PTR SettingsProc(HWND dlg, UINT msg, WPARAM w, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      // The list is not sorted, so the indexes follow this order: Auto 0, Normal 1, Single 2. The
      // combo test relies on them.
      for (const char* mode : {"Auto", "Normal", "Single"})
        ui::SendDlgItemMessage(dlg, kMode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
      ui::SendDlgItemMessage(dlg, kMode, CB_SETCURSEL, 0, 0);
      // The radio group starts with Fast chosen, so the arrow key test can see the check mark
      // leave it.
      ui::CheckDlgButton(dlg, kFast, BST_CHECKED);
      return TRUE;
    case WM_COMMAND:
      // Recorded before the dialog ends, so the command that closes it is in the list too.
      g_commands.push_back({LOWORD(w), HIWORD(w)});
      // The id becomes the modal call's result: OK returns 1, Cancel 2.
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) ui::EndDialog(dlg, LOWORD(w));
      return TRUE;
    default:
      return FALSE;
  }
}

// Input goes in first and the checks come after this call. Several keys may be sent before one
// pump, as the combo test does with F4, Up and Return.
void PumpDialog(HWND dlg) { ui::testkit::PumpDialogUntilIdle(dlg); }

// Presses and releases one key. The character goes with the press alone, and stays 0 for keys
// without one, such as Tab and the arrows. Shift and Alt are sent through ui::input::Key directly,
// since they have to stay down while another key is struck.
void Key(UINT vk, uint8_t ch = 0) {
  ui::input::Key(vk, true, ch);
  ui::input::Key(vk, false);
}

// In screen coordinates, which is what the simulated mouse takes. A window from 10 to 40 gives 25.
POINT CentreOf(HWND h) {
  RECT r{};
  ui::GetWindowRect(h, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Owns one dialog at a time through dlg_. Tests that need the Settings dialog call OpenSettings
// first; the others use the fixture for its clean start and clean-up alone.
class Dialogs : public ::testing::Test {
 protected:
  // Key state and the recording vectors outlive a test, so a Shift or Alt left down, or old
  // commands, would leak into the next one.
  void SetUp() override {
    ui::ResetKeyState();
    g_commands.clear();
    g_drawn.clear();
  }
  // Runs after a failed ASSERT as well. The dialog may have been destroyed by the test or not
  // opened at all, hence the IsWindow check. Focus, activation and capture are dropped before the
  // last pump, so that the messages this causes are gone before the next test starts.
  void TearDown() override {
    if (ui::IsWindow(dlg_)) ui::DestroyWindow(dlg_);
    ui::SetFocus(nullptr);
    ui::SetActiveWindow(nullptr);
    ui::ReleaseCapture();
    ui::testkit::PumpUntilIdle();
  }
  // Opens the Settings dialog modeless and without an owner, then activates it and pumps, so the
  // first focus and the first paint are done when it returns.
  HWND OpenSettings() {
    std::string error;
    DialogTemplate t = SettingsTemplate();
    t.style |= WS_VISIBLE;
    dlg_ = ui::CreateDialogIndirectParam(nullptr, t, nullptr, SettingsProc, 0, &error);
    EXPECT_TRUE(dlg_) << error;
    ui::SetActiveWindow(dlg_);
    PumpDialog(dlg_);
    return dlg_;
  }
  // Looks in the dialog that dlg_ holds at the time of the call; handles taken earlier do not
  // carry over when a test replaces the dialog.
  HWND Item(int id) { return ui::GetDlgItem(dlg_, id); }
  // A test that opens a second dialog destroys the first and stores the new handle here, so that
  // TearDown cleans up the right one.
  HWND dlg_;
  // As a member it exists before SetUp and goes away after TearDown, so the windows are destroyed
  // while the desktop is still there.
  ui::testkit::Desktop desktop_;
};

TEST(DialogTemplates, DialogUnitsBecomePixelsByTheBaseUnits) {
  // The low word is the width (6) and the high word the height (13). A horizontal unit is a
  // quarter of the width, a vertical one an eighth of the height.
  EXPECT_EQ(ui::GetDialogBaseUnits(), MAKELPARAM(6, 13));
  struct Case {
    RECT du;
    RECT px;
  };
  // The third case shows that fractions are dropped: 7*6/4 = 10.5 gives 10 and 17*13/8 = 27.6
  // gives 27. The negative case divides evenly, so it checks the sign but not the rounding.
  const Case cases[] = {
      {{0, 0, 4, 8}, {0, 0, 6, 13}},
      {{10, 20, 60, 34}, {15, 32, 90, 55}},  // 10*6/4, 20*13/8, 60*6/4, 34*13/8
      {{7, 9, 37, 17}, {10, 14, 55, 27}},
      {{-4, -8, 0, 0}, {-6, -13, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::DialogRectToPixels(c.du), c.px);

  // An item lands where its dialog units say, in the client area.
  ui::DialogLayout layout;
  DialogTemplate t = SettingsTemplate();
  // An assertion, because the lines below index into the items. A caller that does not want the
  // reason for a refusal passes null for the error.
  ASSERT_TRUE(ui::LayOutDialog(t, &layout, nullptr));
  ASSERT_EQ(layout.items.size(), t.items.size());
  // Left 40*6/4 = 60, top 7*13/8 = 11.4 cut to 11, right 120*6/4 = 180, bottom 19*13/8 = 30.9 cut
  // to 30.
  EXPECT_EQ(layout.items[1].rect, (RECT{60, 11, 180, 30}));  // 40,7 80x12
  // 160*6/4 = 240 and 100*13/8 = 162.5 cut to 162. Caption and frame are not part of it.
  EXPECT_EQ(layout.client, (SIZE{240, 162}));
}

// Creates real dialogs rather than layouts, since the window's final place and its caption and
// frame count towards fitting the screen.
TEST(DialogTemplates, TheInstrumentsKeypadAndTabHelpSizesFitTheScreen) {
  struct Case {
    const char* name;
    int cx, cy;
    DWORD style;
    POINT placeAt;  // -1: centred by the template
    SIZE client;
  };
  // The client sizes follow from the base units with fractions dropped: 154 by 97 gives 231 by
  // 157, 183 by 215 gives 274 by 349, and 8 by 9 gives 12 by 14.
  const Case cases[] = {
      {"Enter Value", 154, 97, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER, {-1, -1}, {231, 157}},
      {"Enter Text", 183, 215, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER, {-1, -1}, {274, 349}},
      {"", 8, 9, WS_POPUP, {617, 416}, {12, 14}},
  };
  for (const Case& c : cases) {
    DialogTemplate t;
    t.style = c.style;
    t.cx = c.cx;
    t.cy = c.cy;
    t.caption = c.name;
    // One button as large as the template, so its client width must come out equal to the
    // dialog's.
    t.items = {{WC_BUTTON, "", 56912, BS_OWNERDRAW | WS_VISIBLE, 0, 0, 0, c.cx, c.cy}};
    std::string error;
    HWND dlg = ui::CreateDialogIndirectParam(nullptr, t, nullptr, nullptr, 0, &error);
    ASSERT_TRUE(dlg) << c.name << ": " << error;
    // A negative x means the DS_CENTER style has already placed the dialog. The small popup is
    // moved after creation and keeps its size: it has no frame, so it ends at 617+12 = 629 and
    // 416+14 = 430.
    if (c.placeAt.x >= 0)
      ui::SetWindowPos(dlg, nullptr, c.placeAt.x, c.placeAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // A client rectangle starts at 0,0, so right and bottom are its size. The window rectangle is
    // in screen coordinates and includes caption and frame.
    RECT client{}, window{};
    ui::GetClientRect(dlg, &client);
    ui::GetWindowRect(dlg, &window);
    EXPECT_EQ(client.right, c.client.cx) << c.name;
    EXPECT_EQ(client.bottom, c.client.cy) << c.name;
    EXPECT_GE(window.left, 0) << c.name;
    EXPECT_GE(window.top, 0) << c.name;
    // Right and bottom lie one past the last pixel, so being equal to the screen size still fits.
    EXPECT_LE(window.right, ui::kScreenWidth) << c.name;
    EXPECT_LE(window.bottom, ui::kScreenHeight) << c.name;
    RECT item{};
    ui::GetClientRect(ui::GetDlgItem(dlg, 56912), &item);
    EXPECT_EQ(item.right, c.client.cx) << c.name;  // the item fills the dialog
    ui::DestroyWindow(dlg);
  }
}

TEST(DialogTemplates, BadTemplatesAreRefusedOrClippedWithAClearReason) {
  struct Case {
    const char* what;
    DialogTemplate tpl;
    bool accepted;
    const char* reason;
  };
  // Builds a popup template around the given items. The default 100 by 50 units make a client area
  // of 150 by 81 pixels, which the clipping check below counts on.
  auto with = [](std::vector<DialogItemTemplate> items, int cx = 100, int cy = 50) {
    DialogTemplate t;
    t.style = WS_POPUP;
    t.cx = cx;
    t.cy = cy;
    t.items = std::move(items);
    return t;
  };
  // The last case is used again below as cases[8], so a case added before it shifts that index.
  const Case cases[] = {
      {"zero-sized dialog", with({}, 0, 50), false, "not positive"},
      {"negative dialog", with({}, 100, -5), false, "not positive"},
      {"huge dialog", with({}, 100000, 50), false, "beyond"},
      {"zero-sized item", with({{WC_BUTTON, "x", 1, 0, 0, 5, 5, 0, 10}}), false, "not positive"},
      {"negative item", with({{WC_BUTTON, "x", 1, 0, 0, 5, 5, 10, -3}}), false, "not positive"},
      {"unknown class", with({{"NoSuchControl", "x", 7, 0, 0, 5, 5, 10, 10}}), false,
       "no such control class"},
      {"item wholly outside", with({{WC_STATIC, "x", 1, 0, 0, 200, 5, 10, 10}}), false,
       "outside the dialog"},
      {"item far off", with({{WC_STATIC, "x", 1, 0, 0, -40000, 5, 10, 10}}), false, "beyond"},
      {"item partly outside", with({{WC_STATIC, "x", 1, 0, 0, 90, 40, 40, 40}}), true, ""},
  };
  for (const Case& c : cases) {
    ui::DialogLayout layout;
    std::string error;
    // Layout and creation must agree: what LayOutDialog refuses, CreateDialogIndirectParam must
    // refuse too, even when it gets no error string to fill. The reason is matched as a part of
    // the message, so the wording around it is free to change.
    EXPECT_EQ(ui::LayOutDialog(c.tpl, &layout, &error), c.accepted) << c.what;
    if (!c.accepted) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
      EXPECT_FALSE(ui::CreateDialogIndirectParam(nullptr, c.tpl, nullptr, nullptr, 0, nullptr))
          << c.what;
    }
  }
  // The partly outside item is clipped to the client area (150 x 81 pixels).
  ui::DialogLayout layout;
  // The item starts at 90*6/4 = 135 and 40*13/8 = 65. Its far corner, 130 by 80 units, would be at
  // 195 and 130 and is cut back to 150 and 81.
  ASSERT_TRUE(ui::LayOutDialog(cases[8].tpl, &layout, nullptr));
  EXPECT_EQ(layout.items[0].rect, (RECT{135, 65, 150, 81}));

  // Over-long texts are cut.
  DialogTemplate t = with({{WC_STATIC, std::string(10000, 'x'), 1, 0, 0, 0, 0, 10, 10}});
  t.caption = std::string(1000, 'c');
  // Length is no ground for refusal: the layout succeeds with shortened texts. It also has to
  // replace what the previous call left in the same layout object.
  ASSERT_TRUE(ui::LayOutDialog(t, &layout, nullptr));
  EXPECT_EQ(layout.caption.size(), ui::kMaxCaptionLength);
  EXPECT_EQ(layout.items[0].text.size(), ui::kMaxItemTextLength);
}

TEST_F(Dialogs, AButtonClickReachesTheParentAsACommand) {
  OpenSettings();
  // Drops what opening the dialog recorded, so that the click's own commands are left to check.
  g_commands.clear();
  desktop_.Click(CentreOf(Item(kBeep)));
  PumpDialog(dlg_);
  std::erase_if(g_commands, [](const Command& c) { return c.id != kBeep; });  // the edit's focus
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0].code, BN_CLICKED);
  EXPECT_EQ(ui::IsDlgButtonChecked(dlg_, kBeep), BST_CHECKED);  // an automatic check box
  // Pressed, dragged off and released outside: no click.
  g_commands.clear();
  RECT r{};
  ui::GetWindowRect(Item(kBeep), &r);
  // The button goes down on Beep and comes up 30 pixels beyond its lower right corner.
  desktop_.Drag(CentreOf(Item(kBeep)), POINT{r.right + 30, r.bottom + 30});
  PumpDialog(dlg_);
  // No filter by id here: Beep got the focus from the first click, so pressing it again brings no
  // focus notice from the edit.
  EXPECT_TRUE(g_commands.empty());
  // A click would have toggled the box back to unchecked.
  EXPECT_EQ(ui::IsDlgButtonChecked(dlg_, kBeep), BST_CHECKED);
}

TEST_F(Dialogs, TabMovesThroughTheTabStopsAndArrowsWithinTheGroup) {
  OpenSettings();
  EXPECT_EQ(ui::GetFocus(), Item(kNameEdit));  // the first tab stop
  // Slow is missing because it has no WS_TABSTOP; it is reached by the arrow keys. After Cancel,
  // the last stop, Tab wraps round to the edit.
  const std::vector<int> order{kFast, kBeep, kMode, IDOK, IDCANCEL, kNameEdit};
  for (int id : order) {
    Key(VK_TAB);
    PumpDialog(dlg_);
    EXPECT_EQ(ui::GetFocus(), Item(id)) << "Tab to " << id;
  }
  // Shift stays down across the whole Tab stroke. The focus is on the first stop at this point, so
  // going back wraps to the last one, Cancel.
  ui::input::Key(VK_SHIFT, true);
  Key(VK_TAB);
  ui::input::Key(VK_SHIFT, false);
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetFocus(), Item(IDCANCEL));  // Shift+Tab goes back

  // Down in the radio group moves on and checks the automatic radio button.
  ui::SetFocus(Item(kFast));
  Key(VK_DOWN);
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetFocus(), Item(kSlow));
  EXPECT_EQ(ui::IsDlgButtonChecked(dlg_, kSlow), BST_CHECKED);
  EXPECT_EQ(ui::IsDlgButtonChecked(dlg_, kFast), BST_UNCHECKED);
  // Slow is the last button before Beep's WS_GROUP, so the next Down returns to Fast instead of
  // leaving the group.
  Key(VK_DOWN);  // the group wraps round
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetFocus(), Item(kFast));

  // Alt plus a mnemonic: a button is pressed, a label focuses the control after it.
  g_commands.clear();
  // Beep has had the focus from Tab but has not been pressed, so it is still unchecked and one
  // press leaves it checked.
  ui::input::Key(VK_MENU, true);
  Key('B', 'b');
  ui::input::Key(VK_MENU, false);
  PumpDialog(dlg_);
  EXPECT_EQ(ui::IsDlgButtonChecked(dlg_, kBeep), BST_CHECKED);
  ui::input::Key(VK_MENU, true);
  Key('N', 'n');
  ui::input::Key(VK_MENU, false);
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetFocus(), Item(kNameEdit));
}

TEST_F(Dialogs, EnterAndEscapeEndAModalDialogWithOneAndTwo) {
  // act runs while the dialog is open, from inside the modal call; code is what that call must
  // then return.
  struct Case {
    const char* what;
    std::function<void(HWND)> act;
    INT_PTR code;
  };
  const Case cases[] = {
      {"Enter in the edit presses the default button", [](HWND) { Key(VK_RETURN, '\r'); }, IDOK},
      {"Escape is Cancel", [](HWND) { Key(VK_ESCAPE, 0x1B); }, IDCANCEL},
      {"Enter on Cancel presses Cancel",
       [](HWND d) {
         // Moves the focus off the edit, so that Return presses the focused Cancel and not the
         // default OK.
         ui::SetFocus(ui::GetDlgItem(d, IDCANCEL));
         Key(VK_RETURN, '\r');
       },
       IDCANCEL},
      {"the close box is Cancel", [](HWND d) { ui::PostMessage(d, WM_CLOSE, 0, 0); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    // The script has to be in place before the dialog opens, because DialogBoxIndirectParam does
    // not return until the dialog has ended. A fresh script for each case keeps Shown() down to
    // one caption.
    ui::testkit::DialogScript script;
    script.Then(c.act);
    EXPECT_EQ(ui::DialogBoxIndirectParam(nullptr, SettingsTemplate(), nullptr, SettingsProc, 0),
              c.code)
        << c.what;
    EXPECT_EQ(script.Shown(), std::vector<std::string>{"Settings"});
  }
  // A scripted end code; the owner is disabled while the dialog runs and enabled after it.
  ui::testkit::Recorder rec;
  HWND owner = rec.Create("owner", WS_POPUP | WS_VISIBLE);
  // Starts as true, so the test fails if the scripted step does not run.
  bool ownerEnabledDuring = true;
  ui::testkit::DialogScript script;
  script.Then([&](HWND d) {
    ownerEnabledDuring = ui::IsWindowEnabled(owner) != FALSE;
    // 42 belongs to no button, so it shows that the end code is passed through unchanged.
    ui::EndDialog(d, 42);
  });
  EXPECT_EQ(ui::DialogBoxIndirectParam(nullptr, SettingsTemplate(), owner, SettingsProc, 0), 42);
  EXPECT_FALSE(ownerEnabledDuring);
  EXPECT_TRUE(ui::IsWindowEnabled(owner));
  ui::DestroyWindow(owner);
}

// A click on the caption of a modeless dialog whose keyboard went to another window gives the
// keyboard back to the control that last had it: Escape then closes the dialog.
TEST_F(Dialogs, ACaptionClickGivesTheKeyboardBackAndEscapeIsCancel) {
  OpenSettings();
  ui::SetFocus(Item(kNameEdit));
  ui::testkit::Recorder rec;
  HWND view = rec.Create("view", WS_POPUP | WS_VISIBLE);
  // Lies to the right of and below the dialog, so neither covers the point where the other is
  // clicked.
  ui::SetWindowPos(view, HWND(), 420, 300, 100, 100, SWP_NOZORDER);
  const POINT onView = CentreOf(view);
  ui::input::MouseButton(onView, ui::input::Button::kLeft, true);
  ui::input::MouseButton(onView, ui::input::Button::kLeft, false);
  ui::SetFocus(view);
  PumpDialog(dlg_);
  // A precondition: had the keyboard stayed in the dialog, the focus check after the caption click
  // would prove nothing.
  ASSERT_EQ(ui::GetActiveWindow(), view);
  RECT r{};
  ui::GetWindowRect(dlg_, &r);
  // Halfway down the caption and near its left end, away from the close box on the right.
  const POINT caption{r.left + 30, r.top + ui::kCaptionHeight / 2};
  ui::input::MouseButton(caption, ui::input::Button::kLeft, true);
  ui::input::MouseButton(caption, ui::input::Button::kLeft, false);
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetFocus(), Item(kNameEdit));
  Key(VK_ESCAPE, 0x1B);
  PumpDialog(dlg_);
  EXPECT_TRUE(std::any_of(g_commands.begin(), g_commands.end(),
                          [](const Command& c) { return c.id == IDCANCEL; }));
  // A dialog with no control that takes the keyboard takes it itself.
  ui::DestroyWindow(dlg_);
  // Otherwise the IDCANCEL from the first dialog would satisfy the last check.
  g_commands.clear();
  DialogTemplate bare = SettingsTemplate();
  bare.style |= WS_VISIBLE;
  // Leaves the label alone, which does not take the keyboard.
  bare.items.resize(1);
  std::string error;
  dlg_ = ui::CreateDialogIndirectParam(nullptr, bare, nullptr, SettingsProc, 0, &error);
  ASSERT_TRUE(dlg_) << error;
  ui::SetActiveWindow(view);
  ui::SetFocus(view);
  PumpDialog(dlg_);
  // The point from the first dialog still hits the caption, since both come from the same template
  // with the same position, size and style.
  ui::input::MouseButton(caption, ui::input::Button::kLeft, true);
  ui::input::MouseButton(caption, ui::input::Button::kLeft, false);
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetFocus(), dlg_);
  Key(VK_ESCAPE, 0x1B);
  PumpDialog(dlg_);
  EXPECT_TRUE(std::any_of(g_commands.begin(), g_commands.end(),
                          [](const Command& c) { return c.id == IDCANCEL; }));
  ui::DestroyWindow(view);
}

// The program's own loop hands a key to the dialog window that holds its target: a control of a
// dialog of its own, not a dialog pane inside another window, nor a plain window.
TEST_F(Dialogs, TheDialogOfAKeysTargetIsTheDialogWindowThatHoldsIt) {
  OpenSettings();
  // A static control as a popup: a top-level window that is not a dialog.
  HWND frame = ui::CreateWindowEx(0, WC_STATIC, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                  HWND(), nullptr, nullptr, nullptr);
  std::string error;
  DialogTemplate paneTemplate = SettingsTemplate();
  // Replaces the popup style altogether, which makes the same template a pane inside the frame.
  paneTemplate.style = WS_CHILD | WS_VISIBLE;
  HWND pane = ui::CreateDialogIndirectParam(nullptr, paneTemplate, frame, nullptr, 0, &error);
  ASSERT_TRUE(pane) << error;
  struct Case {
    const char* name;
    HWND target;
    HWND dialog;
  };
  // The pane's edit gives null although it sits in a dialog: the pane is a child window, and the
  // top-level window that holds it is a plain one.
  const Case cases[] = {
      {"the dialog", dlg_, dlg_},
      {"a control of the dialog", Item(kNameEdit), dlg_},
      {"a control of a pane", ui::GetDlgItem(pane, kNameEdit), HWND()},
      {"a plain window", frame, HWND()},
      {"none", HWND(), HWND()},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::TopLevelDialogOf(c.target), c.dialog) << c.name;
  // Takes its child, the pane, with it; the Settings dialog is left to TearDown.
  ui::DestroyWindow(frame);
}

TEST_F(Dialogs, AnEditHonoursItsLimitSelectionAndReplace) {
  OpenSettings();
  HWND edit = Item(kNameEdit);
  ui::SendMessage(edit, EM_LIMITTEXT, 5, 0);
  g_commands.clear();
  ui::SetFocus(edit);
  // The key code of a letter is its upper-case ASCII value, while the character typed is the
  // lower-case one.
  for (char c : std::string("abcdefg")) Key(static_cast<UINT>(std::toupper(c)), static_cast<uint8_t>(c));
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetDlgItemTextString(dlg_, kNameEdit), "abcde");
  int maxText = 0, changes = 0;
  for (const Command& c : g_commands) {
    // Each comparison counts as 0 or 1, so the sums are the numbers of matching notifications.
    maxText += c.id == kNameEdit && c.code == EN_MAXTEXT;
    changes += c.id == kNameEdit && c.code == EN_CHANGE;
  }
  EXPECT_EQ(maxText, 2);  // f and g did not fit
  // One change for each letter that went in, a to e.
  EXPECT_EQ(changes, 5);

  // Select "bc" and replace it: what passes the limit is cut.
  ui::SendMessage(edit, EM_SETSEL, 1, 3);
  // The selection runs from the first position up to, but not including, the second: 1 to 3 covers
  // "bc".
  DWORD from = 0, to = 0;
  ui::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 1u);
  EXPECT_EQ(to, 3u);
  // Without "bc" three characters remain, which leaves room for two under the limit of 5: "XY"
  // goes in and "Z" is cut. The caret ends at 1 + 2 = 3.
  ui::SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("XYZ"));
  EXPECT_EQ(ui::GetDlgItemTextString(dlg_, kNameEdit), "aXYde");
  ui::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 3u);  // the caret after the insertion
  EXPECT_EQ(to, 3u);

  // Shift+Home selects back to the start; typing replaces the selection; Backspace deletes.
  ui::input::Key(VK_SHIFT, true);
  // The caret is at 3, so this selects "aXY". The typed q replaces it, giving "qde", and Backspace
  // removes the q again.
  Key(VK_HOME);
  ui::input::Key(VK_SHIFT, false);
  Key('Q', 'q');
  Key(VK_BACK, '\b');
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetDlgItemTextString(dlg_, kNameEdit), "de");

  // EM_SETSEL with -1 end selects to the end; read-only ignores typing but not EM_REPLACESEL.
  ui::SendMessage(edit, EM_SETSEL, 0, -1);
  ui::SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  // The end comes back as the length of "de", not as the -1 that was sent.
  EXPECT_EQ(to, 2u);
  ui::SendMessage(edit, EM_SETREADONLY, TRUE, 0);
  Key('Z', 'z');
  PumpDialog(dlg_);
  EXPECT_EQ(ui::GetDlgItemTextString(dlg_, kNameEdit), "de");
  // The ignored Z left the whole text selected, so "ok" replaces all of it.
  ui::SendMessage(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("ok"));
  EXPECT_EQ(ui::GetDlgItemTextString(dlg_, kNameEdit), "ok");
}

// These edits sit in a plain window and get their messages sent straight to them, so the test
// needs neither focus nor pumping.
TEST_F(Dialogs, EditKindsPasswordNumberAndMultiLine) {
  ui::testkit::Recorder rec;
  HWND parent = rec.Create("parent", WS_POPUP | WS_VISIBLE);
  HWND password = ui::CreateWindowEx(0, WC_EDIT, "", WS_CHILD | ES_PASSWORD, 0, 0, 60, 14, parent,
                                     ui::ChildId(1), nullptr, nullptr);
  EXPECT_EQ(ui::SendMessage(password, EM_GETPASSWORDCHAR, 0, 0), '*');
  HWND digits = ui::CreateWindowEx(0, WC_EDIT, "", WS_CHILD | ES_NUMBER, 0, 0, 60, 14, parent,
                                   ui::ChildId(2), nullptr, nullptr);
  // The letter between the digits is dropped without stopping the input after it.
  for (char c : std::string("1a2")) ui::SendMessage(digits, WM_CHAR, static_cast<uint8_t>(c), 0);
  EXPECT_EQ(ui::GetWindowTextString(digits), "12");
  HWND multi = ui::CreateWindowEx(0, WC_EDIT, "", WS_CHILD | ES_MULTILINE | ES_WANTRETURN, 0, 0,
                                  60, 40, parent, ui::ChildId(3), nullptr, nullptr);
  ui::SetWindowText(multi, "one\r\ntwo\r\nthree");
  EXPECT_EQ(ui::SendMessage(multi, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(ui::SendMessage(multi, EM_LINEINDEX, 2, 0), 10);
  // Takes a character position, not a line number: 10 lies in "three", which has 5 characters.
  EXPECT_EQ(ui::SendMessage(multi, EM_LINELENGTH, 10, 0), 5);
  EXPECT_EQ(ui::SendMessage(multi, EM_LINEFROMCHAR, 6, 0), 1);
  // An empty selection is the caret: here right behind "one", before its line break.
  ui::SendMessage(multi, EM_SETSEL, 3, 3);
  ui::SendMessage(multi, WM_CHAR, '\r', 0);  // Return breaks the line
  // A single Return character is stored as the pair "\r\n", which leaves an empty line between
  // "one" and "two".
  EXPECT_EQ(ui::GetWindowTextString(multi), "one\r\n\r\ntwo\r\nthree");
  ui::DestroyWindow(parent);
}

TEST_F(Dialogs, AComboDropListSelectsByClickAndByKeys) {
  OpenSettings();
  HWND combo = Item(kMode);
  g_commands.clear();
  desktop_.Click(CentreOf(combo));
  PumpDialog(dlg_);
  ASSERT_TRUE(ui::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  // The dropped list is a top-level window of its own and not a child of the combo, so it is found
  // by its class.
  HWND list = ui::FindWindow("ComboLBox", nullptr);
  ASSERT_TRUE(list);
  RECT r{};
  ui::GetWindowRect(list, &r);
  const int itemHeight = static_cast<int>(ui::SendMessage(combo, CB_GETITEMHEIGHT, 0, 0));
  // One pixel for the list's border, two whole rows, then half a row: the middle of the third
  // item.
  desktop_.Click(POINT{r.left + 10, r.top + 1 + 2 * itemHeight + itemHeight / 2});  // "Single"
  PumpDialog(dlg_);
  EXPECT_FALSE(ui::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_FALSE(ui::IsWindow(list));
  EXPECT_EQ(ui::SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(ui::GetWindowTextString(combo), "Single");
  std::vector<int> codes;
  for (const Command& c : g_commands)
    if (c.id == kMode) codes.push_back(c.code);
  // The order counts as much as the codes: the selection is reported before the list closes. The
  // filter above leaves out other controls' commands, such as the edit losing the focus.
  EXPECT_EQ(codes, (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK,
                                     CBN_CLOSEUP}));

  // Keys: Up moves the selection; F4 drops, Down and Enter pick; Escape closes unchanged; a
  // typed letter finds the item.
  ui::SetFocus(combo);
  Key(VK_UP);
  PumpDialog(dlg_);
  EXPECT_EQ(ui::SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  // Starts from item 1: Up in the open list goes to 0 and Return takes it.
  Key(VK_F4);
  Key(VK_UP);
  Key(VK_RETURN, '\r');
  PumpDialog(dlg_);
  EXPECT_EQ(ui::SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_FALSE(ui::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(ui::IsWindow(dlg_));  // Enter went to the list, not to the dialog's OK
  // Down moves to item 1 in the open list; Escape drops that move, so the selection is still 0.
  // The dialog must survive the Escape too, which would otherwise cancel it.
  Key(VK_F4);
  Key(VK_DOWN);
  Key(VK_ESCAPE, 0x1B);
  PumpDialog(dlg_);
  EXPECT_EQ(ui::SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(ui::IsWindow(dlg_));
  // "Single" is the one item that starts with S.
  Key('S', 's');
  PumpDialog(dlg_);
  EXPECT_EQ(ui::SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
  // A click outside the dropped list closes it unchanged.
  Key(VK_F4);
  PumpDialog(dlg_);
  // This point is outside the dialog as well as the list.
  desktop_.Click(POINT{5, 5});
  PumpDialog(dlg_);
  EXPECT_FALSE(ui::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(ui::SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
}

// Handler for a recorder window that acts as the parent. A value answers the message; nullopt
// leaves it to the default handling. The draw record is copied because the pointer in lParam is
// good only while the message is handled.
std::optional<LRESULT> RecordDrawItem(HWND, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_DRAWITEM) {
    g_drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
    return TRUE;
  }
  if (msg == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 20;
    return TRUE;
  }
  return std::nullopt;
}

TEST_F(Dialogs, OwnerDrawnControlsGetTheirDrawRecords) {
  ui::testkit::Recorder rec;
  // Set before the controls exist, because a control with fixed-height owner-drawn items asks its
  // parent for the height when it is created.
  rec.SetHandler(RecordDrawItem);
  HWND parent = rec.Create("parent", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(parent, nullptr, 0, 0, 200, 200, SWP_NOZORDER);
  HWND button = ui::CreateWindowEx(0, WC_BUTTON, "Key", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10,
                                   10, 30, 20, parent, ui::ChildId(77), nullptr, nullptr);
  HWND list = ui::CreateWindowEx(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED,
                                 50, 10, 100, 100, parent, ui::ChildId(78), nullptr, nullptr);
  ui::SendMessage(list, LB_ADDSTRING, 0, 0x1234);  // no strings: the value is the item's data
  ui::SendMessage(list, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(ui::SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 20);  // the parent measured it
  g_drawn.clear();
  ui::testkit::PumpUntilIdle();
  ASSERT_EQ(g_drawn.size(), 2u);
  // Sorts the two records by control type, so the test does not depend on which control paints
  // first.
  const DRAWITEMSTRUCT& b = g_drawn[0].CtlType == ODT_BUTTON ? g_drawn[0] : g_drawn[1];
  const DRAWITEMSTRUCT& l = g_drawn[0].CtlType == ODT_BUTTON ? g_drawn[1] : g_drawn[0];
  EXPECT_EQ(b.CtlID, 77u);
  EXPECT_EQ(b.hwndItem, button);
  // In the control's own coordinates: its position 10,10 in the parent does not show up here.
  EXPECT_EQ(b.rcItem, (RECT{0, 0, 30, 20}));
  EXPECT_NE(b.hDC, nullptr);
  EXPECT_EQ(b.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(b.itemState & ODS_SELECTED, 0u);
  EXPECT_EQ(l.CtlType, ODT_LISTBOX);
  EXPECT_EQ(l.itemID, 0u);
  EXPECT_EQ(l.itemData, 0x1234u);
  // The full width of the list by the 20 pixels that RecordDrawItem gave as the item height.
  EXPECT_EQ(l.rcItem, (RECT{0, 0, 100, 20}));
  EXPECT_NE(l.itemState & ODS_SELECTED, 0u);

  // An owner-drawn drop list: its parent measures it and draws the field with the selection.
  HWND combo = ui::CreateWindowEx(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST |
                                  CBS_OWNERDRAWFIXED, 10, 120, 100, 20, parent, ui::ChildId(79),
                                  nullptr, nullptr);
  EXPECT_EQ(ui::SendMessage(combo, CB_GETITEMHEIGHT, 0, 0), 20);
  ui::SendMessage(combo, CB_ADDSTRING, 0, 0x55);
  ui::SendMessage(combo, CB_SETCURSEL, 0, 0);
  g_drawn.clear();
  ui::testkit::PumpUntilIdle();
  // One record, since the button and the list were painted before and nothing has invalidated
  // them.
  ASSERT_EQ(g_drawn.size(), 1u);
  EXPECT_EQ(g_drawn[0].CtlType, ODT_COMBOBOX);
  EXPECT_EQ(g_drawn[0].CtlID, 79u);
  // Marks the combo's closed field, as opposed to a row in its dropped list.
  EXPECT_NE(g_drawn[0].itemState & ODS_COMBOBOXEDIT, 0u);
  EXPECT_EQ(g_drawn[0].itemData, 0x55u);

  // Pressed, the button is drawn selected.
  g_drawn.clear();
  // The parent is at 0,0 without a frame, so its coordinates are the screen's, and 20,20 lies
  // inside the button.
  ui::input::MouseButton(POINT{20, 20}, ui::input::Button::kLeft, true);
  ui::testkit::PumpUntilIdle();
  ASSERT_FALSE(g_drawn.empty());
  // The last record counts, as a press may draw the button more than once.
  EXPECT_NE(g_drawn.back().itemState & ODS_SELECTED, 0u);
  ui::input::MouseButton(POINT{20, 20}, ui::input::Button::kLeft, false);
  ui::testkit::PumpUntilIdle();
  ui::DestroyWindow(parent);
}

TEST_F(Dialogs, AListBoxKeepsItsItemsAndSelects) {
  ui::testkit::Recorder rec;
  HWND parent = rec.Create("parent", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(parent, nullptr, 0, 0, 200, 200, SWP_NOZORDER);
  HWND list = ui::CreateWindowEx(0, WC_LISTBOX, "", WS_CHILD | WS_VISIBLE | LBS_SORT | LBS_NOTIFY,
                                 10, 10, 100, 60, parent, ui::ChildId(9), nullptr, nullptr);
  for (const char* s : {"delta", "Alpha", "charlie", "bravo"})
    ui::SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  char text[16];
  ui::SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "bravo");  // sorted without regard to case
  // A start of -1 searches from the first item. The search takes a beginning and ignores case, so
  // "CH" finds "charlie" at 2; the exact search below needs the whole text.
  EXPECT_EQ(ui::SendMessage(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("CH")), 2);
  EXPECT_EQ(ui::SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("ch")), LB_ERR);
  // Four items have the indexes 0 to 3, so 9 is refused here and in the next call.
  EXPECT_EQ(ui::SendMessage(list, LB_SETCURSEL, 9, 0), LB_ERR);
  EXPECT_EQ(ui::SendMessage(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(text)), LB_ERR);
  rec.Clear();
  const int height = static_cast<int>(ui::SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  // The list starts at y 10, so this is two pixels into the third row.
  ui::input::MouseButton(POINT{20, 10 + height * 2 + 2}, ui::input::Button::kLeft, true);
  ui::input::MouseButton(POINT{20, 10 + height * 2 + 2}, ui::input::Button::kLeft, false);
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(ui::SendMessage(list, LB_GETCURSEL, 0, 0), 2);
  Key(VK_DOWN);
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(ui::SendMessage(list, LB_GETCURSEL, 0, 0), 3);
  int selChanges = 0;
  for (const auto& e : rec.Of(WM_COMMAND)) selChanges += HIWORD(e.wParam) == LBN_SELCHANGE;
  // One from the click and one from the Down key. LBS_NOTIFY makes the list report them.
  EXPECT_EQ(selChanges, 2);
  // Returns how many items are left. The deleted item was the selected one, so afterwards nothing
  // is selected.
  EXPECT_EQ(ui::SendMessage(list, LB_DELETESTRING, 3, 0), 3);
  EXPECT_EQ(ui::SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
  ui::DestroyWindow(parent);
}

// A control class of the program's own: it answers what its parent reflects back to it.
std::vector<UINT> g_reflected;
// The label's procedure from before it was subclassed; OwnStatic passes it what it does not answer
// itself.
WNDPROC g_staticProc = nullptr;
HBRUSH g_ownBrush = nullptr;
// A reflected message is the original number plus OCM__BASE, so taking the base off gives back the
// number the parent received. It is noted before it is answered, so the colour message counts as
// well.
LRESULT OwnStatic(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m >= OCM__BASE && m <= OCM__BASE + 0xFFFF) g_reflected.push_back(m - OCM__BASE);
  if (m == OCM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(g_ownBrush);
  return ui::CallWindowProc(g_staticProc, h, m, w, l);
}

TEST_F(Dialogs, WhatTheParentLeavesIsReflectedToTheControl) {
  ui::testkit::Recorder rec;  // answers everything with DefWindowProc
  HWND parent = rec.Create("parent", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(parent, nullptr, 0, 0, 100, 100, SWP_NOZORDER);
  // SS_NOTIFY is needed for the label to report clicks to its parent.
  HWND label = ui::CreateWindowEx(0, WC_STATIC, "Volts", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10,
                                  60, 16, parent, ui::ChildId(5), nullptr, nullptr);
  // Created before the label is subclassed, because OwnStatic hands it out as soon as the label
  // asks for its colours.
  g_ownBrush = ui::CreateSolidBrush(RGB(0, 128, 0));
  g_staticProc = ui::SubclassWindow(label, OwnStatic);
  g_reflected.clear();
  // Forces a repaint: the label asks its parent for colours, the parent leaves that to the default
  // handling, and the question comes back to the label.
  ui::InvalidateRect(label, nullptr, TRUE);
  ui::testkit::PumpUntilIdle();
  ui::input::MouseButton(POINT{20, 15}, ui::input::Button::kLeft, true);
  ui::input::MouseButton(POINT{20, 15}, ui::input::Button::kLeft, false);
  ui::testkit::PumpUntilIdle();
  EXPECT_NE(std::find(g_reflected.begin(), g_reflected.end(), WM_CTLCOLORSTATIC), g_reflected.end());
  EXPECT_NE(std::find(g_reflected.begin(), g_reflected.end(), WM_COMMAND), g_reflected.end());  // STN_CLICKED
  auto pixels = ui::CopyWindowPixels(label);
  ASSERT_TRUE(pixels);
  // Close to the right edge of the 60 pixel wide label, clear of the short text, so this is
  // background.
  EXPECT_EQ(pixels->GetPixel(58, 2), RGB(0, 128, 0));  // painted with the control's own brush
  // A parent that handles a message itself reflects nothing.
  rec.SetHandler([](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // Zero in the optional is still an answer, unlike nullopt, so the default handling that
    // reflects does not run.
    if (m == WM_CTLCOLORSTATIC) return 0;
    return std::nullopt;
  });
  g_reflected.clear();
  ui::InvalidateRect(label, nullptr, TRUE);
  ui::testkit::PumpUntilIdle();
  EXPECT_EQ(std::find(g_reflected.begin(), g_reflected.end(), WM_CTLCOLORSTATIC), g_reflected.end());
  ui::DestroyWindow(parent);
  // After the window is gone, since the label returns this brush whenever it paints.
  ui::DeleteObject(g_ownBrush);
}

// The Settings dialog as the headless presenter shows it. Its PNG bytes are golden (size and
// CRC-32); VANTOR_DUMP_DIALOG=<file> writes the PNG for a look.
constexpr size_t kGoldenSize = 3023;
// Both values cover the encoded file, so a change in the compression moves them just as a change
// in fonts, colours or layout does.
constexpr uLong kGoldenCrc = 905588603;

TEST_F(Dialogs, ADialogDrawnHeadlessIsGolden) {
  OpenSettings();
  ui::SetDlgItemText(dlg_, kNameEdit, "Scope 1");
  // Opening leaves the focus on the edit; moving it to OK fixes which control is drawn with the
  // focus.
  ui::SetFocus(Item(IDOK));
  PumpDialog(dlg_);
  std::string error;
  const std::vector<uint8_t> png = gfx::EncodePng(*ui::ComposeScreen(), &error);
  ASSERT_FALSE(png.empty()) << error;
  const uLong crc = crc32(0, png.data(), static_cast<uInt>(png.size()));
  // The file is written whether or not the golden values match.
  if (const char* dump = std::getenv("VANTOR_DUMP_DIALOG")) {
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(png.data(), 1, png.size(), f);
      std::fclose(f);
    }
  }
  EXPECT_EQ(png.size(), kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace dialog_test

namespace dialog_test {

// The pixels of a window's part of the composed screen.
std::vector<COLORREF> PixelsOf(HWND h) {
  // Pumps first so that pending paints are on the screen. The result carries no position, so two
  // windows of the same size at different places can be compared directly.
  ui::testkit::PumpUntilIdle();
  RECT r{};
  ui::GetWindowRect(h, &r);
  return ui::testkit::PixelsIn(*ui::ComposeWindows(), r);
}

// A button caption with a line break shows its two lines, as a multi-line button does, and no
// glyph for the break; a caption without one is drawn alike either way.
TEST(ButtonCaptions, ALineBreakMakesTwoLinesWhateverTheStyle) {
  ui::testkit::Recorder rec;
  HWND parent = rec.Create("parent", WS_POPUP | WS_VISIBLE);
  ui::SetWindowPos(parent, nullptr, 0, 0, 300, 100, SWP_NOZORDER);
  const DWORD kinds[] = {BS_PUSHBUTTON, BS_AUTOCHECKBOX};
  for (const DWORD kind : kinds) {
    for (const char* text : {"Add\nAnnotation", "Add Annotation"}) {
      // Both buttons share text, kind and size, and differ in the extra style and the x position
      // alone. At 10 and 150 with a width of 120 they do not overlap.
      auto make = [&](DWORD extra, int x) {
        return ui::CreateWindowEx(0, WC_BUTTON, text, WS_CHILD | WS_VISIBLE | kind | extra, x, 10,
                                  120, 30, parent, ui::ChildId(1), nullptr, nullptr);
      };
      HWND plain = make(0, 10);
      HWND multi = make(BS_MULTILINE, 150);
      EXPECT_EQ(PixelsOf(plain), PixelsOf(multi)) << text << " kind " << kind;
      // Removed before the next round, which puts its pair at the same two places.
      ui::DestroyWindow(plain);
      ui::DestroyWindow(multi);
    }
  }
  ui::DestroyWindow(parent);
}

// A drop-down combo's template height is its height with the list dropped: closed it is its field
// alone, and the controls below it stay uncovered; a combo asked smaller keeps its height.
TEST(ComboHeights, AClosedComboIsItsFieldAlone) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.cx = 200;
  t.cy = 100;
  // At its full 80 units the first combo would reach down to 85 and cover the edit, which starts
  // at 21. The second asks for 8 units, less than a dropped list needs.
  t.items = {{WC_COMBOBOX, "", 10, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 5, 5, 150, 80},
             {WC_COMBOBOX, "", 11, WS_VISIBLE | CBS_DROPDOWNLIST, 0, 5, 40, 150, 8},
             {WC_EDIT, "", 12, WS_VISIBLE | WS_BORDER, 0, 5, 21, 150, 14}};
  std::string error;
  HWND dlg = ui::CreateDialogIndirectParam(nullptr, t, nullptr, SettingsProc, 0, &error);
  ASSERT_TRUE(dlg) << error;
  auto rectOf = [dlg](int id) {
    RECT r{};
    ui::GetWindowRect(ui::GetDlgItem(dlg, id), &r);
    return r;
  };
  const RECT tall = rectOf(10), small = rectOf(11), below = rectOf(12);
  EXPECT_LE(tall.bottom, below.top);
  // The closed field must still be taller than one line of the dialog font.
  EXPECT_GT(tall.bottom - tall.top, gfx::GetFont(gfx::FontId::kDialog).height);
  // 8 units are 8*13/8 = 13 pixels, exactly what the template asked for.
  EXPECT_EQ(small.bottom - small.top, ui::DialogUnitsToPixelsY(8));
  ui::DestroyWindow(dlg);
}

}  // namespace dialog_test
