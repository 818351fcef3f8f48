// The user calibration on the started instrument over the simulated Velmar board whose inputs and
// DAC chips carry seeded errors: the calibrate control runs the lists, a message-box responder
// plays the operator (it cables Aux Out and caps the inputs as the prompts ask), the calibration
// finds what was seeded, stores the block and the next start loads it without the notice of an
// uncalibrated instrument. The gain, offset and linearity steps and the Ostrel steps, whose raw
// records take minutes under the sanitizers, are passed over here: their results on a model of the
// front end or of the converter are the family's and the chip's tests
// (families/velmar/tests/velmar_vert_cal_test.cpp, hardware/chips/ostrel/cal/tests/; the Ostrel
// steps on this board: velmar_ostrel_cal_test.cpp), and their live run a trial.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/acq_if.h"
#include "acquisition/board_id.h"
#include "acquisition/calibrator.h"
#include "acquisition/nvram.h"
#include "app/app.h"
#include "calibration/cal_commands.h"
#include "calibration/cal_mgr.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_progress.h"
#include "calibration/cal_step.h"
#include "calibration/trig_cal_if.h"
#include "calibration/frame_cal_header.h"
#include "core/user_messages.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_cal_steps.h"
#include "families/velmar/velmar_fedac_cal.h"
#include "families/velmar/velmar_calibrator.h"
#include "families/velmar/velmar_calibrator_cals.h"
#include "families/velmar/velmar_channel_hw.h"
#include "families/velmar/velmar_front_end.h"
#include "families/velmar/velmar_hw_obj.h"
#include "families/velmar/velmar_interp.h"
#include "families/velmar/velmar_ltrig_cals.h"
#include "families/velmar/velmar_ostrel_cal_steps.h"
#include "families/velmar/velmar_pulse_cals.h"
#include "families/velmar/velmar_trig_level.h"
#include "families/velmar/velmar_trig_level_cal_steps.h"
#include "families/velmar/velmar_vex_delay_cals.h"
#include "platform/os/config.h"
#include "platform/ui/beep.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/message_box.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "remote/gui_execute.h"
#include "settings/cal_controls.h"
#include "settings/channel_groups.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "sim/ad5532_ports.h"
#include "sim/aux_out.h"
#include "sim/front_end_dac_node.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "sim/signal_sample_source.h"
#include "sim/signal_source.h"
#include "sim/timebase_interp.h"
#include "sim/velmar_board_regs.h"
#include "app/tests/velmar_cal_operator.h"
#include "testing/sim_device_root.h"

