// The jitter dialogs over the instrument's own settings: "Jitter Function Setup" by function and
// operator, "Analyze Jitter" by jitter mode and "Real Time Eye Setup".
#include <gtest/gtest.h>

#include <string>

#include "gui/analyze_jitter_dlg.h"
#include "gui/jitter_function_dlg.h"
#include "gui/real_time_eye_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "measure/measurement_settings.h"
#include "measure/measurement_slots.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "settings/serial_settings.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace jitter_dialogs_test {

// By the block table below, operators 19 and 21 bring up the window and resolution blocks, 22 and
// 23 the smoothing block, and 8 neither.
constexpr int32_t kSpectrumOperator = 19, kTrendOperator = 22, kOtherOperator = 8;
constexpr int32_t kSecondSpectrumOperator = 21, kSecondTrendOperator = 23;
constexpr int32_t kChannel1 = 0, kTrendSignal = kJitterTrendSignal;
constexpr int32_t kPeriod = 30;
// The real-time eye's PCI Express bits and the Setup dialog's other two radio buttons.
constexpr int32_t kEyeBitsId = 82, kDeemphasisButtonId = 26672, kTransitionButtonId = 26673;

// The tests write setting values straight into the records and then call SelectChoice or
// OnControlChanged, because an assignment through the value pointer tells no dialog. Only after
// that call do ShowState, the texts and the width reflect the new settings.
class JitterDialogs : public DialogTest {
 protected:
  // The database starts before the base fixture. The dialog mode is set after it, and it must be
  // modeless so that OpenDialog returns while the dialog is still open.
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    g_pDlgMgr->SetDialogMode(cDlgMgr::kAllModeless);
  }
  // Slots are not part of a dialog, so they are emptied here, before the base fixture is taken
  // down. Deleting slot 0 until none is left works for any count.
  void TearDown() override {
    while (MeasurementSlotCount() > 0) DeleteMeasurementSlot(0);
    DialogTest::TearDown();
  }
  // Gives nullptr both when the id belongs to a dialog of another class and when the dialog did
  // not open, so one ASSERT_NE in the test covers both.
  template <typename T>
  static T* Open(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, -1, 0);
    auto* dlg = dynamic_cast<T*>(g_pDlgMgr->GetDialog(id));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  // Function n's on switch, operator and first operand, as a recalled setup leaves them.
  static void SetFunction(int32_t n, bool on, int32_t op, int32_t source) {
    // All three records must exist in the group of function n. A dialog that already shows this
    // function needs another SelectChoice to pick up the new values.
    const int32_t g = FunctionGroup(n);
    *FindControl(g, kFnCtlOperator)->value->oneofn.current = op;
    *FindControl(g, kFnCtlOperand1)->value->oneofn.current = source;
    *FindControl(g, kFnCtlDisplay)->value->oneofn.current = on ? 1 : 0;
  }
  static int32_t Width(const CDlgInterface& d) {
    const RECT r = d.GetDialogRect();
    return r.right - r.left;
  }
};

TEST_F(JitterDialogs, TheFunctionDialogNamesItsFunction) {
  // Functions 1 and 2 share their caption and description, so only the help context tells them
  // apart. Function 0 is clock recovery and has an empty caption.
  const struct {
    int32_t n;
    const char* caption;
    const char* description;
    int32_t help;
  } rows[] = {
      {0, "", "Clock recovery extracts a clock", 26597},
      {1, "Measurement Trend", "The Measurement Trend plots", 26594},
      {2, "Measurement Trend", "The Measurement Trend plots", 26595},
      {3, "Jitter Spectrum", "The Jitter Spectrum plots", 26596},
  };
  auto* dlg = Open<CJitterFunctionDlg>(kJitterFunctionDialogId);
  ASSERT_NE(dlg, nullptr);
  // One open dialog goes through all four functions, so each row also checks that nothing of the
  // previous function is left behind.
  for (const auto& r : rows) {
    dlg->SelectChoice(r.n);
    EXPECT_EQ(dlg->Function(), r.n);
    EXPECT_EQ(ui::GetWindowTextString(dlg->Hwnd()), r.caption) << r.n;
    // rfind with position 0 tries only the start of the text, so the result is 0 when the
    // description begins with these words and npos otherwise.
    EXPECT_EQ(dlg->Description().GetText().rfind(r.description, 0), 0u) << r.n;
    EXPECT_EQ(dlg->HelpContextId(), r.help) << r.n;
    // The field must be bound to the record of the selected function's own group. A binding left
    // from the row before would let the user change another function's scale.
    EXPECT_EQ(dlg->VScale().GetControlRecord(), FindControl(FunctionGroup(r.n), kFnCtlVerticalScale));
  }
}

