// The text controls on a test dialog with test records: the text window (styles, log caret,
// state that follows the text, clicks and the pointer), the keypad's entry field (keys delivered
// to it alone), the text combo's registry history, the caption that follows a setting and the
// group box's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/scope_controls.h"
#include "gui/scope_dlg.h"
#include "gui/scope_keypad_text.h"
#include "gui/scope_palette_dc.h"
#include "gui/scope_text_combo.h"
#include "gui/scope_text_window.h"
#include "gui/scope_view.h"
#include "gui/scope_wnd.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/cursor.h"
#include "platform/ui/gfx_canvas.h"
#include "platform/ui/gfx_surface.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard_layout.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/control_host.h"
#include "platform/ui/vkeys.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace text_controls_test {

// The record group of the test. BoundItemId(kGroup, n) gives a dialog item the id that ties it to
// record n, so these numbers must agree with the records that the fixture adds in SetUp.
constexpr int32_t kGroup = 19;
constexpr int32_t kHostId = 4322;
// Shared by the dialog's combo and the registry helpers below, so a test can prepare the history
// before the dialog opens and read it back afterwards.
constexpr const char* kHistoryKey = "SOFTWARE\\Vantor\\Tests\\TextHistory";
// Items of the test dialog.
constexpr int32_t kLogId = BoundItemId(kGroup, 1);      // a log window over the text record 1
constexpr int32_t kFieldId = BoundItemId(kGroup, 2);    // a field over text record 2 (0x4)
constexpr int32_t kComboId = BoundItemId(kGroup, 3);    // a text combo over text record 3
constexpr int32_t kChoiceTitleId = BoundItemId(kGroup, 4);
constexpr int32_t kValueTitleId = BoundItemId(kGroup, 5);
// The ids from here on are plain numbers outside the bound range, so these items have no record
// behind them.
constexpr int32_t kLooseTitleId = 1410;
constexpr int32_t kGroupBoxId = 1411;
constexpr int32_t kKeypadId = 1412;
constexpr int32_t kOtherEditId = 1413;
constexpr int32_t kKnobId = 1414;

struct sKeyEvent {
  char kind;  // 'd' key down, 'u' key up, 'c' character
  uint32_t key;
  // EXPECT_EQ on vectors of key events compares their elements with this.
  bool operator==(const sKeyEvent& o) const { return kind == o.kind && key == o.key; }
};

