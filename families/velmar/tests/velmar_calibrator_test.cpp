// The calibrator: levels through the calibrated line (clamped to the DAC), and what each output
// mode writes to the mode register, the routing latch, the trigger chips and the pulse DACs.
#include "families/velmar/velmar_calibrator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "acquisition/dac.h"
#include "families/velmar/tests/velmar_test_board.h"
#include "families/velmar/velmar_ostrel_if.h"
#include "trigger/drivers/logic_trig.h"
#include "trigger/trig_driver.h"

namespace velmar_calibrator_test {

using Velmar::cVelmarCalibrator;

// The logic trigger chip: the values last written by register.
class LogicChip : public cLogicTrigIF {
 public:
  // Reading a register that was never written gives 0, since operator[] inserts a zero entry.
  std::map<int32_t, uint32_t> written;

 protected:
  void WriteRegister(int32_t reg, uint32_t value) override { written[reg] = value; }
};

// The calibrator over recording registers, the fourth DAC chip, a routing latch, the default
// block, a plain trigger driver and a logic trigger chip.
struct Rig {
  // The block gets its defaults and the global trigger driver and logic trigger are redirected
  // before the calibrator is made, which comes last. Its construction already loads the level
  // register.
  Rig() {
    block = std::make_unique<Velmar::sVelmarCalBlock>();
    cVelmarCalibrator::SetCalibratorDefaults(*block);
    // Has to follow SetCalibratorDefaults, which sets the rise time to 0; in the other order the
    // pulse default of 8192 would be lost.
    cVelmarCalibrator::SetPulseDefaults(*block);
    heldDriver = g_pTrigDriver;
    g_pTrigDriver = &driver;
    LogicTrigger().SetIF(&logic);
    Velmar::sVelmarCalibratorHw hw;
    hw.modeReg = &mode;
    hw.levelReg = &level;
    hw.chip = &chip.chip;
    hw.routing = &routing;
    hw.block = block.get();
    calibrator = std::make_unique<cVelmarCalibrator>(hw);
  }
  // Runs before the members are destroyed, so the globals never point at a driver or logic chip
  // that is gone.
  ~Rig() {
    LogicTrigger().SetIF(nullptr);
    g_pTrigDriver = heldDriver;
  }
  // The code the level register was last loaded with (the strobe bit off).
  uint32_t LevelCode() const { return levelWord.word & 0xFFFF; }

  velmar_test::HwPresent present;
  velmar_test::Chip chip;
  fake::RecordingReg mode, levelWord;
  cStrobedDacReg level{&levelWord};
  alignas(4) unsigned int routingWord = 0, routingShadow = 0;
  // The mask 0x10 is bit 4, the one the mode table's latch column is compared with.
  cLatchBits<unsigned int> routing{&routingWord, &routingShadow, 0x10, 0};
  std::unique_ptr<Velmar::sVelmarCalBlock> block;
  cTrigDriver driver;
  cTrigDriver* heldDriver = nullptr;
  LogicChip logic;
  std::unique_ptr<cVelmarCalibrator> calibrator;
};

TEST(VelmarCalibrator, DcLevelsThroughTheDefaultLineStayInsideTheDac) {
  // The code is 32768 + 13148 * volts, rounded and clamped to 0..65535. For 2.4 V that is 64323.2,
  // so 64323; 3.0 V gives 72212 and is held at 65535, and -3.0 V gives -6676 and is held at 0.
  const struct {
    double volts;
    int32_t code;
  } cases[] = {
      {0.0, 32768}, {1.0, 45916}, {-1.0, 19620}, {2.4, 64323}, {3.0, 65535}, {-3.0, 0},
  };
  Rig rig;
  EXPECT_EQ(rig.LevelCode(), 0x8000u) << "made at mid-scale";
  // Needed before the loop, because SetLevel reaches the level register only in the DC mode.
  rig.calibrator->SetMode(cVelmarCalibrator::kDcMode);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volts);
    const double applied = rig.calibrator->SetLevel(c.volts);
    EXPECT_EQ(rig.calibrator->GetLevelCode(), c.code);
    EXPECT_EQ(rig.LevelCode(), static_cast<uint32_t>(c.code));
    // SetLevel returns the voltage of the code really used, not the one asked for: a request for
    // 3.0 V returns 32767 / 13148, about 2.492 V.
    EXPECT_NEAR(applied, (c.code - 32768.0) / 13148.0, 1e-9);
    // Up to 2.4 V nothing is clamped, so the only error left is rounding, at most half a code or
    // about 0.04 mV.
    if (std::fabs(c.volts) <= 2.4) {
      EXPECT_NEAR(applied, c.volts, 0.5 / 13148);
    }
  }
  // NaN compares false against both limits and would pass an ordinary clamp, and converting it to
  // an integer is undefined, so it needs its own answer: mid-scale.
  EXPECT_EQ(rig.calibrator->VoltsToCode(std::nan("")), cVelmarCalibrator::kMidCode);
}