namespace velmar_cal_test {

constexpr int32_t kNotCalibrated = 68;
constexpr int32_t kPassedStatus = 1;
constexpr const char* kFrameCalHost = "drives/c/scope/cal/framecal.dat";
// How near the null found comes to the seeded one: the converter rounds its codes under 0.3 codes
// of noise, which leaves the mean codes a few hundredths of a code off, some null codes along the
// lines the step crosses.
constexpr double kNullCodes = 5;

// Per input: the DAC chip's offset (volts) and the bias null the calibration must find.
struct Seeded {
  double dacOffset;
  int32_t biasNull;
};
constexpr Seeded kSeeded[4] = {{0.1, 9000}, {-0.2, 7000}, {0.05, 11000}, {-0.3, 5000}};
// The interpolator's best hesitation code and Aux Out's zero code.
constexpr int32_t kSeededHesitation = 131;
constexpr int32_t kSeededAuxOutZero = 32720;
// The interpolator's fine counts 5 % longer than the default gain says; the gain step finds it
// within 1 % from short records.
constexpr double kSeededInterpGainError = 0.05;
constexpr double kInterpGainShare = 0.01;
constexpr int32_t kGainPoints = 60;
// The inputs' samples come late by these (ps), a trigger on them comes this late (ps); most tests
// seed the first two inputs' only.
constexpr double kSeededAnalogSkewPs[4] = {150, -120, 90, -45};
constexpr double kSeededTrigSkewPs[4] = {-60, 80, 35, -70};
constexpr double kRecordEdgeSpread = 60e-12;
// The skew steps' records averaged this often where the inputs' skews must agree within
// kSkewAgreementPs; the finest screen of the timing set-ups (100 ps/div), 0.8 V full scale.
constexpr int32_t kSkewAverages = 8;
constexpr double kSkewAgreementPs = 5, kScaleSkewPs = 8;
constexpr size_t kEdgeMeasures = 3;
constexpr int32_t kFinestScreen = 2;
constexpr double kTimingFullScale = 0.8;
// The first input's trigger comparators: 2 % of full scale high, a 3 % wider span, 20 % more
// hysteresis; the aux trigger input 50 mV high.
constexpr double kSeededTrigOffset = 0.02, kSeededTrigGain = 0.03, kSeededHystGain = 0.2;
constexpr double kSeededAuxTrigOffset = 0.05;
// The hysteresis the step aims for at 1.6 V full scale beyond 20 mV/div: 0.15 divisions.
constexpr double kHystTargetVolts = 0.15 * 0.2;
// The trigger level checked after a level sweep of 1.6 V full scale, and how near it must trip.
constexpr double kTrigScaleFull = 1.6, kTrigCheckedLevel = 0.3, kTrigShare = 0.01;
// The level measured after the run, 30 % of full scale at 100 mV/div, and how far it may read off
// while the input's seeded gain error (4 %) stays uncorrected.
constexpr double kCheckedLevel = 0.24, kCheckedShare = 0.06;
// The first input shown at 100 mV/div about its zero.
constexpr const char* kChannelSetup = ":CHAN1:DISP ON;:CHAN1:SCAL 0.1;:CHAN1:OFFS 0";

// Aux Out's pulses: 8 % higher than their amplitude code gives, 1.5 % of the period more duty;
// the codes the pulse steps must find (0.5 V at 11264 nominally, 50 % at 7624), and how near.
constexpr double kSeededAmplitudeError = 0.08, kSeededDutyError = 0.015;
// The first input reads 0.5 V where 4 % more come (its gain is not calibrated in the test), and
// the noise peaks of a record add about 1.5 % to a peak-to-peak.
constexpr double kFirstInputGainError = 0.04;
constexpr double kAmplitudeCodeFound =
    11264 / (1 + kSeededAmplitudeError) * (1 + kFirstInputGainError);
constexpr double kAmplitudeShare = 0.025;
constexpr double kNominalDutyCode = 7624;
constexpr double kDutyCodeFound = kNominalDutyCode * (1 - 2 * kSeededDutyError);
constexpr double kDutyCodes = 80;
constexpr int32_t kShortRecord = 8192;
// The channel's trigger slope control.
constexpr int32_t kFallingSlope = 0, kRisingSlope = 1;
// The logic trigger's delay line 2 ns long. The calibrator's trigger-path pulse stays low 100 ns;
// the qualifier path (60 ns) and the line (10 ns + 1.5 ns a select on the slower clock) fit
// inside it up to select 18, which the duration and time-out steps find.
constexpr double kSeededLogicDelayNs = 2;
constexpr int32_t kLogicDurationSelect = 18;
// The averages of the records the pulse steps take in a pass (as the duty step's own).
constexpr int32_t kPulseAverages = 8;
constexpr int32_t kTimeScaleSkip = 2;

// The offset code that puts the node back at -0.5 V (sim/front_end_dac_node.h).
double NullingOffsetCode(double dacOffset) { return 9557 + dacOffset / 0.0009175; }

class VelmarCalibration : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    std::string conf = kSimConf;
    char line[160];
    for (int32_t n = 0; n < 4; ++n) {
      std::snprintf(line, sizeof line,
                    "sim.ch%d.gain_error = %g\nsim.ch%d.offset_error = %g\n"
                    "sim.ch%d.dac_offset = %g\nsim.ch%d.bias_null = %d\nsim.ch%d.gain_top = %d\n",
                    n + 1, kFirstInputGainError * (n % 2 ? -1 : 1), n + 1, 3.0 - 2 * n, n + 1,
                    kSeeded[n].dacOffset, n + 1, kSeeded[n].biasNull, n + 1, 15600 + 200 * n);
      conf += line;
    }
    for (int32_t n = 0; n < seededSkews; ++n) {
      std::snprintf(line, sizeof line, "sim.ch%d.analog_skew = %g\nsim.ch%d.trig_skew = %g\n",
                    n + 1, kSeededAnalogSkewPs[n], n + 1, kSeededTrigSkewPs[n]);
      conf += line;
    }
    std::snprintf(line, sizeof line,
                  "sim.interp.hesitation = %d\nsim.auxout.zero_code = %d\n"
                  "sim.interp.gain_error = %g\n",
                  kSeededHesitation, kSeededAuxOutZero, kSeededInterpGainError);
    conf += line;
    // The trigger comparators of the first input and the aux trigger input switch off their codes.
    std::snprintf(line, sizeof line,
                  "sim.ch1.trig_offset = %g\nsim.ch1.trig_gain = %g\nsim.ch1.hyst_gain = %g\n"
                  "sim.auxtrig.offset = %g\n",
                  kSeededTrigOffset, kSeededTrigGain, kSeededHystGain, kSeededAuxTrigOffset);
    conf += line;
    std::snprintf(line, sizeof line,
                  "sim.auxout.amplitude_error = %g\nsim.auxout.duty_error = %g\n",
                  kSeededAmplitudeError, kSeededDutyError);
    conf += line;
    std::snprintf(line, sizeof line, "sim.ltrig.delay_error_ns = %g\n", kSeededLogicDelayNs);
    conf += line;
    if (!seedErrors) conf = kSimConf;
    if (boardId > 0) conf += "sim.board_id = " + std::to_string(boardId) + "\n";
    root.WriteFile("platform.conf", conf);
    // The board's identity is read once a process: this board's own is read afresh.
    ResetAcqBoardIdentity();
    plat::config::Reload();
    std::string error;
    device = sim::RegisterScopeDevice(error);
    ASSERT_TRUE(device) << error;
    ui::SetMessageBoxResponder([this](const ui::MessageBoxRequest& r) { return Operator(r); });
    // The time scale's dialog: the operator keeps the factors in use.
    ui::SetDialogResponder([](HWND dialog) { ui::EndDialog(dialog, kTimeScaleSkip); });
  }
  void TearDown() override {
    ui::SetDialogResponder(nullptr);
    ui::SetMessageBoxResponder(nullptr);
    ResetAcqBoardIdentity();
    SimDeviceRootTest::TearDown();
  }

  // Does what a prompt asks with the cable and the caps, and answers OK.
  int Operator(const ui::MessageBoxRequest& r) {
    std::lock_guard<std::mutex> hold(lock);
    boxes.push_back(r.text);
    vantor::testing::DoAsCalibrationPromptAsks(*device, r.text);
    return IDOK;
  }
  // The program started on the board, its start-up messages handled; null when it did not start.
  std::unique_ptr<CScopeApp> Start() {
    auto app = std::make_unique<CScopeApp>("");
    if (!app->InitInstance()) return nullptr;
    ui::testkit::PumpUntilIdle();
    // As a calibration run does: the hidden log window takes the steps' lines once it is held.
    PrepareCalLogWindow();
    return app;
  }
  // The acquisition stopped.
  void Stop() {
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(":STOP", reply);
    ui::testkit::PumpUntilIdle();
  }
  void Close(CScopeApp& app) {
    ASSERT_TRUE(ui::PostMessage(app.GetMainWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(app.Run(), 0);
  }
  // Aux Out off its cable, a DC level of kCheckedLevel on the first input and `setup` run: the
  // level the input then measures lies within kCheckedShare of it.
  ::testing::AssertionResult TheFirstInputReadsTheCheckedLevel(const std::string& setup) {
    {
      std::lock_guard<std::mutex> hold(lock);
      device->VelmarRegisters().auxOut->Connect(0);
    }
    sim::sSignal dc;
    dc.offset = kCheckedLevel;
    device->Signals().SetSignal(0, dc);
    char reply[kInternalCommandSize] = {};
    ExecuteInternalCommand(setup.c_str(), reply);
    ui::testkit::PumpUntilIdle();
    std::memset(reply, 0, sizeof reply);
    ExecuteInternalCommand(":MEAS:VAV? DISP,CHAN1", reply);
    ui::testkit::PumpUntilIdle();
    const double read = std::atof(reply);
    if (std::fabs(read - kCheckedLevel) <= kCheckedShare * kCheckedLevel)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the level " << kCheckedLevel << " V reads \"" << reply << "\"";
  }
  // Aux Out on the first input's cable and the pulse steps on short records of one average; the
  // calibration block the steps write (null without the input's front end).
  Velmar::sVelmarCalBlock* PulsesOnTheFirstInput() {
    {
      std::lock_guard<std::mutex> hold(lock);
      device->VelmarRegisters().auxOut->Connect(1);
    }
    Velmar::SetPulseCalRecords(kShortRecord, 1);
    Velmar::cVelmarFrontEnd* fe = Velmar::CalFrontEnd(0);
    return fe ? fe->Hw().block : nullptr;
  }
  // The block saved, the program closed and started again, its acquisition stopped: false when
  // the save or the start failed.
  bool SaveAndRestart(std::unique_ptr<CScopeApp>& app) {
    if (!Velmar::g_pVelmarCalMgr || Velmar::g_pVelmarCalMgr->SaveFrameCal() == 0) return false;
    Close(*app);
    app.reset();
    app = Start();
    if (!app) return false;
    Stop();
    return true;
  }
  // Aux Out's cable on the inputs of the mask (bit n: input n + 1).
  void CableAuxOut(uint32_t inputs) {
    std::lock_guard<std::mutex> hold(lock);
    device->VelmarRegisters().auxOut->Connect(inputs);
  }
  // The acquisition stopped, Aux Out on every input and the aux trigger, the timing steps' records
  // short and averaged `averages` times, and the block holding the board's own interpolator gain
  // (as after the gain step: the seeded one would shift each record by up to 100 ps); the
  // interpolator, null without one.
  Velmar::cVelmarInterp* ReadyForTheSkewSteps(int32_t averages) {
    Stop();
    CableAuxOut(0x1F);
    Velmar::SetTimingCalRecords(kShortRecord, averages, 0);
    Velmar::cVelmarInterp* interp = Velmar::g_pVelmarHwObj->Interp();
    if (interp && interp->Block())
      interp->Block()->interpGain =
          Velmar::cVelmarInterp::kDefaultGain * (1 + kSeededInterpGainError);
    return interp && interp->Block() ? interp : nullptr;
  }
  std::string CalLog() {
    CalNeighbours().SaveTextLog("CalLog.txt");
    return root.ReadFile("drives/c/scope/temp/CalLog.txt");
  }
  bool Shown(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    for (const std::string& b : boxes)
      if (b.find(text) != std::string::npos) return true;
    return false;
  }

  std::mutex lock;
  std::vector<std::string> boxes;
  // The profile seeds the errors above (false: the nominal board).
  bool seedErrors = true;
  // The inputs whose skews the profile seeds (the first ones).
  int32_t seededSkews = 2;
  // The acquisition board's id in the profile (0: the simulated board's default).
  int32_t boardId = 0;
};

// Skews seeded on all four inputs.
class VelmarSkewCalibration : public VelmarCalibration {
 protected:
  VelmarSkewCalibration() { seededSkews = 4; }
};

// The nominal simulated board, without seeded errors.
class VelmarNominalCalibration : public VelmarCalibration {
 protected:
  VelmarNominalCalibration() { seedErrors = false; }
};

TEST_F(VelmarCalibration, TheCalibrateControlFindsTheSeededErrorsAndTheNextStartLoadsThem) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  for (const cCal* step : {static_cast<const cCal*>(&Velmar::VelmarGainLimitsCal()),
                           static_cast<const cCal*>(&Velmar::VelmarGainCal()),
                           static_cast<const cCal*>(&Velmar::VelmarOffsetCal()),
                           static_cast<const cCal*>(&Velmar::VelmarLinearityCal()),
                           static_cast<const cCal*>(&Velmar::VelmarHystCal()),
                           static_cast<const cCal*>(&Velmar::VelmarTrigLvlCal()),
                           static_cast<const cCal*>(&Velmar::OstrelVertCal()),
                           static_cast<const cCal*>(&Velmar::OstrelPeakingCal()),
                           static_cast<const cCal*>(&Velmar::OstrelCal()),
                           static_cast<const cCal*>(&Velmar::VelmarCalRisetimeCal()),
                           static_cast<const cCal*>(&Velmar::TimebaseGainCal()),
                           static_cast<const cCal*>(&Velmar::AnalogPathSkewCal()),
                           static_cast<const cCal*>(&Velmar::TrigPathSkewCal()),
                           static_cast<const cCal*>(&Velmar::MainTrigDelayCal()),
                           static_cast<const cCal*>(&Velmar::MainTrigThreshDelayCal()),
                           static_cast<const cCal*>(&Velmar::VelmarCalDutyCycle())})
    mgr->SetChannelStepSkipped(step, true);

  SetControlValueById(kGroupCalibration, kCalMemProtect, 0);
  PressControlById(kGroupCalibration, kCalCalibrate);
  ASSERT_EQ(LastCalibrationResult(), kCalPassed) << LastCalibrationMessage();
  {
    // The duration and time-out steps find the seeded line on the slower clock, the delay step
    // on the faster one.
    const Velmar::sVelmarCalBlock& b = mgr->Block();
    EXPECT_EQ(b.ltTimDlyClkSel, 1);
    EXPECT_EQ(b.ltTimDlyDlySel, 63 - Velmar::SwapDelaySelect(b.ltTimDlyDlyLogical));
    EXPECT_EQ((std::array<int32_t, 3>{b.ltPatDurClkSel, b.ltPatDurDlyLogical, b.ltPatDurDlySel}),
              (std::array<int32_t, 3>{0, kLogicDurationSelect,
                                      Velmar::SwapDelaySelect(kLogicDurationSelect)}));
    EXPECT_EQ((std::array<int32_t, 3>{b.ltTimeoutPatDurClkSel, b.ltTimeoutPatDurDlyLogical,
                                      b.ltTimeoutPatDurDlySel}),
              (std::array<int32_t, 3>{0, kLogicDurationSelect,
                                      Velmar::SwapDelaySelect(kLogicDurationSelect)}));
  }
  EXPECT_TRUE(Shown("Connect a BNC shorting cap to Channel 4"));
  EXPECT_TRUE(Shown("Calibration Complete"));

  for (const sCalListEntry& e : mgr->MainList())
    EXPECT_EQ(e.step->GetStatus(), kCalPassed) << e.step->GetName();
  for (const sCalListEntry& e : mgr->ChannelList())
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_EQ(e.allChannels ? e.step->GetStatus() : e.step->GetChannelStatus(c), kCalPassed)
          << e.step->GetName() << " channel " << c + 1;
  for (const sCalListEntry& e : mgr->SecondaryList())
    EXPECT_EQ(e.step->GetStatus(), kCalPassed) << e.step->GetName();
  EXPECT_EQ(mgr->AllCalsPassed(), 1);

  std::vector<int32_t> offsetCodes, nulls;
  for (int32_t c = 0; c < 4; ++c) {
    const Velmar::sVelmarVertChanCal& v = mgr->Block().vert[c];
    EXPECT_NEAR(v.fedacOffset, NullingOffsetCode(kSeeded[c].dacOffset), 1.0) << c;
    EXPECT_NEAR(v.offsetNull, kSeeded[c].biasNull, kNullCodes) << c;
    offsetCodes.push_back(v.fedacOffset);
    nulls.push_back(v.offsetNull);
  }
  EXPECT_NEAR(mgr->Block().hesitation, kSeededHesitation, 1);
  EXPECT_NEAR(static_cast<double>(mgr->Block().calibratorDcLevel[0]), kSeededAuxOutZero, 2);
  {
    // The aux trigger's lines: code = c0 + c1 volts; the input switching 50 mV high takes a code
    // that much lower for a level.
    for (const sPackedF64* line : {mgr->Block().auxTrigLvlPos, mgr->Block().auxTrigLvlNeg}) {
      EXPECT_NEAR(static_cast<double>(line[1]), 810, 8);
      EXPECT_NEAR(static_cast<double>(line[0]), 8192 - 810 * kSeededAuxTrigOffset, 6);
    }
  }
  const int32_t hesitation = mgr->Block().hesitation;
  EXPECT_EQ(GetControlInt(kGroupCalibration, kCalMemProtect), 1) << "protected again";
  const std::string stored = root.ReadFile(kFrameCalHost);
  ASSERT_EQ(stored.size(), Velmar::kVelmarCalBlockBytes);
  sFrameCalHeader header;
  std::memcpy(&header, stored.data(), sizeof header);
  EXPECT_EQ(static_cast<int32_t>(header.status), kPassedStatus);

  // The instrument measures again once the run is over: a DC level on the first input reads
  // with its sign and within the input's seeded gain error (its gain steps were passed over here).
  // Before, the main pass's raw records left the memory controllers set up for themselves and the
  // level read about -0.8 times itself.
  EXPECT_TRUE(TheFirstInputReadsTheCheckedLevel(kChannelSetup));

  Close(*app);
  app.reset();

  app = Start();
  ASSERT_NE(app, nullptr);
  for (int32_t m : ActiveUserMessages()) EXPECT_NE(m, kNotCalibrated);
  ASSERT_NE(Velmar::g_pVelmarCalMgr, nullptr);
  for (int32_t c = 0; c < 4; ++c) {
    EXPECT_EQ(Velmar::g_pVelmarCalMgr->Block().vert[c].fedacOffset, offsetCodes[c]) << c;
    EXPECT_EQ(Velmar::g_pVelmarCalMgr->Block().vert[c].offsetNull, nulls[c]) << c;
  }
  EXPECT_EQ(Velmar::g_pVelmarCalMgr->Block().hesitation, hesitation);
  Close(*app);
}

