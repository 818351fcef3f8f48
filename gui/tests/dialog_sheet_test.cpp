// Property sheets and wizards under the dialog manager: pages registered under their own ids and
// made when the sheet shows, the caption's close box, page ids, modal sheets, the apply path, no
// time-out, record changes, and a wizard's Cancel putting back the setup it was shown with.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/scope_controls.h"
#include "gui/scope_prop_sheet.h"
#include "gui/tests/dialog_test_kit.h"
#include "core/instrument_info.h"
#include "platform/os/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace dialog_sheet_test {

constexpr int32_t kGroup = 19;
constexpr int32_t kSwitch = 10;
// The page ids aren't free choices: Sheet builds its pages as its own id plus 10 and plus 11, so
// 5201 gives 5211 and 5212. Change one of these three and the others have to follow.
constexpr int32_t kSheet = 5201, kPageOne = 5211, kPageTwo = 5212;
constexpr int32_t kWizard = 5301, kOtherWizard = 5302;

// One log shared by pages and sheets, in call order. Tests clear it after opening a sheet, so that
// only the step under test is compared.
std::vector<std::string> g_events;

// A page with one checkbox bound to the test choice. It logs the apply and change calls it gets,
// with its own id, so a test can tell which page was called and when.
class Page : public CScopePropPage {
 public:
  Page(int32_t id, CScopePropSheet* sheet, bool withCancel) : CScopePropPage(id, sheet) {
    ui::DialogTemplate t;
    t.cx = 120;
    t.cy = 60;
    // The item id here and the one in the control table below come from the same BoundItemId call;
    // they must agree for the check member to be tied to this button.
    t.items = {{WC_BUTTON, "Switch", BoundItemId(kGroup, kSwitch),
                WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 5, 5, 60, 10}};
    // Whether some page has an IDCANCEL button decides which code the sheet's close box sends, so
    // the tests can leave it out.
    if (withCancel) t.items.push_back({WC_BUTTON, "Cancel", IDCANCEL, WS_VISIBLE, 0, 5, 30, 40, 14});
    SetTemplate(t);
    const sDlgCtrlEntry rows[] = {{&check, BoundItemId(kGroup, kSwitch), 0}, {}};
    SetControlTable(rows);
  }
  void OnApplyPage() override { g_events.push_back("apply " + std::to_string(DialogId())); }
  // Called with null when no single control is named; such calls leave no entry in the log.
  void OnControlChanged(CScopeCtrl* changed) override {
    if (changed) g_events.push_back("changed " + std::to_string(DialogId()));
  }
  CScopeCheck check;
};

// A sheet that holds its two pages as members, so they live exactly as long as it does. The base
// is built before them, which lets each page take the sheet's pointer in its constructor.
class Sheet : public CScopePropSheet {
 public:
  Sheet(int32_t id, bool cancelOnTwo, bool wizard = false)
      : CScopePropSheet(id, HWND(), "Sheet"),
        one(id + 10, this, false),
        two(id + 11, this, cancelOnTwo) {
    // The order of adding sets the page index and the order of apply: page one is index 0, page
    // two index 1.
    AddPage(&one);
    AddPage(&two);
    SetWizard(wizard);
  }
  // Logs before handing on to the base, so the entry is there whatever the base does. Cancel on
  // sheet 5201 reads "close 5201 2", as IDCANCEL is 2 and IDOK is 1.
  int32_t Close(int32_t code) override {
    g_events.push_back("close " + std::to_string(GetDialogId(0)) + " " + std::to_string(code));
    return CScopePropSheet::Close(code);
  }
  Page one, two;
};

class Sheets : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_events.clear();
    group_.AddChoice(kSwitch, {0, 1}, {"Off", "On"});
    group_.Install();
  }
  void TearDown() override {
    // The modal test's responder captures locals by reference, so it must not outlive the test
    // body.
    ui::SetDialogResponder(nullptr);
    DialogTest::TearDown();
  }
  // Ownership goes to the dialog manager; the raw pointer is taken before the move and is good
  // only while the manager keeps the sheet. EXPECT is used because ASSERT can't return from a
  // function with a result.
  Sheet* Add(std::unique_ptr<Sheet> made) {
    Sheet* s = made.get();
    EXPECT_TRUE(g_pDlgMgr->RegisterDialog(std::move(made)));
    return s;
  }
  TestGroup group_{kGroup};
};

