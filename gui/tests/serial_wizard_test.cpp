// The serial data wizard over the instrument's own control database: which pages it passes over
// for each clock recovery method and choice, what the pages show and write, the checklist, Finish,
// Cancel and the acquisition page's advice.
#include "gui/serial_wizard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "gui/serial_wizard_advice.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/serial_dialog_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace serial_wizard_test {

constexpr int32_t kSerial = kGroupMeasureSetup;
constexpr int32_t kChannel1 = 0, kChannel2 = 1;
constexpr int32_t kOverview = 0, kDetail = 2, kThresholds = 3, kTie = 4, kEye = 5, kClock = 6;
constexpr int32_t kDecode = 7, kAcquisition = 8, kComplete = 9;
// The thresholds' records: the source's mode and the source, the level and the hysteresis.
constexpr int32_t kThresholdSourceMode = 85, kThresholdSource = 84, kThresholdLevel = 32,
                  kHysteresis = 109;

class SerialWizard : public SerialDialogTest {
 protected:
  CClockRecWizardDlg* Open() { return OpenDialog<CClockRecWizardDlg>(kSerialWizardDialogId); }
  static void Store(int32_t group, int32_t id, int32_t value) {
    *FindControl(group, id)->value->oneofn.current = value;
  }
  static int32_t Value(int32_t group, int32_t id) { return GetControlInt(group, id); }
  static double Number(int32_t group, int32_t id) { return GetControlDouble(group, id); }
  static void SetNumber(int32_t group, int32_t id, double value) {
    SerialWizardSetNumber(group, id, value);
    Pump();
  }
  static void Press(CClockRecWizardDlg* w, int32_t id) {
    ui::SendMessage(ui::GetDlgItem(w->Hwnd(), id), BM_CLICK, 0, 0);
    Pump();
  }
  static void Click(CScopeCtrl& c) {
    ui::SendMessage(c.Hwnd(), BM_CLICK, 0, 0);
    Pump();
  }
  // The control's own state (its page may be hidden).
  static bool Shown(const CScopeCtrl& c) { return c.Hwnd() && c.IsVisible(); }
  static bool Live(const CScopeCtrl& c) { return Shown(c) && c.IsEnabled(); }
  // The pages Next reaches from the overview to the end, then those Back reaches to the start.
  static std::vector<int32_t> Walk(CClockRecWizardDlg* w, bool forward) {
    std::vector<int32_t> pages{w->ActivePageIndex()};
    for (int32_t steps = 0; steps < CClockRecWizardDlg::kPageCount; ++steps) {
      if (pages.back() == (forward ? kComplete : kOverview)) break;
      Press(w, forward ? ID_WIZNEXT : ID_WIZBACK);
      pages.push_back(w->ActivePageIndex());
    }
    return pages;
  }
  static void GoTo(CClockRecWizardDlg* w, int32_t page) {
    for (int32_t steps = 0; steps < CClockRecWizardDlg::kPageCount && w->ActivePageIndex() < page;
         ++steps)
      Press(w, ID_WIZNEXT);
  }
  // A check of the wizard's own (not bound to a setting) as the user leaves it.
  static void Check(CScopeCheck& box, bool on) {
    if (box.IsChecked() != on) Click(box);
  }
};