// The hysteresis search and the level sweep of the first input's first comparator at 1.6 V full
// scale find the seeded comparator errors: the band takes the width aimed at, and a level set
// afterwards trips within 1 % of full scale where it tripped off by the errors before. (The whole
// "Hyst" and "TrigLvl" steps search three bands and sweep seven scales of two comparators per
// input, which takes minutes under the sanitizers: they run in the live calibration.)
TEST_F(VelmarCalibration, TheLevelSweepCancelsTheSeededComparatorErrors) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  {
    std::lock_guard<std::mutex> hold(lock);
    device->VelmarRegisters().auxOut->Connect(1);
  }
  Velmar::cVelmarFrontEnd* fe = Velmar::CalFrontEnd(0);
  ASSERT_NE(fe, nullptr);
  Velmar::cVelmarTrigLvlDriver* driver = fe->GetTrigLvlDriver();
  ASSERT_NE(driver, nullptr);
  driver->PrepareStimulus();
  ASSERT_DOUBLE_EQ(driver->SetCalRange(4), kTrigScaleFull);
  auto tripped = [&] {
    driver->SetLevel1(0, kTrigCheckedLevel, 0);
    return device->Signals().Input(0).TripLevel(0);
  };
  EXPECT_GT(std::fabs(tripped() - kTrigCheckedLevel), kTrigShare * kTrigScaleFull) << "before";
  int32_t code = 0;
  ASSERT_EQ(driver->FindHystDac(0, kHystTargetVolts, &code), kCalPassed);
  EXPECT_NEAR((2048.0 - code) / 6000 * 0.2 * (1 + kSeededHystGain), kHystTargetVolts, 0.002)
      << "the band at code " << code;
  ASSERT_EQ(driver->CalLevelRange(0, 4), kCalPassed);
  EXPECT_NEAR(tripped(), kTrigCheckedLevel, kTrigShare * kTrigScaleFull) << "after";
  Close(*app);
}

// The primary trigger chip's data timer is searched down to each input's DAC code for 0 V (its
// "Minimum DAC Code"), the code of 0 V on the chip's transfer. The seeded offset of each chip
// moves its outputs until the front-end DAC step nulls it with the chip's offset register, which
// holds the outputs where the transfer puts them: afterwards the code gives the chip's 0 V within
// one code and the null's rounding, as the step leaves every chip before the channel pass comes; before the step it is as
// far off as the seeded offset. (The line the step fits is the front-end node's, which reads the
// outputs against the node's reference: its 0 V lies some 780 codes higher, no chip's 0 V.)
TEST_F(VelmarCalibration, TheDataTimersZeroVoltCodeIsTheChipsZeroOnceItsOffsetIsNulled) {
  // A code of the chip, and the half step of its offset register that the null leaves at most.
  constexpr double kVoltsPerCode = 0.0012816, kNullVolts = 0.0009175 / 2;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  const std::array<sim::sFrontEndError, 4> errors = device->Signals().Errors();
  auto zeroVolts = [&](int32_t c) {
    return sim::FrontEndChipVolts(*device->VelmarRegisters().dacs, c,
                                  Velmar::VexDelayBench().ZeroVoltCode(c), errors[c]);
  };
  for (int32_t c = 0; c < 4; ++c)
    EXPECT_NEAR(zeroVolts(c), kSeeded[c].dacOffset, kVoltsPerCode) << "before, input " << c + 1;
  ASSERT_EQ(Velmar::VelmarFEDACCal().Run(0), kCalPassed);
  for (int32_t c = 0; c < 4; ++c)
    EXPECT_NEAR(zeroVolts(c), 0.0, kVoltsPerCode + kNullVolts) << "input " << c + 1;
  Close(*app);
}

