// The dialog framework: controls bound to records by their item ids, record changes from anywhere
// reaching the open dialogs, show states, the dialog manager's windows, placement, the text keypad,
// the text history and property sheets living inside a dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gui/alpha_pad.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/main_frame.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_prop_sheet.h"
#include "gui/scope_text_combo.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/clock.h"
#include "platform/os/registry.h"
#include "platform/ui/compositor.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/testkit/pixel_art.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace dialog_framework_test {

// Every record in these tests lives in this one group. A bound dialog item takes its id from
// BoundItemId(kGroup, id), so the same two numbers name both the record and the window item.
constexpr int32_t kGroup = 19;
// kProxied is the odd one out: it has a record but neither a template item nor a table row, so
// changes to it reach a control through TestDlg::GetControlForRecord.
constexpr int32_t kSwitch = 10, kFormat = 11, kSource = 12, kPress = 13, kProxied = 14, kName = 15,
                  kMode = 16;
constexpr int32_t kTestDialogId = 4242;
// Plain item ids outside the binding range. kFour is the last button of the radio group, after the
// literal 1001; kCaption and kProxy give controls whose record stays null.
constexpr int32_t kFour = 1002, kCaption = 1003, kProxy = 1004;

// A global because CountPress is a plain function with no fixture to write to. Framework::SetUp
// sets it back to 0, so the counts of one test do not leak into the next.
int g_presses = 0;
void CountPress(sControl*, uint32_t) { ++g_presses; }

// Item order matters here. WS_GROUP on "Zero" begins the radio group and WS_GROUP on "Caption"
// ends it, which leaves exactly Zero, Three and Four between them. An item put in the middle, or a
// lost WS_GROUP, would change what ButtonIds() returns. There is deliberately no IDCANCEL button,
// since one test needs its absence.
ui::DialogTemplate TestTemplate() {
  ui::DialogTemplate t;
  t.cx = 220;
  t.cy = 130;
  t.caption = "Test";
  const DWORD v = WS_VISIBLE | WS_TABSTOP;
  t.items = {
      {WC_BUTTON, "Switch", BoundItemId(kGroup, kSwitch), v | BS_AUTOCHECKBOX, 0, 5, 5, 60, 10},
      {WC_BUTTON, "Zero", BoundItemId(kGroup, kFormat), v | WS_GROUP | BS_AUTORADIOBUTTON, 0, 5,
       20, 50, 10},
      {WC_BUTTON, "Three", 1001, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 5, 32, 50, 10},
      {WC_BUTTON, "Four", kFour, WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 5, 44, 50, 10},
      {WC_STATIC, "Caption", kCaption, WS_VISIBLE | WS_GROUP, 0, 80, 5, 60, 8},
      {WC_COMBOBOX, "", BoundItemId(kGroup, kSource), v | CBS_DROPDOWNLIST, 0, 80, 20, 80, 60},
      {WC_BUTTON, "Press", BoundItemId(kGroup, kPress), v, 0, 80, 40, 40, 14},
      {WC_BUTTON, "Proxy", kProxy, v, 0, 80, 60, 40, 14},
      {WC_BUTTON, "Close", IDOK, v | BS_DEFPUSHBUTTON, 0, 5, 110, 40, 14},
      {WC_BUTTON, "Help", kHelpButtonId, v, 0, 60, 110, 40, 14},
      {WC_STATIC, "", BoundItemId(kGroup, kName), WS_VISIBLE, 0, 130, 5, 80, 8},
      {WC_STATIC, "", BoundItemId(kGroup, kMode), WS_VISIBLE, 0, 130, 20, 80, 8},
  };
  return t;
}

class TestDlg : public CScopeDlg {
 public:
  // The empty last row ends the table, leaving eight rows. The third column decides the help id:
  // the row of check has 1 and gets a help id made from its item id, while the row of press has 0
  // and gets help id 0.
  TestDlg() : CScopeDlg(kTestDialogId, HWND()) {
    SetTemplate(TestTemplate());
    const sDlgCtrlEntry rows[] = {{&check, BoundItemId(kGroup, kSwitch), 1},
                                  {&radio, BoundItemId(kGroup, kFormat), 1},
                                  {&title, kCaption, 0},
                                  {&combo, BoundItemId(kGroup, kSource), 1},
                                  {&press, BoundItemId(kGroup, kPress), 0},
                                  {&proxy, kProxy, 0},
                                  {&name, BoundItemId(kGroup, kName), 0},
                                  {&modeName, BoundItemId(kGroup, kMode), 0},
                                  {}};
    SetControlTable(rows);
  }
  // Logs the control of each update instead of acting on it, so a test can compare the exact
  // sequence. Tests clear the log just before the step they measure.
  void OnControlChanged(CScopeCtrl* changed) override { updates.push_back(changed); }
  // Gives a record without a table row a control to report its changes on. Returning null for
  // other records leaves them to the table's own bindings.
  CScopeCtrl* GetControlForRecord(sControl* record) override {
    return record == FindControl(kGroup, kProxied) ? &proxy : nullptr;
  }
  // The id is logged before the base class handles the press, so the log holds it even when that
  // press ends the dialog. The base call has to stay: the tests expect Close to end the dialog.
  void OnStdButton(CScopeButton* button, int32_t id) override {
    buttons.push_back(id);
    CScopeDlg::OnStdButton(button, id);
  }

  CScopeCheck check;
  CScopeRadio radio;
  CScopeTitle title;
  CScopeComboBox combo;
  CScopeButton press;
  CScopeButton proxy;
  CScopeTitle name{1};        // follows its text record
  CScopeTitle modeName{1};  // follows its multiple-choice record
  // Holds addresses of this dialog's own members, so entries stay valid for as long as the dialog
  // object does.
  std::vector<CScopeCtrl*> updates;
  std::vector<int32_t> buttons;
};