TEST_F(Sheets, PagesRegisterUnderTheirIdsAndAreMadeWhenTheSheetShows) {
  Sheet* s = Add(std::make_unique<Sheet>(kSheet, true));
  EXPECT_EQ(g_pDlgMgr->GetDialog(kPageOne), &s->one);
  EXPECT_EQ(s->two.GetDialogId(0), kPageTwo);
  // Index 0 is the page's own id, index 1 that of the sheet it belongs to.
  EXPECT_EQ(s->two.GetDialogId(1), kSheet);
  // A page id opens nothing while its sheet is closed.
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kPageTwo, 0, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kPageTwo));
  EXPECT_FALSE(s->Hwnd());

  ASSERT_EQ(g_pDlgMgr->OpenDialog(kSheet, 0, cDlgMgr::kModeless, 0, 0), 1);
  EXPECT_TRUE(s->one.IsInitialised() && s->two.IsInitialised());
  EXPECT_EQ(s->ActivePageIndex(), 0);
  for (int32_t id : {IDOK, IDCANCEL, ID_APPLY_NOW})
    EXPECT_FALSE(ui::IsWindowVisible(ui::GetDlgItem(s->Hwnd(), id))) << id;
  // The pages share the sheet's state and entry.
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kPageOne));
  EXPECT_EQ(s->two.GetOpenState(), CDlgInterface::kStateModeless);
  EXPECT_EQ(s->two.GetShowMode(), cDlgMgr::kModeless);
  // A page id of the open sheet only brings it to the front.
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kPageTwo, 0, cDlgMgr::kModeless, 0, 0), 0);
  EXPECT_EQ(g_pDlgMgr->ActivateDialogPage(kPageTwo), 1);
  EXPECT_EQ(s->ActivePageIndex(), 1);

  // A record change reaches each page once.
  g_events.clear();
  UiSetControlById(kGroup, kSwitch, 1);
  EXPECT_TRUE(s->one.check.IsChecked());
  EXPECT_TRUE(s->two.check.IsChecked());
  // Comparing the whole log also catches a second call to the same page.
  EXPECT_EQ(g_events, (std::vector<std::string>{"changed 5211", "changed 5212"}));

  // Closing the sheet closes its pages with it.
  g_pDlgMgr->CloseDialog(kSheet, IDOK);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kPageOne));
  EXPECT_FALSE(s->IsOpen());
  EXPECT_FALSE(s->one.IsOpen());
}

TEST_F(Sheets, TheCloseBoxCancelsWhenAPageHasCancelElseOk) {
  struct Case {
    bool cancelOnTwo;
    const char* closed;
  } cases[] = {{true, "close 5201 2"}, {false, "close 5201 1"}};
  for (const Case& c : cases) {
    auto made = std::make_unique<Sheet>(kSheet, c.cancelOnTwo);
    Sheet* s = made.get();
    // Each case registers the same sheet id, so the manager is set up afresh first. The calls name
    // DialogTest to pass over the Sheets versions, which would add the choice to group_ again.
    DialogTest::TearDown();
    DialogTest::SetUp();
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(made)));
    g_pDlgMgr->OpenDialog(kSheet, 0, cDlgMgr::kModeless, 0, 0);
    g_events.clear();
    ui::SendMessage(s->Hwnd(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(g_events, std::vector<std::string>{c.closed}) << c.cancelOnTwo;
    EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kSheet));
  }
}

TEST_F(Sheets, ApplyRunsEveryPageInOrderThenClosesWithOk) {
  Sheet* s = Add(std::make_unique<Sheet>(kSheet, true));
  g_pDlgMgr->OpenDialog(kSheet, 0, cDlgMgr::kModeless, 0, 0);
  g_events.clear();
  EXPECT_EQ(s->ApplyPath(), 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{"apply 5211", "apply 5212", "close 5201 1"}));
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kSheet));
  // The pages' third button takes the same path.
  g_pDlgMgr->OpenDialog(kSheet, 0, cDlgMgr::kModeless, 0, 0);
  g_events.clear();
  // Pressed on page two, yet page one is still applied first: the button runs the whole sheet's
  // path, not just its own page's.
  s->two.OnStdButton(nullptr, CScopePropSheet::kApplyPagesButtonId);
  EXPECT_EQ(g_events, (std::vector<std::string>{"apply 5211", "apply 5212", "close 5201 1"}));
}

TEST_F(Sheets, AModalSheetAnswersZeroHoweverItEnds) {
  Add(std::make_unique<Sheet>(kSheet, true));
  for (int button : {IDOK, IDCANCEL}) {
    bool madePages = false;
    // A modal OpenDialog returns only when the dialog has ended, so the button press has to be
    // arranged beforehand. The responder runs while the sheet is up, the one moment its pages can
    // be checked.
    ui::SetDialogResponder([&](HWND dlg) {
      auto* sheet = dynamic_cast<Sheet*>(g_pDlgMgr->GetDialog(kSheet));
      madePages = sheet->one.IsInitialised() && sheet->two.IsInitialised() && sheet->Hwnd() == dlg;
      ui::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    // OK and Cancel both give 0, so a caller can't learn from the result which one ended the
    // sheet.
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kSheet, 0, cDlgMgr::kModal, 0, 0), 0) << button;
    EXPECT_TRUE(madePages);
    EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kSheet));
    EXPECT_EQ(g_pDlgMgr->GetDialog(kSheet)->GetOpenState(), CDlgInterface::kStateClosed);
  }
}