// The dialog under test. It holds the controls as public members so that tests can call them
// directly, and its overridden hooks note what the controls report, in the order in which it
// arrives.
class TextHost : public CScopeDlg {
 public:
  TextHost() : CScopeDlg(kHostId, HWND()), log(CScopeTextWindow::kScrollVertical, CScopeTextWindow::kOptionLog),
               field(CScopeTextWindow::kScrollNone, CScopeTextWindow::kOptionFollowText),
               combo(5, kHistoryKey), choiceTitle(1), valueTitle(1), looseTitle(1) {
    ui::DialogTemplate t;
    t.cx = 300;
    t.cy = 200;
    t.caption = "Texts";
    // The combo starts as CBS_DROPDOWN with CBS_SORT, styles that the control has to replace when
    // it is attached; the history test checks that it did.
    t.items = {
        {WC_EDIT, "", kLogId, WS_VISIBLE | ES_AUTOHSCROLL, 0, 5, 5, 120, 40},
        {WC_EDIT, "", kFieldId, WS_VISIBLE, 0, 5, 50, 120, 12},
        {WC_COMBOBOX, "", kComboId, WS_VISIBLE | CBS_DROPDOWN | CBS_SORT, 0, 5, 70, 120, 80},
        {WC_STATIC, "choice", kChoiceTitleId, WS_VISIBLE, 0, 140, 5, 60, 10},
        {WC_STATIC, "value", kValueTitleId, WS_VISIBLE, 0, 140, 30, 60, 10},
        {WC_STATIC, "Own caption", kLooseTitleId, WS_VISIBLE, 0, 140, 45, 60, 10},
        {WC_BUTTON, "Box", kGroupBoxId, WS_VISIBLE | BS_GROUPBOX, 0, 140, 60, 100, 40},
        {WC_EDIT, "", kKeypadId, WS_VISIBLE, 0, 140, 110, 100, 12},
        {WC_EDIT, "", kOtherEditId, WS_VISIBLE, 0, 140, 130, 100, 12},
        {WC_STATIC, "", kKnobId, WS_VISIBLE, 0, 140, 150, 40, 12},
    };
    SetTemplate(t);
    // Ties the member controls to their items and closes with an empty row. kOtherEditId has no
    // row, so it stays a plain edit that the keypad test can use as a bystander.
    const sDlgCtrlEntry rows[] = {{&log, kLogId, 0},
                                  {&field, kFieldId, 0},
                                  {&combo, kComboId, 0},
                                  {&choiceTitle, kChoiceTitleId, 0},
                                  {&valueTitle, kValueTitleId, 0},
                                  {&looseTitle, kLooseTitleId, 0},
                                  {&box, kGroupBoxId, 0},
                                  {&keypad, kKeypadId, 0},
                                  {&knob, kKnobId, 0},
                                  {}};
    SetControlTable(rows);
  }
  BOOL OnInitDialog() override {
    CScopeDlg::OnInitDialog();
    InitControls();
    return TRUE;
  }
  void OnControlClicked(CScopeCtrl* c) override { clicked.push_back(c); }
  void OnTextComboClicked(CScopeCtrl* c) override { comboClicks.push_back(c); }
  void OnTextComboChanged(CScopeCtrl* c) override { comboChanges.push_back(c); }
  // The return value decides the character's fate: the key itself lets it into the field, 0 keeps
  // it out. It is noted either way.
  int32_t OnKeypadChar(CScopeCtrl*, uint32_t key, uint32_t, uint32_t) override {
    keys.push_back({'c', key});
    return passChars ? static_cast<int32_t>(key) : 0;
  }
  // Key-down and key-up are noted and passed on whatever passChars says; that switch concerns
  // characters alone.
  int32_t OnKeypadKey(CScopeCtrl*, uint32_t key, uint32_t, uint32_t, int32_t down) override {
    keys.push_back({down ? 'd' : 'u', key});
    return static_cast<int32_t>(key);
  }

  CScopeTextWindow log, field;
  CScopeTextCombo combo;
  CScopeTitle choiceTitle, valueTitle, looseTitle;
  CScopeGroupTitle box;
  CScopeKeypadText keypad;
  KnobTitle knob;
  std::vector<CScopeCtrl*> clicked, comboClicks, comboChanges;
  std::vector<sKeyEvent> keys;
  bool passChars = true;
};

