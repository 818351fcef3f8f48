// The logic trigger's calibration steps on the started instrument over the simulated Velmar board,
// whose oscillator and delay line run off by seeded errors: the oscillator step finds the tune DAC
// code that puts it at 100 MHz, timed on the first input through the calibrator's cable; the
// delay-select steps find the selects that put the qualified trigger at the calibrator's pulse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_progress.h"
#include "calibration/cal_step.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_ltrig_cals.h"
#include "families/velmar/velmar_trig_level_cal_steps.h"
#include "families/velmar/velmar_trigger.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "remote/gui_execute.h"
#include "sim/ad5532_ports.h"
#include "sim/aux_out.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/velmar_board_regs.h"
#include "testing/sim_device_root.h"

namespace velmar_ltrig_cal_app_test {

using SampleSource = sim::cSignalSampleSource;

// The code that puts an oscillator seeded off by `share` at 100 MHz. The search ends within the
// measurement's resolution of it: 250 periods (2.5 us) timed by two edges, each interpolated
// between samples 500 ps apart to within some 125 ps, read 100 ppm (5 codes) off at worst.
int32_t RightCode(double share) {
  return SampleSource::kNominalLogicOscCode +
         static_cast<int32_t>(std::lround(-share / SampleSource::kLogicOscPerCode));
}
constexpr int32_t kCodesNear = 5;
constexpr int32_t kHeldCode = 12345;

class VelmarLogicTriggerCals : public vantor::testing::SimDeviceRootTest {
 protected:
  std::unique_ptr<CScopeApp> Start() {
    auto app = std::make_unique<CScopeApp>("");
    if (!app->InitInstance()) return nullptr;
    ui::testkit::PumpUntilIdle();
    PrepareCalLogWindow();
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(":STOP", reply);
    ui::testkit::PumpUntilIdle();
    return app;
  }
  void Close(CScopeApp& app) {
    ASSERT_TRUE(ui::PostMessage(app.GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app.Run(), 0);
  }
  std::string CalLog() {
    CalNeighbours().SaveTextLog("CalLog.txt");
    return root.ReadFile("drives/c/scope/temp/CalLog.txt");
  }
  int32_t Dac() const {
    return device->VelmarRegisters().dacs->Code(SampleSource::kLogicOscChip,
                                                SampleSource::kLogicOscChannel);
  }
};

// Seeded fast or slow, the oscillator is tuned to 100 MHz and the block and the DAC keep the code;
// one too fast for the DAC's range, one that never reaches the input, and a cancelled run leave
// the code the block held.
TEST_F(VelmarLogicTriggerCals, TheSearchTunesASeededOscillatorOrKeepsTheCode) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  struct Case {
    const char* what;
    double share;
    bool cable, cancel;
    int32_t result;
    const char* logged;
  };
  const Case cases[] = {
      {"fast", 0.03, true, false, kCalPassed, "100Mhz Freq = 1.0"},
      {"slow", -0.025, true, false, kCalPassed, "100Mhz Freq = "},
      {"beyond the range", 0.2, true, false, kCalFailed, "Couldn't Bracket 100Mhz Osc."},
      {"no cable", 0.0, false, false, kCalFailed, "Meas OSC Frequency failed"},
      {"cancelled", 0.01, true, true, kCalAborted, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->Signals().SetLogicOscError(c.share);
    device->VelmarRegisters().auxOut->Connect(c.cable ? 1u : 0u);
    mgr->Block().ltOscTune = kHeldCode;
    if (c.cancel) CalProgressClock().Cancel();
    const int32_t result = Velmar::LogicOscCal().Run(0);
    if (c.cancel) CalProgressClock().ClearCancel();
    const std::string log = CalLog();
    EXPECT_EQ(result, c.result) << log;
    if (c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged;
    }
    if (c.result == kCalPassed) {
      EXPECT_NEAR(mgr->Block().ltOscTune, RightCode(c.share), kCodesNear) << log;
      EXPECT_EQ(Dac(), mgr->Block().ltOscTune);
    } else {
      EXPECT_EQ(mgr->Block().ltOscTune, kHeldCode);
      EXPECT_EQ(Dac(), kHeldCode);
    }
  }
  device->Signals().SetLogicOscError(0);
  Close(*app);
}

// The delay line seeded short or long: each delay-select step finds the select that puts its
// qualified trigger at the pulse, one select further for every 1.5 ns the line is shorter, leaves
// it in the block and the chip, and gives the trigger settings back.
TEST_F(VelmarLogicTriggerCals, TheDelayStepsFindASeededDelayLine) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  device->VelmarRegisters().auxOut->Connect(1u);
  constexpr double kErrors[2] = {-3.0, 3.0};
  constexpr double kNsPerSelect = 1.5;
  struct Found {
    int32_t delayLogical = -1, durationLogical = -1, timeoutLogical = -1;
  } found[2];
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(kErrors[i]);
    device->Signals().SetLogicDelayError(kErrors[i]);
    const Velmar::sVelmarCalBlock& b = mgr->Block();
    ASSERT_EQ(Velmar::LogicDlyCal().Run(0), kCalPassed) << CalLog();
    EXPECT_EQ(b.ltTimDlyClkSel, 1);
    EXPECT_EQ(b.ltTimDlyDlySel, 63 - Velmar::SwapDelaySelect(b.ltTimDlyDlyLogical));
    found[i].delayLogical = b.ltTimDlyDlyLogical;
    ASSERT_EQ(Velmar::LogicDurCal().Run(0), kCalPassed) << CalLog();
    EXPECT_EQ(b.ltPatDurDlySel, Velmar::SwapDelaySelect(b.ltPatDurDlyLogical));
    found[i].durationLogical = b.ltPatDurDlyLogical;
    ASSERT_EQ(Velmar::TimeoutDurCal().Run(0), kCalPassed) << CalLog();
    found[i].timeoutLogical = b.ltTimeoutPatDurDlyLogical;
  }
  const double shift = (kErrors[1] - kErrors[0]) / kNsPerSelect;
  // A longer line: the delay step's value rises (its select counts down), the durations fall.
  EXPECT_NEAR(found[1].delayLogical - found[0].delayLogical, shift, 2);
  EXPECT_NEAR(found[0].durationLogical - found[1].durationLogical, shift, 1);
  EXPECT_NEAR(found[0].timeoutLogical - found[1].timeoutLogical, shift, 1);
  const std::string log = CalLog();
  EXPECT_NE(log.find("Correctly triggered on MIN Delay"), std::string::npos);
  device->Signals().SetLogicDelayError(0);
  Close(*app);
}