TEST_F(SerialWizard, PagesArePassedOverByMethodAndChoiceInBothDirections) {
  struct sCase {
    const char* what;
    int32_t model, method;
    bool eye;
    std::vector<int32_t> forward, back;
  } cases[] = {
      {"first order PLL", kVelmarModel, kMethodFirstOrderPll, false,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"PCI Express", kVelmarModel, kMethodPciExpress, false,
       {0, 1, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 1, 0}},
      {"explicit clock", kVelmarModel, kMethodExplicitClock, false,
       {0, 1, 2, 3, 4, 5, 6, 7, 9}, {9, 7, 6, 5, 4, 3, 2, 1, 0}},
      {"the eye on", kVelmarModel, kMethodFirstOrderPll, true,
       {0, 1, 2, 3, 4, 5, 8, 9}, {9, 8, 5, 4, 3, 2, 1, 0}},
      {"a Kandor model", kKandorModel, kMethodFirstOrderPll, false,
       {0, 1, 2, 3, 4, 5, 6, 8, 9}, {9, 8, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    UseModel(c.model);
    Set(kSerial, serial_id::kMethod, c.method);
    ASSERT_EQ(Value(kSerial, serial_id::kMethod), c.method);
    CClockRecWizardDlg* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ActivePageIndex(), kOverview);
    if (c.eye) {
      Click(w->EyePage().Eye());
      EXPECT_TRUE(w->EyePage().Eye().IsChecked());
    }
    EXPECT_EQ(Walk(w, true), c.forward);
    EXPECT_EQ(Walk(w, false), c.back);
    w->CancelPath();
    Pump();
  }
}

TEST_F(SerialWizard, TheEyeClearsTheClockAndSymbolChecks) {
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  Click(w->ClockPage().Clock());
  Click(w->DecodePage().Symbols());
  ASSERT_TRUE(w->ClockPage().Clock().IsChecked());
  ASSERT_TRUE(w->DecodePage().Symbols().IsChecked());
  Click(w->EyePage().Eye());
  EXPECT_FALSE(w->ClockPage().Clock().IsChecked());
  EXPECT_FALSE(w->DecodePage().Symbols().IsChecked());
}

// The passed page still writes the fixed level and hysteresis of PCI Express for the source.
TEST_F(SerialWizard, PciExpressStillRunsThePassedThresholdPage) {
  Set(kSerial, serial_id::kMethod, kMethodPciExpress);
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  Set(kGroupMaskTest, 81, 1);
  Set(kSerial, 85, 0);
  // Channel 1 the source, with another level and hysteresis on its own entry beforehand.
  Store(kSerial, serial_id::kExplicitClock, kChannel1);
  Set(kSerial, kThresholdSourceMode, 1);
  Store(kSerial, kThresholdSource, kChannel1);
  SetNumber(kSerial, kThresholdLevel, 0.25);
  SetNumber(kSerial, kHysteresis, 0.3);
  ASSERT_NEAR(Number(kSerial, kThresholdLevel), 0.25, 1e-6);
  ASSERT_NEAR(Number(kSerial, kHysteresis), 0.3, 1e-6);
  GoTo(w, kTie);
  EXPECT_EQ(w->ActivePageIndex(), kTie);
  EXPECT_EQ(Value(kGroupMaskTest, 81), 0);
  EXPECT_EQ(Value(kSerial, 85), 1);
  EXPECT_NEAR(Number(kSerial, kThresholdLevel), 0.0, 1e-6);
  EXPECT_NEAR(Number(kSerial, kHysteresis), 0.1, 1e-6);
  // The thresholds of PCI Express are fixed: nothing asks for the 50% levelling.
  EXPECT_TRUE(w->RelevelPending());
}

TEST_F(SerialWizard, WithoutASourceTheThresholdPageWritesOnlyTheEyeAndTheSourceMode) {
  Set(kSerial, serial_id::kMethod, kMethodFirstOrderPll);
  Set(kGroupMaskTest, 81, 1);
  Set(kSerial, 85, 0);
  const int32_t thresholdSource = Value(kSerial, 84);
  SetNumber(kSerial, 32, 0.25);
  Store(kSerial, serial_id::kExplicitClock, kUnsetSource);
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  GoTo(w, kThresholds);
  ASSERT_EQ(w->ActivePageIndex(), kThresholds);
  EXPECT_EQ(Value(kGroupMaskTest, 81), 0);
  EXPECT_EQ(Value(kSerial, 85), 1);
  EXPECT_EQ(Value(kSerial, 84), thresholdSource);
  EXPECT_NEAR(Number(kSerial, 32), 0.25, 1e-6);  // nothing was levelled
  EXPECT_TRUE(w->RelevelPending());
  // The acquisition page shows none of its acquisition fields.
  GoTo(w, kAcquisition);
  ASSERT_EQ(w->ActivePageIndex(), kAcquisition);
  EXPECT_FALSE(Shown(w->AcquisitionPage().Rate()));
  EXPECT_FALSE(Shown(w->AcquisitionPage().Depth()));
  EXPECT_FALSE(Shown(w->AcquisitionPage().Advice()));
}

TEST_F(SerialWizard, TheDetailPageShowsWhatTheMethodUses) {
  // S shown and live, D shown and greyed, H hidden.
  enum { H, D, S };
  struct sCase {
    int32_t method, automatic;
    int fcRate, rate, bandwidth, damping, automaticBox, edge;
  } cases[] = {
      {kMethodFirstOrderPll, 0, H, S, S, H, H, H}, {kMethodConstant, 0, H, S, H, H, S, H},
      {kMethodConstant, 1, H, D, H, H, S, H},      {kMethodFibreChannel, 0, S, H, H, H, H, H},
      {kMethodSecondOrderPll, 0, H, S, S, S, H, H}, {kMethodExplicitClock, 0, H, H, H, H, H, S},
  };
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  CClockRecWizard3& p = w->DetailPage();
  auto state = [](const CScopeCtrl& c) { return Live(c) ? S : Shown(c) ? D : H; };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.method * 10 + c.automatic);
    Set(kSerial, serial_id::kMethod, c.method);
    Set(kSerial, serial_id::kFixedClock, c.automatic);
    p.OnControlChanged(nullptr);
    EXPECT_EQ(state(p.FcRate()), c.fcRate);
    EXPECT_EQ(state(p.Rate()), c.rate);
    EXPECT_EQ(state(p.Bandwidth()), c.bandwidth);
    EXPECT_EQ(state(p.SetToRate()), c.bandwidth);
    EXPECT_EQ(state(p.Damping()), c.damping);
    EXPECT_EQ(state(p.Automatic()), c.automaticBox);
    EXPECT_EQ(state(p.AutomaticNote()), c.automaticBox);
    EXPECT_EQ(state(p.Edge()), c.edge);
  }
}

