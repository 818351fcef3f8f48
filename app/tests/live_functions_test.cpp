// Math functions of the live channels on the simulated Velmar board, in the program's own
// process: channel 1's 1 kHz, 1 Vpp sine at 200 mV/div and 200 us/div comes in record after
// record, and the functions defined from their settings are evaluated from those records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "acquisition/acq_neighbours.h"
#include "acquisition/acq_ring_setup.h"
#include "app/tests/live_board_app.h"
#include "display/display_manager.h"
#include "gui/dlg_mgr.h"
#include "gui/math_dlg.h"
#include "gui/scope_controls.h"
#include "gui/view_commands.h"
#include "math/derived_defs.h"
#include "math/operator_kinds.h"
#include "platform/ui/window.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "settings/settings_bracket.h"
#include "settings/setup_slots.h"
#include "settings/control_db.h"
#include "signals/buffer_mgr.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/signal_mgr.h"
#include "sim/signal_source.h"

namespace live_functions_test {

// Function 1: its definition and its signal.
constexpr int32_t kFunction1 = 4;
constexpr int32_t kFunction1Signal = 48;
constexpr uint64_t kRecords = 3;

class LiveFunctions : public vantor::testing::LiveBoardAppTest {
 protected:
  // Function 1 defined from its settings: an operator on channel 1 (and channel 2), shown.
  static void DefineFunction1(int32_t kind) {
    const int32_t g = FunctionGroup(kFunction1);
    SetControlIntById(g, kFnCtlOperator, kind);
    SetControlIntById(g, kFnCtlOperand1, 0);
    SetControlIntById(g, kFnCtlOperand1 + 1, 1);
    SetControlIntById(g, kFnCtlDisplay, 1);
  }

  // Runs until the board has completed `kRecords` more records and Function 1 has taken them.
  bool RunRecords() { return LiveBoardAppTest::RunRecords(kFunction1Signal, kRecords); }