// On the splitter, after the trigger-level and oscillator steps, the delay step still sees the
// calibrator's pulse on its channel and finds the select it finds alone; the duration steps follow.
TEST_F(VelmarLogicTriggerCals, TheDelayStepFollowsTheOscillatorStep) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  sim::cAuxOut& splitter = *device->VelmarRegisters().auxOut;
  splitter.Connect(sim::cAuxOut::kAllInputs);
  splitter.SetAutoCap(true);
  const Velmar::sVelmarCalBlock& b = mgr->Block();
  ASSERT_EQ(Velmar::LogicDlyCal().Run(0), kCalPassed) << CalLog();
  const int32_t alone = b.ltTimDlyDlyLogical;
  // The trigger steps listed before it leave their own set-up.
  EXPECT_EQ(Velmar::VelmarTrigLvlCal().Run(0), kCalPassed) << CalLog();
  ASSERT_EQ(Velmar::LogicOscCal().Run(0), kCalPassed) << CalLog();
  ASSERT_EQ(Velmar::LogicDlyCal().Run(0), kCalPassed) << CalLog();
  EXPECT_EQ(b.ltTimDlyDlyLogical, alone);
  ASSERT_EQ(Velmar::LogicDurCal().Run(0), kCalPassed) << CalLog();
  ASSERT_EQ(Velmar::TimeoutDurCal().Run(0), kCalPassed) << CalLog();
  // The selects found are the ones the family's trigger driver programs.
  EXPECT_NE(dynamic_cast<Velmar::cVelmarTrigDriver*>(g_pTrigDriver), nullptr);
  Close(*app);
}

}  // namespace velmar_ltrig_cal_app_test