TEST_F(JitterDialogs, TheFunctionDialogShowsTheBlocksOfItsOperator) {
  // The last five values besides the label are the expected show states. Switching the function
  // off hides the vertical and horizontal blocks, yet the window stays live and the resolution
  // greyed, because those two follow the operator alone.
  const struct {
    bool on;
    int32_t op, source;
    int32_t vertical, smooth, window, resolution, horizontal;
    const char* positionLabel;
  } rows[] = {
      // A spectrum of the trend has no waveform source: its own horizontal scale shows.
      {true, kSpectrumOperator, kTrendSignal, kShowLive, kShowHidden, kShowLive, kShowGreyed,
       kShowLive, "Center Frequency"},
      {true, kSpectrumOperator, kChannel1, kShowLive, kShowHidden, kShowLive, kShowGreyed,
       kShowHidden, "Center Frequency"},
      {true, kTrendOperator, kChannel1, kShowLive, kShowLive, kShowHidden, kShowHidden, kShowHidden,
       "Position"},
      {true, kSecondSpectrumOperator, kTrendSignal, kShowLive, kShowHidden, kShowLive, kShowGreyed,
       kShowLive, "Center Frequency"},
      {true, kSecondTrendOperator, kChannel1, kShowLive, kShowLive, kShowHidden, kShowHidden,
       kShowHidden, "Position"},
      {false, kSpectrumOperator, kTrendSignal, kShowHidden, kShowHidden, kShowLive, kShowGreyed,
       kShowHidden, "Center Frequency"},
      {true, kOtherOperator, kChannel1, kShowLive, kShowHidden, kShowHidden, kShowHidden,
       kShowHidden, nullptr},
  };
  // All rows use function 3, which shows that the operator decides the blocks and not the
  // function's number: with operator 22 it shows the smoothing block of a trend.
  constexpr int32_t n = 3;
  auto* dlg = Open<CJitterFunctionDlg>(kJitterFunctionDialogId);
  ASSERT_NE(dlg, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "on " << r.on << ", operator " << r.op << ", source " << r.source);
    SetFunction(n, r.on, r.op, r.source);
    // The function is already selected from the second row on. Selecting it again makes the dialog
    // read the records that SetFunction has just written.
    dlg->SelectChoice(n);
    EXPECT_EQ(dlg->Vertical().ShowState(), r.vertical);
    EXPECT_EQ(dlg->Smooth().ShowState(), r.smooth);
    EXPECT_EQ(dlg->Window().ShowState(), r.window);
    EXPECT_EQ(dlg->Resolution().ShowState(), r.resolution);
    EXPECT_EQ(dlg->Horizontal().ShowState(), r.horizontal);
    // The scale field sits in the horizontal block. It is hidden along with the block, and greyed
    // when the block shows because the scale is set automatically.
    EXPECT_EQ(dlg->HScale().ShowState(), r.horizontal == kShowLive ? kShowGreyed : kShowHidden)
        << "automatic horizontal scale";
    // A null label means that the row makes no statement about the position label.
    if (r.positionLabel) EXPECT_EQ(dlg->PositionLabel().GetText(), r.positionLabel);
    // The dialog is wider only while the horizontal block shows. The first row widens it and the
    // second, which changes only the source to channel 1, must bring it back to exactly
    // kNarrowWidth.
    if (r.horizontal == kShowLive)
      EXPECT_GT(Width(*dlg), CJitterFunctionDlg::kNarrowWidth);
    else
      EXPECT_EQ(Width(*dlg), CJitterFunctionDlg::kNarrowWidth);
  }
}

TEST_F(JitterDialogs, TheTrendsSmoothingPointsFollowSmoothData) {
  SetFunction(2, true, kTrendOperator, kChannel1);
  auto* dlg = Open<CJitterFunctionDlg>(kJitterFunctionDialogId);
  ASSERT_NE(dlg, nullptr);
  // The Smooth Data switch lives in the measurement setup group, not in the function's own group,
  // so the dialog has to look beyond the function's records: 0 greys the number of points, 1 makes
  // it live.
  for (const auto& [smooth, state] : {std::pair{0, kShowGreyed}, std::pair{1, kShowLive}}) {
    *FindControl(kGroupMeasureSetup, serial_id::kSmoothData)->value->oneofn.current = smooth;
    dlg->SelectChoice(2);
    EXPECT_EQ(dlg->Points().ShowState(), state) << smooth;
  }
  *FindControl(kGroupMeasureSetup, serial_id::kSmoothData)->value->oneofn.current = 0;
}