class Framework : public DialogTest {
 protected:
  // The records are installed before the dialog that binds to them is registered. The raw pointer
  // is taken before the move, because the unique_ptr is empty afterwards; from then on dlg_ is
  // only borrowed from the manager.
  void SetUp() override {
    DialogTest::SetUp();
    g_presses = 0;
    group_.AddChoice(kSwitch, {0, 1}, {"Off", "On"});
    // The values have gaps, so a button's position and its record value differ: positions 0, 1 and
    // 2 stand for 0, 3 and 4. A mix-up of the two shows in the tests.
    group_.AddChoice(kFormat, {0, 3, 4}, {"Hex", "Dec", "Bin"});
    source_ = group_.AddChoice(kSource, {0, 1, 2, 3}, {"Ch1", "Ch2", "Ch3", "Ch4"});
    group_.AddChoice(kMode, {0, 1}, {"normal", "peak detect"});
    group_.AddMomentary(kPress, CountPress);
    group_.AddChoice(kProxied, {0, 1});
    group_.AddText(kName, 32);
    group_.Install();
    auto made = std::make_unique<TestDlg>();
    dlg_ = made.get();
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(made)));
  }
  // The responder is set outside the fixture and would outlive the test, so it is removed before
  // the base class takes its part down.
  void TearDown() override {
    ui::SetDialogResponder(nullptr);
    DialogTest::TearDown();
  }
  // A result of 1 means the dialog was newly opened; an already open one gives 0, so this must be
  // called on a closed dialog. A failed ASSERT leaves this helper but not the calling test.
  void Open() {
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kTestDialogId, 0, cDlgMgr::kModeless, -1, 0), 1);
    ASSERT_TRUE(dlg_->IsOpen());
    Pump();
  }
  // SendMessage returns after the click has been handled; Pump then lets messages that were queued
  // by it run before the test looks at the result.
  static void Click(HWND w) {
    ui::SendMessage(w, BM_CLICK, 0, 0);
    Pump();
  }
  static int32_t V(int32_t id) { return TestGroup::ValueOf(FindControl(kGroup, id)); }

  TestGroup group_{kGroup};
  sControl* source_ = nullptr;
  TestDlg* dlg_ = nullptr;
};

TEST_F(Framework, ControlsBindByTheirItemIdsAndWriteTheirRecords) {
  // Value 2 is disallowed before the dialog opens, so the list the combo shows is already without
  // it.
  TestGroup::AllowedOf(source_)->Remove(2);
  Open();
  EXPECT_EQ(dlg_->check.GetControlRecord(), FindControl(kGroup, kSwitch));
  EXPECT_EQ(dlg_->radio.GetControlRecord(), FindControl(kGroup, kFormat));
  EXPECT_EQ(dlg_->title.GetControlRecord(), nullptr);  // outside the binding range
  EXPECT_EQ(dlg_->proxy.GetControlRecord(), nullptr);
  // The group has one bound id, on its first button; the two that follow are found from the
  // template and keep their plain ids.
  EXPECT_EQ(dlg_->radio.ButtonIds(),
            (std::vector<int32_t>{BoundItemId(kGroup, kFormat), 1001, kFour}));
  EXPECT_EQ(dlg_->combo.ListedValues(), (std::vector<int32_t>{0, 1, 3}));  // 2 is not allowed
  EXPECT_EQ(dlg_->check.HelpId(), BoundItemId(kGroup, kSwitch) + kHelpIdOffset);
  EXPECT_EQ(dlg_->press.HelpId(), 0);

  Click(dlg_->check.Hwnd());
  EXPECT_EQ(V(kSwitch), 1);
  EXPECT_TRUE(dlg_->check.IsChecked());
  Click(ui::GetDlgItem(dlg_->Hwnd(), kFour));
  // Button Four writes the value 4, while Selected() gives its position: 4 is the third of {0, 3,
  // 4}, hence 2.
  EXPECT_EQ(V(kFormat), 4);
  EXPECT_EQ(dlg_->radio.Selected(), 2);
  EXPECT_TRUE(dlg_->combo.Choose(3));
  EXPECT_EQ(V(kSource), 3);
  // A value missing from the list is refused and the record keeps the 3 chosen before.
  EXPECT_FALSE(dlg_->combo.Choose(2));
  EXPECT_EQ(V(kSource), 3);
  Click(dlg_->press.Hwnd());
  EXPECT_EQ(g_presses, 1);
  // Every press reaches the dialog's button handler; Close ends the dialog.
  Click(dlg_->proxy.Hwnd());
  Click(dlg_->StdButton(IDOK)->Hwnd());
  // The check box and radio clicks are absent from the log, as is the combo choice: just the three
  // push buttons come through OnStdButton, in the order pressed.
  EXPECT_EQ(dlg_->buttons,
            (std::vector<int32_t>{BoundItemId(kGroup, kPress), kProxy, IDOK}));
  EXPECT_FALSE(dlg_->IsOpen());
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kTestDialogId));
}

// A button whose caption holds a line break draws its two lines, as a multi-line one does, not
// the break as a glyph.
TEST_F(Framework, AButtonCaptionWithALineBreakDrawsTwoLines) {
  Open();
  dlg_->proxy.SetText("Add\nAnnotation");
  const HWND h = dlg_->proxy.Hwnd();
  // Pumps first so that pending painting is done, then composes the screen and cuts out the
  // button's rectangle. The handle is captured by value and stays the same for both pictures.
  auto pixels = [h] {
    Pump();
    RECT r{};
    ui::GetWindowRect(h, &r);
    return ui::testkit::PixelsIn(*ui::ComposeWindows(), r);
  };
  const std::vector<COLORREF> plain = pixels();
  // The reference picture comes from the same button with the multi-line style added, so text,
  // font and place are equal and any difference is due to how the line break is drawn. The
  // explicit InvalidateRect asks for a repaint, because changing the style bits does not by itself
  // redraw the window.
  ui::SetWindowLongPtr(h, GWL_STYLE, ui::GetWindowLongPtr(h, GWL_STYLE) | BS_MULTILINE);
  ui::InvalidateRect(h, nullptr, TRUE);
  EXPECT_EQ(plain, pixels());
}

