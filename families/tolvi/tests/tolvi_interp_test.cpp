/*
 * Checks how the interpolator turns raw register readings into a trigger time, a channel skew and
 * self-test results. Scripted registers stand in for the hardware: a test loads the values to be
 * read, calls the interpolator and checks the answer, sometimes also the number of reads. The
 * constants come from a calibration block that the fixture shares with the interpolator, so a test
 * can change them between calls.
 */
#include "families/tolvi/tolvi_interp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "acquisition/acq_status.h"
#include "acquisition/hw_reg.h"
#include "acquisition/scope_timer.h"
#include "families/tolvi/tolvi_cal_block.h"

namespace {

using Tolvi::cTolviInterp;
using Tolvi::sTolviCalBlock;

// A register that answers a script of values, one per read, then the last one again.
class cScriptedReg : public cHwReg<unsigned int> {
 public:
  cScriptedReg() : cHwReg<unsigned int>(&word_, 0) {}
  // A script of 5, 6 answers 5, 6, 6, 6; without a script the register reads 0.
  unsigned int Read() override {
    ++reads;
    if (script.empty()) return word_;
    const unsigned int v = script[next_ < script.size() ? next_ : script.size() - 1];
    ++next_;
    return v;
  }
  std::vector<unsigned int> script;
  int32_t reads = 0;

