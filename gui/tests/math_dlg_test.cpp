// The "Math / FFT Setup" dialog over the instrument's own function settings: the function it binds,
// the controls each operator shows, the width the scales give it, the summary rows and the count of
// an averaging function.
#include "gui/math_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/instrument_info.h"
#include "gui/scope_controls.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/view_commands.h"
#include "math/derived_defs.h"
#include "math/function_definitions.h"
#include "math/operator_kinds.h"
#include "platform/ui/window.h"
#include "settings/control.h"
#include "settings/control_groups.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace dialog_test {
namespace math_dlg_test {

using Dlg = CMathDlg;
constexpr int32_t kChannel1 = 0, kChannel2 = 1, kConstant = 55;
constexpr int32_t kFourChannelModel = 21;
constexpr UINT kMathCommand = 32406, kFirstFunctionCommand = 32517;

class MathDialog : public DialogTest {
 protected:
  void SetUp() override {
    // A known model offers its operators (an unknown one lists none); the function controls
    // take them, and their factory values, as at start-up.
    g_InstrumentInfo.SetForcedModelId(kFourChannelModel);
    settings_test::StartDatabase();
    // The function settings the dialog's tests change go back as they were found: the function
    // controls stay bound to them, and a later test reads (say) function 0's first operand.
    section_.emplace(GetGroupSettingsBlock(FunctionGroup(0)));
    InitFunctionControls();
    DialogTest::SetUp();
    for (int32_t n = Dlg::kFirstFunction; n < Dlg::kFirstFunction + Dlg::kFunctions; ++n)
      SetFunction(n, false, kKindMagnify, kChannel1, kChannel2);
    SetScaling(true);
  }
  void TearDown() override {
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    DialogTest::TearDown();
    // A function the dialog switched on leaves no definition and no displayed source behind.
    section_.reset();
    ResetDerivedDefinitions();
    g_FunctionDisplay = sFunctionDisplayState();
  }
  std::optional<settings_test::SettingsBlockKeeper> section_;
  // Function n's switch, operator and operands written in place, as a recalled setup leaves them.
  static void SetFunction(int32_t n, bool on, int32_t op, int32_t source1, int32_t source2) {
    const int32_t g = FunctionGroup(n);
    *FindControl(g, kFnCtlOperator)->value->oneofn.current = op;
    *FindControl(g, kFnCtlOperand1)->value->oneofn.current = source1;
    *FindControl(g, kFnCtlOperand1 + 1)->value->oneofn.current = source2;
    *FindControl(g, kFnCtlDisplay)->value->oneofn.current = on ? 1 : 0;
  }
  static void SetScaling(bool on) {
    *FindControl(FunctionGroup(0), kFnCtlScaling)->value->oneofn.current = on ? 1 : 0;
  }
  static Dlg* Open() {
    g_pDlgMgr->OpenDialog(Dlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  static bool Shown(Dlg* dlg, int32_t id) { return dlg->Item(id) && dlg->Item(id)->IsVisible(); }
  static int32_t Width(const Dlg* dlg) {
    const RECT r = dlg->GetDialogRect();
    return r.right - r.left;
  }
  static int32_t ClientWidth(const Dlg* dlg) {
    RECT r{};
    ui::GetClientRect(dlg->Hwnd(), &r);
    return r.right - r.left;
  }
  static void ExpectBoundTo(Dlg* dlg, int32_t n) {
    EXPECT_EQ(dlg->SelectedFunction(), n);
    for (const int32_t id : {Dlg::kDisplayId, Dlg::kOperatorId, Dlg::kSource1Id, Dlg::kSource2Id,
                             Dlg::kConstant2Id, Dlg::kVerticalScaleId, Dlg::kPositionId,
                             Dlg::kAveragesId, Dlg::kWindowId, Dlg::kRiseTimeId})
      EXPECT_EQ(dlg->Item(id)->GetControlRecord(), FindControl(FunctionGroup(n), (id - 39000) % 400))
          << "item " << id << ", function " << n;
    // "Scaling" is one setting for all four.
    EXPECT_EQ(dlg->Item(Dlg::kScalingId)->GetControlRecord(), FindControl(FunctionGroup(0), kFnCtlScaling));
    EXPECT_EQ(dlg->FunctionBox().GetText(), "Function " + std::to_string(n - 3));
    EXPECT_EQ(dlg->FunctionBox().GetTextColor(), n + Dlg::kFunctionColourBase);
  }
};

TEST_F(MathDialog, OpeningShowsFunctionOneAndTheButtonsRebindEveryControlButScaling) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ExpectBoundTo(dlg, 4);
  EXPECT_EQ(dlg->FunctionBox().GetTextColor(), 21);
  for (const int32_t k : {2, 2, 3, 0, 1}) {
    ui::SendMessage(dlg->Hwnd(), WM_COMMAND, MAKEWPARAM(Dlg::kFirstFunctionButtonId + k, BN_CLICKED),
                    HwndToLParam(ui::GetDlgItem(dlg->Hwnd(), Dlg::kFirstFunctionButtonId + k)));
    Pump();
    ExpectBoundTo(dlg, 4 + k);
  }
  // A function number outside Function 1-4 selects nothing.
  for (const int32_t n : {-1, 0, 3, 8, 100}) {
    dlg->SelectFunction(n);
    ExpectBoundTo(dlg, 5);
  }
  dlg->SelectChoice(4);
  ExpectBoundTo(dlg, 5);
}

// The view's Function 1-4 commands open the dialog on their function, "Math/FFT..." on the one
// shown last; both are enabled once the dialog exists.
TEST_F(MathDialog, TheViewCommandsOpenTheDialogOnTheirFunction) {
  sCommandState state;
  ASSERT_TRUE(UpdateViewCommand(kMathCommand, &state));
  EXPECT_TRUE(state.enabled);
  for (const int32_t k : {2, 0, 3}) {
    ASSERT_TRUE(RunViewCommand(kFirstFunctionCommand + static_cast<UINT>(k)));
    Pump();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsOpen());
    ExpectBoundTo(dlg, 4 + k);
  }
  g_pDlgMgr->CloseDialog(Dlg::kDialogId, 1);
  Pump();
  ASSERT_TRUE(RunViewCommand(kMathCommand));
  Pump();
  auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
  ASSERT_TRUE(dlg && dlg->IsOpen());
  ExpectBoundTo(dlg, 7);
}

TEST_F(MathDialog, EachOperatorShowsItsOwnControls) {
  const struct {
    int32_t op;
    int32_t source2;
    bool showsSource2, window, resolution, averages, smooth, bandwidth, rise, constant2;
    const char* position;
  } rows[] = {
      {kKindFftMagnitude, kChannel2, false, true, true, false, false, false, false, false, "Center Frequency"},
      {kKindFftPhase, kChannel2, false, true, true, false, false, false, false, false, "Center Frequency"},
      {kKindAverage, kChannel2, false, false, false, true, false, false, false, false, "Position"},
      {kKindSmoothing, kChannel2, false, false, false, false, true, false, false, false, "Position"},
      {kKindLowPass, kChannel2, false, false, false, false, false, true, true, false, "Position"},
      {kKindHighPass, kChannel2, false, false, false, false, false, true, false, false, "Position"},
      {kKindSubtract, kChannel2, true, false, false, false, false, false, false, false, "Position"},
      {kKindSubtract, kConstant, true, false, false, false, false, false, false, true, "Position"},
      {kKindInvert, kChannel2, false, false, false, false, false, false, false, false, "Position"},
  };
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "operator " << r.op << ", second operand " << r.source2);
    SetFunction(4, true, r.op, kChannel1, r.source2);
    dlg->OnControlChanged(nullptr);
    EXPECT_EQ(Shown(dlg, Dlg::kSource2Id), r.showsSource2);
    EXPECT_EQ(Shown(dlg, Dlg::kSource2TitleId), r.showsSource2);
    EXPECT_EQ(Shown(dlg, Dlg::kConstant2Id), r.constant2);
    EXPECT_EQ(Shown(dlg, Dlg::kWindowId), r.window);
    EXPECT_EQ(Shown(dlg, Dlg::kResolutionId), r.resolution);
    if (r.resolution) EXPECT_FALSE(dlg->Item(Dlg::kResolutionId)->IsEnabled());
    EXPECT_EQ(Shown(dlg, Dlg::kAveragesTitleId), r.averages);
    EXPECT_EQ(Shown(dlg, Dlg::kCurrentAveragesId), r.averages);
    EXPECT_EQ(Shown(dlg, Dlg::kSmoothId), r.smooth);
    EXPECT_EQ(Shown(dlg, Dlg::kBandwidthId), r.bandwidth);
    EXPECT_EQ(Shown(dlg, Dlg::kRiseTimeId), r.rise);
    EXPECT_TRUE(Shown(dlg, Dlg::kSource1Id));
    EXPECT_FALSE(Shown(dlg, Dlg::kMeasurementId));
    EXPECT_EQ(dlg->Item(Dlg::kPositionTitleId)->GetText(), r.position);
  }
  // A constant first operand shows its field; the measurement operator replaces "Source 1".
  SetFunction(4, true, kKindAdd, kConstant, kChannel2);
  dlg->OnControlChanged(nullptr);
  EXPECT_TRUE(Shown(dlg, Dlg::kConstant1Id));
  SetFunction(4, true, kKindMeasurement, kChannel1, kChannel2);
  dlg->OnControlChanged(nullptr);
  EXPECT_TRUE(Shown(dlg, Dlg::kMeasurementId));
  EXPECT_FALSE(Shown(dlg, Dlg::kSource1Id));
  EXPECT_FALSE(Shown(dlg, Dlg::kConstant1Id));
  // "Current #Avgs" only while the averaging function shows.
  SetFunction(4, false, kKindAverage, kChannel1, kChannel2);
  dlg->OnControlChanged(nullptr);
  EXPECT_TRUE(Shown(dlg, Dlg::kAveragesId));
  EXPECT_FALSE(Shown(dlg, Dlg::kCurrentAveragesId));
}