TEST_F(JitterDialogs, AnalyzeJitterWaitsForJitterMode) {
  // AddMeasurementSlot takes the kind and the sources from these current settings, so they must be
  // filled in first.
  g_MeasurementSettings.current.kind = kPeriod;
  g_MeasurementSettings.current.source1 = g_MeasurementSettings.current.source2 = kChannel1;
  AddMeasurementSlot(-1);
  // Checks the premise: a period on channel 1 counts as a jitter measurement. Without one, a
  // greyed box could not be put down to the jitter mode alone.
  ASSERT_FALSE(JitterMeasurementSlots().IsEmpty());
  auto* dlg = Open<CAnalyzeJitterDlg>(kAnalyzeJitterDialogId);
  ASSERT_NE(dlg, nullptr);
  for (const int32_t mode : {0, 1}) {
    *FindControl(kGroupMeasureSetup, serial_id::kJitterMode)->value->oneofn.current = mode;
    // The mode was written directly to its record, so this call stands in for the change notice.
    // The null argument names no particular control.
    dlg->OnControlChanged(nullptr);
    EXPECT_EQ(dlg->Measurement().ShowState(), mode ? kShowLive : kShowGreyed) << mode;
    // The three boxes need both jitter mode and a shown serial decode. In mode 1 without the
    // decode they stay greyed although the measurement box is live, and the expectation covers
    // either case.
    const int32_t checks = mode && IsSerialDecodeShown() ? kShowLive : kShowGreyed;
    for (CScopeCheck* c : {&dlg->Histogram(), &dlg->Trend(), &dlg->Spectrum()})
      EXPECT_EQ(c->ShowState(), checks) << mode;
    // The setup buttons are checked for mode 0 only; the test says nothing about their state in
    // mode 1.
    if (mode == 0)
      for (CScopeButton* b : {&dlg->HistogramSetup(), &dlg->TrendSetup(), &dlg->SpectrumSetup()})
        EXPECT_EQ(b->ShowState(), kShowGreyed);
  }
  *FindControl(kGroupMeasureSetup, serial_id::kJitterMode)->value->oneofn.current = 0;
}

TEST_F(JitterDialogs, TheTrendSetupOpensTheFunctionDialogOnTheTrend) {
  auto* dlg = Open<CAnalyzeJitterDlg>(kAnalyzeJitterDialogId);
  ASSERT_NE(dlg, nullptr);
  // The manager hands out the function dialog's object although this test has not opened it, so
  // the same pointer can be read after each button.
  auto* function = dynamic_cast<CJitterFunctionDlg*>(g_pDlgMgr->GetDialog(kJitterFunctionDialogId));
  ASSERT_NE(function, nullptr);
  // The handler is called directly instead of clicking the button. The spectrum goes first so that
  // the trend button must then move the dialog from function 3 to function 2.
  dlg->OnStdButton(&dlg->SpectrumSetup(), CAnalyzeJitterDlg::kSpectrumSetupId);
  EXPECT_EQ(function->Function(), 3);
  dlg->OnStdButton(&dlg->TrendSetup(), CAnalyzeJitterDlg::kTrendSetupId);
  EXPECT_EQ(function->Function(), 2);
}

TEST_F(JitterDialogs, TheEyeSetupRadioWritesTheBitsToShow) {
  auto* dlg = Open<CRealTimeEyeSetupDlg>(CRealTimeEyeSetupDlg::kDialogId);
  ASSERT_NE(dlg, nullptr);
  ASSERT_NE(FindControl(kGroupMaskTest, kEyeBitsId), nullptr);
  EXPECT_EQ(GetControlInt(kGroupMaskTest, kEyeBitsId), 0);  // both, by default
  // The order makes each click change the value: 0 to 2, 2 to 1, then 1 to 0. With the default
  // button first, a click that wrote nothing would pass unnoticed.
  const struct {
    int32_t button, bits;
  } rows[] = {{kTransitionButtonId, 2}, {kDeemphasisButtonId, 1}, {CRealTimeEyeSetupDlg::kBitsId, 0}};
  for (const auto& r : rows) {
    // The click goes to the real button window, so the radio group's own handling runs. Pump lets
    // the resulting messages through before the record is read.
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), r.button), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(GetControlInt(kGroupMaskTest, kEyeBitsId), r.bits) << r.button;
  }
}

// A count below zero keeps its sign.
TEST(RealTimeEyeText, TheFailedCountIsShownInDecimal) {
  EXPECT_EQ(FailedUnitIntervalsText(-3), "Number of failed UI: -3");
  EXPECT_EQ(FailedUnitIntervalsText(12), "Number of failed UI: 12");
}

}  // namespace jitter_dialogs_test
}  // namespace dialog_test