// Supplies records 1 to 5 of the group and opens the dialog on request. Opening is left to the
// tests because many of them first set a record's text or the stored history, which the controls
// read when the dialog opens.
class TextControls : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    logText_ = group_.AddText(1, 64);
    fieldText_ = group_.AddText(2, 16);
    comboText_ = group_.AddText(3, 64);
    choice_ = group_.AddChoice(4, {0, 1, 2}, {"normal", "peak detect", "average"});
    value_ = group_.AddContinuous(5, 0, 100, 7, 0);
    group_.Install();
  }
  // The dialog is closed, and the messages from closing it are run, before the base class takes
  // its parts down. Tests that did not call Open have nothing to close.
  void TearDown() override {
    if (dlg_) g_pDlgMgr->CloseDialog(kHostId, IDCANCEL);
    Pump();
    DialogTest::TearDown();
  }
  TextHost* Open() {
    auto host = std::make_unique<TextHost>();
    // Kept before the move into the manager, which owns the dialog from then on; dlg_ is valid as
    // long as the manager keeps it.
    dlg_ = host.get();
    EXPECT_TRUE(g_pDlgMgr->RegisterDialog(std::move(host)));
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kHostId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
    return dlg_;
  }
  static std::string Text(HWND h) { return ui::GetWindowTextString(h); }
  // Writes the record's buffer and nothing else, cutting the text to maxLength - 1 characters and
  // a terminator. A window that is already open shows the new text after UpdateFromRecord.
  static void SetRecordText(sControl* c, const char* text) {
    std::snprintf(GetTextBuffer(c), static_cast<size_t>(c->value->text.maxLength), "%s", text);
  }
  static POINT ScreenCentre(HWND h) {
    RECT r{};
    ui::GetWindowRect(h, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Gives the caret's position, or -1 when some text is selected, so a selection that merely ends
  // at the right place does not pass as a caret.
  static LRESULT CaretEnd(HWND h) {
    DWORD from = 0, to = 0;
    ui::SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return from == to ? static_cast<LRESULT>(to) : -1;
  }

  vantor::testing::TempRoot root_;
  TestGroup group_{kGroup};
  sControl* logText_ = nullptr;
  sControl* fieldText_ = nullptr;
  sControl* comboText_ = nullptr;
  sControl* choice_ = nullptr;
  sControl* value_ = nullptr;
  TextHost* dlg_ = nullptr;
};

// ---- text window

TEST(TextWindowStyles, OptionsAndScrollModesSetTheStylesAndColours) {
  // In the scroll mode 1 asks for the vertical bar, 2 for the horizontal one and 3 for both; 7
  // gives none. Option 0x1 takes the default colour and makes the window unclickable, 0x2 adds the
  // password style, and 0x4 looks like no option here.
  struct Case {
    int32_t scroll, options;
    // Bits that must be present and bits that must be gone; a style in neither mask is not
    // checked.
    DWORD set, clear;
    int32_t back;
    bool clickable;
  } cases[] = {
      {0, 0, ES_MULTILINE | ES_READONLY, WS_VSCROLL | WS_HSCROLL | ES_PASSWORD | ES_AUTOHSCROLL, 19, true},
      {1, 0x1, ES_MULTILINE | ES_READONLY | WS_VSCROLL, WS_HSCROLL | ES_PASSWORD, kDefaultBackColour, false},
      {2, 0x2, ES_MULTILINE | ES_READONLY | ES_PASSWORD | WS_HSCROLL, WS_VSCROLL, 19, true},
      {3, 0x4, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_HSCROLL, ES_PASSWORD, 19, true},
      {7, 0x3, ES_MULTILINE | ES_READONLY | ES_PASSWORD, WS_VSCROLL | WS_HSCROLL, kDefaultBackColour, false},
  };
  for (const Case& c : cases) {
    ui::testkit::ControlHost host;
    // The edit starts with horizontal scrolling styles, so the rows that expect them cleared prove
    // that attaching the control removes them and does not just leave them unset.
    host.Make(WC_EDIT, ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL, RECT{0, 0, 100, 40}, 1401);
    CScopeTextWindow w(c.scroll, c.options);
    w.Subclass(host.Parent(), 1401);
    const auto style = static_cast<DWORD>(ui::GetWindowLongPtr(w.Hwnd(), GWL_STYLE));
    EXPECT_EQ(style & c.set, c.set) << c.scroll << " " << c.options;
    EXPECT_EQ(style & c.clear, 0u) << c.scroll << " " << c.options;
    EXPECT_EQ(w.GetBkColor(), c.back) << c.options;
    EXPECT_EQ(w.GetBrushColor(), c.back) << c.options;
    EXPECT_EQ(w.IsClickable(), c.clickable) << c.options;
    w.Unsubclass();
  }
}

// Each change to the text, whether from the record, an appended line or a replaced one, has to
// leave the caret behind the last character with nothing selected.
TEST_F(TextControls, ALogWindowKeepsTheCaretAtTheEnd) {
  SetRecordText(logText_, "first");
  TextHost* d = Open();
  HWND log = d->log.Hwnd();
  EXPECT_EQ(Text(log), "first");
  EXPECT_EQ(CaretEnd(log), 5);
  d->log.AppendLine("second");
  // AppendLine puts the line break after its text and none before it, so "second" joins the
  // unfinished "first".
  EXPECT_EQ(Text(log), "firstsecond\r\n");
  EXPECT_EQ(CaretEnd(log), static_cast<LRESULT>(Text(log).size()));
  d->log.AppendLine("third");
  d->log.ReplaceLine(0, "one");
  EXPECT_EQ(Text(log), "one\r\nthird\r\n");
  EXPECT_EQ(CaretEnd(log), static_cast<LRESULT>(Text(log).size()));
  SetRecordText(logText_, "again");
  d->log.UpdateFromRecord();
  EXPECT_EQ(CaretEnd(log), 5);
  // A line longer than the window holds is cut at its limit.
  d->log.Clear();
  d->log.AppendLine(std::string(CScopeTextWindow::kTextLimit + 50, 'x'));
  // The size counts line breaks too, so the 50 extra characters and the break that AppendLine adds
  // are all beyond the limit.
  EXPECT_EQ(Text(log).size(), CScopeTextWindow::kTextLimit);
}

TEST_F(TextControls, AFieldThatFollowsItsTextTurnsGreyWhenEmpty) {
  TextHost* d = Open();
  // Empty at the start: colour 41, shown but disabled.
  EXPECT_EQ(d->field.GetBkColor(), 41);
  EXPECT_EQ(d->field.GetBrushColor(), 41);
  // State 2 is the shown but disabled one; it goes with colour 41, while a field with text has
  // colour 19 and kShowLive.
  EXPECT_EQ(d->field.ShowState(), 2);
  EXPECT_FALSE(d->field.IsEnabled());
  SetRecordText(fieldText_, "host");
  // Changing the record's buffer alone tells the field nothing; this call brings in the text and,
  // with it, the colour and the state.
  d->field.UpdateFromRecord();
  EXPECT_EQ(Text(d->field.Hwnd()), "host");
  EXPECT_EQ(d->field.GetBkColor(), 19);
  EXPECT_EQ(d->field.ShowState(), kShowLive);
  EXPECT_TRUE(d->field.IsEnabled());
  // Emptying the window directly runs the same change of state as an empty record does.
  d->field.Clear();
  EXPECT_EQ(d->field.ShowState(), 2);
  // A hidden field stays hidden whatever its text.
  d->field.Show(kShowHidden);
  SetRecordText(fieldText_, "back");
  d->field.UpdateFromRecord();
  // Without this rule, new text would move the field to kShowLive and bring back something the
  // dialog had hidden.
  EXPECT_EQ(d->field.ShowState(), kShowHidden);
  EXPECT_FALSE(d->field.IsVisible());
}

TEST_F(TextControls, AClickableFieldTellsItsDialogAndSwallowsTheRest) {
  SetRecordText(fieldText_, "abc");
  TextHost* d = Open();
  HWND field = d->field.Hwnd();
  HWND log = d->log.Hwnd();
  ui::SendMessage(field, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  ui::SendMessage(log, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  // Both windows got the same button press, but a log window is not clickable, so just the field
  // is reported.
  EXPECT_EQ(d->clicked, std::vector<CScopeCtrl*>{&d->field});
  for (UINT msg : {WM_LBUTTONDBLCLK, WM_RBUTTONUP}) ui::SendMessage(field, msg, 0, MAKELPARAM(3, 3));
  // Read-only is lifted first, because a read-only edit refuses typing by itself. The text staying
  // "abc" then shows that the control swallowed the character.
  ui::SendMessage(field, EM_SETREADONLY, FALSE, 0);
  ui::SendMessage(field, WM_CHAR, 'z', 1);
  EXPECT_EQ(Text(field), "abc");
  // Still the one click from the left button: the double click and the right button did not report
  // another.
  EXPECT_EQ(d->clicked.size(), 1u);
}

// The field takes the capture when the pointer enters so that it also receives moves outside its
// rectangle. That is how it notices the pointer leaving and gives back the capture and the arrow.
TEST_F(TextControls, ThePointerOverAClickableFieldTakesTheHandAndTheCapture) {
  SetRecordText(fieldText_, "abc");
  TextHost* d = Open();
  HWND field = d->field.Hwnd();
  const POINT centre = ScreenCentre(field);
  ui::input::MouseMove(centre);
  Pump();
  EXPECT_EQ(ui::GetCapture(), field);
  EXPECT_EQ(ui::CurrentCursor().shape, CursorKind::kHand);
  EXPECT_EQ(ui::LoadCursor(nullptr, MAKEINTRESOURCE(kValueFieldCursorId)), ui::GetCursor());
  RECT r{};
  ui::GetWindowRect(field, &r);
  // 40 pixels beyond the corner, so the point is clearly outside the field.
  ui::input::MouseMove(POINT{r.right + 40, r.bottom + 40});
  Pump();
  EXPECT_NE(ui::GetCapture(), field);
  EXPECT_EQ(ui::CurrentCursor().shape, CursorKind::kArrow);
  // A log window never takes them.
  ui::input::MouseMove(ScreenCentre(d->log.Hwnd()));
  Pump();
  EXPECT_NE(ui::GetCapture(), d->log.Hwnd());
}

// ---- keypad's entry field

TEST(KeypadText, NeedsShiftForTheShiftedPunctuationOfAUsKeyboardOnly) {
  // Punctuation that shares a key with another character on a US keyboard and needs Shift there.
  // Capital letters are not in the list, so NeedsShift must answer false for 'A' to 'Z'.
  const std::string shifted = "!\"#$%&()*+:<>?@^_{|}~";
  CScopeKeypadText field;
  // The printable ASCII characters, from space to '~'.
  for (int c = 32; c <= 126; ++c) {
    const bool expected = shifted.find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(field.NeedsShift(static_cast<char>(c)), expected) << static_cast<char>(c);
  }
}

TEST_F(TextControls, TypedCharactersGoToTheKeypadFieldAloneInOrder) {
  TextHost* d = Open();
  HWND other = ui::GetDlgItem(d->Hwnd(), kOtherEditId);
  // The focus is put on another edit, where typed characters would land if the keypad sent them to
  // the focused window.
  ui::SetFocus(other);
  d->keys.clear();
  d->keypad.TypeChar('?');
  Pump();
  // VkKeyScanA returns the key code in its low byte and the shift state in the high byte, so the
  // mask keeps the key alone. '?' is the shifted '/', and both therefore come from one key.
  const UINT slash = static_cast<UINT>(ui::VkKeyScanA('/') & 0xFF);
  // Shift encloses the key: it goes down first and comes up last, with the character between the
  // key's own down and up.
  EXPECT_EQ(d->keys, (std::vector<sKeyEvent>{{'d', VK_SHIFT}, {'d', slash}, {'c', '?'}, {'u', slash}, {'u', VK_SHIFT}}));
  d->keys.clear();
  d->keypad.TypeChar('=');
  Pump();
  const UINT equals = static_cast<UINT>(ui::VkKeyScanA('=') & 0xFF);
  // '=' needs no Shift, so just three events arrive.
  EXPECT_EQ(d->keys, (std::vector<sKeyEvent>{{'d', equals}, {'c', '='}, {'u', equals}}));
  EXPECT_EQ(Text(d->keypad.Hwnd()), "?=");
  EXPECT_EQ(Text(other), "");
  // A hook that answers 0 keeps the character out of the field.
  d->passChars = false;
  d->keypad.TypeChar('a');
  Pump();
  EXPECT_EQ(Text(d->keypad.Hwnd()), "?=");
  EXPECT_EQ(Text(other), "");
}

// ---- text combo

std::vector<std::string> StoredHistory() {
  std::vector<std::string> texts;
  plat::reg::Key key;
  if (plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kHistoryKey, KEY_READ, &key) != ERROR_SUCCESS)
    return texts;
  for (int i = 0;; ++i) {
    std::string t;
    if (key.GetString(std::to_string(i), &t) != ERROR_SUCCESS) break;
    texts.push_back(t);
  }
  return texts;
}

// Writes values from "0" upwards and leaves higher ones as they are. A shorter list does not
// remove the tail of a longer one stored earlier.
void StoreValues(const std::vector<std::string>& texts) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::LocalMachine, kHistoryKey, KEY_ALL_ACCESS, &key),
            static_cast<DWORD>(ERROR_SUCCESS));
  for (size_t i = 0; i < texts.size(); ++i) key.SetString(std::to_string(i), texts[i]);
}

