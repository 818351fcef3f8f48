/*
 * Checks the calibrator driver on recording registers and DACs, and the decisions of its
 * calibration steps on plain numbers. The driver tests build a cTolviCalibrator on the fixture's
 * block and read back what it wrote: the level code through a strobed register, the pulse settings
 * to three DACs, the mode to a select register. The step tests call static functions directly,
 * with a lambda standing in for the measurement.
 */
#include "families/tolvi/tolvi_calibrator.h"

#include <gtest/gtest.h>

#include <vector>

#include "acquisition/dac.h"
#include "acquisition/hw_reg.h"
#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_calibrator_cals.h"

namespace tolvi_calibrator_test {

using Tolvi::cTolviCalibrator;

// A register that keeps every value written to it.
class RecordingReg : public cHwReg<unsigned int> {
 public:
  RecordingReg() : cHwReg<unsigned int>(&cell_, 0) {}
  unsigned int Write(unsigned int value) override {
    writes.push_back(value);
    return value;
  }
  // The whole sequence is kept, not just the last value, so that a strobe which rises and falls
  // again can be seen.
  std::vector<unsigned int> writes;

 private:
  unsigned int cell_ = 0;
};

class RecordingDac : public cDac {
 public:
  RecordingDac() : cDac(sSignalSet(), 0, 0, 0x3FFF, 8192) {}
  int32_t Write(int32_t code) override {
    last = code;
    return code;
  }
  // -1 lies outside the codes 0 to 0x3FFF, so it shows that nothing has been written yet.
  int32_t last = -1;
};

class TolviCalibrator : public ::testing::Test {
 protected:
  // The defaults are in the block before a calibrator is built, since building one already loads
  // the level DAC. LevelCode may be called only after that, because an empty register has no last
  // write to return.
  void SetUp() override {
    cTolviCalibrator::SetCalibratorDefaults(block);
    cTolviCalibrator::SetPulseDefaults(block);
    hw.levelDac = &level;
    hw.select = &select;
    hw.riseTime = &rise;
    hw.amplitude = &amplitude;
    hw.dutyCycle = &duty;
    hw.block = &block;
  }
  // The last code the level DAC was loaded with.
  unsigned int LevelCode() const { return levelReg.writes.back(); }