TEST_F(Framework, TheStandardButtonsTheTemplateHoldsAreAttached) {
  Open();
  EXPECT_NE(dlg_->StdButton(IDOK), nullptr);
  EXPECT_NE(dlg_->StdButton(kHelpButtonId), nullptr);
  EXPECT_EQ(dlg_->StdButton(IDCANCEL), nullptr);  // not in the template
  // Escape (Cancel without a button of its own) still ends the dialog.
  ui::SendMessage(dlg_->Hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  // The command is sent with no control handle, as there is no such button, yet it still passes
  // through OnStdButton and is logged as IDCANCEL.
  EXPECT_FALSE(dlg_->IsOpen());
  EXPECT_EQ(dlg_->buttons, (std::vector<int32_t>{IDCANCEL}));
}

// An automatic check box or radio button changes its own mark on a click, before the record is
// asked. When the record refuses, the control has to be set back to the record's value; the test
// checks both the record and the mark.
TEST_F(Framework, AChoiceTheRecordRefusesIsNotShown) {
  TestGroup::AllowedOf(FindControl(kGroup, kSwitch))->Remove(1);
  TestGroup::AllowedOf(FindControl(kGroup, kFormat))->Remove(4);
  Open();
  Click(dlg_->check.Hwnd());
  EXPECT_EQ(V(kSwitch), 0);
  EXPECT_FALSE(dlg_->check.IsChecked());
  Click(ui::GetDlgItem(dlg_->Hwnd(), kFour));
  EXPECT_EQ(V(kFormat), 0);
  EXPECT_EQ(dlg_->radio.Selected(), 0);
}

TEST_F(Framework, ChangesFromAnywhereReachTheOpenDialog) {
  Open();
  dlg_->updates.clear();
  // On the dialog's thread, as the front panel changes a setting.
  UiSetControlById(kGroup, kFormat, 3);
  // Value 3 is the second of {0, 3, 4}, so position 1 is selected, and the change is reported
  // once, for the radio control alone.
  EXPECT_EQ(dlg_->radio.Selected(), 1);
  EXPECT_EQ(dlg_->updates, (std::vector<CScopeCtrl*>{&dlg_->radio}));

  // From a remote session's thread: the dialog follows once its thread handles the message.
  dlg_->updates.clear();
  auto helper = ui::testkit::RunOnHelper([] {
    sControlRequest r{};
    r.value.i = 4;
    SetControl(FindControl(kGroup, kFormat), &r);
  });
  // Joining first makes sure the record has been written. The dialog still shows position 1 at
  // that point because its own thread has not yet handled the message; Pump does that, and the
  // selection moves to 2.
  helper->Join();
  EXPECT_EQ(dlg_->radio.Selected(), 1);
  Pump();
  EXPECT_EQ(dlg_->radio.Selected(), 2);
  EXPECT_EQ(dlg_->updates, (std::vector<CScopeCtrl*>{&dlg_->radio}));

  // A record no table control shows reaches the control the dialog names for it.
  dlg_->updates.clear();
  UiSetControlById(kGroup, kProxied, 1);
  EXPECT_EQ(dlg_->updates, (std::vector<CScopeCtrl*>{&dlg_->proxy}));
  // A text record refreshes only: no update hook.
  dlg_->updates.clear();
  sControl* name = FindControl(kGroup, kName);
  // Writing into the text buffer tells nobody, so the change is announced by hand on the next
  // line. The limit of 32 matches the size given to AddText in SetUp and includes the ending zero.
  snprintf(GetTextBuffer(name), 32, "%s", "server.example");
  NotifyControlChanged(name);
  EXPECT_TRUE(dlg_->updates.empty());
  EXPECT_EQ(dlg_->name.GetText(), "server.example");
  // Captions that follow a choice show its name, capitalised.
  EXPECT_EQ(dlg_->modeName.GetText(), "Normal");
  UiSetControlById(kGroup, kMode, 1);
  EXPECT_EQ(dlg_->modeName.GetText(), "Peak detect");

  // A closed dialog hears nothing.
  g_pDlgMgr->CloseDialog(kTestDialogId, IDCANCEL);
  // Cleared after the close, so that whatever the closing itself logged is not counted as an
  // answer to the change below.
  dlg_->updates.clear();
  UiSetControlById(kGroup, kFormat, 0);
  EXPECT_TRUE(dlg_->updates.empty());
}

// State 0 hides and disables, 1 and 2 show the control greyed, and 3 and 7 show it enabled. Of the
// values tried, those with both low bits set are the enabled ones.
TEST_F(Framework, ShowStatesHideGreyAndEnable) {
  Open();
  struct Case {
    int32_t state;
    bool shown, enabled;
  };
  for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, false},
                       Case{3, true, true}, Case{7, true, true}}) {
    dlg_->radio.Show(c.state);
    // A radio control stands for several windows, so the state has to reach each button of the
    // group and not just the one that carries the bound id.
    for (int32_t id : dlg_->radio.ButtonIds()) {
      HWND b = ui::GetDlgItem(dlg_->Hwnd(), id);
      // Reads the button's own style bit. IsWindowVisible would also depend on the parent windows
      // and could not tell a hidden button from a hidden dialog.
      EXPECT_EQ((ui::GetWindowLongPtr(b, GWL_STYLE) & WS_VISIBLE) != 0, c.shown) << c.state;
      EXPECT_EQ(ui::IsWindowEnabled(b) != FALSE, c.enabled) << c.state;
    }
    EXPECT_EQ(dlg_->radio.IsEnabled(), c.enabled);
  }
  dlg_->SetAllControlsState(kShowHidden);
  for (const sDlgCtrlEntry& row : dlg_->ControlTable()) EXPECT_FALSE(row.control->IsVisible());
  // A state given while closed holds when the dialog opens again.
  g_pDlgMgr->CloseDialog(kTestDialogId, IDCANCEL);
  // There is no window to change at this moment, so the state must be stored in the control and
  // applied when the next Open() creates the window.
  dlg_->check.Show(kShowGreyed);
  Open();
  EXPECT_TRUE(dlg_->check.IsVisible());
  EXPECT_FALSE(dlg_->check.IsEnabled());
}

