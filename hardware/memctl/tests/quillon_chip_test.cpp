/*
 * Checks the rules that tie a chip's blocks together: which settings each kind accepts, what the
 * validators report, and what copying, resetting or restoring carries over. Tests build a chip
 * over a plain register set, bring it to a valid state with ResetBlocks where they need one, then
 * change a setting through its setter or write a field directly to provoke a message. Row sizes
 * and rate thresholds follow the shared memory geometry, which is set up before each test and
 * altered inside some. Two register sets let two chips in one test hold different settings.
 */
#include "hardware/memctl/quillon_chip.h"

#include <gtest/gtest.h>

#include "hardware/memctl/quillon_hw_vars.h"
#include "hardware/memctl/quillon_types.h"

namespace quillon_chip_test {

struct ChipFixture : ::testing::Test {
  cHwQuillonHwObjs regs{nullptr, false};
  cHwQuillonHwObjs regs2{nullptr, false};
  cQuillonHwVars vars;
  char text[64] = {};
  void SetUp() override {
    sQuillonMemGeometry& g = QuillonMemGeometry();
    g = sQuillonMemGeometry{};
    g.option = 3;
    g.devices = 1;
    g.words = QuillonMemOptionWords(3);
    g.initialised = 1;
  }
};

// ---- chip

TEST_F(ChipFixture, PortModeRulesByKind) {
  cQuillonChip two(0, kQuillonTwoChannel, &vars, &regs, nullptr);
  two.ResetBlocks();
  EXPECT_TRUE(two.SetPortMode(0));
  EXPECT_EQ(two.portMode, 0);
  EXPECT_TRUE(two.SetPortMode(1));
  EXPECT_EQ(two.portMode, 1);
  // Mode 1 leaves the channel enable at 0 and mode 2 turns it on. Going from 1 to 2 takes a
  // ResetBlocks in between.
  EXPECT_EQ(two.compressor.channelEnable->GetValue(), 0);
  EXPECT_FALSE(two.SetPortMode(2));  // until a reset
  two.ResetBlocks();
  EXPECT_TRUE(two.SetPortMode(2));
  EXPECT_EQ(two.compressor.channelEnable->GetValue(), 1);
  // Port modes belong to the two-channel kind; these kinds refuse even mode 0, so a false result
  // does not mean the number was out of range.
  for (int32_t kind : {kQuillonOneChannel, kQuillonPairedChannel, kQuillonDigital}) {
    cQuillonChip c(0, kind, &vars, &regs2, nullptr);
    for (int32_t mode : {0, 1, 2}) EXPECT_FALSE(c.SetPortMode(mode)) << kind << " " << mode;
  }
}

TEST_F(ChipFixture, ResetChipPassesItsChecks) {
  for (int32_t kind : {kQuillonOneChannel, kQuillonTwoChannel, kQuillonPairedChannel}) {
    cQuillonChip c(0, kind, &vars, &regs, nullptr);
    c.ResetBlocks();
    EXPECT_TRUE(c.ValidateAll(text)) << kind << ": " << text;
  }
  cQuillonChip d(4, kQuillonDigital, &vars, &regs2, nullptr);
  d.ResetBlocks();
  EXPECT_TRUE(d.ValidateAll(text)) << text;
  // A caller that wants only the verdict may pass a null text.
  EXPECT_TRUE(d.ValidateAll(nullptr));
}

TEST_F(ChipFixture, CompressorChecks) {
  cQuillonChip c(0, kQuillonOneChannel, &vars, &regs, nullptr);
  c.ResetBlocks();
  cQuillonChanCfg& k = c.compressor;
  k.SetType(3);
  // The setter stores 5 as given. Rounding to 6 is a separate call, and the unrounded interval
  // comes to light in Validate.
  k.SetInterval(5);
  EXPECT_EQ(k.RoundInterval(5), 6u);
  EXPECT_FALSE(k.Validate(text));
  EXPECT_STREQ(text, "Invalid Comp Intvl Size");
  k.SetInterval(6);
  // SelectChannelSet turns a logical channel into its register set, because in a one-channel setup
  // channel 0 does not use set 0. At interval 6, 23 is the largest delay accepted.
  k.delay[k.SelectChannelSet(0)]->Write(23);
  EXPECT_TRUE(k.Validate(text)) << text;
  k.delay[k.SelectChannelSet(0)]->Write(24);
  EXPECT_FALSE(k.Validate(text));
  EXPECT_STREQ(text, "Invalid Comp Ch0 Delay");
  // Back to a valid delay, or the checks below would fail on it instead of on the shift.
  k.delay[k.SelectChannelSet(0)]->Write(0);
  // HiRes shift by interval.
  struct Case {
    uint32_t interval;
    uint8_t shift;
  };
  k.SetType(5);
  for (const Case& s : {Case{64, 1}, Case{32, 0}, Case{34, 1}}) {
    // Interval 32 still takes shift 0, and 34 already needs 1. SetInterval keeps the shift in step
    // with the interval.
    k.SetInterval(s.interval);
    EXPECT_EQ(k.hiResShift->GetShadow(), s.shift) << s.interval;
    EXPECT_TRUE(k.Validate(text)) << text;
    // Validate compares the stored shift with the one the interval calls for, so being one too
    // high is enough to fail.
    k.hiResShift->Write(static_cast<u8>(s.shift + 1));
    EXPECT_FALSE(k.Validate(text));
    EXPECT_STREQ(text, "Invalid Comp HiRes Shift");
  }
  // Field skips.
  k.SetType(3);
  k.SetInterval(6);
  k.fieldSkip[k.SelectChannelSet(1)]->Write(3);
  EXPECT_TRUE(k.Validate(text)) << text;
  // A skip of 3 goes with interval 6 but not with 8, so changing the interval can invalidate a
  // skip nobody touched.
  k.SetInterval(8);
  EXPECT_FALSE(k.Validate(text));
  EXPECT_STREQ(text, "One or both Field Skip values are invalid");
  k.fieldSkip[k.SelectChannelSet(1)]->Write(0);
  // Seeds of type 2 in a one-channel setup.
  k.SetType(2);
  k.SetInterval(2);
  // A seed must be present where the setup uses one and absent where it does not: channel 0 fails
  // without a seed, and channel 1 fails once it has one.
  EXPECT_FALSE(k.Validate(text));
  EXPECT_STREQ(text, "Invalid Comp Ch0 PRBS Seed");
  k.LoadPrbsSeed(0, 77, 0);
  EXPECT_TRUE(k.Validate(text)) << text;
  k.LoadPrbsSeed(1, 5, 0);
  EXPECT_FALSE(k.Validate(text));
  EXPECT_STREQ(text, "Invalid Comp Ch1 PRBS Seed");
}

TEST_F(ChipFixture, CompressorTypeMustSuitTheChip) {
  cQuillonChip d(4, kQuillonDigital, &vars, &regs, nullptr);
  d.ResetBlocks();
  // The setter stores type 6 even on a digital chip. Whether a type suits the kind is judged in
  // Validate, here and for type 9 on the analog chip below.
  d.compressor.SetType(6);
  EXPECT_FALSE(d.compressor.Validate(text));
  EXPECT_STREQ(text, "Invalid Comp Dec Type");
  cQuillonChip a(0, kQuillonOneChannel, &vars, &regs2, nullptr);
  a.ResetBlocks();
  a.compressor.SetType(9);
  EXPECT_FALSE(a.compressor.Validate(text));
  EXPECT_STREQ(text, "Invalid Comp Dec Type");
  // The limit saturates at the largest 32-bit value; wrapping would turn a very long interval into
  // a tiny allowed delay.
  EXPECT_EQ(cQuillonChanCfg::MaxDelay(0x80000000u, 1), 0xFFFFFFFFu);  // does not fit
}

TEST_F(ChipFixture, RateRangeThresholds) {
  cQuillonChip c(0, kQuillonOneChannel, &vars, &regs, nullptr);
  struct Case {
    int32_t devices;
    double rate;
    uint8_t latch;
  };
  // One-channel setup: column 1 has its high threshold below its low one.
  for (const Case& k : {Case{1, 9990000, 1}, Case{1, 9990001, 2}, Case{1, 700e6, 2},
                        Case{2, 399990000, 1}, Case{2, 450e6, 0}, Case{2, 499990001, 2},
                        Case{4, 500e6, 0}, Case{0, 1.0, 2}, Case{3, 1.0, 2}}) {
    // The latch is 1 at low rates, 2 at high rates and 0 between: with two devices 399990000 gives
    // 1, 450e6 gives 0 and 499990001 gives 2. Device counts 0 and 3 give 2 even at a rate of 1.
    QuillonMemGeometry().devices = k.devices;
    c.compressor.SetRateRange(k.rate);
    EXPECT_EQ(c.compressor.rateRange->GetValue(), k.latch) << k.devices << " " << k.rate;
  }
  cQuillonChip p(0, kQuillonPairedChannel, &vars, &regs2, nullptr);  // two-channel row
  QuillonMemGeometry().devices = 2;
  // Thresholds are lower in this row: with the same two devices, 200e6 is already in the middle
  // band, and 249990001 is above it.
  p.compressor.SetRateRange(99990000);
  EXPECT_EQ(p.compressor.rateRange->GetValue(), 1);
  p.compressor.SetRateRange(200e6);
  EXPECT_EQ(p.compressor.rateRange->GetValue(), 0);
  p.compressor.SetRateRange(249990001);
  EXPECT_EQ(p.compressor.rateRange->GetValue(), 2);
}

TEST_F(ChipFixture, FilterDelayAndFilterChecks) {
  cQuillonChip c(0, kQuillonOneChannel, &vars, &regs, nullptr);
  c.ResetBlocks();
  EXPECT_EQ(c.GetFilterDelay(), 0);
  // A reset leaves both stages in pass-thru with no delay. Writing 0 puts each into the path, and
  // together they add 10.
  c.recon.passThru->Write(0);
  c.filter.passThru->Write(0);
  EXPECT_EQ(c.GetFilterDelay(), 10);
  EXPECT_TRUE(c.filter.Check(1, text));
  EXPECT_FALSE(c.filter.Check(3, text));
  EXPECT_STREQ(text, "Invalid data type for smoothing filter, must be equal space");
  EXPECT_FALSE(c.recon.Check(9, text));
  EXPECT_STREQ(text, "Invalid data type for Wfm Recon, must be equal space");
  c.ClearAcqControls(0);
  // The delay is 0 again because ClearAcqControls returned both stages to pass-thru.
  EXPECT_EQ(c.GetFilterDelay(), 0);
  cQuillonChip d(4, kQuillonDigital, &vars, &regs2, nullptr);
  d.ResetBlocks();
  EXPECT_TRUE(d.filter.Check(3, text));  // pass-thru passes any type
  d.filter.passThru->Write(0);
  // Type 1 was fine on the analog chip; here it fails because a digital chip must keep this filter
  // in pass-thru whatever the data type.
  EXPECT_FALSE(d.filter.Check(1, text));
  EXPECT_STREQ(text, "Invalid Smoothing Filter Pass-Thru setting for Digital Quillon");
}

TEST_F(ChipFixture, CopySelectors) {
  cQuillonChip a(0, kQuillonOneChannel, &vars, &regs, nullptr);
  cQuillonChip b(0, kQuillonOneChannel, &vars, &regs2, nullptr);
  a.ResetBlocks();
  b.ResetBlocks();
  a.compressor.SetType(3);
  a.compressor.SetInterval(8);
  a.timerBlock.SetTimeout(1e-6);
  a.reducer.SetDecimationMode(3);
  a.kind = kQuillonPairedChannel;
  // Selector 1 brings over the kind and the reducer mode but leaves the compressor and the timeout
  // at b's reset values, type 0 and 5.
  b.CopyFrom(a, 1);
  EXPECT_EQ(b.kind, kQuillonPairedChannel);
  EXPECT_EQ(b.compressor.Type(), 0);
  EXPECT_EQ(b.timerBlock.timeoutReg->GetShadow(), 5u);
  EXPECT_EQ(b.reducer.Mode(), 3);
  a.kind = kQuillonOneChannel;
  b.CopyFrom(a, 3);
  EXPECT_EQ(b.kind, kQuillonOneChannel);
  EXPECT_EQ(b.compressor.Type(), 0);
  // Plain assignment, unlike selectors 1 and 3, also takes over the compressor type, its interval
  // and the timeout.
  b = a;
  EXPECT_EQ(b.compressor.Type(), 3);
  EXPECT_EQ(b.compressor.Interval(), 8u);
  EXPECT_EQ(b.timerBlock.timeoutReg->GetShadow(), a.timerBlock.timeoutReg->GetShadow());
}

TEST_F(ChipFixture, RestoreConfiguredKindResets) {
  cQuillonChip c(0, kQuillonTwoChannel, &vars, &regs, nullptr);
  c.ResetBlocks();
  c.SetPortMode(1);
  c.kind = kQuillonOneChannel;
  // The kind given to the constructor is remembered apart from the public field. Restoring it also
  // resets the chip, which is why port mode 1 is gone afterwards.
  c.RestoreConfiguredKind();
  EXPECT_EQ(c.kind, kQuillonTwoChannel);
  EXPECT_EQ(c.portMode, 0);
}

// ---- ADC-slice block

TEST_F(ChipFixture, StepPhasesComesBackAfterSixteenSteps) {
  cQuillonChip c(0, kQuillonOneChannel, &vars, &regs, nullptr);
  for (int32_t i = 0; i < kSliceDelays; ++i) c.slice.delay[i]->Write(static_cast<u8>(i % 8));
  c.slice.RestorePhases();  // nothing saved yet: writes nothing
  EXPECT_EQ(c.slice.delay[3]->GetShadow(), 3);
  c.slice.StepPhases();
  EXPECT_EQ(c.slice.delay[3]->GetShadow(), 5);  // odd + 2
  EXPECT_EQ(c.slice.delay[2]->GetShadow(), 2);  // even + 0
  // Counting starts at 1 because one step was made above, so sixteen in all close the cycle.
  for (int32_t n = 1; n < 16; ++n) c.slice.StepPhases();
  for (int32_t i = 0; i < kSliceDelays; ++i) EXPECT_EQ(c.slice.delay[i]->GetShadow(), i % 8) << i;
  // A seventeenth step moves the phases off their start again, so the restore has something to
  // undo.
  c.slice.StepPhases();
  c.slice.RestorePhases();
  EXPECT_EQ(c.slice.delay[3]->GetShadow(), 3);
}

TEST_F(ChipFixture, SliceDelaysAndPartners) {
  struct Vars : cQuillonHwVars {
    bool adjust = false;
    bool PhaseAdjust(int32_t) override { return adjust; }
    int32_t GetPortSelect(int32_t) override { return -1; }  // variant 0
  } v;
  cQuillonChip c(0, kQuillonOneChannel, &v, &regs, nullptr);
  EXPECT_TRUE(c.slice.SetDelay(5, 7));
  EXPECT_EQ(c.slice.delay[5]->GetShadow(), 7);
  EXPECT_EQ(c.slice.delay[14]->GetShadow(), 0);
  EXPECT_TRUE(c.slice.SetDelay(9, 3));
  // Setting a delay also writes its partner, with a phase of its own: 18 is the partner of 9 and
  // gets 2 when 9 gets 3.
  EXPECT_EQ(c.slice.delay[18]->GetShadow(), 2);
  v.adjust = true;  // odd phases move by two
  EXPECT_TRUE(c.slice.SetDelay(9, 0));
  // The adjustment looks at each phase separately: 0 is even and stays, while the partner's 3 is
  // odd and moves.
  EXPECT_EQ(c.slice.delay[9]->GetShadow(), 0);
  EXPECT_EQ(c.slice.delay[18]->GetShadow(), 5);  // 3 adjusted
  // Outside the tables: refused, nothing written.
  for (auto [index, phase] : {std::pair{22, 0}, std::pair{-1, 0}, std::pair{3, 8},
                              std::pair{3, -1}})
    EXPECT_FALSE(c.slice.SetDelay(index, phase)) << index << " " << phase;
  EXPECT_EQ(c.slice.delay[3]->GetShadow(), 0);
  // Coefficients fill 8 RAMs of 16 words, so 127 is the last index and 128 is refused. Index 17 is
  // 16 + 1: RAM 1, word 1.
  EXPECT_FALSE(c.recon.WriteCoef(8 * 16, 1));
  EXPECT_TRUE(c.recon.WriteCoef(17, 9));
  EXPECT_EQ(c.recon.ram[1]->Word(1), 9);
}

// ---- reducer

TEST_F(ChipFixture, ReducerRowSkipAtIntervals15And16) {
  cQuillonChip c(0, kQuillonOneChannel, &vars, &regs, nullptr);
  c.ResetBlocks();
  ASSERT_EQ(c.reducer.RowSize(), 8u);
  ASSERT_TRUE(c.reducer.SetDecimationMode(2));
  // The skip matches the whole rows in an interval, less one: 15 / 8 gives 1 row and skip 0, 16 /
  // 8 gives 2 rows and skip 1.
  c.reducer.SetInterval(15);
  EXPECT_EQ(c.reducer.rowSkip->GetValue(), 0);
  c.reducer.SetInterval(16);
  EXPECT_EQ(c.reducer.rowSkip->GetValue(), 1);
  QuillonMemGeometry().devices = 2;  // row of 16: not below the interval
  // The same interval is set again because SetInterval works out the skip, and the row size has
  // just changed with the device count.
  c.reducer.SetInterval(16);
  EXPECT_EQ(c.reducer.rowSkip->GetValue(), 0);
  EXPECT_FALSE(c.reducer.SetDecimationMode(11));
  // A refused mode leaves the earlier one in force.
  EXPECT_EQ(c.reducer.Mode(), 2);
}

TEST_F(ChipFixture, ReducerModesAndChecks) {
  cQuillonChip c(0, kQuillonOneChannel, &vars, &regs, nullptr);
  c.ResetBlocks();
  EXPECT_TRUE(c.reducer.Validate(text)) << text;
  // The setter takes mode 8, since it is a known mode; the clash with the compressor type is found
  // by Validate.
  c.reducer.SetDecimationMode(8);  // not allowed for type 0
  EXPECT_FALSE(c.reducer.Validate(text));
  EXPECT_STREQ(text, "Invalid Reducer Dec Type");
  c.reducer.SetDecimationMode(3);
  c.reducer.SetInterval(5);
  EXPECT_FALSE(c.reducer.Validate(text));
  EXPECT_STREQ(text, "Invalid Reducer Interval");
  c.reducer.SetInterval(6);
  EXPECT_TRUE(c.reducer.Validate(text)) << text;
  // A one-channel setup has only readout channel 0.
  c.reducer.channelSelect->Write(1);
  EXPECT_FALSE(c.reducer.Validate(text));
  EXPECT_STREQ(text, "Invalid Readout Channel");
  c.reducer.channelSelect->Write(0);
  // Interval 6 is shorter than a row of 8, so there is no row to skip.
  c.reducer.rowSkip->Write(1);
  EXPECT_FALSE(c.reducer.Validate(text));
  EXPECT_STREQ(text, "Invalid Row Skip Setting");
  // Pattern modes need a seed.
  c.reducer.SetDecimationMode(2);
  c.reducer.SetInterval(4);
  // A seed of 0 counts as no seed.
  c.reducer.LoadPattern(0, 0, 0);
  EXPECT_FALSE(c.reducer.Validate(text));
  EXPECT_STREQ(text, "Invalid Reducer Ch0 PRBS Seed");
  // Digital type 10 in mode 8 sets the glitch field.
  cQuillonChip d(4, kQuillonDigital, &vars, &regs2, nullptr);
  d.ResetBlocks();
  d.compressor.SetType(10);
  d.reducer.LoadFromConfig();
  d.reducer.SetDecimationMode(8);
  EXPECT_EQ(d.reducer.f36_02->GetValue(), 1);
  // Averaging scale codes.
  c.reducer.SetDecimationMode(0);
  EXPECT_EQ(c.reducer.scale->GetShadow(), 0x7800);
}

TEST_F(ChipFixture, ReadoutWindowChecks) {
  cQuillonChip c(0, kQuillonTwoChannel, &vars, &regs, nullptr);
  c.ResetBlocks();
  EXPECT_EQ(c.reducer.GetMinStart(0), 32u);
  EXPECT_FALSE(c.reducer.IsReadoutValid(0, 6, 0));  // below the smallest start
  // The smallest start is itself allowed: 32 passes where 0 failed.
  EXPECT_TRUE(c.reducer.IsReadoutValid(32, 6, 0));
  EXPECT_FALSE(c.reducer.IsReadoutValid(32, 0, 0));
  // Lengths are bounded at both ends: 0 is refused, and so is 2^28, far more than the 2^22 words
  // of the geometry.
  EXPECT_FALSE(c.reducer.IsReadoutValid(32, 0x10000000, 0));
  c.reducer.SetReadout(32, 0x1000, 5);
  // A count of 5 reads back as 6, so the register does not return the number passed in.
  EXPECT_EQ(c.reducer.transferCount->Read(), 6u);
}

}  // namespace quillon_chip_test