// The stored list must match the combo's after each change, newest first and at most five long.
TEST_F(TextControls, TheComboHistoryPutsNewTextsFirstAndChoicesToTheFront) {
  StoreValues({"e", "d", "c", "b", "a"});
  TextHost* d = Open();
  CScopeTextCombo& combo = d->combo;
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
  EXPECT_EQ(ui::SendMessage(combo.Hwnd(), CB_GETCOUNT, 0, 0), 5);
  const auto style = static_cast<DWORD>(ui::GetWindowLongPtr(combo.Hwnd(), GWL_STYLE));
  // The low two bits hold the combo's type, and CBS_DROPDOWNLIST has both set, so the mask is
  // needed to tell it from CBS_DROPDOWN.
  EXPECT_EQ(style & 0x3, CBS_DROPDOWNLIST);
  EXPECT_EQ(style & CBS_SORT, 0u);
  // A sixth drops the oldest; an equal older text stays.
  combo.AddText("d");
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"d", "e", "d", "c", "b"}));
  EXPECT_EQ(StoredHistory(), combo.Texts());
  // A value past the count stays in the registry.
  {
    plat::reg::Key key;
    ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kHistoryKey, KEY_ALL_ACCESS, &key),
              static_cast<DWORD>(ERROR_SUCCESS));
    key.SetString("7", "kept");
  }
  // Choosing the third moves it to the front and sets the setting.
  ui::SendMessage(combo.Hwnd(), CB_SETCURSEL, 2, 0);
  ui::SendMessage(d->Hwnd(), WM_COMMAND, MAKEWPARAM(kComboId, CBN_SELCHANGE), HwndToLParam(combo.Hwnd()));
  Pump();
  // Index 2 of d, e, d, c, b is the older "d". It is moved and not copied, so the list still has
  // five entries.
  EXPECT_EQ(combo.Texts(), (std::vector<std::string>{"d", "d", "e", "c", "b"}));
  EXPECT_EQ(StoredHistory(), combo.Texts());
  EXPECT_STREQ(GetTextBuffer(comboText_), "d");
  EXPECT_EQ(d->comboChanges, std::vector<CScopeCtrl*>{&combo});
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kHistoryKey, KEY_READ, &key),
            static_cast<DWORD>(ERROR_SUCCESS));
  std::string kept;
  // Writing the history back touches just its own slots, so the foreign value is still there.
  EXPECT_EQ(key.GetString("7", &kept), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(kept, "kept");
}