// The constructor has already set a table, so the one given here changes nothing and the size
// stays at the eight rows of TestDlg.
TEST_F(Framework, TheControlTableAndControlListsAreCopies) {
  CScopeTitle a, b;
  const sDlgCtrlEntry second[] = {{&a, 1, 0}, {}};
  dlg_->SetControlTable(second);  // a second table is ignored
  EXPECT_EQ(dlg_->ControlTable().size(), 8u);
  CScopeCtrl* list[] = {&a, &b, nullptr};
  const std::vector<CScopeCtrl*>& copy = dlg_->AddControlList(list);
  // Overwriting the caller's array shows that the returned list has its own storage. It holds the
  // two controls without the null that ends the array, and a null array gives an empty list.
  list[0] = nullptr;
  EXPECT_EQ(copy, (std::vector<CScopeCtrl*>{&a, &b}));
  EXPECT_TRUE(dlg_->AddControlList(nullptr).empty());
}

TEST_F(Framework, ModalDialogsRunTheirLoopAndAnIdIsRegisteredOnce) {
  // SetUp has registered a dialog with this id, so a second object with the same id is turned
  // down.
  EXPECT_FALSE(g_pDlgMgr->RegisterDialog(std::make_unique<TestDlg>()));
  // A modal OpenDialog does not return until the dialog ends. The responder presses OK from inside
  // that loop; without it the test would hang on the next line.
  ui::SetDialogResponder([](HWND dlg) { ui::SendMessage(ui::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0); });
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kTestDialogId, 0, cDlgMgr::kModal, -1, 0), IDOK);
  EXPECT_FALSE(dlg_->IsOpen());
  // The history takes the id on opening and the negated id on closing, here 4242 and then -4242.
  EXPECT_EQ(g_pDlgMgr->History(), (std::vector<int32_t>{kTestDialogId, -kTestDialogId}));
  // An open dialog is only brought to the front.
  Open();
  HWND first = dlg_->Hwnd();
  // The result 0 and the unchanged window handle together show that no second window was made.
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kTestDialogId, 0, cDlgMgr::kModeless, -1, 0), 0);
  EXPECT_EQ(dlg_->Hwnd(), first);
  EXPECT_EQ(g_pDlgMgr->GetOpenDialog(kTestDialogId), dlg_);
  EXPECT_EQ(g_pDlgMgr->GetOpenState(kTestDialogId), CDlgInterface::kStateModeless);
  g_pDlgMgr->CloseAllDialogs(IDCANCEL);
  EXPECT_EQ(g_pDlgMgr->GetOpenDialog(kTestDialogId), nullptr);
  // Closing takes the dialog out of the open ones but not out of the registry: GetDialog still
  // returns the same object, which can be opened again.
  EXPECT_EQ(g_pDlgMgr->GetDialog(kTestDialogId), dlg_);
}

TEST_F(Framework, DialogsOpenAtTheirRememberedPlaceOrTheDefault) {
  Open();
  RECT r = dlg_->GetDialogRect();
  EXPECT_EQ(r.left, CDlgInterface::kDefaultX);
  EXPECT_EQ(r.top, CDlgInterface::kDefaultY);
  const LONG width = r.right - r.left, height = r.bottom - r.top;
  // Growing takes signed amounts and leaves the top-left corner where it is: the width loses 10
  // and the height gains 20.
  dlg_->GrowDialog(-10, 20);
  r = dlg_->GetDialogRect();
  EXPECT_EQ(r.left, CDlgInterface::kDefaultX);
  EXPECT_EQ(r.right - r.left, width - 10);
  EXPECT_EQ(r.bottom - r.top, height + 20);
  // The place is remembered over a close and reopen, so the next opening starts at 30, 40.
  // ResetDialogPositions is called while the dialog is closed, and the opening after that is back
  // at the default.
  dlg_->MoveDialog(30, 40);
  g_pDlgMgr->CloseDialog(kTestDialogId, IDOK);
  Open();
  r = dlg_->GetDialogRect();
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  g_pDlgMgr->CloseDialog(kTestDialogId, IDOK);
  g_pDlgMgr->ResetDialogPositions();
  Open();
  EXPECT_EQ(dlg_->GetDialogRect().left, CDlgInterface::kDefaultX);
}

// ---- the text keypad

class Keypad : public DialogTest {
 protected:
  void TearDown() override {
    ui::SetDialogResponder(nullptr);
    DialogTest::TearDown();
  }
  // The keypad's answer: the field gets `typed`, then `button` is pressed.
  static void Answer(std::string typed, int button, std::string* seenPrompt = nullptr) {
    // The responder runs later, during AlphaPadEdit, when Answer has already returned. The text
    // and button are therefore captured by value, while seenPrompt is a plain pointer whose string
    // must still exist at that time.
    ui::SetDialogResponder([typed, button, seenPrompt](HWND dlg) {
      if (seenPrompt) *seenPrompt = ui::GetWindowTextString(dlg);
      ui::SetDlgItemText(dlg, kAlphaPadEntryId, typed.c_str());
      ui::SendMessage(ui::GetDlgItem(dlg, button), BM_CLICK, 0, 0);
    });
  }
};