// The hysteresis and level steps of the first input whole, as a run has them, against its seeded
// comparator errors: afterwards a level set on any scale trips within 1 % of full scale of it, on
// both comparators, for both slopes, with the calibrated hysteresis; the block saved, a restart
// loads the same equations and the levels still trip there. (The other inputs' steps are the same
// code on their own comparators; a whole run of all four takes too long under the sanitizers.)
TEST_F(VelmarCalibration, EveryScaleTripsWhereItsLevelSaysAfterTheStepsAndARestart) {
  constexpr double kCheckedShares[] = {-0.25, 0.0, 0.25};
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  {
    std::lock_guard<std::mutex> hold(lock);
    device->VelmarRegisters().auxOut->Connect(1);
  }
  // The steps come after the calibrator's own in a run: the block holds Aux Out's zero code (a
  // stimulus 3.65 mV off would put every level of the two smallest scales 2-4 % of full scale off).
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  mgr->Block().calibratorDcLevel[0] = kSeededAuxOutZero;
  ASSERT_EQ(Velmar::VelmarHystCal().Run(0), kCalPassed) << CalLog();
  ASSERT_EQ(Velmar::VelmarTrigLvlCal().Run(0), kCalPassed) << CalLog();
  auto levelsTrip = [&](const char* when) {
    SCOPED_TRACE(when);
    Velmar::cVelmarFrontEnd* fe = Velmar::CalFrontEnd(0);
    ASSERT_NE(fe, nullptr);
    Velmar::cVelmarTrigLvlDriver* driver = fe->GetTrigLvlDriver();
    ASSERT_NE(driver, nullptr);
    ASSERT_EQ(driver->GetHystMode(), 1);
    for (int32_t scale = 0; scale < 7; ++scale) {
      const double fs = driver->SetCalRange(scale);
      for (int32_t comparator = 0; comparator < 2; ++comparator)
        for (int32_t slope = 0; slope < 2; ++slope)
          for (const double share : kCheckedShares) {
            const double level = share * fs;
            if (comparator == 0)
              driver->SetLevel1(slope, level, 0);
            else
              driver->SetLevel2(slope, level, 0);
            EXPECT_NEAR(device->Signals().Input(0).TripLevel(comparator), level,
                        kTrigShare * fs)
                << "scale " << scale << " comparator " << comparator << " slope " << slope;
          }
    }
  };
  levelsTrip("after the steps");
  ASSERT_TRUE(SaveAndRestart(app));
  levelsTrip("after a restart");
  Close(*app);
}

// A cancelled run ends the level step at its first scale with the cancel's answer: no comparator is
// swept, every equation of the input stays as it was.
TEST_F(VelmarCalibration, ACancelEndsTheLevelStepAndKeepsItsEquations) {
  constexpr double kMark = 1234.5;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  auto& equations = mgr->Block().trigLvl[0].thresholdEq;
  for (auto& comparator : equations)
    for (auto& scale : comparator)
      for (auto& mode : scale)
        for (auto& slope : mode) slope[0] = kMark;
  CalProgressClock().Cancel();
  const int32_t result = Velmar::VelmarTrigLvlCal().Run(0);
  CalProgressClock().ClearCancel();
  EXPECT_EQ(result, kCalAborted);
  for (auto& comparator : equations)
    for (auto& scale : comparator)
      for (auto& mode : scale)
        for (auto& slope : mode) EXPECT_EQ(static_cast<double>(slope[0]), kMark);
  Close(*app);
}

// The trigger chips' oscillator tuning routine on the board's logic-trigger oscillator (its tune DAC
// is the routine's DAC here), through Aux Out on the first input: seeded 3 % fast it is tuned to
// 100 MHz within the measurement's resolution (5 codes) and logs the frequency and the code; seeded
// so fast that the range's low end is already above, it fails without a code.
TEST_F(VelmarNominalCalibration, TheTuningRoutineTunesTheOscillatorAndLogsFrequencyAndCode) {
  constexpr float kTargetHz = 1e8f, kRate = 2e9f, kScale = 0.8f, kOffset = -0.25f;
  constexpr int32_t kCycles = 250, kLow = 8192, kHigh = 16383, kStep = 4096, kCodesNear = 5;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  {
    std::lock_guard<std::mutex> hold(lock);
    device->VelmarRegisters().auxOut->Connect(1);
  }
  const struct {
    double share;
    int32_t result;
    const char* logged[2];
  } cases[] = {{0.03, 0, {"Osc Freq = ", "dac value = "}}, {0.2, 1, {"Cal Failed", nullptr}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share);
    device->Signals().SetLogicOscError(c.share);
    constexpr uint16_t kUntouched = 1;
    uint16_t code = kUntouched;
    EXPECT_EQ(TuneOscillator(0, kTargetHz, kRate, kCycles, kScale, kOffset, kLow, kHigh, kStep,
                             &code),
              c.result)
        << CalLog();
    const std::string log = CalLog();
    for (const char* line : c.logged)
      if (line) EXPECT_NE(log.find(line), std::string::npos) << line;
    if (c.result == 0) {
      const double right = sim::cSignalSampleSource::kNominalLogicOscCode -
                           c.share / sim::cSignalSampleSource::kLogicOscPerCode;
      EXPECT_NEAR(code, right, kCodesNear) << log;
      EXPECT_NE(log.find("dac value = " + std::to_string(code)), std::string::npos) << log;
    } else {
      EXPECT_EQ(code, kUntouched);
    }
  }
  device->Signals().SetLogicOscError(0);
  Close(*app);
}

// The pulse steps on the first input with Aux Out on its cable find the codes that cancel the
// pulses' seeded errors: 0.5 V pulses, a fall time of 88 ps (20-80 %) as far as the edge DAC
// reaches through the input's 6 GHz, and 50 % duty. Afterwards the input measures a DC level
// again. (Short records of one average here, 400 ns at 20 GSa/s; in a run the steps take 131072
// points averaged 16 and 8 times.)
TEST_F(VelmarCalibration, ThePulseStepsFindTheCodesOfTheSeededPulses) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::sVelmarCalBlock* pulses = PulsesOnTheFirstInput();
  ASSERT_NE(pulses, nullptr);
  Velmar::sVelmarCalBlock& block = *pulses;
  EXPECT_EQ(Velmar::VelmarCalRisetimeCal().Run(0), kCalPassed);
  EXPECT_NEAR(block.calibratorAmplitude, kAmplitudeCodeFound, kAmplitudeShare * kAmplitudeCodeFound);
  EXPECT_GT(block.calibratorRiseTime, 8192) << "the nominal edge is slower than 88 ps";
  EXPECT_EQ(GetControlInt(ChannelGroup(0), kChSlope), kFallingSlope) << "the fall time's edge";
  EXPECT_EQ(Velmar::VelmarCalDutyCycle().Run(0), kCalPassed);
  EXPECT_NEAR(block.calibratorDutyCycle, kDutyCodeFound, kDutyCodes);
  EXPECT_EQ(GetControlInt(ChannelGroup(0), kChSlope), kRisingSlope);
  Velmar::SetPulseCalRecords(0, 0);

  // A run's closing bracket gives the user's setup back; here the default setup stands for it.
  EXPECT_TRUE(TheFirstInputReadsTheCheckedLevel(std::string("*RST;") + kChannelSetup));
  Close(*app);
}

// The nominal board's 50 MHz edge pulses have 50 % duty: on the step's 20 ns screen their falling
// edge shows only when the trigger takes it; triggered on the rising edge, the falling edges lie
// on the screen's ends and the fall time finds no edge (the seeded board's duty error moved them
// inside the screen).
TEST_F(VelmarNominalCalibration, TheRiseTimeStepTriggersOnTheFallingEdgeItMeasures) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  ASSERT_NE(PulsesOnTheFirstInput(), nullptr);
  EXPECT_EQ(Velmar::VelmarCalRisetimeCal().Run(0), kCalPassed) << CalLog();
  Velmar::SetPulseCalRecords(0, 0);
  Close(*app);
}