TEST_F(SerialWizard, TheChecklistMarksTheStepsBeforeAtAndAfterEachPage) {
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  // The step of pages 0-8 (0: none reached).
  const int32_t steps[] = {0, 1, 1, 2, 3, 4, 5, 6, 7};
  for (int32_t page = 0; page <= kAcquisition; ++page) {
    auto* p = dynamic_cast<CClockRecWizardPage*>(w->GetPage(page));
    ASSERT_NE(p, nullptr);
    for (int32_t k = 0; k < CClockRecWizardPage::kSteps; ++k) {
      const int32_t step = k + 1;
      const int32_t expected = step == steps[page] ? 820 : step < steps[page] ? 822 : 821;
      EXPECT_EQ(p->StepPicture(k).GetBitmapId(), expected) << "page " << page << " step " << step;
      EXPECT_TRUE(p->StepPicture(k).Bitmap().IsLoaded()) << "page " << page << " step " << step;
    }
  }
}

TEST_F(SerialWizard, FinishAppliesThePagesInOrder) {
  struct sCase {
    const char* what;
    bool eye, colourGrade, clock, symbols;
    int32_t eyeDisplay, displayMode, displayClock, reference, decode;
  } cases[] = {
      {"the eye in colour grade", true, true, false, false, 1, 1, 0, 1, 0},
      {"the recovered clock", false, false, true, false, 0, 0, 1, 2, 0},
      {"the symbols", false, false, false, true, 0, 0, 0, 1, 1},
      // Neither the clock nor the symbols: the display mode is left alone.
      {"nothing", false, false, false, false, 0, 2, 0, 1, 0},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    Set(kSerial, serial_id::kMethod, kMethodFirstOrderPll);
    Set(kSerial, serial_id::kExplicitClock, kChannel1);
    Set(kGroupDisplay, 7, 2);
    Set(kSerial, 35, 0);
    CClockRecWizardDlg* w = Open();
    ASSERT_NE(w, nullptr);
    // A new opening starts with every check of the wizard's own clear.
    for (CScopeCheck* box : {&w->TiePage().Tie(), &w->EyePage().Eye(), &w->ClockPage().Clock(),
                             &w->DecodePage().Symbols()})
      EXPECT_FALSE(box->IsChecked());
    Check(w->EyePage().Eye(), c.eye);
    Check(w->EyePage().ColourGrade(), c.colourGrade);
    Check(w->ClockPage().Clock(), c.clock);
    Check(w->DecodePage().Symbols(), c.symbols);
    Check(w->TiePage().Tie(), true);
    GoTo(w, kComplete);
    ASSERT_EQ(w->ActivePageIndex(), kComplete);
    Press(w, ID_WIZFINISH);
    EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kSerialWizardDialogId));
    EXPECT_EQ(Value(kSerial, 35), 4);
    EXPECT_EQ(Value(kSerial, 13), kTypeDataTie);
    EXPECT_EQ(Value(kSerial, serial_id::kIdealClockMode), 2);
    EXPECT_EQ(Value(kSerial, 5), kChannel1);
    EXPECT_EQ(Value(kGroupMaskTest, 81), c.eyeDisplay);
    EXPECT_EQ(Value(kGroupDisplay, 7), c.displayMode);
    EXPECT_EQ(Value(kSerial, serial_id::kDisplayClock), c.displayClock);
    EXPECT_EQ(Value(kGroupTimebase, 3), c.reference);
    EXPECT_EQ(Value(kSerial, serial_id::kHighSpeedDecode), c.decode);
  }
}

TEST_F(SerialWizard, CancelPutsBackTheSettingsTheWizardFound) {
  Set(kSerial, serial_id::kMethod, kMethodFirstOrderPll);
  Set(kGroupMaskTest, 81, 1);
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  Set(kSerial, serial_id::kMethod, kMethodSecondOrderPll);
  GoTo(w, kThresholds);  // writes the eye off
  ASSERT_EQ(Value(kGroupMaskTest, 81), 0);
  Press(w, IDCANCEL);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kSerialWizardDialogId));
  EXPECT_EQ(Value(kSerial, serial_id::kMethod), kMethodFirstOrderPll);
  EXPECT_EQ(Value(kGroupMaskTest, 81), 1);
}