TEST_F(TextControls, BadHistoryValuesAreCutSkippedOrEndTheList) {
  {
    plat::reg::Key key;
    ASSERT_EQ(plat::reg::Key::Create(plat::reg::Hive::LocalMachine, kHistoryKey, KEY_ALL_ACCESS, &key),
              static_cast<DWORD>(ERROR_SUCCESS));
    // Longer than an entry may be; the combo keeps the first kTextMax characters.
    key.SetString("0", std::string(300, 'L'));
    key.SetDword("1", 42);  // another type: skipped
    key.SetString("2", "two");
    // There is no value "3", and the missing number ends the reading, so this text is not loaded.
    // A value of the wrong type, by contrast, is passed over and "2" is still read.
    key.SetString("4", "after the gap");
  }
  TextHost* d = Open();
  EXPECT_EQ(d->combo.Texts(), (std::vector<std::string>{std::string(CScopeTextCombo::kTextMax, 'L'), "two"}));
  // Past the capacity the last slot takes each further value.
  {
    plat::reg::Key key;
    ASSERT_EQ(plat::reg::Key::Open(plat::reg::Hive::LocalMachine, kHistoryKey, KEY_ALL_ACCESS, &key),
              static_cast<DWORD>(ERROR_SUCCESS));
    // StoreValues below writes "0" to "3", which closes the gap. If "4" were left, reading would
    // run on to it and it would end up in the last slot in place of "d".
    key.DeleteValue("4");
  }
  CScopeTextCombo small(2, kHistoryKey);
  StoreValues({"a", "b", "c", "d"});
  small.LoadHistory();
  // With room for two, "a" takes the first slot, and "b", "c" and "d" take the second in turn, so
  // "d" is what remains.
  EXPECT_EQ(small.Texts(), (std::vector<std::string>{"a", "d"}));
  // A key that cannot be opened gives an empty history.
  CScopeTextCombo none(5, "SOFTWARE\\Vantor\\Tests\\NoSuchKey");
  none.LoadHistory();
  EXPECT_TRUE(none.Texts().empty());
}