// A debug run of one log entry saves CalLog.txt with the entry's lines after the run's closing
// recall of the setup, which used to wipe the log window first: the file held its header only.
TEST_F(VelmarNominalCalibration, ADebugRunOfOneEntrySavesItsLinesInTheLogFile) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  ASSERT_NE(g_pCalMgr, nullptr);
  const std::string name = Velmar::InitSlotCal().GetName();
  int32_t entry = -1;
  for (int32_t i = 0; i < g_pCalMgr->GetLogEntryCount() && entry < 0; ++i)
    if (name == g_pCalMgr->GetLogEntry(i)->name) entry = i;
  ASSERT_GE(entry, 0);
  SetControlValueById(kGroupCalibration, kCalToLog, entry);
  PressControlById(kGroupCalibration, kCalStartLog);
  const std::string log = root.ReadFile("drives/c/scope/temp/CalLog.txt");
  for (const std::string& line : {"Starting ---- " + name + " ----",
                                  "Finished ---- " + name + " ---- PASSED"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  Close(*app);
}

// Records that do not show the pulses lead the amplitude search astray: with Aux Out off the
// input's cable the records hold the input's noise alone. The step fails and the pulses keep the
// amplitude code they had, instead of passing with the code the search ran to.
TEST_F(VelmarCalibration, TheRiseTimeStepFailsWhenItsRecordsDoNotShowThePulses) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::sVelmarCalBlock* pulses = PulsesOnTheFirstInput();
  ASSERT_NE(pulses, nullptr);
  {
    std::lock_guard<std::mutex> hold(lock);
    device->VelmarRegisters().auxOut->Connect(0);
  }
  Velmar::VelmarCalRisetimeCal().SetDefaults(0);
  const int32_t held = pulses->calibratorAmplitude;
  EXPECT_EQ(Velmar::VelmarCalRisetimeCal().Run(0), kCalFailed) << CalLog();
  EXPECT_EQ(pulses->calibratorAmplitude, held);
  Velmar::SetPulseCalRecords(0, 0);
  Close(*app);
}

// The converters' vertical step runs just before the duty step in a channel pass, and takes the
// chip's raw records on the way: the duty step after it still sees the pulses (their record
// follows the input) and finds the same code. The steps run in the pass's frame, which holds the
// memory controllers' state for the steps after raw records (outside it their records read the
// pulses inverted or torn by turns, and the search ended wherever one such reading came near 50 %).
TEST_F(VelmarNominalCalibration, TheDutyStepAfterTheConvertersVerticalStepSeesThePulses) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(StopFromThePanel());
  Velmar::sVelmarCalBlock* pulses = PulsesOnTheFirstInput();
  ASSERT_NE(pulses, nullptr);
  Velmar::sVelmarCalBlock& block = *pulses;
  Velmar::HoldSlotState();
  // The duty step's screen set up and acquired first, as in a run that repeats the pass.
  ASSERT_EQ(Velmar::VelmarCalDutyCycle().Run(0), kCalPassed);
  EXPECT_NEAR(block.calibratorDutyCycle, kNominalDutyCode, kDutyCodes) << "before";
  ASSERT_EQ(Velmar::OstrelVertCal().Run(0), kCalPassed) << CalLog();
  EXPECT_EQ(Velmar::VelmarCalDutyCycle().Run(0), kCalPassed) << CalLog();
  EXPECT_NEAR(block.calibratorDutyCycle, kNominalDutyCode, kDutyCodes);
  Velmar::RestoreSlotState(0);
  Velmar::SetPulseCalRecords(0, 0);
  Close(*app);
}

// In a channel's pass the pulse steps take averaged records after the converters' vertical step,
// whose raw records leave the memory controllers set up for themselves: the pulse steps read
// their averages as the pass's own again (before, the averages of the pulses between 0 and
// -0.5 V read about +0.25 V and the duty search ended far from the seeded code). The converters'
// raw records take most of the test's time under the sanitizers.
TEST_F(VelmarCalibration, ThePulseStepsAveragedRecordsAfterTheConvertersVerticalStepShowThePulses) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  ASSERT_TRUE(StopFromThePanel());
  Velmar::sVelmarCalBlock* pulses = PulsesOnTheFirstInput();
  ASSERT_NE(pulses, nullptr);
  Velmar::SetPulseCalRecords(kShortRecord, kPulseAverages);
  Velmar::HoldSlotState();
  ASSERT_EQ(Velmar::OstrelVertCal().Run(0), kCalPassed) << CalLog();
  EXPECT_EQ(Velmar::VelmarCalDutyCycle().Run(0), kCalPassed) << CalLog();
  EXPECT_NEAR(pulses->calibratorDutyCycle, kDutyCodeFound, kDutyCodes) << CalLog();
  Velmar::RestoreSlotState(0);
  Velmar::SetPulseCalRecords(0, 0);
  Close(*app);
}

// The interpolator's gain step on the first input with Aux Out on its cable: with the fine count
// left out of the trigger's placement, the edge times of the records against their fine counts
// give the board's own gain. With the counts standing still the points lie on no line: the step
// fails and leaves the default gain. Either way the channel's time offset is the calibrated one
// again afterwards.
TEST_F(VelmarCalibration, TheInterpolatorGainStepFindsTheSeededGain) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  {
    std::lock_guard<std::mutex> hold(lock);
    device->VelmarRegisters().auxOut->Connect(1);
  }
  Velmar::SetTimingCalRecords(kShortRecord, 1, kGainPoints);
  Velmar::cVelmarInterp* interp = Velmar::g_pVelmarHwObj->Interp();
  ASSERT_NE(interp, nullptr);
  Velmar::sVelmarCalBlock& block = *interp->Block();
  const double seeded = Velmar::cVelmarInterp::kDefaultGain * (1 + kSeededInterpGainError);
  const struct {
    bool stuck;
    int32_t result;
    double gain;
    const char* logged;
  } cases[] = {
      {false, kCalPassed, seeded, "Interploator Gain = "},
      {true, kCalFailed, Velmar::cVelmarInterp::kDefaultGain,
       "Failed! Interpolator doesn't appear linear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stuck ? "stuck counts" : "counting");
    device->Interpolator()->SetCountsStuck(c.stuck);
    EXPECT_EQ(Velmar::TimebaseGainCal().Run(0), c.result);
    EXPECT_NEAR(block.interpGain, c.gain, kInterpGainShare * c.gain);
    CalNeighbours().SaveTextLog("CalLog.txt");
    EXPECT_NE(root.ReadFile("drives/c/scope/temp/CalLog.txt").find(c.logged), std::string::npos)
        << root.ReadFile("drives/c/scope/temp/CalLog.txt");
    const int32_t scales[4] = {};
    EXPECT_EQ(interp->GetChannelTimeOffset(0, 0, scales), 0.0) << "no override left";
  }
  device->Interpolator()->SetCountsStuck(false);
  Velmar::SetTimingCalRecords(0, 0, 0);
  Close(*app);
}

// The skew steps on the four inputs with Aux Out on their cable and the aux trigger input find
// the seeded skews (the last two inputs carry none): the analog path's against the aux trigger,
// the trigger path's as the input's own edge against a trigger on itself (its analog skew less
// its trigger's). A single
// record of the simulated board places an edge within about 60 ps of its time (the steps run on
// single records here, not on the averages of a run). The scales the analog-path step does not
// measure follow from those it does. The steps come after the gain step in a run: the block holds
// the board's own gain (the seeded one would shift each record by up to 100 ps).
TEST_F(VelmarCalibration, TheSkewStepsFindTheSeededSkews) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarInterp* interp = ReadyForTheSkewSteps(1);
  ASSERT_NE(interp, nullptr);
  Velmar::sVelmarCalBlock& block = *interp->Block();
  for (int32_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    // The last two inputs carry no seeded skews.
    const double analog = c < 2 ? kSeededAnalogSkewPs[c] : 0.0;
    const double trig = c < 2 ? kSeededTrigSkewPs[c] : 0.0;
    ASSERT_EQ(Velmar::AnalogPathSkewCal().Run(c), kCalPassed);
    ASSERT_EQ(Velmar::TrigPathSkewCal().Run(c), kCalPassed);
    double skew[7];
    for (int32_t k = 0; k < 7; ++k) skew[k] = static_cast<double>(block.analogPathSkew[c][k]);
    for (int32_t k = 3; k < 7; ++k)
      EXPECT_NEAR(skew[k], analog * 1e-12, kRecordEdgeSpread) << "scale " << k;
    EXPECT_NEAR(skew[0], skew[4] - (skew[6] - skew[3]) - 6e-12, 1e-15);
    EXPECT_NEAR(skew[1], skew[4] - (skew[6] - skew[3]), 1e-15);
    EXPECT_NEAR(skew[2], skew[5] - (skew[6] - skew[3]), 1e-15);
    // The trigger path's skew is the difference of two single-record edge times, each within
    // the spread.
    for (int32_t h = 0; h < 2; ++h)
      EXPECT_NEAR(static_cast<double>(block.trigPathSkew[c][h]),
                  (analog - trig) * 1e-12, 2 * kRecordEdgeSpread)
          << "hysteresis index " << h;
  }
  const int32_t scales[4] = {3, 3, 3, 3};
  EXPECT_EQ(interp->GetChannelTimeOffset(0, 36, scales), static_cast<double>(block.analogPathSkew[0][3]))
      << "no override left";
  Velmar::SetTimingCalRecords(0, 0, 0);
  Close(*app);
}