TEST_F(Keypad, OkHandsTheEntryBackAndCancelChangesNothing) {
  char text[16] = "before";
  std::string prompt;
  Answer("hello world", IDOK, &prompt);
  // The size 6 counts the ending zero, so "hello world" is cut to five characters. The result is 1
  // for OK and 0 for Cancel.
  EXPECT_EQ(AlphaPadEdit(text, "Enter name", 6, "abc", 0, 0, kAlphaPadDialogId), 1);
  EXPECT_STREQ(text, "hello");  // at most five characters and the end
  EXPECT_EQ(prompt, "Enter name");

  Answer("other", IDCANCEL);
  EXPECT_EQ(AlphaPadEdit(text, nullptr, 16, "x", 0, 0, kAlphaPadDialogId), 0);
  EXPECT_STREQ(text, "hello");

  // The keypad starts with the caller's text and the default prompt.
  ui::SetDialogResponder([&prompt](HWND dlg) {
    // Joins the title and the entry field into one string. A null prompt yields the title "Enter
    // Text", and the field begins with the fourth argument, not with the old content of text.
    prompt = ui::GetWindowTextString(dlg) + "|" + ui::GetDlgItemTextString(dlg, kAlphaPadEntryId);
    ui::SendMessage(ui::GetDlgItem(dlg, IDOK), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(AlphaPadEdit(text, nullptr, 16, "start", 0, 0, kAlphaPadDialogId), 1);
  EXPECT_EQ(prompt, "Enter Text|start");
  EXPECT_STREQ(text, "start");
}

TEST_F(Keypad, WithoutAKeypadOrADestinationNothingIsEdited) {
  char text[8] = "keep";
  Answer("new", IDOK);
  EXPECT_EQ(AlphaPadEdit(nullptr, "p", 8, "", 0, 0, kAlphaPadDialogId), 0);
  EXPECT_EQ(AlphaPadEdit(nullptr, "p", 8, "", 0, 0, kHexAugPadDialogId), 0);
  // The pointer is set to null along with the delete, so the calls below find no manager instead
  // of a dangling one. Both pad ids must then return 0 and leave the text as "keep".
  delete g_pDlgMgr;
  g_pDlgMgr = nullptr;
  EXPECT_EQ(AlphaPadEdit(text, "p", 8, "", 0, 0, kAlphaPadDialogId), 0);
  EXPECT_EQ(AlphaPadEdit(text, "p", 8, "", 0, 0, kHexAugPadDialogId), 0);
  EXPECT_STREQ(text, "keep");
}

TEST_F(Keypad, TheKeypadOpensBesideTheCallersField) {
  auto* pad = dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId));
  ASSERT_NE(pad, nullptr);
  struct Case {
    RECT entry;
    bool right;  // opens to the field's right
  };
  // A field ending at x = 100 puts the keypad's left edge at 105. The other ends at 630, so the
  // keypad goes to its left, with its right edge at 500.
  for (const Case c : {Case{{10, 50, 100, 70}, true}, Case{{500, 50, 630, 70}, false}}) {
    pad->SetEntryRect(c.entry);
    RECT at{}, field{};
    // The positions are measured inside the responder because the keypad is closed by the time
    // AlphaPadEdit returns. The captures are references to locals of this round, and a new
    // responder is set in each round.
    ui::SetDialogResponder([&](HWND dlg) {
      ui::GetWindowRect(dlg, &at);
      ui::GetWindowRect(ui::GetDlgItem(dlg, kAlphaPadEntryId), &field);
      ui::SendMessage(ui::GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0);
    });
    char text[8] = "";
    AlphaPadEdit(text, "p", 8, "", 0, 0, kAlphaPadDialogId);
    if (c.right) {
      EXPECT_EQ(at.left, c.entry.right + 5);
      EXPECT_EQ(field.top, c.entry.top);
    } else {
      EXPECT_EQ(at.right, c.entry.left);
    }
    EXPECT_GE(at.top, 0);
    EXPECT_LE(at.bottom, ui::kScreenHeight);
  }
  // The pad object lasts longer than the loop, so it gets an empty rectangle back instead of
  // keeping the last field's place.
  pad->SetEntryRect(RECT{});
}

// ---- the text history

class TextHistory : public DialogTest {
 protected:
  vantor::testing::TempRoot root_;
};

TEST_F(TextHistory, KeepsTheMostRecentTextsInTheRegistry) {
  const char* key = "SOFTWARE\\Test\\history";
  CScopeTextCombo combo(5, key);
  // The newest text goes first, an equal older one stays where it is.
  for (const char* t : {"a", "b", "c", "d", "e", "f", "c"}) combo.AddText(t);
  // After a to f the five places hold f, e, d, c, b. Adding c again pushes b out at the end and
  // leaves the older c alone, so it appears twice.
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"c", "f", "e", "d", "c"}));
  CScopeTextCombo again(5, key);
  // Nothing was saved by hand in between, so equal lists show that AddText had already written the
  // history to the registry.
  again.LoadHistory();
  EXPECT_EQ(again.Texts(), combo.Texts());
  plat::reg::Key k;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, key, KEY_READ, &k), ERROR_SUCCESS);
  std::string last;
  // Registry values are named by position, with the last of five entries under "4". A value "5"
  // would mean the history had grown past its size.
  EXPECT_EQ(k.GetString("4", &last), ERROR_SUCCESS);
  EXPECT_EQ(last, "c");
  EXPECT_NE(k.GetString("5", &last), ERROR_SUCCESS);
}

// ---- property sheets inside a dialog

constexpr int32_t kSheetId = 4300, kHostId = 4301;
// Both pages write into this one list, so it shows the order between them and not just what each
// page heard.
std::vector<std::string> g_heard;