  // Index and value of Function 1's largest sample, and its sample count.
  struct sPeak {
    int32_t index = -1;
    double value = -1e300;
    int32_t count = 0;
  };
  static sPeak PeakOf(int32_t id) {
    sPeak p;
    cScopeSignal* f = g_pSignalMgr->Signal(id);
    const auto* codes =
        reinterpret_cast<const int16_t*>(f->GetBufferMgr()->GetTypedBuffer(kMainRecord));
    if (!codes) return p;
    p.count = f->GetLastIndex(kContextCurrent) + 1;
    for (int32_t i = 0; i < p.count; ++i) {
      const double v = f->RawToY(codes[i], kContextCurrent);
      if (v > p.value) p = sPeak{i, v, p.count};
    }
    return p;
  }
};

// Function 1 = channel 1 + channel 2 of the live records (channel 2 switched on): defined from
// its settings, it holds data after the records, and its largest value is the sine's crest give
// or take the second channel's share.
TEST_F(LiveFunctions, TheSumOfTheTwoChannelsIsEvaluatedFromEachRecord) {
  // Channel 2 is acquired too. Its display switch takes effect at the commit, as the screen's
  // controls make it.
  UiSetControlById(ChannelGroup(1), kChDisplay, 1);
  ASSERT_EQ(IsSignalDisplayed(1), 1);
  DefineFunction1(kKindAdd);
  ASSERT_TRUE(IsDerivedDefined(kFunction1));
  ASSERT_TRUE(RunRecords());
  const sPeak sum = PeakOf(kFunction1Signal);
  ASSERT_GT(sum.count, 1);
  // The sine's 0.5 V crest plus channel 2's square (0.8 Vpp about 0 V) where the crest falls,
  // and a code or two.
  EXPECT_NEAR(sum.value, 0.5, 0.4 + 0.1);
}

// Function 1 = channel 1 + channel 2 with channel 2 switched off: channel 2 is acquired for the
// function record after record, so the sum follows a change of channel 2's signal (a DC level
// moved from +0.3 V to -0.3 V), and again after the function was switched off and on. The
// acquisition loop's own sources are the ring's: channel 2 among them while the function is shown,
// not while it is off. (The loop's sources lacked it: a reset of the acquisition's sources left
// channel 2's counts and analysis out.)
TEST_F(LiveFunctions, AChannelSwitchedOffIsAcquiredForTheFunctionThatRestsOnIt) {
  ASSERT_EQ(GetControlInt(ChannelGroup(1), kChDisplay), 0);
  constexpr double kSineCrest = 0.5, kLevel = 0.3, kTolerance = 0.1;
  auto level = [&](double volts) {
    sim::sSignal dc = sim::sSignal::Default(1);
    dc.kind = sim::eSignalKind::kDc;
    dc.offset = volts;
    device->Signals().SetSignal(1, dc);
  };
  level(kLevel);
  DefineFunction1(kKindAdd);
  UpdateControls(0, kControlGroupCount);
  ASSERT_TRUE(IsDerivedDefined(kFunction1));
  for (const bool switchedAgain : {false, true}) {
    SCOPED_TRACE(switchedAgain);
    if (switchedAgain) {
      SetControlIntById(FunctionGroup(kFunction1), kFnCtlDisplay, 0);
      UpdateControls(0, kControlGroupCount);
      EXPECT_FALSE(AcqLoopNeighbours().ChannelsInUse().Contains(1)) << "the function is off";
      SetControlIntById(FunctionGroup(kFunction1), kFnCtlDisplay, 1);
      UpdateControls(0, kControlGroupCount);
    }
    EXPECT_TRUE(AcqLoopNeighbours().ChannelsInUse().Contains(1));
    EXPECT_EQ(AcqLoopNeighbours().ChannelsInUse(), g_AcquiredChannels);
    for (const double volts : {kLevel, -kLevel}) {
      level(volts);
      ASSERT_TRUE(RunRecords());
      EXPECT_NEAR(PeakOf(kFunction1Signal).value, kSineCrest + volts, kTolerance) << volts;
    }
  }
}

// Function 1 = FFT magnitude of channel 1: its largest bin lies at the sine's 1 kHz, within a
// bin (the record's 2 ms give bins 500 Hz apart).
TEST_F(LiveFunctions, TheSpectrumOfTheLiveSinePeaksAtItsFrequency) {
  DefineFunction1(kKindFftMagnitude);
  ASSERT_TRUE(IsDerivedDefined(kFunction1));
  ASSERT_TRUE(RunRecords());
  const sPeak spectrum = PeakOf(kFunction1Signal);
  ASSERT_GT(spectrum.count, 2);
  cScopeSignal* f = g_pSignalMgr->Signal(kFunction1Signal);
  const double hz = f->IndexToX(spectrum.index, kContextCurrent);
  const double bin = f->GetSampleInterval(kContextCurrent);
  EXPECT_GT(bin, 0.0);
  EXPECT_NEAR(hz, 1000.0, std::max(bin, 1.0)) << "bin " << bin;
}


// Functions set up in the "Math / FFT Setup" dialog as a user sets them, evaluated from the live
// records: "Math/FFT..." opens it on Function 1, which is made channel 1 minus channel 2 (a +0.3 V
// level, so that the crest is 0.2 V; the sum or the other difference would crest at 0.8 V) and
// switched on; the F2 button moves to Function 2, made the FFT magnitude of channel 1, whose
// largest bin lies at the sine's 1 kHz.
TEST_F(LiveFunctions, FunctionsSetUpInTheMathDialogAreEvaluatedFromTheRecords) {
  constexpr UINT kMathCommand = 32406;
  constexpr int32_t kChannel1 = 0, kChannel2 = 1, kFunction2Signal = kFunction1Signal + 1;
  constexpr double kLevel = 0.3, kSineCrest = 0.5, kTolerance = 0.1;
  sim::sSignal dc = sim::sSignal::Default(kChannel2);
  dc.kind = sim::eSignalKind::kDc;
  dc.offset = kLevel;
  device->Signals().SetSignal(kChannel2, dc);
  ASSERT_TRUE(RunViewCommand(kMathCommand));
  ui::testkit::PumpUntilIdle();
  auto* dlg = dynamic_cast<CMathDlg*>(g_pDlgMgr->GetDialog(CMathDlg::kDialogId));
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(dlg->IsOpen());
  EXPECT_EQ(dlg->SelectedFunction(), kFunction1);
  auto choose = [&](int32_t id, int32_t value) {
    auto* box = dynamic_cast<CScopeComboBox*>(dlg->Item(id));
    ASSERT_NE(box, nullptr) << id;
    ASSERT_TRUE(box->Choose(value)) << id;
    ui::testkit::PumpUntilIdle();
  };
  auto switchOn = [&] {
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), CMathDlg::kDisplayId), BM_CLICK, 0, 0);
    ui::testkit::PumpUntilIdle();
  };
  choose(CMathDlg::kOperatorId, kKindSubtract);
  choose(CMathDlg::kSource1Id, kChannel1);
  choose(CMathDlg::kSource2Id, kChannel2);
  switchOn();
  ASSERT_TRUE(IsDerivedDefined(kFunction1));
  ASSERT_TRUE(RunRecords());
  EXPECT_NEAR(PeakOf(kFunction1Signal).value, kSineCrest - kLevel, kTolerance);

  ui::SendMessage(dlg->Hwnd(), WM_COMMAND, MAKEWPARAM(CMathDlg::kFirstFunctionButtonId + 1, BN_CLICKED),
                  HwndToLParam(ui::GetDlgItem(dlg->Hwnd(), CMathDlg::kFirstFunctionButtonId + 1)));
  ui::testkit::PumpUntilIdle();
  ASSERT_EQ(dlg->SelectedFunction(), kFunction1 + 1);
  choose(CMathDlg::kOperatorId, kKindFftMagnitude);
  choose(CMathDlg::kSource1Id, kChannel1);
  switchOn();
  ASSERT_TRUE(IsDerivedDefined(kFunction1 + 1));
  ASSERT_TRUE(LiveBoardAppTest::RunRecords(kFunction2Signal, kRecords));
  const sPeak spectrum = PeakOf(kFunction2Signal);
  ASSERT_GT(spectrum.count, 2);
  cScopeSignal* f = g_pSignalMgr->Signal(kFunction2Signal);
  const double bin = f->GetSampleInterval(kContextCurrent);
  EXPECT_NEAR(f->IndexToX(spectrum.index, kContextCurrent), 1000.0, std::max(bin, 1.0));
  g_pDlgMgr->CloseDialog(CMathDlg::kDialogId, IDOK);
}