// Skews seeded on all four inputs, the skew steps on averaged records: with the time offsets they
// leave, the four inputs' calibrator edges lie within 5 ps of each other, on the aux trigger and
// each on its own trigger, and each measured scale's analog-path skew lies within kScaleSkewPs of
// its seed (the top scale's small edge leaves a few ps of noise on the steps' short averages).
// (The first input's trigger comparator is seeded off its level, which the trigger-level steps,
// not run here, would correct: its trigger-path skew holds that delay too, so its own trigger's
// edge still agrees.)
TEST_F(VelmarSkewCalibration, AfterTheSkewStepsTheInputsAgreeWithin5ps) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarInterp* interp = ReadyForTheSkewSteps(kSkewAverages);
  ASSERT_NE(interp, nullptr);
  Velmar::sVelmarCalBlock& block = *interp->Block();
  for (int32_t c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    ASSERT_EQ(Velmar::AnalogPathSkewCal().Run(c), kCalPassed);
    ASSERT_EQ(Velmar::TrigPathSkewCal().Run(c), kCalPassed);
    for (int32_t k = 3; k < 7; ++k)
      EXPECT_NEAR(static_cast<double>(block.analogPathSkew[c][k]) * 1e12, kSeededAnalogSkewPs[c],
                  kScaleSkewPs)
          << "scale " << k;
  }
  const auto spreadPs = [](const std::array<double, 4>& v) {
    const auto [low, high] = std::minmax_element(v.begin(), v.end());
    return *high - *low;
  };
  const auto list = [](const std::array<double, 4>& v) {
    return std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
           std::to_string(v[3]) + " ps";
  };
  // Each input's edge on the aux trigger and on its own, with the offsets the steps left: the
  // median of three averages.
  const auto medianEdgePs = [&](int32_t c) {
    std::array<double, kEdgeMeasures> ps{};
    for (double& p : ps) {
      double seconds = 0;
      EXPECT_EQ(interp->MeasureSkew(c, &seconds), 0) << c;
      p = seconds * 1e12;
    }
    std::sort(ps.begin(), ps.end());
    return ps[kEdgeMeasures / 2];
  };
  std::array<double, 4> onAux{}, onOwn{};
  for (int32_t c = 0; c < 4; ++c) {
    interp->SetupSkewAcquisition(c, kFinestScreen, kTimingFullScale, kSkewAverages);
    interp->EndTimeOffsetOverride(c);
    onAux[c] = medianEdgePs(c);
    interp->SetupTimingAcquisition(c, kFinestScreen, kSkewAverages);
    interp->EndTimeOffsetOverride(c);
    onOwn[c] = medianEdgePs(c);
  }
  EXPECT_LE(spreadPs(onAux), kSkewAgreementPs) << "edges on the aux trigger " << list(onAux);
  EXPECT_LE(spreadPs(onOwn), kSkewAgreementPs) << "edges on their own triggers " << list(onOwn);
  Velmar::SetTimingCalRecords(0, 0, 0);
  Close(*app);
}

// The skews the steps find and the block's other timing results survive a save and a restart:
// the next start loads them whole, and the inputs' time offsets on the aux trigger and on a
// trigger of the first input are the calibrated ones again. (The skew steps run on input 1 with
// single records; the other timing steps' results are set as their runs leave them.)
TEST_F(VelmarCalibration, TheSkewsAndTheOtherTimingResultsSurviveARestart) {
  constexpr int32_t kAuxTrigger = 36;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  CableAuxOut(0x1F);
  Velmar::SetTimingCalRecords(kShortRecord, 1, 0);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  Velmar::sVelmarCalBlock& block = mgr->Block();
  block.interpGain = Velmar::cVelmarInterp::kDefaultGain * (1 + kSeededInterpGainError);
  ASSERT_EQ(Velmar::AnalogPathSkewCal().Run(0), kCalPassed);
  ASSERT_EQ(Velmar::TrigPathSkewCal().Run(0), kCalPassed);
  Velmar::SetTimingCalRecords(0, 0, 0);
  ASSERT_NE(static_cast<double>(block.analogPathSkew[0][3]), 0.0) << "the steps found a skew";
  block.hesitation = kSeededHesitation;
  block.trigPropDelay = 1.25e-9f;
  block.trigThreshDelay = 0.75e-9f;
  block.ltOscTune = 0x1234;
  block.ltPatDurClkSel = 1;
  block.ltPatDurDlyLogical = kLogicDurationSelect;
  block.ltPatDurDlySel = Velmar::SwapDelaySelect(kLogicDurationSelect);
  block.ltTimDlyDlyLogical = 7;
  block.ltTimeoutPatDurDlyLogical = 9;
  for (int32_t i = 0; i < Velmar::kVelmarTimerTableSize; ++i) {
    block.clockDelayDac[i] = 9000.0f + i;
    block.dataDelayDac[i] = 7000.0f - i;
  }
  block.auxTrigSkew = -3.1e-9;
  // The timing results: the timer tables to the logic trigger's selects, and the interpolator's
  // gain to the aux trigger's skew.
  const auto timing = [](const Velmar::sVelmarCalBlock& b) {
    const auto* bytes = reinterpret_cast<const char*>(&b);
    return std::string(bytes + offsetof(Velmar::sVelmarCalBlock, clockDelayDac),
                       offsetof(Velmar::sVelmarCalBlock, trigLvl) -
                           offsetof(Velmar::sVelmarCalBlock, clockDelayDac)) +
           std::string(bytes + offsetof(Velmar::sVelmarCalBlock, interpGain),
                       offsetof(Velmar::sVelmarCalBlock, auxTrigSkew) + sizeof(sPackedF64) -
                           offsetof(Velmar::sVelmarCalBlock, interpGain));
  };
  const std::string saved = timing(block);
  const int32_t scales[4] = {3, 3, 3, 3};
  const auto offsets = [&] {
    Velmar::cVelmarInterp* interp = Velmar::g_pVelmarHwObj->Interp();
    return std::array<double, 3>{interp->GetChannelTimeOffset(0, kAuxTrigger, scales),
                                 interp->GetChannelTimeOffset(1, 0, scales),
                                 interp->GetChannelTimeOffset(0, 0, scales)};
  };
  const std::array<double, 3> before = offsets();
  EXPECT_NE(before[0], 0.0);
  ASSERT_TRUE(SaveAndRestart(app));
  ASSERT_NE(Velmar::g_pVelmarCalMgr, nullptr);
  EXPECT_TRUE(timing(Velmar::g_pVelmarCalMgr->Block()) == saved) << "the timing results changed";
  EXPECT_EQ(offsets(), before);
  Close(*app);
}

// The timing steps' records after the converters' own raw records (the vertical steps reduce
// such records to means, the clock step to their extremes): the edge is read from the record, not
// from the few samples the raw record left its converter set up for.
TEST_F(VelmarCalibration, TheTimingRecordsAfterARawRecordHoldTheEdge) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  {
    std::lock_guard<std::mutex> hold(lock);
    device->VelmarRegisters().auxOut->Connect(1);
  }
  Velmar::SetTimingCalRecords(kShortRecord, 1, 0);
  Velmar::cVelmarInterp* interp = Velmar::g_pVelmarHwObj->Interp();
  ASSERT_NE(interp, nullptr);
  const Velmar::sVelmarChannelHw hw = Velmar::g_pVelmarHwObj->ChannelHw(0);
  constexpr int32_t kRawPoints = 4096;
  const struct {
    const char* raw;
    std::function<bool()> record;
  } cases[] = {
      {"none", [] { return true; }},
      {"a mean", [&] { double mean = 0; return hw.acquireMean(0, kRawPoints, &mean); }},
      {"extremes", [&] { int32_t low = 0, high = 0; return hw.acquireMinMax(0, kRawPoints, &low, &high); }},
  };
  double edge = 0;  // where the first record (no raw record before it) has its edge
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    ASSERT_TRUE(c.record());
    interp->SetupTimingAcquisition(0, 0, 0);
    double seconds = 1;
    ASSERT_EQ(interp->MeasureSkew(0, &seconds), 0);
    if (&c == &cases[0]) edge = seconds;
    EXPECT_NEAR(seconds, edge, 2 * kRecordEdgeSpread);
  }
  Velmar::SetTimingCalRecords(0, 0, 0);
  Close(*app);
}