TEST_F(MathDialog, TheScalesShowWithScalingAndAnOwnHorizontalScaleWidensTheDialogOnce) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const int32_t narrow = Width(dlg);
  EXPECT_EQ(ClientWidth(dlg), ui::DialogUnitsToPixelsX(Dlg::kNarrowWidth));
  const RECT close = dlg->StdButton(IDOK)->GetRect();

  // Scaling off: no scale field, still narrow.
  SetScaling(false);
  SetFunction(4, true, kKindFftMagnitude, kChannel1, kChannel2);
  dlg->OnControlChanged(nullptr);
  for (const int32_t id : {Dlg::kVerticalScaleId, Dlg::kOffsetId, Dlg::kHorizontalScaleId,
                           Dlg::kPositionId, Dlg::kVerticalGroupId, Dlg::kHorizontalGroupId})
    EXPECT_FALSE(Shown(dlg, id)) << id;
  EXPECT_EQ(Width(dlg), narrow);
  EXPECT_FALSE(dlg->Widened());

  // Scaling on, a function with its own horizontal scale: wider, once, with the buttons moved.
  SetScaling(true);
  dlg->OnControlChanged(nullptr);
  EXPECT_TRUE(dlg->Widened());
  EXPECT_TRUE(Shown(dlg, Dlg::kHorizontalScaleId));
  EXPECT_TRUE(Shown(dlg, Dlg::kVerticalScaleId));
  const int32_t wide = Width(dlg);
  EXPECT_GT(wide, narrow);
  const RECT moved = dlg->StdButton(IDOK)->GetRect();
  EXPECT_GT(moved.left, close.left);
  dlg->OnControlChanged(nullptr);
  EXPECT_EQ(Width(dlg), wide);
  EXPECT_EQ(dlg->StdButton(IDOK)->GetRect().left, moved.left);
  // The "Horizontal" group is made whole (not cut at the narrow width), the widened dialog reaches
  // past it, and the buttons stay inside it.
  RECT group{};
  ui::GetWindowRect(dlg->Item(Dlg::kHorizontalGroupId)->Hwnd(), &group);
  EXPECT_EQ(group.right - group.left, ui::DialogUnitsToPixelsX(66));
  EXPECT_GE(ClientWidth(dlg), dlg->Item(Dlg::kHorizontalGroupId)->GetRect().right);
  EXPECT_LE(moved.right, ClientWidth(dlg));
  // Automatic scales show their fields greyed.
  EXPECT_FALSE(dlg->Item(Dlg::kVerticalScaleId)->IsEnabled());

  // Back to a function on its source's time axis: narrow again.
  SetFunction(4, true, kKindAdd, kChannel1, kChannel2);
  dlg->OnControlChanged(nullptr);
  EXPECT_FALSE(dlg->Widened());
  EXPECT_FALSE(Shown(dlg, Dlg::kHorizontalGroupId));
  EXPECT_TRUE(Shown(dlg, Dlg::kVerticalScaleId));
  EXPECT_EQ(Width(dlg), narrow);
  EXPECT_EQ(dlg->StdButton(IDOK)->GetRect().left, close.left);
}