class TestPage : public CScopePropPage {
 public:
  // Both pages bind their check box to the same record, so a single change has to show on two
  // pages, including the one that is not in front.
  TestPage(int32_t id, CScopePropSheet* sheet) : CScopePropPage(id, sheet) {
    ui::DialogTemplate t;
    t.cx = 120;
    t.cy = 60;
    t.caption = "Not used";
    t.items = {{WC_BUTTON, "Switch", BoundItemId(kGroup, kSwitch),
                WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 5, 5, 60, 10}};
    SetTemplate(t);
    const sDlgCtrlEntry rows[] = {{&check, BoundItemId(kGroup, kSwitch), 0}, {}};
    SetControlTable(rows);
  }
  BOOL OnSetActive() override {
    g_heard.push_back("active " + std::to_string(DialogId()));
    return TRUE;
  }
  void OnControlChanged(CScopeCtrl* changed) override {
    // A null control means that everything may have changed, and is logged as "all" to tell it
    // from the update of a single control.
    g_heard.push_back("update " + std::to_string(DialogId()) + (changed ? " control" : " all"));
  }
  CScopeCheck check;
};

class TestSheet : public CScopePropSheet {
 public:
  // The pages are members, so the sheet receives pointers to objects that live exactly as long as
  // itself. Their order of adding sets the page index: 4311 is page 0.
  TestSheet() : CScopePropSheet(kSheetId, HWND(), "Sheet"), one(4311, this), two(4312, this) {
    AddPage(&one);
    AddPage(&two);
  }
  TestPage one, two;
};

class Host : public CScopeDlg {
 public:
  Host() : CScopeDlg(kHostId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 300;
    t.cy = 200;
    t.caption = "Host";
    t.items = {{WC_BUTTON, "Close", IDOK, WS_VISIBLE, 0, 5, 5, 40, 14}};
    SetTemplate(t);
  }
  // The sheet must already be registered, since its pointer is used at once. Parent and child mode
  // are set before ShowModeless creates the window, so that it is made as a child of this dialog.
  // The base class goes first, and the host does not own the sheet; the manager does.
  BOOL OnInitDialog() override {
    CScopeDlg::OnInitDialog();
    sheet = dynamic_cast<TestSheet*>(g_pDlgMgr->GetDialog(kSheetId));
    SetEmbeddedChild(true, sheet);
    sheet->SetParentWnd(Hwnd());
    sheet->SetChildMode(true);
    sheet->ShowModeless(HWND());
    return TRUE;
  }
  TestSheet* sheet = nullptr;
};

TEST_F(Framework, ASheetInsideADialogMakesEveryPageAndFollowsTheRecords) {
  g_pDlgMgr->RegisterDialog(std::make_unique<TestSheet>());
  g_pDlgMgr->RegisterDialog(std::make_unique<Host>());
  // Cleared after the registrations, so the list below holds just what opening the host causes.
  g_heard.clear();
  g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0);
  Pump();
  auto* host = dynamic_cast<Host*>(g_pDlgMgr->GetDialog(kHostId));
  TestSheet* sheet = host->sheet;
  ASSERT_TRUE(sheet && sheet->Hwnd());
  EXPECT_EQ(ui::GetParent(sheet->Hwnd()), host->Hwnd());
  // The first page as the sheet is made; then every page once, and the first current again.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"active 4311", "active 4311", "active 4312",
                                               "active 4311"}));
  EXPECT_TRUE(sheet->one.IsInitialised() && sheet->two.IsInitialised());
  EXPECT_EQ(sheet->ActivePageIndex(), 0);
  // An embedded sheet has no use for its own closing buttons: the windows may exist, but they must
  // not be visible.
  for (int32_t id : {IDOK, IDCANCEL, ID_APPLY_NOW})
    EXPECT_FALSE(ui::IsWindowVisible(ui::GetDlgItem(sheet->Hwnd(), id))) << id;

  // A wider caption widens the tab.
  RECT before{}, after{};
  ASSERT_TRUE(sheet->one.GetTabRect(&before));
  sheet->one.SetTabCaption("Find a much longer caption");
  ASSERT_TRUE(sheet->one.GetTabRect(&after));
  EXPECT_GT(after.right - after.left, before.right - before.left);

  // Record changes reach both pages, through the host and through the manager.
  UiSetControlById(kGroup, kSwitch, 1);
  EXPECT_TRUE(sheet->one.check.IsChecked());
  EXPECT_TRUE(sheet->two.check.IsChecked());
  g_heard.clear();
  // Called directly on the sheet with null, which passes it on to both pages in order, whichever
  // is in front.
  sheet->OnControlChanged(nullptr);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"update 4311 all", "update 4312 all"}));

  // Greying the pages also disables the tab control, while the controls on the pages stay visible.
  sheet->SetPagesState(kShowGreyed);
  EXPECT_FALSE(sheet->two.check.IsEnabled());
  EXPECT_TRUE(sheet->two.check.IsVisible());
  EXPECT_FALSE(ui::IsWindowEnabled(sheet->TabControl()));

  // Closing the host takes the sheet's window with it (windows are not kept when space is
  // optimised); opening again makes it anew.
  g_pDlgMgr->SetOptimizeSpace(true);
  g_pDlgMgr->CloseDialog(kHostId, IDOK);
  // Just the windows are gone. The sheet object still belongs to the manager, so the pointer
  // remains good and is used again after the reopening.
  EXPECT_FALSE(sheet->Hwnd());
  EXPECT_FALSE(sheet->one.Hwnd());
  g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0);
  EXPECT_TRUE(sheet->Hwnd());
  EXPECT_EQ(ui::GetParent(sheet->Hwnd()), host->Hwnd());
}

}  // namespace
}  // namespace dialog_test