TEST_F(Sheets, PagesTakeTheSheetsLook) {
  Sheet* s = Add(std::make_unique<Sheet>(kSheet, true));
  g_pDlgMgr->OpenDialog(kSheet, 0, cDlgMgr::kModeless, 0, 0);
  g_pDlgMgr->ApplyTransparencyToAll(CDlgInterface::kTransparent);
  EXPECT_EQ(s->GetTransparencyMode(), CDlgInterface::kTransparent);
  EXPECT_EQ(s->one.GetTransparencyMode(), CDlgInterface::kTransparent);
  EXPECT_EQ(s->two.GetTransparencyMode(), CDlgInterface::kTransparent);
  // Turning follow off on the sheet makes its pages opaque at once.
  s->SetFollowTransparency(false);
  EXPECT_EQ(s->one.GetTransparencyMode(), CDlgInterface::kOpaque);
  EXPECT_EQ(s->two.GetTransparencyMode(), CDlgInterface::kOpaque);
  EXPECT_FALSE(s->two.GetFollowTransparency());
}

TEST_F(Sheets, ASheetIsNotClosedByTheTimeOut) {
  Sheet* s = Add(std::make_unique<Sheet>(kSheet, true));
  plat::clock::VirtualClock clock;
  g_pDlgMgr->OpenDialog(kSheet, 0, cDlgMgr::kModeless, 5, 2);
  // The time-out passed to OpenDialog is not even started for a sheet, so there is nothing to
  // expire below.
  EXPECT_FALSE(s->IsAutoCloseRunning());
  ui::testkit::AdvanceAndPump(clock, 6000);
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kSheet));
  EXPECT_TRUE(s->IsOpen());
  // Nor by the close of the timed dialogs.
  g_pDlgMgr->CloseTimedDialogs(1);
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kSheet));
}

// ---- wizards, over the instrument's own settings

class Wizards : public Sheets {
 protected:
  void SetUp() override {
    // A setup image carries the model; the recall takes only a real one.
    g_InstrumentInfo.SetForcedModelId(cInstrumentInfo::kNoHardwareModelId);
    settings_test::StartDatabase();
    Sheets::SetUp();
  }
  // g_InstrumentInfo is global and outlives the fixture, so the forced model is taken off again,
  // after the dialogs are gone.
  void TearDown() override {
    Sheets::TearDown();
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
  // FindControl's result is used unchecked; the test asserts that its settings exist before coming
  // here.
  static int32_t Value(int32_t group, int32_t id) { return GetOneOfNValue(FindControl(group, id)); }
  // Moves a choice to another of its entries that it takes.
  static void Change(int32_t group, int32_t id) {
    const sControl* c = FindControl(group, id);
    const int32_t now = Value(group, id);
    // Tries the entries in turn until the value moves. With entries 0, 1, 2 and a current 0, the
    // first try changes nothing and the second sets 1 and ends the loop; a refused entry is passed
    // over the same way. If none is taken the value silently stays.
    for (int32_t n = 0; n < c->value->oneofn.count && Value(group, id) == now; ++n)
      UiSetControlById(group, id, c->value->oneofn.entries[n].value);
  }
};

TEST_F(Wizards, CancelPutsBackTheSetupEvenAfterAnotherWizardWroteTheScratchSlot) {
  // Two settings in different sections, changed "on two pages".
  struct Setting {
    int32_t group, id;
  } const settings[] = {{9, 0}, {10, 16}};
  for (const Setting& s : settings) ASSERT_NE(FindControl(s.group, s.id), nullptr);
  std::vector<int32_t> before;
  for (const Setting& s : settings) before.push_back(Value(s.group, s.id));

  Sheet* wizard = Add(std::make_unique<Sheet>(kWizard, true, true));
  Add(std::make_unique<Sheet>(kOtherWizard, true, true));
  g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kWizard, 0, cDlgMgr::kModeless, 0, 0), 1);
  // The changes come after the first wizard is shown, so the setup it must put back is the one in
  // before.
  for (const Setting& s : settings) Change(s.group, s.id);
  // The other wizard, shown now, keeps the changed setup in slot 11.
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kOtherWizard, 0, cDlgMgr::kModeless, 0, 0), 1);
  std::vector<int32_t> changed;
  for (const Setting& s : settings) changed.push_back(Value(s.group, s.id));
  // Without a real change the comparison after Cancel would pass even if nothing were restored.
  ASSERT_NE(changed, before);

  wizard->OnStdButton(nullptr, IDCANCEL);
  std::vector<int32_t> after;
  for (const Setting& s : settings) after.push_back(Value(s.group, s.id));
  // Slot 11 now holds the changed values, so a Cancel that simply recalled that slot would give
  // changed here, not before.
  EXPECT_EQ(after, before);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kWizard));
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kOtherWizard));
}

}  // namespace
}  // namespace dialog_test