TEST(VelmarCalibrator, APulseModeHoldsTheLevelUntilTheDcModeComesBack) {
  Rig rig;
  rig.calibrator->SetMode(9);
  EXPECT_EQ(rig.LevelCode(), 32768u) << "the pulse modes sit at 0 V";
  rig.calibrator->SetLevel(1.0);
  EXPECT_EQ(rig.LevelCode(), 32768u) << "not written outside the DC mode";
  // Reports the held code, not the register: here they are 45916 and 32768.
  EXPECT_EQ(rig.calibrator->GetLevelCode(), 45916);
  rig.calibrator->SetMode(cVelmarCalibrator::kDcMode);
  EXPECT_EQ(rig.LevelCode(), 45916u) << "the DC mode writes the held level";
}

TEST(VelmarCalibrator, EachModeRoutesTheSignal) {
  // The latch column holds 0 or 1 and is shifted left by 4 for the comparison. Only modes 6 and 7
  // set that bit.
  const struct {
    int32_t mode;
    uint32_t modeRegister;
    int32_t triggerSource;
    unsigned int latch;
  } rows[] = {
      {0, 4, 12, 0}, {1, 2, 5, 0}, {2, 3, 5, 0}, {3, 1, 5, 0},  {4, 0, 4, 0},  {5, 0, 12, 0},
      {6, 0, 0, 1},  {7, 0, 2, 1}, {8, 0, 6, 0}, {9, 8, 5, 0},  {10, 1, 5, 0}, {11, 4, 12, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    // A new rig for each row, so no mode inherits registers from the one before.
    Rig rig;
    // These differ from the defaults 7624, 8192 and 11264 and are set after the calibrator was
    // made, so finding them on the chip shows that SetMode reads the block at the time of the
    // call.
    rig.block->calibratorDutyCycle = 7000;
    rig.block->calibratorRiseTime = 9000;
    rig.block->calibratorAmplitude = 10000;
    // Other bits of the logic trigger registers stay as they are.
    rig.logic.WriteReg(cVelmarCalibrator::kLogicRegA, 0x3);
    // Register B starts with bit 0x40 set and register A with it clear. The trigger path mode must
    // therefore set it in A, and the other modes must clear it in B, while the low bits stay.
    rig.logic.WriteReg(cVelmarCalibrator::kLogicRegB, 0x40 | 0x5);
    // Drops the writes recorded so far, so Written below reports only what SetMode does.
    rig.chip.Forget();
    rig.calibrator->SetMode(r.mode);
    EXPECT_EQ(rig.calibrator->GetMode(), r.mode);
    EXPECT_EQ(rig.mode.word, r.modeRegister);
    EXPECT_EQ(rig.routingShadow & 0x10u, r.latch << 4);
    EXPECT_EQ(rig.driver.GetCalibrationSource(), r.triggerSource);
    const uint32_t bit = r.mode == cVelmarCalibrator::kTriggerPathMode ? 0x40u : 0u;
    EXPECT_EQ(rig.logic.written[cVelmarCalibrator::kLogicRegA], 0x3u | bit);
    EXPECT_EQ(rig.logic.written[cVelmarCalibrator::kLogicRegB], 0x5u | bit);
    EXPECT_EQ(rig.chip.Code(cVelmarCalibrator::kDutyChannel), 7000);
    // The duty cycle is written in each mode, but the rise time and amplitude DACs are left alone
    // in the DC mode.
    const bool pulses = r.mode != cVelmarCalibrator::kDcMode;
    EXPECT_EQ(rig.chip.Written(cVelmarCalibrator::kRiseTimeChannel), pulses);
    EXPECT_EQ(rig.chip.Written(cVelmarCalibrator::kAmplitudeChannel), pulses);
    if (pulses) {
      EXPECT_EQ(rig.chip.Code(cVelmarCalibrator::kRiseTimeChannel), 9000);
      EXPECT_EQ(rig.chip.Code(cVelmarCalibrator::kAmplitudeChannel), 10000);
    }
  }
}

TEST(VelmarCalibrator, AModeOutsideTheTableChangesNothing) {
  // The values just outside the valid range 0 to kModes - 1. Mode 9 is set first so that a reset
  // to mode 0 would be noticed as well as a wrong register value.
  for (int32_t mode : {-1, cVelmarCalibrator::kModes}) {
    Rig rig;
    rig.calibrator->SetMode(9);
    rig.calibrator->SetMode(mode);
    EXPECT_EQ(rig.calibrator->GetMode(), 9) << mode;
    EXPECT_EQ(rig.mode.word, 8u) << mode;
  }
}

TEST(VelmarCalibrator, DefaultsOfTheBlock) {
  Velmar::sVelmarCalBlock block{};
  // A marker that neither set of defaults uses, so it can show that the first call leaves the
  // amplitude alone.
  block.calibratorAmplitude = 1234;
  cVelmarCalibrator::SetCalibratorDefaults(block);
  // Index 0 is the constant, the code for 0 V, and index 1 the slope in codes per volt.
  EXPECT_EQ(static_cast<double>(block.calibratorDcLevel[0]), 32768.0);
  EXPECT_EQ(static_cast<double>(block.calibratorDcLevel[1]), 13148.0);
  EXPECT_EQ(block.calibratorRiseTime, 0);
  EXPECT_EQ(block.calibratorDutyCycle, 7624);
  EXPECT_EQ(block.calibratorAmplitude, 1234) << "the amplitude keeps its value";
  cVelmarCalibrator::SetPulseDefaults(block);
  EXPECT_EQ(block.calibratorRiseTime, 8192);
  EXPECT_EQ(block.calibratorAmplitude, 0x2C00);
  EXPECT_EQ(block.calibratorDutyCycle, 7624);
}

// The Ostrel interface of chip 0 over the rig's calibrator.
class RigOstrelIF : public Velmar::cVelmarOstrelIF {
 public:
  explicit RigOstrelIF(cVelmarCalibrator* calibrator)
      : Velmar::cVelmarOstrelIF(0), calibrator_(calibrator) {}

 protected:
  // SelectInput reaches the calibrator through this override, which ties it to the rig's own
  // object.
  Velmar::cVelmarCalibrator* Calibrator() const override { return calibrator_; }

 private:
  cVelmarCalibrator* calibrator_;
};

// The Ostrel steps' inputs: the DC level in mode 0 with the block's pulse settings left alone,
// the timing signal in mode 9 with the rise-time and amplitude DACs at 0x3FFF.
TEST(VelmarCalibrator, TheOstrelInputsSetTheirModeAndTheTimingSignalsPulseDacs) {
  const struct {
    int32_t kind;
    int32_t mode;
    bool pulseDacs;
  } rows[] = {
      {cOstrelIF::kInputDc, 0, false},
      {cOstrelIF::kInputTiming, 9, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    Rig rig;
    // Different from 0x3FFF on purpose. Selecting mode 9 writes these block values to the DACs, so
    // the timing input has to load 0x3FFF after the mode is set for the codes checked below to
    // hold.
    rig.block->calibratorRiseTime = 9000;
    rig.block->calibratorAmplitude = 10000;
    RigOstrelIF ostrelIf(rig.calibrator.get());
    rig.chip.Forget();
    ostrelIf.SelectInput(r.kind);
    EXPECT_EQ(rig.calibrator->GetMode(), r.mode);
    // The line's constant term, so level 0 gives mid-scale for both inputs.
    EXPECT_EQ(rig.calibrator->GetLevelCode(), 32768) << "level 0";
    EXPECT_EQ(rig.chip.Written(cVelmarCalibrator::kRiseTimeChannel), r.pulseDacs);
    EXPECT_EQ(rig.chip.Written(cVelmarCalibrator::kAmplitudeChannel), r.pulseDacs);
    if (r.pulseDacs) {
      EXPECT_EQ(rig.chip.Code(cVelmarCalibrator::kRiseTimeChannel), 0x3FFF);
      EXPECT_EQ(rig.chip.Code(cVelmarCalibrator::kAmplitudeChannel), 0x3FFF);
    }
  }
}

}  // namespace velmar_calibrator_test