TEST_F(MathDialog, TheSummaryRowsListTheFunctionsThatShow) {
  SetFunction(4, true, kKindSubtract, kChannel1, kChannel2);
  SetFunction(5, true, kKindAdd, kChannel1, kConstant);
  SetFunction(6, false, kKindAdd, kChannel1, kChannel2);
  SetFunction(7, true, kKindInvert, kChannel2, kChannel1);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const std::string channel1 = dlg->RowText(0, 1), channel2 = dlg->RowText(0, 3);
  EXPECT_FALSE(channel1.empty());
  EXPECT_NE(channel1, channel2);
  EXPECT_EQ(dlg->RowText(0, 0), " f1=");
  EXPECT_EQ(dlg->RowTitle(0, 0).GetTextColor(), 21);
  EXPECT_EQ(dlg->RowText(0, 2), OperatorKind(kKindSubtract)->label);
  // A constant operand reads "C".
  EXPECT_EQ(dlg->RowText(1, 1), channel1);
  EXPECT_EQ(dlg->RowText(1, 3), "C");
  EXPECT_EQ(dlg->RowTitle(1, 3).GetTextColor(), Dlg::kPlainColour);
  // A function that does not show has an empty row.
  for (int32_t c = 0; c < 5; ++c) EXPECT_EQ(dlg->RowText(2, c), "") << c;
  // One source: blanks, then the source in the second place.
  EXPECT_EQ(dlg->RowText(3, 1), "   ");
  EXPECT_EQ(dlg->RowText(3, 3), channel2);
  EXPECT_EQ(dlg->RowText(3, 4), "");
}