// A cancelled run ends each timing step at its next poll with the cancel's result: the block keeps
// the skews it held, the gain is never left at 0, and no time offset override stays behind.
TEST_F(VelmarCalibration, ACancelEndsTheTimingStepsAndKeepsTheirValues) {
  constexpr double kHeldAnalogSkew = 40e-12, kHeldTrigSkew = -25e-12;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  Velmar::SetTimingCalRecords(kShortRecord, 1, kGainPoints);
  Velmar::cVelmarInterp* interp = Velmar::g_pVelmarHwObj->Interp();
  ASSERT_NE(interp, nullptr);
  Velmar::sVelmarCalBlock& block = *interp->Block();
  for (auto& skew : block.analogPathSkew[0]) skew = kHeldAnalogSkew;
  for (auto& skew : block.trigPathSkew[0]) skew = kHeldTrigSkew;
  CalProgressClock().Cancel();
  for (cCal* step : {static_cast<cCal*>(&Velmar::TimebaseGainCal()),
                     static_cast<cCal*>(&Velmar::AnalogPathSkewCal()),
                     static_cast<cCal*>(&Velmar::TrigPathSkewCal())}) {
    SCOPED_TRACE(step->GetName());
    EXPECT_EQ(step->Run(0), kCalAborted);
    const int32_t scales[4] = {3, 3, 3, 3};
    EXPECT_EQ(interp->GetChannelTimeOffset(0, 36, scales), kHeldAnalogSkew) << "no override left";
  }
  CalProgressClock().ClearCancel();
  EXPECT_EQ(static_cast<double>(block.interpGain), Velmar::cVelmarInterp::kDefaultGain);
  for (const auto& skew : block.analogPathSkew[0]) EXPECT_EQ(static_cast<double>(skew), kHeldAnalogSkew);
  for (const auto& skew : block.trigPathSkew[0]) EXPECT_EQ(static_cast<double>(skew), kHeldTrigSkew);
  Velmar::SetTimingCalRecords(0, 0, 0);
  Close(*app);
}

// The clock step's coarse frequency: the first input's signal at 20 GSa/s over 1 us of records
// averaged 8 times, whatever the scale it needs. The measurement times the first whole cycle on
// the screen, so each reading carries the noise of two edges (about 0.05 % rms for a signal over
// half the screen): every reading lies within 0.2 % and their mean within 0.06 %. (Readings of
// single records, without the averages, scatter twice as far: readings 0.2-0.3 % low were once
// taken for a state that earlier records leave behind.)
TEST_F(VelmarNominalCalibration, TheFrequencyMeasurementReadsTheInputsSignal) {
  constexpr int32_t kReadings = 8;
  constexpr double kReadingShare = 2e-3, kMeanShare = 6e-4;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  Velmar::SetTimingCalRecords(kShortRecord, 0, 0);
  Velmar::cVelmarInterp* interp = Velmar::g_pVelmarHwObj->Interp();
  ASSERT_NE(interp, nullptr);
  const struct {
    double hz, vpp, range;
  } cases[] = {{10e6, 1.0, 1.6}, {12.5e6, 0.2, 0.4}, {9.6e6, 2.0, 4.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    sim::sSignal s;
    s.kind = sim::eSignalKind::kSine;
    s.freq = c.hz;
    s.vpp = c.vpp;
    device->Signals().SetSignal(0, s);
    double sum = 0;
    for (int32_t i = 0; i < kReadings; ++i) {
      double hz = -1;
      ASSERT_EQ(interp->MeasureFrequency(0, c.range, 0.0, 2e10, &hz), 0);
      EXPECT_NEAR(hz, c.hz, kReadingShare * c.hz) << "reading " << i;
      sum += hz;
    }
    EXPECT_NEAR(sum / kReadings, c.hz, kMeanShare * c.hz);
  }
  Velmar::SetTimingCalRecords(0, 0, 0);
  Close(*app);
}

// On the nominal board the main pass passes: the input-bias null step finds the code where the
// inputs read no bias, the instrument's default null code (the null DAC always acts on the input).
// The channel pass's steps are passed over here.
TEST_F(VelmarNominalCalibration, TheMainPassPassesAndTheNullIsTheDefaultCode) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  for (const sCalListEntry& e : mgr->ChannelList()) mgr->SetChannelStepSkipped(e.step, true);
  SetControlValueById(kGroupCalibration, kCalMemProtect, 0);
  PressControlById(kGroupCalibration, kCalCalibrate);
  EXPECT_EQ(LastCalibrationResult(), kCalPassed) << LastCalibrationMessage();
  for (const sCalListEntry& e : mgr->MainList())
    EXPECT_EQ(e.step->GetStatus(), kCalPassed) << e.step->GetName();
  for (int32_t c = 0; c < 4; ++c)
    EXPECT_NEAR(mgr->Block().vert[c].offsetNull, sim::sFrontEndError::kNominalBiasNull, kNullCodes)
        << c;
  Close(*app);
}

// The unattended run on the splitter (`vantor-sim auxout all`): nobody disconnects anything, every
// input stays on the cable through the main pass (the fixture's relays do the null step's lift and
// short). The calibrator's zero still comes out where the seeded one lies, and its 0 V is 0 V at
// Aux Out. Before, "Calibrator (Main)" read its zero point off Aux Out's level DAC at the default
// zero code, the reference step found that code again, and every input calibrated against the
// calibrator read DC levels 3.65 mV low (0.46 % of full scale at 100 mV/div). The channel pass runs
// its bracket and connection steps and the calibrator's reference step only.
TEST_F(VelmarCalibration, OnTheSplitterTheCalibratorsZeroIsTheSeededOne) {
  constexpr double kZeroVolts = 0.2e-3;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Velmar::cVelmarCalMgr* mgr = Velmar::g_pVelmarCalMgr;
  ASSERT_NE(mgr, nullptr);
  const std::vector<const cCal*> kept = {&Velmar::InitSlotCal(), &Velmar::ConnectCalSignal(),
                                         &Velmar::VelmarCalibratorCalRefSlot(),
                                         &Velmar::TestCalConnection(), &Velmar::EndSlotCal()};
  for (const sCalListEntry& e : mgr->ChannelList())
    if (std::find(kept.begin(), kept.end(), e.step) == kept.end())
      mgr->SetChannelStepSkipped(e.step, true);
  sim::cAuxOut& aux = *device->VelmarRegisters().auxOut;
  aux.Connect(sim::cAuxOut::kEverything);
  aux.SetAutoCap(true);
  ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
  SetControlValueById(kGroupCalibration, kCalMemProtect, 0);
  PressControlById(kGroupCalibration, kCalCalibrate);
  EXPECT_EQ(LastCalibrationResult(), kCalPassed) << LastCalibrationMessage() << CalLog();
  EXPECT_NEAR(static_cast<double>(mgr->Block().calibratorDcLevel[0]), kSeededAuxOutZero, 2);
  ASSERT_NE(g_pCalibrator, nullptr);
  g_pCalibrator->SetMode(Velmar::cVelmarCalibrator::kDcMode);
  g_pCalibrator->SetLevel(0);
  EXPECT_NEAR(aux.Volts(), 0.0, kZeroVolts);
  Close(*app);
}