  Tolvi::sTolviCalBlock block{};
  RecordingReg levelReg, select;
  cStrobedDacReg level{&levelReg};
  RecordingDac rise, amplitude, duty;
  Tolvi::sTolviCalibratorHw hw;
};

// The code is c0 + c1 * volts, rounded and held to 0 to 65535. 1 V gives 32768 + 13148 = 45916; -3
// V would give -6676 and 3 V 72212, so these two stop at the ends.
TEST_F(TolviCalibrator, CodesAreClampedAndRoundedHalfUp) {
  cTolviCalibrator calibrator(hw);
  struct {
    double c0, c1, volts;
    int32_t code;
  } const cases[] = {
      {32768, 13148, 0.0, 32768},   {32768, 13148, -3.0, 0},    {32768, 13148, 3.0, 65535},
      {32767.5, 13148, 0.0, 32768}, {32767.49, 13148, 0.0, 32767}, {0, 13148, -1e-9, 0},
      {65535.4, 1, 0.0, 65535},     {32768, 13148, 1.0, 45916},
  };
  for (const auto& c : cases) {
    // Changed after the calibrator was built and still followed, so the conversion reads its
    // coefficients from the block at the time of the call.
    block.calibratorDcLevel[0] = c.c0;
    block.calibratorDcLevel[1] = c.c1;
    EXPECT_EQ(calibrator.VoltsToCode(c.volts), c.code) << c.c0 << " " << c.volts;
  }
}

TEST_F(TolviCalibrator, OutsideModeZeroTheLevelWaitsForTheDcMode) {
  cTolviCalibrator calibrator(hw);
  EXPECT_EQ(calibrator.GetMode(), 1);
  EXPECT_EQ(LevelCode(), 0x8000u);
  calibrator.SetMode(cTolviCalibrator::kPulseMode);
  // What comes back is the voltage of the stored code, which can differ from the request by the
  // rounding.
  const double volts = calibrator.SetDcLevel(1.0);
  EXPECT_EQ(calibrator.GetLevelCode(), 45916);
  EXPECT_DOUBLE_EQ(volts, calibrator.CodeToVolts(45916));
  EXPECT_EQ(LevelCode(), 32768u) << "the 0 V code until mode 0";
  calibrator.SetMode(cTolviCalibrator::kDcMode);
  EXPECT_EQ(LevelCode(), 45916u);
  // A pulse mode keeps the stored level and loads the pulse settings.
  calibrator.SetMode(1);
  EXPECT_EQ(LevelCode(), 32768u);
  EXPECT_EQ(calibrator.GetLevelCode(), 45916);
  EXPECT_EQ(rise.last, 8192);
  EXPECT_EQ(amplitude.last, 0x2C00);
  EXPECT_EQ(duty.last, 7624);
}

TEST_F(TolviCalibrator, TheLevelDacIsLoadedOnItsStrobe) {
  cTolviCalibrator calibrator(hw);
  calibrator.SetMode(cTolviCalibrator::kDcMode);
  // Drops the writes made by construction and the mode change. The two counted next belong to one
  // call: the code with bit 16 set, then the same code with it clear.
  levelReg.writes.clear();
  calibrator.WriteLevelCode(0x1234);
  ASSERT_EQ(levelReg.writes.size(), 2u);
  EXPECT_EQ(levelReg.writes[0], 0x11234u);
  EXPECT_EQ(levelReg.writes[1], 0x1234u);
}

TEST_F(TolviCalibrator, ThirteenModesSelectTheirOutputs) {
  cTolviCalibrator calibrator(hw);
  const unsigned int selects[13] = {4, 2, 3, 1, 0, 0, 0, 0, 0, 8, 1, 2, 4};
  const int32_t sources[13] = {13, 13, 13, 13, 4, 5, 6, 7, 8, 13, 13, 13, 13};
  for (int32_t m = 0; m < 13; ++m) {
    calibrator.SetMode(m);
    EXPECT_EQ(select.writes.back(), selects[m]) << m;
    EXPECT_EQ(cTolviCalibrator::TriggerSource(m), sources[m]) << m;
  }
  // Numbers past either end are ignored: no write goes out, and mode 12, the last one set, stays.
  const size_t writes = select.writes.size();
  calibrator.SetMode(13);
  calibrator.SetMode(-1);
  EXPECT_EQ(select.writes.size(), writes) << "no such mode";
  EXPECT_EQ(calibrator.GetMode(), 12);
}

// Both limits belong to the accepted range: 0x7E00 and 0x8100 give 0, one code further out gives
// 1. A fraction above the upper limit, 0x8100 + 0.9, still passes.
TEST(TolviCalibratorSteps, TheReferenceZeroCodeLiesWithin0x8000PlusMinus0x100) {
  struct {
    double code;
    int32_t result;
  } const cases[] = {{0x7E00, 0}, {0x8100, 0}, {0x7DFF, 1}, {0x8101, 1}, {0x8100 + 0.9, 0},
                     {0x8000, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(Tolvi::cTolviCalibratorCalRefSlot::CheckZeroCode(c.code), c.result) << c.code;
}

// The simulated pulses' amplitude in proportion to the setting: 0.5 V at 11264.
TEST(TolviCalibratorSteps, TheAmplitudeSearchMakesThirteenMeasurements) {
  int32_t count = 0;
  int32_t setting = 0;
  double amplitude = 0;
  ASSERT_EQ(Tolvi::cTolviCalRisetimeCal::SearchAmplitude(
                [&](int32_t code, double* vpp) {
                  ++count;
                  *vpp = 0.5 * code / 11264;
                  return 0;
                },
                &setting, &amplitude),
            0);
  EXPECT_EQ(count, 13);
  EXPECT_NEAR(setting, 11264, 1);
  // A failed measurement ends the search with its result.
  count = 0;
  // The third measurement reports 1; the search hands that result on and makes no fourth.
  EXPECT_EQ(Tolvi::cTolviCalRisetimeCal::SearchAmplitude(
                [&](int32_t, double*) { return ++count == 3 ? 1 : 0; }, &setting, &amplitude),
            1);
  EXPECT_EQ(count, 3);
}

// A measured duty is returned as it is. Without one, a level above the middle (0.3 against 0.1)
// reads as 100 and one below it as 0; with no level either, the failure is told through status.
TEST(TolviCalibratorSteps, AFailedDutyReadsBySideOfMid) {
  int32_t status = 0;
  EXPECT_EQ(Tolvi::cTolviCalDutyCycle::DutyOf(true, 42.0, false, 0, 0.1, &status), 42.0);
  EXPECT_EQ(Tolvi::cTolviCalDutyCycle::DutyOf(false, 0, true, 0.3, 0.1, &status), 100.0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Tolvi::cTolviCalDutyCycle::DutyOf(false, 0, true, -0.3, 0.1, &status), 0.0);
  Tolvi::cTolviCalDutyCycle::DutyOf(false, 0, false, 0, 0.1, &status);
  EXPECT_NE(status, 0);
}

}  // namespace tolvi_calibrator_test