namespace dialog_test {
namespace dialog_framework_test {

// A dialog that only has an id.
class IdOnlyDlg : public CScopeDlg {
 public:
  explicit IdOnlyDlg(int32_t id) : CScopeDlg(id, HWND()) {}
};

TEST(DialogRegistry, TheTwoHundredAndFirstDialogIsRefusedAndNamed) {
  // A manager of its own, so filling it to the limit does not touch the shared one.
  cDlgMgr mgr;
  constexpr int32_t kFirstId = 30000;
  // The main window's entry holds the first place.
  for (size_t i = 0; i + 1 < cDlgMgr::kRegistryCapacity; ++i)
    ASSERT_TRUE(mgr.RegisterDialog(std::make_unique<IdOnlyDlg>(kFirstId + static_cast<int32_t>(i))));
  ::testing::internal::CaptureStderr();
  // With a capacity of 200, the loop adds 199 dialogs, 30000 to 30198, beside the main window's
  // entry. The id 29999 is not in use, so the refusal comes from the full registry and not from a
  // duplicate id.
  EXPECT_FALSE(mgr.RegisterDialog(std::make_unique<IdOnlyDlg>(kFirstId - 1)));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("dialog 29999 not registered"), std::string::npos) << said;
  EXPECT_EQ(mgr.GetDialog(kFirstId - 1), nullptr);
  EXPECT_NE(mgr.GetDialog(kFirstId + 198), nullptr);
}

}  // namespace
}  // namespace dialog_test

namespace dialog_test {
namespace dialog_framework_test {

// The inactivity time-out on a virtual clock, with the test dialog registered.
class AutoClose : public Framework {
 protected:
  plat::clock::VirtualClock clock_;
  // Moves the virtual time and handles the messages that fall due, so a time-out of seconds is
  // tested without waiting.
  void Advance(uint64_t ms) { ui::testkit::AdvanceAndPump(clock_, ms); }
  // Opens the test dialog with this time-out and end code.
  void OpenTimed(int32_t seconds, int32_t endCode) {
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kTestDialogId, 0, cDlgMgr::kModeless, seconds, endCode), 1);
    Pump();
  }
};

TEST_F(AutoClose, ZeroStartsNoTimerAndFiveSecondsCloseWithTheAskedCode) {
  struct Case {
    int32_t seconds, endCode;
    bool closes;
    int32_t code;
  } cases[] = {{0, 2, false, 0}, {5, 2, true, IDCANCEL}, {5, 1, true, IDOK}, {5, 7, true, IDCANCEL}};
  for (const Case& c : cases) {
    OpenTimed(c.seconds, c.endCode);
    EXPECT_EQ(dlg_->IsAutoCloseRunning(), c.seconds > 0) << c.seconds;
    dlg_->buttons.clear();
    // The two steps meet the limit exactly: at 4999 ms the dialog is still open, and the last
    // millisecond makes the full 5000.
    Advance(4999);
    EXPECT_TRUE(dlg_->IsOpen());
    Advance(1);
    EXPECT_EQ(!dlg_->IsOpen(), c.closes) << c.seconds << "/" << c.endCode;
    if (c.closes) EXPECT_EQ(g_pDlgMgr->History().back(), -kTestDialogId);
    // The row with 0 seconds leaves the dialog open. It has to be closed here, or the next
    // OpenTimed would get 0 instead of 1 from OpenDialog.
    g_pDlgMgr->CloseAllDialogs(IDCANCEL);
    Pump();
  }
}

TEST_F(AutoClose, NothingClosesWhileMinimisedAndAClickRestartsTheTime) {
  OpenTimed(5, 2);
  // A global flag, put back to 0 below. The timer falls due at 5 s while it is set, and the dialog
  // is still open at 6 s.
  g_MainWindowMinimised = 1;
  Advance(6000);
  EXPECT_TRUE(dlg_->IsOpen());
  g_MainWindowMinimised = 0;
  Advance(3000);  // the timer kept running: its next turn comes at 10 s
  EXPECT_TRUE(dlg_->IsOpen());
  // The click comes at 9 s, so the close moves from 10 s to 14 s, which is what the steps of 4999
  // and 1 ms check.
  ui::SendMessage(dlg_->Hwnd(), WM_LBUTTONDOWN, 0, 0);  // a click: five seconds from now
  Advance(4999);
  EXPECT_TRUE(dlg_->IsOpen());
  Advance(1);
  EXPECT_FALSE(dlg_->IsOpen());
}

TEST_F(AutoClose, StoppingLeavesNoTimerAndWithoutAWindowOnlyTheValuesAreKept) {
  // The dialog has no window yet, so there is nothing to attach a timer to; the seconds and end
  // code are stored and can be read back.
  dlg_->SetAutoClose(7, 1);
  EXPECT_EQ(dlg_->AutoCloseSeconds(), 7);
  EXPECT_EQ(dlg_->AutoCloseEndCode(), 1);
  EXPECT_FALSE(dlg_->IsAutoCloseRunning());
  OpenTimed(7, 1);
  EXPECT_TRUE(dlg_->IsAutoCloseRunning());
  EXPECT_TRUE(dlg_->StopAutoClose());
  EXPECT_FALSE(dlg_->IsAutoCloseRunning());
  // Ten seconds is well past the seven asked for, so a timer left behind by StopAutoClose would
  // have closed the dialog.
  Advance(10000);
  EXPECT_TRUE(dlg_->IsOpen());
  // A timer killed behind its back: the next setting fails at the stop and keeps the old state.
  dlg_->RestartAutoClose();
  ASSERT_TRUE(ui::KillTimer(dlg_->Hwnd(), CDlgInterface::kAutoCloseTimerId));
  dlg_->SetAutoClose(9, 2);
  // The running flag still says true although the timer is gone. The failing KillTimer that
  // follows shows that the refused setting did not start a new one.
  EXPECT_TRUE(dlg_->IsAutoCloseRunning());
  EXPECT_FALSE(ui::KillTimer(dlg_->Hwnd(), CDlgInterface::kAutoCloseTimerId));
}

}  // namespace
}  // namespace dialog_test