TEST_F(SerialWizard, CancelMovesLeftAndTheSheetNarrowsBySoMuch) {
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  RECT cancel{}, next{}, page{}, client{};
  ui::GetWindowRect(ui::GetDlgItem(w->Hwnd(), IDCANCEL), &cancel);
  ui::GetWindowRect(ui::GetDlgItem(w->Hwnd(), ID_WIZNEXT), &next);
  ui::GetWindowRect(w->GetPage(0)->Hwnd(), &page);
  ui::GetClientRect(w->Hwnd(), &client);
  const int32_t shift = (cancel.right - cancel.left) + CClockRecWizardDlg::kCancelShift;
  // The page keeps its width inside margins of 7; the sheet lost the shift.
  EXPECT_EQ(client.right - client.left, (page.right - page.left) + 2 * 7 - shift);
  // The buttons keep their order and gaps, Cancel last at the right margin.
  EXPECT_LT(next.right, cancel.left);
  POINT corner{cancel.right, cancel.top};
  ui::ScreenToClient(w->Hwnd(), &corner);
  EXPECT_EQ(corner.x, client.right - 7);
}

TEST_F(SerialWizard, TheAcquisitionPageWritesTheAdviceAndKeepsItOnTheWayBack) {
  Set(kSerial, serial_id::kMethod, kMethodFirstOrderPll);
  Set(kSerial, serial_id::kExplicitClock, kChannel1);
  SetNumber(kSerial, serial_id::kLoopBandwidth, 1e6);
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  GoTo(w, kAcquisition);
  ASSERT_EQ(w->ActivePageIndex(), kAcquisition);
  const std::string advice = w->AcquisitionPage().Advice().GetText();
  EXPECT_NE(advice.find("it will take 5.00 \xBFs for the clock"), std::string::npos) << advice;
  const double rate = Number(kGroupAcquisition, 0);
  const int32_t depth = Value(kGroupAcquisition, 2);
  EXPECT_EQ(Value(kGroupAcquisition, 1), 0);  // the rate fixed
  EXPECT_EQ(Value(kGroupAcquisition, 3), 0);  // the depth fixed
  EXPECT_NEAR(depth, rate * 7.5e-6, 1.0) << rate;
  // Back from the end: nothing is worked out again.
  Press(w, ID_WIZNEXT);
  ASSERT_EQ(w->ActivePageIndex(), kComplete);
  SetNumber(kSerial, serial_id::kLoopBandwidth, 2e6);
  Press(w, ID_WIZBACK);
  ASSERT_EQ(w->ActivePageIndex(), kAcquisition);
  EXPECT_EQ(w->AcquisitionPage().Advice().GetText(), advice);
  EXPECT_EQ(Value(kGroupAcquisition, 2), depth);
}

// A recalled setup can carry a loop bandwidth of 0.
TEST_F(SerialWizard, ABandwidthOfZeroLeavesTheAcquisitionAndTheTemplate) {
  Set(kSerial, serial_id::kMethod, kMethodFirstOrderPll);
  Set(kSerial, serial_id::kExplicitClock, kChannel1);
  Set(kGroupAcquisition, 1, 1);
  const sControl* bandwidth = FindControl(kSerial, serial_id::kLoopBandwidth);
  ASSERT_NE(bandwidth, nullptr);
  const double zero = 0.0;  // kept as two words
  std::memcpy(bandwidth->value->continuous.current, &zero, sizeof zero);
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  GoTo(w, kAcquisition);
  ASSERT_EQ(w->ActivePageIndex(), kAcquisition);
  EXPECT_EQ(Value(kGroupAcquisition, 1), 1);  // the rate still automatic
  EXPECT_NE(w->AcquisitionPage().Advice().GetText().find("120ns"), std::string::npos);
}

TEST_F(SerialWizard, TheOverviewPageLooksAsDrawn) {
  CClockRecWizardDlg* w = Open();
  ASSERT_NE(w, nullptr);
  // The checklist with nothing reached (blank pictures on the page's ground), the four
  // paragraphs, Back greyed and Cancel at the right.
  const auto [size, crc] = DialogPicture(*w, "serial_wizard_overview");
  EXPECT_EQ(size, 8595u);
  EXPECT_EQ(crc, 1328773038u);
}

}  // namespace serial_wizard_test
}  // namespace dialog_test