// The right-hand kButtonWidth pixels belong to the drop-down button, and the rest of the closed
// combo acts as a click area for the dialog. A press does one or the other, not both.
TEST_F(TextControls, AClickOnTheTextAreaTellsTheDialogOnTheButtonOpensTheList) {
  StoreValues({"one", "two"});
  TextHost* d = Open();
  HWND combo = d->combo.Hwnd();
  RECT client{};
  ui::GetClientRect(combo, &client);
  ui::SendMessage(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  Pump();
  EXPECT_EQ(d->comboClicks, std::vector<CScopeCtrl*>{&d->combo});
  EXPECT_EQ(ui::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  // Half a button's width from the right edge, so the point lies in the middle of the button.
  ui::SendMessage(combo, WM_LBUTTONDOWN, MK_LBUTTON,
                  MAKELPARAM(client.right - CScopeTextCombo::kButtonWidth / 2, 5));
  Pump();
  EXPECT_EQ(d->comboClicks.size(), 1u);
  EXPECT_NE(ui::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  // The list is closed again so that the dialog is not taken down with an open drop-down.
  ui::SendMessage(combo, CB_SHOWDROPDOWN, FALSE, 0);
  Pump();
}

TEST_F(TextControls, TheDropDownRecordLeavesTwoLinesFreeOrOneFromHeight32) {
  StoreValues({"a", "b", "c", "d", "e"});
  TextHost* d = Open();
  const RECT laid = d->combo.GetRect();
  const LONG height = laid.bottom - laid.top;
  for (int32_t h : {12, 32}) {
    ui::SendMessage(d->combo.Hwnd(), CB_SETITEMHEIGHT, 0, h);
    const sComboDropDown dd = d->combo.GetDropDown();
    // Below 32 two lines are kept free, from 32 on just one: 24 pixels for a line height of 12,
    // and 32 for a line height of 32.
    const int32_t reserved = h < 32 ? 2 * h : h;
    // The integer division rounds down to whole lines, and five entries are the most there is to
    // show. For a laid-out height of 100, lines of 12 give 76 / 12 = 6 lines, cut to 5 or 60
    // pixels; lines of 32 give 68 / 32 = 2 lines or 64 pixels.
    const int32_t usable = std::min<int32_t>((height - reserved) / h * h, 5 * h);
    EXPECT_EQ(dd.itemHeight, h);
    EXPECT_EQ(dd.list.bottom - dd.list.top, usable) << h;
    // The flag is set when the whole lines that fit do not cover all five entries.
    EXPECT_EQ(dd.moreItems, usable < 5 * h ? 1 : 0) << h;
  }
}

// The same wheel message is sent to the combo twice with the pointer over the knob; just the
// combo's dropped state decides who gets it.
TEST_F(TextControls, TheWheelOverAClosedListGoesToTheViewFirst) {
  StoreValues({"one", "two"});
  TextHost* d = Open();
  ui::testkit::Recorder rec;
  CScopeView view;
  ASSERT_TRUE(view.Create(rec.Create("frame", WS_POPUP)));
  CDlgInterface::SetDialogUnderPointer(d);
  const POINT knob = ScreenCentre(d->knob.Hwnd());
  // Wheel messages carry screen coordinates, unlike button messages, so the knob's screen centre
  // is used as it is.
  const LPARAM at = MAKELPARAM(static_cast<WORD>(knob.x), static_cast<WORD>(knob.y));
  // Closed: the view hands the turn to the control under the pointer.
  ui::SendMessage(d->combo.Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at);
  EXPECT_EQ(d->knob.turned, -WHEEL_DELTA);
  // The closed combo must not change its selection as well, or one turn would change two settings.
  EXPECT_EQ(ui::SendMessage(d->combo.Hwnd(), CB_GETCURSEL, 0, 0), 0);
  // Open: the list takes it.
  ui::SendMessage(d->Hwnd(), WM_COMMAND, MAKEWPARAM(kComboId, CBN_DROPDOWN), HwndToLParam(d->combo.Hwnd()));
  EXPECT_TRUE(d->combo.IsDropped());
  ui::SendMessage(d->combo.Hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), at);
  EXPECT_EQ(d->knob.turned, -WHEEL_DELTA);
  ui::SendMessage(d->Hwnd(), WM_COMMAND, MAKEWPARAM(kComboId, CBN_CLOSEUP), HwndToLParam(d->combo.Hwnd()));
  EXPECT_FALSE(d->combo.IsDropped());
}

// ---- captions

TEST_F(TextControls, CaptionsFollowTheirSettingsOrKeepTheirOwnText) {
  SetRecordText(fieldText_, "typed");
  TextHost* d = Open();
  EXPECT_EQ(d->choiceTitle.GetText(), "Normal");
  // Setting the record is enough: the caption follows without a call to UpdateFromRecord. It also
  // shows the choice's text "peak detect" with a capital first letter.
  UiSetControlById(kGroup, 4, 1);
  EXPECT_EQ(d->choiceTitle.GetText(), "Peak detect");
  EXPECT_EQ(d->valueTitle.GetText(), "");  // a continuous setting shows nothing
  // Outside the range: no longer following, its own caption kept.
  EXPECT_FALSE(d->looseTitle.Follows());
  EXPECT_EQ(d->looseTitle.GetControlRecord(), nullptr);
  // With no record to read, the update must leave the caption alone and not clear it.
  d->looseTitle.UpdateFromRecord();
  EXPECT_EQ(d->looseTitle.GetText(), "Own caption");
  // A text setting shows its text (cut to its buffer).
  CScopeTitle textTitle(1);
  // Attached to the field's window, because that item's id leads to text record 2.
  textTitle.Subclass(d->Hwnd(), kFieldId);
  EXPECT_EQ(textTitle.GetText(), "typed");
  // The title is a local object, so it must let go of the window before it is destroyed. The
  // field's own control is then attached to the window again.
  textTitle.Unsubclass();
  d->field.Subclass(d->Hwnd(), kFieldId);
  // FitToText: the text's width in scope font 1, plus 3.
  d->looseTitle.FitToText();
  const RECT r = d->looseTitle.GetRect();
  EXPECT_EQ(r.right - r.left, CScopeWnd::GetTextWidth("Own caption", CScopeTitle::kFitFont) + CScopeTitle::kFitMargin);
}

// ---- group box

TEST_F(TextControls, AGroupBoxPictureClearsItsOldStripAtTheNextErase) {
  TextHost* d = Open();
  constexpr uint32_t kTall = 112;   // 16 x 16
  constexpr uint32_t kSmall = 215;  // 9 x 9
  EXPECT_TRUE(d->box.SetImage(kTall));
  // The template's caption "Box" gives way to the picture.
  EXPECT_EQ(d->box.GetText(), "");
  EXPECT_TRUE(d->box.SetImage(kTall));  // the same again: nothing, success
  const auto surface = gfx::Surface::Create(40, 20);
  gfx::Canvas canvas(*surface);
  const COLORREF black = RGB(0, 0, 0);
  // Black marks the pixels that the erase leaves untouched, so the edges of the cleared strip can
  // be measured.
  canvas.FillSolidRect(RECT{0, 0, 40, 20}, black);
  d->box.EraseBackground(&canvas);  // the first erase: nothing shown before
  EXPECT_EQ(surface->GetPixel(5, 5), black);
  EXPECT_EQ(d->box.ShownImageSize().cy, 16);
  EXPECT_TRUE(d->box.SetImage(kSmall));
  d->box.EraseBackground(&canvas);
  const COLORREF brush = PaletteColorRef(d->box.GetBrushColor());
  // The 16-pixel strip from x = 2 to 18, rows up to (16 + 1) / 2.
  EXPECT_EQ(surface->GetPixel(2, 0), brush);
  EXPECT_EQ(surface->GetPixel(17, 7), brush);
  EXPECT_EQ(surface->GetPixel(1, 0), black);
  EXPECT_EQ(surface->GetPixel(18, 0), black);
  EXPECT_EQ(surface->GetPixel(5, 8), black);
  EXPECT_EQ(d->box.ShownImageSize().cy, 9);
  EXPECT_FALSE(d->box.SetImage(99999));  // a picture that does not load
  // A failed load also drops the earlier picture's number, so the box does not go on naming
  // kSmall.
  EXPECT_EQ(d->box.ImageId(), 0u);
}

}  // namespace
}  // namespace dialog_test