namespace dialog_test {
namespace dialog_framework_test {

TEST(DialogTips, TextsAreCutAt79AndAnUnknownIdHasAnEmptyTip) {
  IdOnlyDlg dlg(4500);
  const std::string longText(100, 'x');
  sDlgTabEntry rows[3];
  rows[0].id = 7;
  std::strncpy(rows[0].text, "Seven", kToolTipTextMax);
  rows[1].id = 8;
  std::memset(rows[1].text, 'y', kToolTipTextMax);  // the longest a row holds
  dlg.SetToolTipTable(rows);
  EXPECT_EQ(dlg.ToolTipText(7), "Seven");
  EXPECT_EQ(dlg.ToolTipText(8).size(), kToolTipTextMax);
  EXPECT_EQ(dlg.ToolTipText(9), "");
  struct Case {
    int32_t id;
    const char* text;
    int32_t result;
  } cases[] = {{7, longText.c_str(), 1}, {9, "nine", 0}, {0, "zero", 0}, {7, nullptr, 0}};
  // The result is 1 for a known id with a text. An unknown id, id 0 and a null text each give 0.
  for (const Case& c : cases) EXPECT_EQ(dlg.SetToolTipText(c.id, c.text), c.result) << c.id;
  // The null text came after the long one in the cases, so this also shows that a refused call
  // leaves the earlier tip in place.
  EXPECT_EQ(dlg.ToolTipText(7), longText.substr(0, kToolTipTextMax));
  // A second table is ignored.
  sDlgTabEntry other[2];
  other[0].id = 9;
  std::strncpy(other[0].text, "Nine", kToolTipTextMax);
  dlg.SetToolTipTable(other);
  EXPECT_EQ(dlg.ToolTipText(9), "");
}

TEST(DialogPictures, TheTwentyFirstPictureItemIsRefusedAndNamed) {
  IdOnlyDlg dlg(4501);
  // The same null handle is registered again and again and accepted each time, so neither null nor
  // a repeat is refused; the number of items alone sets the limit.
  for (size_t i = 0; i < CDlgInterface::kPictureItemCapacity; ++i)
    ASSERT_TRUE(dlg.RegisterPictureItem(HWND()));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(dlg.RegisterPictureItem(HWND()));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("picture item not registered"),
            std::string::npos);
  EXPECT_EQ(dlg.PictureItems().size(), CDlgInterface::kPictureItemCapacity);
}

TEST_F(Framework, StandardButtonsCarryTheirHelpIdsAndTheRightmostEdgeSkipsExcludedAndDisabled) {
  Open();
  EXPECT_EQ(dlg_->StdButton(IDOK)->HelpId(), MakeHelpId(IDOK));
  EXPECT_EQ(dlg_->StdButton(kHelpButtonId)->HelpId(), MakeHelpId(kHelpButtonId));
  // A null list excludes nothing, so the result must equal the largest right edge among the
  // table's controls, all of which are enabled at this point.
  const int32_t all = dlg_->GetRightmostEdge(nullptr);
  int32_t widest = 0;
  for (const sDlgCtrlEntry& row : dlg_->ControlTable())
    widest = std::max<int32_t>(widest, row.control->GetRect().right);
  EXPECT_EQ(all, widest);
  // Several controls may share the rightmost edge. All of them have to be left out, or the result
  // would not drop. The null added at the end closes the list for GetRightmostEdge.
  std::vector<CScopeCtrl*> reaching;  // the controls that reach the edge
  for (const sDlgCtrlEntry& row : dlg_->ControlTable())
    if (row.control->GetRect().right == widest) reaching.push_back(row.control);
  reaching.push_back(nullptr);
  const int32_t without = dlg_->GetRightmostEdge(reaching.data());
  EXPECT_LT(without, all);
  for (CScopeCtrl* c : reaching)
    if (c) c->Show(kShowGreyed);  // disabled
  // With nothing excluded but the same controls greyed, the edge is the same as when they were
  // excluded, so the two ways of leaving a control out agree.
  EXPECT_EQ(dlg_->GetRightmostEdge(nullptr), without);
}

// Top-left and bottom-right are the corners that count. In the last case a strip 10 wide and 5
// high is still on the screen, but the top-left corner lies to the left of it and the bottom-right
// below it, so the place is dropped.
TEST_F(Framework, ARememberedPlaceNeedsOneCornerOnTheScreen) {
  Open();
  const RECT r = dlg_->GetDialogRect();
  const LONG w = r.right - r.left, h = r.bottom - r.top;
  struct Case {
    LONG x, y;
    bool kept;
  } cases[] = {
      {200, 150, true},                                        // wholly on the screen
      {600, 400, true},                                        // top-left corner on it
      {-w + 10, -h + 10, true},                                // bottom-right corner on it
      {-w - 5, 100, false},                                    // off to the left
      {700, 100, false},                                       // off to the right
      {-w + 10, ui::kScreenHeight - 5, false},                 // neither corner on it
  };
  for (const Case& c : cases) {
    // The move itself is not limited; the place is judged when the dialog opens again. Each round
    // ends with the dialog open, ready for the next move.
    dlg_->MoveDialog(c.x, c.y);
    g_pDlgMgr->CloseDialog(kTestDialogId, IDCANCEL);
    Pump();
    Open();
    const RECT now = dlg_->GetDialogRect();
    EXPECT_EQ(now.left, c.kept ? c.x : CDlgInterface::kDefaultX) << c.x << "," << c.y;
    EXPECT_EQ(now.top, c.kept ? c.y : CDlgInterface::kDefaultY) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace dialog_test