TEST_F(MathDialog, CurrentAveragesCountsTheFunctionsAcquisitions) {
  EnsureSignalMgr();
  cScopeSignal* signal = g_pSignalMgr->Signal(44 + 4);
  ASSERT_NE(signal, nullptr);
  SetFunction(4, true, kKindAverage, kChannel1, kChannel2);
  signal->SetAcquisitionCount(0);
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->Item(Dlg::kCurrentAveragesId)->GetText(), "Current #Avgs: 0");
  signal->SetAcquisitionCount(37);
  ViewNeighbours().RefreshMathDialog();
  EXPECT_EQ(dlg->Item(Dlg::kCurrentAveragesId)->GetText(), "Current #Avgs: 37");
  signal->SetAcquisitionCount(0);
}


// Function 1 set up in the dialog as a user does it: switched on, "Subtract" chosen in the
// Operator list, channel 2 as Source 2. The lists show their choices and the summary row the
// function; its picture is golden.
TEST_F(MathDialog, FunctionOneSetUpInTheDialogIsGolden) {
  Dlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  auto* op = dynamic_cast<CScopeComboBox*>(dlg->Item(Dlg::kOperatorId));
  ASSERT_NE(op, nullptr);
  EXPECT_FALSE(op->ListedValues().empty());
  ASSERT_TRUE(op->Choose(kKindSubtract));
  Pump();
  auto* source2 = dynamic_cast<CScopeComboBox*>(dlg->Item(Dlg::kSource2Id));
  ASSERT_NE(source2, nullptr);
  ASSERT_TRUE(source2->Choose(kChannel2));
  ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), Dlg::kDisplayId), BM_CLICK, 0, 0);
  Pump();
  const int32_t g = FunctionGroup(4);
  EXPECT_EQ(*FindControl(g, kFnCtlOperator)->value->oneofn.current, kKindSubtract);
  EXPECT_EQ(*FindControl(g, kFnCtlOperand1)->value->oneofn.current, kChannel1);
  EXPECT_EQ(*FindControl(g, kFnCtlOperand1 + 1)->value->oneofn.current, kChannel2);
  EXPECT_EQ(*FindControl(g, kFnCtlDisplay)->value->oneofn.current, 1);
  const std::vector<int32_t> listed = op->ListedValues();
  const auto line = std::find(listed.begin(), listed.end(), kKindSubtract) - listed.begin();
  EXPECT_EQ(op->LineText(static_cast<int32_t>(line)), "Subtract");
  EXPECT_EQ(dlg->RowText(0, 2), OperatorKind(kKindSubtract)->label);
  const auto [size, crc] = DialogPicture(*dlg, "math_function1");
  constexpr size_t kGoldenSize = 4881;
  constexpr uLong kGoldenCrc = 2490950698u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
  g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDOK);
}

}  // namespace math_dlg_test
}  // namespace dialog_test