// A stored setup holds the functions' definitions: recalled after they were changed, Function 1
// is again the shown sum of channels 1 and 2.
TEST_F(LiveFunctions, ARecalledSetupBringsBackTheFunctionDefinition) {
  const int32_t g = FunctionGroup(kFunction1);
  DefineFunction1(kKindAdd);
  UpdateControls(0, kControlGroupCount);
  ASSERT_EQ(SaveSetup(3, 0), 1);
  DefineFunction1(kKindSubtract);
  SetControlIntById(g, kFnCtlOperand1, 1);
  SetControlIntById(g, kFnCtlOperand1 + 1, 0);
  SetControlIntById(g, kFnCtlDisplay, 0);
  UpdateControls(0, kControlGroupCount);
  ASSERT_EQ(GetControlInt(g, kFnCtlOperator), kKindSubtract);
  ASSERT_EQ(RecallSetup(3, 0, 1), 1);
  EXPECT_EQ(GetControlInt(g, kFnCtlOperator), kKindAdd);
  EXPECT_EQ(GetControlInt(g, kFnCtlOperand1), 0);
  EXPECT_EQ(GetControlInt(g, kFnCtlOperand1 + 1), 1);
  EXPECT_EQ(GetControlInt(g, kFnCtlDisplay), 1);
}

}  // namespace live_functions_test
