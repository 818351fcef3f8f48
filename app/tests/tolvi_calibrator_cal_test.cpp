// The Tolvi calibrator's and front-end test DAC's steps on the started instrument over the
// simulated Tolvi board, whose first input's DAC chip, Aux Out level DAC and pulses carry seeded
// errors, with Aux Out on every input: each step finds what the board was seeded with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/app.h"
#include "calibration/cal_neighbours.h"
#include "calibration/cal_step.h"
#include "calibration/cal_measure_setup.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_calibrator.h"
#include "families/tolvi/tolvi_calibrator_cals.h"
#include "families/tolvi/tolvi_hw_obj.h"
#include "families/tolvi/tolvi_ostrel_cal_steps.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"
#include "platform/os/config.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/winuser.h"
#include "sim/aux_out.h"
#include "sim/registration.h"
#include "sim/scope_device.h"
#include "testing/sim_device_root.h"

namespace tolvi_calibrator_cal_test {

constexpr const char* kTolviConf =
    "sim.board = tolvi\nsim.model = 25\nlan.telnet.port = 0\nlan.socket.port = 0\n"
    "sim.ch1.dac_offset = 0.05\nsim.ch1.dac_gain = 0.01\nsim.auxout.zero_code = 32700\n"
    "sim.auxout.amplitude_error = 0.1\nsim.auxout.duty_error = 0.015\n";
// The seeded first chip: its outputs 0.05 V high at 1 % more volts a code, so that its test
// voltage (-10.5 V + 0.0012816 V x code less 0.0009175 V an offset code above 9557) reads 0 V
// at mid-code with offset code 9557 + (0.05 + 0.01 x 10.4988) / 0.0009175.
constexpr double kSeededSlope = 0.0012816 * 1.01;
const double kSeededOffsetCode = 9557 + (0.05 + 0.01 * 0.0012816 * 8192) / 0.0009175;
constexpr double kOffsetCodes = 2, kSlopeShare = 0.005;
constexpr double kSeededZeroCode = 32700, kZeroCodes = 2;
// The pulses 10 % high: 0.5 V at 11264 / 1.1; their duty 1.5 % of the period more: 50 % at
// 7624 x 0.485 / 0.5. The amplitude search reads the records' noise peaks as well.
constexpr double kSeededAmplitude = 11264 / 1.1, kAmplitudeShare = 0.03;
constexpr double kSeededDutyCode = 7624 * 0.485 / 0.5, kDutyCodes = 8;
constexpr double kDutyPercent = 2;

class TolviCalibratorOnTheBoard : public vantor::testing::SimDeviceRootTest {
 protected:
  void SetUp() override {
    root.WriteFile("platform.conf", Conf());
    plat::config::Reload();
    std::string error;
    device = sim::RegisterScopeDevice(error);
    ASSERT_TRUE(device) << error;
  }
  virtual std::string Conf() const { return kTolviConf; }
  std::string CalLog() {
    CalNeighbours().SaveTextLog("CalLog.txt");
    return root.ReadFile("drives/c/scope/temp/CalLog.txt");
  }
};

TEST_F(TolviCalibratorOnTheBoard, EachStepFindsTheSeededBoard) {
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(StopFromThePanel());
  device->VelmarRegisters().auxOut->Connect(sim::cAuxOut::kAllInputs);
  Tolvi::sTolviCalBlock& block = Tolvi::g_TolviCalBlock;

  EXPECT_EQ(Tolvi::TolviFEDACCal().Run(-1), kCalPassed) << CalLog();
  EXPECT_NEAR(block.fedacOffset, kSeededOffsetCode, kOffsetCodes);
  EXPECT_NEAR(block.ftEndDac[1], kSeededSlope, kSeededSlope * kSlopeShare);

  EXPECT_EQ(Tolvi::TolviCalibratorCalMain().Run(-1), kCalPassed) << CalLog();
  EXPECT_EQ(Tolvi::TolviCalibratorCalRefSlot().Run(0), kCalPassed) << CalLog();
  EXPECT_NEAR(block.calibratorDcLevel[0], kSeededZeroCode, kZeroCodes);

  EXPECT_EQ(Tolvi::TolviCalDutyCycle().Run(0), kCalPassed) << CalLog();
  EXPECT_NEAR(block.calibratorDutyCycle, kSeededDutyCode, kDutyCodes);
  EXPECT_NEAR(Tolvi::g_TolviCalibratorRecord.dutyCycleVal, 50.0, kDutyPercent);

  EXPECT_EQ(Tolvi::TolviCalRisetimeCal().Run(0), kCalPassed) << CalLog();
  EXPECT_NEAR(block.calibratorAmplitude, kSeededAmplitude, kSeededAmplitude * kAmplitudeShare);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// The channel's mean on the calibrator's DC level: 1.6 V full scale about 0 V, on its own
// converter at 20 GSa/s (its pair partner shown as well: alone it would take both converters of
// the pair).
double MeanOfLevel(double volts) {
  constexpr int32_t kChannel = 0, kPartner = 1, kPoints = 8192;
  constexpr double kRange = 1.6, kTimebase = 1e-7, kRate = 20e9;
  cCalMeasureSetup setup;
  setup.ClearChannels();
  setup.AddChannel(kChannel);
  setup.AddChannel(kPartner);
  setup.ShowChannels();
  setup.SetChannelScaleOffset(kChannel, kRange, 0.0);
  setup.SetEdgeTrigger(kChannel, 0.0, 1, 0, 1);
  setup.SetTimebase(kPoints, kTimebase, kRate);
  setup.Commit();
  setup.SelectMeasurement(cCalMeasureSetup::kVAvg, kChannel);
  Tolvi::g_pTolviCalibrator->SetMode(Tolvi::cTolviCalibrator::kDcMode);
  Tolvi::g_pTolviCalibrator->SetDcLevel(volts);
  double mean = 0;
  return setup.Measure(&mean) == 0 ? mean : std::nan("");
}

// The converters' vertical step's raw records leave the memory controllers as the acquisition
// wants them, passed or failed: they came back in pass-through, so that the channel read the
// converters' codes as signed values (a failed *CAL? left every channel without data, and the
// duty step after the step read the calibrator's pulses inverted at about twice their size and
// failed "Couldn't Bracket Duty Cycle").
TEST_F(TolviCalibratorOnTheBoard, TheConvertersVerticalStepLeavesTheRecordsAsTheyWere) {
  constexpr double kLevel = 0.3, kLevelVolts = 0.02, kUncalibratedGain = 1.18;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(StopFromThePanel());
  sim::cAuxOut& auxOut = *device->VelmarRegisters().auxOut;
  auxOut.Connect(sim::cAuxOut::kAllInputs);

  // Failed: a shorting cap on the input, so that the calibrator's sweep never reaches it.
  auxOut.Cap(1);
  EXPECT_EQ(Tolvi::Ostrel20VertCal().Run(0), kCalFailed) << CalLog();
  auxOut.Cap(0);
  EXPECT_NEAR(MeanOfLevel(kLevel), kLevel, kLevelVolts);

  // Passed: the converter maps onto its calibrated line, 1 / 1.18 of the uncalibrated chip's
  // gain (the front end's gain steps take that up): upright, about 15 % low.
  EXPECT_EQ(Tolvi::Ostrel20VertCal().Run(0), kCalPassed) << CalLog();
  EXPECT_NEAR(MeanOfLevel(kLevel), kLevel / kUncalibratedGain, kLevelVolts);
  EXPECT_EQ(Tolvi::TolviCalDutyCycle().Run(0), kCalPassed) << CalLog();
  EXPECT_NEAR(Tolvi::g_TolviCalibratorRecord.dutyCycleVal, 50.0, kDutyPercent);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// A board whose Pellow chips are of revision 0 (output 0 inverted): the bring-up routes the
// memory controllers' input registers, so that channel 1 (on an even converter) reads the
// calibrator's level upright from the start (with the registers left at the controllers'
// default 255, channels 1 and 3 read every level inverted until a calibration routed them).
class TolviEarlyPellowOnTheBoard : public TolviCalibratorOnTheBoard {
 protected:
  std::string Conf() const override {
    return std::string(kTolviConf) + "sim.pellow.revision = 0\n";
  }
};

TEST_F(TolviEarlyPellowOnTheBoard, EveryChannelReadsUprightFromTheStart) {
  constexpr double kLevel = 0.3, kLevelVolts = 0.02;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(StopFromThePanel());
  device->VelmarRegisters().auxOut->Connect(sim::cAuxOut::kAllInputs);
  EXPECT_NEAR(MeanOfLevel(kLevel), kLevel, kLevelVolts);
  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}

// How far the slice means of a DC level at channel 1's converter lie from their mean, at most: at
// 20 GSa/s on its own chip (80 slices) or at 40 GSa/s on its pair (160 slices).
double SliceMeansOff(int32_t is40) {
  constexpr int32_t kChannel = 0, kInterleaved = 1, kOwn = 0;
  constexpr double kDcLevel = 0.1;  // volts at the converter's input
  const int32_t slices = is40 ? 160 : 80;
  Tolvi::cTolviOstrelMgr* mgr = Tolvi::g_pTolviHwObj ? Tolvi::g_pTolviHwObj->OstrelMgr() : nullptr;
  cOstrelIF* i = g_pOstrelMgr ? g_pOstrelMgr->GetInterface(kChannel) : nullptr;
  if (!mgr || !i) return -1;
  const int32_t acquisitionMode = mgr->GetInputMode();
  mgr->SetInputMode(is40 ? kInterleaved : kOwn);
  i->SelectInput(cOstrelIF::kInputDc);
  cOstrelAcqRec rec(1, 0, 0, 1, slices);
  const int32_t failed = i->AcquireSliceSweep(rec, kDcLevel, 0.0, is40);
  mgr->SetInputMode(acquisitionMode);
  if (failed != 0) return -1;
  double sum = 0;
  for (int32_t s = 0; s < slices; ++s) sum += rec.Pair(0, s)->meanCode;
  double off = 0;
  for (int32_t s = 0; s < slices; ++s)
    off = std::max(off, std::abs(rec.Pair(0, s)->meanCode - sum / slices));
  return off;
}

// Channel 1 on its interleaved pair, both converters' slices seeded with errors: after the
// converters' steps at both rates the slice means of a DC level agree at 20 and at 40 GSa/s (the
// 40 GSa/s records read both chips of the pair, the even chip's samples first), and the steps
// give the acquisition its input mode back (they left the pair in the 40 GSa/s mode, with the
// first channel's 40 GSa/s data in the second channel's chip).
class TolviPairOnTheBoard : public TolviCalibratorOnTheBoard {
 protected:
  std::string Conf() const override {
    return std::string(kTolviConf) + "sim.ch1.ostrel_errors = 1\nsim.ch2.ostrel_errors = 1\n";
  }
};

TEST_F(TolviPairOnTheBoard, TheSlicesOfAnInterleavedPairAgreeAfterTheConvertersSteps) {
  constexpr double kSeededOff = 3.0, kCalibratedOff = 0.5;
  auto app = std::make_unique<CScopeApp>("");
  ASSERT_TRUE(app->InitInstance());
  ui::testkit::PumpUntilIdle();
  ASSERT_TRUE(StopFromThePanel());
  device->VelmarRegisters().auxOut->Connect(sim::cAuxOut::kAllInputs);

  EXPECT_GT(SliceMeansOff(1), kSeededOff);
  EXPECT_EQ(Tolvi::Ostrel20VertCal().Run(0), kCalPassed) << CalLog();
  EXPECT_EQ(Tolvi::Ostrel20Cal().Run(0), kCalPassed) << CalLog();
  EXPECT_EQ(Tolvi::Ostrel40VertCal().Run(0), kCalPassed) << CalLog();
  EXPECT_EQ(Tolvi::Ostrel40Cal().Run(0), kCalPassed) << CalLog();
  // The steps leave the converters in the acquisition's mode (channel 1 alone: its pair).
  ASSERT_TRUE(Tolvi::g_pTolviHwObj && Tolvi::g_pTolviHwObj->OstrelMgr());
  EXPECT_EQ(Tolvi::g_pTolviHwObj->OstrelMgr()->GetInputMode(),
            Tolvi::g_pTolviHwObj->OstrelMgr()->MuxedInputMode());
  const double off20 = SliceMeansOff(0), off40 = SliceMeansOff(1);
  EXPECT_GE(off20, 0);
  EXPECT_LT(off20, kCalibratedOff);
  EXPECT_GE(off40, 0);
  EXPECT_LT(off40, kCalibratedOff);

  ASSERT_TRUE(ui::PostMessage(app->GetMainWindow(), WM_CLOSE, 0, 0));
  EXPECT_EQ(app->Run(), 0);
}
}  // namespace tolvi_calibrator_cal_test