// "Init Main Cal" starts the run from the default settings and clears the acquisition cycle's
// NVRAM byte; the log the run wrote goes to C:\scope\temp with its heading.
TEST_F(VelmarCalibration, InitMainCalStartsFromTheDefaultsAndTheLogIsSaved) {
  constexpr uint8_t kEarlierByte = 0x21;
  constexpr double kUserScale = 0.05;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  ASSERT_EQ(WriteAcqCycleNvramByte(kEarlierByte), kEarlierByte);
  char reply[kInternalCommandSize] = {};
  ExecuteInternalCommand(":CHAN1:SCAL 0.05", reply);
  ui::testkit::PumpUntilIdle();
  ASSERT_NEAR(GetControlDouble(ChannelGroup(0), kChScale), kUserScale, 1e-9);

  EXPECT_EQ(Velmar::InitMainFrameCal().Run(0), kCalPassed);
  ui::testkit::PumpUntilIdle();
  EXPECT_TRUE(Shown("Disconnect everything from all inputs and Aux Out"));
  EXPECT_EQ(g_pNvAcqCycleByte->Read(), 0);
  EXPECT_NE(GetControlDouble(ChannelGroup(0), kChScale), kUserScale) << "back to its default";

  CalNeighbours().SaveTextLog("CalLog.txt");
  const std::string log = root.ReadFile("drives/c/scope/temp/CalLog.txt");
  EXPECT_EQ(log.rfind("SW Rev: ", 0), 0u) << log.substr(0, 80);
  EXPECT_NE(log.find("Acq Board Rev"), std::string::npos) << log;

  // The board revision the step logs (the simulated board is of revision 6).
  const int32_t revision = Velmar::g_VelmarBoardRevision;
  const struct {
    int32_t revision;
    const char* logged;
  } revisions[] = {{5, "Acq Board Rev A"}, {6, "Acq Board Rev B"}, {7, "Acq Board Rev Unknown"}};
  for (const auto& r : revisions) {
    SCOPED_TRACE(r.revision);
    Velmar::g_VelmarBoardRevision = r.revision;
    EXPECT_EQ(Velmar::InitMainFrameCal().Run(0), kCalPassed);
    CalNeighbours().SaveTextLog("CalLog.txt");
    const std::string text = root.ReadFile("drives/c/scope/temp/CalLog.txt");
    const size_t at = text.rfind("Acq Board Rev");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at, text.find_first_of("\r\n", at) - at), r.logged);
  }
  Velmar::g_VelmarBoardRevision = revision;

  Close(*app);
}

// With "Cal Mem Protect" on, the calibrate control runs nothing: one box says the memory is
// protected.
TEST_F(VelmarCalibration, AProtectedCalibrationMemoryRunsNothing) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  SetControlValueById(kGroupCalibration, kCalMemProtect, 1);
  {
    std::lock_guard<std::mutex> hold(lock);
    boxes.clear();
  }
  PressControlById(kGroupCalibration, kCalCalibrate);
  EXPECT_EQ(LastCalibrationResult(), kCalProtected);
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(boxes, std::vector<std::string>{"Calibration Memory Protected"});
  }
  Close(*app);
}

// On the started Velmar instrument the calibrator output's choice 9 is its "Demo Clock" and can be
// chosen; 12, the reference clock of the secondary trigger chip the board does not carry, is
// refused (the control takes its default, "Probe comp").
TEST_F(VelmarCalibration, TheOutputChoicesAreTheVelmars) {
  constexpr int32_t kDefaultOutput = 1;
  auto app = Start();
  ASSERT_NE(app, nullptr);
  const sControl* output = FindControl(kGroupCalibration, kCalOutput);
  ASSERT_NE(output, nullptr);
  const sOneOfNValue& choices = output->value->oneofn;
  const char* demo = nullptr;
  for (int32_t i = 0; i < choices.count; ++i)
    if (choices.entries[i].value == kCalOutputDemoClock && choices.entries[i].name)
      demo = *choices.entries[i].name;
  ASSERT_NE(demo, nullptr);
  EXPECT_STREQ(demo, "Demo Clock");
  const struct {
    int32_t to, stands;
  } cases[] = {{kCalOutputDemoClock, kCalOutputDemoClock},
               {kCalOutputRefClock, kDefaultOutput},
               {0, 0}};
  for (const auto& c : cases) {
    SetControlIntById(kGroupCalibration, kCalOutput, c.to);
    UpdateControls(0, 44);
    EXPECT_EQ(GetControlInt(kGroupCalibration, kCalOutput), c.stands) << c.to;
  }
  Close(*app);
}

// The connection steps on the simulated board, whose id takes the supplied cable: "Connect
// Signal" asks for the cable and, while no signal comes, asks to check it (the operator here
// cables Aux Out only then); on channel index 0 it asks once and does not look. "Test Signal"
// without the signal names the channel and aborts the run (whose abort step, "End Slot Cal",
// the manager then runs).
TEST_F(VelmarCalibration, TheConnectionStepsAskUntilTheSignalComes) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  for (int32_t n = 0; n < 4; ++n) device->Signals().SetSignal(n, sim::sSignal{});
  std::vector<std::string> asked;
  const ui::MessageBoxResponder previous =
      ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        asked.push_back(r.text);
        if (r.text.rfind("Please check", 0) == 0)
          device->VelmarRegisters().auxOut->Connect(
              1u << (vantor::testing::PromptChannel(r.text) - 1));
        return IDOK;
      });
  const std::string connect2 =
      "Connect Aux Out to Channel 2 with the supplied cable (Part# 71255-37731)";
  const std::string check2 =
      "Please check to make sure that Aux Out is connected to Channel 2 with the supplied cable "
      "(Part# 71255-37731)";
  const std::string connect1 =
      "Connect Aux Out to Channel 1 with the supplied cable (Part# 71255-37731)";
  const std::string failure2 =
      "Calibration Failure, you must connect Aux Out to Channel 2.  Please restart the "
      "calibration procedure";
  const struct {
    const char* what;
    bool connectStep;
    int32_t channel;
    int32_t result;
    std::vector<std::string> boxes;
  } cases[] = {
      {"connect, channel 2", true, 1, kCalPassed, {connect2, check2}},
      {"connect, channel 1 unchecked", true, 0, kCalPassed, {connect1}},
      {"test, no signal", false, 1, kCalAborted, {failure2}},
      {"test, cabled", false, 1, kCalPassed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    if (c.result == kCalAborted || c.connectStep) device->VelmarRegisters().auxOut->Connect(0);
    else device->VelmarRegisters().auxOut->Connect(1u << c.channel);
    const int32_t result = c.connectStep ? Velmar::ConnectCalSignal().Run(c.channel)
                                         : Velmar::TestCalConnection().Run(c.channel);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(asked, c.boxes);
  }
  ui::SetMessageBoxResponder(previous);
  Close(*app);
}

// The board's id chooses the cable "Connect Signal" asks for: the 50 ohm cable on ids 25, 26 and
// 28 (26: model 23), with a beep before the first prompt and before each reminder while no signal
// comes; the supplied cable on the others (24: model 21), the reminder without a beep. (The operator cables Aux Out only at
// the reminder.)
struct CablePrompts {
  int32_t boardId;
  std::vector<std::pair<std::string, size_t>> asked;  // each prompt with the tones before it
};

class VelmarCalibrationCable : public VelmarCalibration,
                               public ::testing::WithParamInterface<CablePrompts> {
 protected:
  VelmarCalibrationCable() { boardId = GetParam().boardId; }
};

TEST_P(VelmarCalibrationCable, TheBoardIdChoosesTheCablePromptsAndTheirBeeps) {
  auto app = Start();
  ASSERT_NE(app, nullptr);
  Stop();
  ASSERT_EQ(GetAcqBoardId(), GetParam().boardId);
  for (int32_t n = 0; n < 4; ++n) device->Signals().SetSignal(n, sim::sSignal{});
  device->VelmarRegisters().auxOut->Connect(0);
  ui::TakeSoundedTones();
  std::vector<std::pair<std::string, size_t>> asked;
  const ui::MessageBoxResponder previous =
      ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        asked.emplace_back(r.text, ui::TakeSoundedTones().size());
        if (asked.size() > 1) device->VelmarRegisters().auxOut->Connect(1u << 1);
        return IDOK;
      });
  EXPECT_EQ(Velmar::ConnectCalSignal().Run(1), kCalPassed);
  ui::SetMessageBoxResponder(previous);
  EXPECT_EQ(asked, GetParam().asked);
  Close(*app);
}

INSTANTIATE_TEST_SUITE_P(
    BoardIds, VelmarCalibrationCable,
    ::testing::Values(
        CablePrompts{26,
                     {{"Connect Aux Out to Channel 2 with a 50 ohm cable", 1},
                      {"Connection not detected. Please re-connect cable to Channel 2 ", 1}}},
        CablePrompts{24,
                     {{"Connect Aux Out to Channel 2 with the supplied cable (Part# 71255-37731)", 1},
                      {"Please check to make sure that Aux Out is connected to Channel 2 with the "
                       "supplied cable (Part# 71255-37731)",
                       0}}}),
    [](const ::testing::TestParamInfo<CablePrompts>& info) {
      return "Board" + std::to_string(info.param.boardId);
    });


}  // namespace velmar_cal_test