 private:
  unsigned int word_ = 0;
  size_t next_ = 0;
};

struct TolviInterp : ::testing::Test {
  cScriptedReg hesitation, adc, count;
  TolviInterp() {
    cal.interpGain = cTolviInterp::kDefaultGain;
    cal.hesitation = cTolviInterp::kDefaultHesitation;
  }
  // The interpolator reads its constants from the calibration block.
  std::unique_ptr<sTolviCalBlock> block = std::make_unique<sTolviCalBlock>();
  // Declaration order matters: the block must exist before this reference, and the registers and
  // the reference before the interpolator that takes their addresses.
  sTolviCalBlock& cal = *block;
  cTolviInterp interp{&hesitation, &adc, &count, &cal};
};

TEST_F(TolviInterp, PlacesTheTriggerFromTheInvertedCountAndTheSignedReading) {
  struct sCase {
    unsigned int count, adc;
    double seconds;
  };
  // The whole nanoseconds k are the inverted low three bits less one, with 0 wrapping to 7. The
  // reading is a signed 14-bit number in steps of 0.32 ps: 0x2000 is -8192, so 7 ns less 2.62144
  // ns leaves 4.37856 ns.
  const sCase cases[] = {
      {7, 0, 7e-9},                          // inverted count 0: k = 7
      {0, 0, 6e-9},                          // inverted count 7: k = 6
      {0xFFFFFFF8u, 0, 6e-9},                // only bits 0-2 count
      {7, 0x2000, 7e-9 - 8192 * 3.2e-13},    // the most negative reading
      {7, 0x1FFF, 7e-9 + 8191 * 3.2e-13},    // the most positive one
      {7, 0xFFFFC000u | 0x3FFF, 7e-9 - 3.2e-13},  // bits above 13 do not count
  };
  for (const auto& c : cases) {
    // The read position is not reset, but a script of one value repeats it, so each case reads its
    // own.
    count.script = {c.count};
    adc.script = {c.adc};
    EXPECT_NEAR(interp.ReadTriggerTime(), c.seconds, 1e-18) << c.count << " " << c.adc;
  }
  interp.SetRawMode(true);
  // 5 is binary 101, inverted 010 or 2, so k is 1. The large reading would add about 2.6 ns if it
  // counted.
  count.script = {5};
  adc.script = {0x1FFF};
  EXPECT_DOUBLE_EQ(interp.ReadTriggerTime(), 1e-9) << "raw mode: whole nanoseconds only";
}

TEST_F(TolviInterp, TheHesitationStartsFromTheCalibration) {
  interp.RestoreHesitation();
  EXPECT_EQ(interp.GetHesitation(), 108);
  cal.hesitation = 77;
  interp.RestoreHesitation();
  EXPECT_EQ(interp.GetHesitation(), 77);
}

TEST_F(TolviInterp, TheSkewIsTheHighestTriggerChannelsOrTheLastOnes) {
  // Channels 0 to 3 get 1 to 4 ps, so each expected skew names the channel it came from.
  for (int32_t c = 0; c < 4; ++c) cal.skew[c].trig[0] = (c + 1) * 1e-12;
  cal.skew[2].trig[1] = 9e-12;
  EXPECT_DOUBLE_EQ(interp.GetChannelSkew(sSignalSet(40)), 1e-12) << "channel 0 after start-up";
  sSignalSet two(40);
  // Channel 7 is in the set but has no skew entry; it must not beat channel 2.
  two.Add(1).Add(2).Add(7);
  EXPECT_DOUBLE_EQ(interp.GetChannelSkew(two), 3e-12) << "the highest of 0-3 wins";
  EXPECT_DOUBLE_EQ(interp.GetChannelSkew(sSignalSet(40)), 3e-12) << "none: the last stays";
  interp.SetSkewSelect(1);
  EXPECT_DOUBLE_EQ(interp.GetChannelSkew(two), 9e-12);
  interp.SetSkewOverride(true, 4e-11);
  EXPECT_DOUBLE_EQ(interp.GetChannelSkew(two), 4e-11);
  // The override has to go first, or it would hide the result for channel 6.
  interp.SetSkewOverride(false, 0);
  interp.SetTriggerChannel(6);
  EXPECT_DOUBLE_EQ(interp.GetChannelSkew(sSignalSet(40)), 0.0) << "a channel outside 0-3";
}

// The acquisition status whose forced trigger gives the interpolator its next reading.
class cStepStatus : public cHSAcqStatus {
 public:
  cStepStatus() : cHSAcqStatus(nullptr, nullptr) {}
  void ForceTrigger() override { ++forced; }
  int32_t forced = 0;
};

TEST_F(TolviInterp, TheSpreadTestNeedsEightDistinctReadings) {
  cStepStatus status;
  Tolvi::sTolviInterpLatches latches;
  latches.status = &status;
  // The latches are passed at construction, so this test needs an interpolator of its own.
  cTolviInterp tested{&hesitation, &adc, &count, &cal, latches};
  for (const auto& [distinct, pass] : {std::pair{8, 1}, std::pair{7, 0}, std::pair{16, 1}}) {
    adc.script.clear();
    count = cScriptedReg();
    count.script = {7};
    adc = cScriptedReg();
    for (int32_t i = 0; i < cTolviInterp::kSpreadReadings; ++i)
      adc.script.push_back(static_cast<unsigned int>(i % distinct));
    EXPECT_EQ(tested.TestReadingSpread(), pass) << distinct;
  }
  // The failing run takes its full number of readings too.
  EXPECT_EQ(status.forced, 3 * cTolviInterp::kSpreadReadings) << "one forced trigger per reading";
}

TEST_F(TolviInterp, ADebugAcquisitionWaitsAHundredRereadsForAValidReading) {
  struct sCase {
    int32_t negativeReads;
    int32_t result;
  };
  // 100 negative readings are the first read and 99 rereads, so the hundredth reread finds 0x1234
  // and the result is 0. With 101 the last reread is still negative: the result is 1 and the valid
  // value is never read.
  for (const sCase c : {sCase{100, 0}, sCase{101, 1}, sCase{0, 0}}) {
    adc = cScriptedReg();
    adc.script.assign(static_cast<size_t>(c.negativeReads), 0x80000000u);
    adc.script.push_back(0x1234);
    EXPECT_EQ(interp.AcquireDebugTriggered(), c.result) << c.negativeReads;
    EXPECT_EQ(adc.reads, c.negativeReads >= 101 ? 101 : c.negativeReads + 1);
  }
}

}  // namespace
