#include "sim/memctl_chip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "acquisition/hs/hs_rt_loops.h"
#include "calibration/numeric/prbs_gen.h"
#include "hardware/memctl/quillon_regs.h"
#include "hardware/memctl/quillon_selftests.h"
#include "platform/os/file.h"
#include "sim/sample_source.h"
#include "sim/trigger_timing.h"
#include "sim/tests/sim_acq_rig.h"

namespace memctl_chip_test {

using sim_rig::SimAcqTest;
using Chip = sim::cMemCtlChip;

class MemCtlChipTest : public SimAcqTest {
 protected:
  void Init() {
    StartInstrument();
    g_pQuillonUtil->Init();
  }
  void SetSource(const sim::cPatternSource::sPattern& p) {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().SetSource(std::make_shared<sim::cPatternSource>(p));
  }
  cQuillonChip& C(int32_t s) { return *mgr->Live(s); }
  // A read-out of `count` samples from `start` into a fresh buffer.
  bool Readout(int32_t slot, uint32_t start, uint32_t count, std::vector<int16_t>* out,
               sBufferDesc* used = nullptr) {
    sBufferDesc buf;
    if (!g_pQuillonUtil->AllocReadoutBuffer(-1, slot, count, &buf)) return false;
    *buf.status = 0;
    char text[kQuillonTextSize] = {};
    const bool ok = g_pQuillonUtil->Readout(slot, start, count, &buf, 0, text, 0);
    if (used) *used = buf;
    if (ok && out) {
      const auto* s = reinterpret_cast<const int16_t*>(buf.data);
      out->assign(s, s + count + (count & 1));
    }
    return ok;
  }
  std::vector<int16_t> Expected(int32_t slot, uint64_t start, uint32_t count, uint32_t step) {
    std::vector<int16_t> v;
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    for (uint32_t i = 0; i < count; ++i)
      v.push_back(device->MemCtlChip(slot).SampleLocked(start + uint64_t{i} * step));
    return v;
  }
  void SetMode(int32_t slot, int32_t mode, uint32_t interval) {
    C(slot).reducer.SetDecimationMode(mode);
    C(slot).reducer.SetInterval(interval);
  }
};

TEST_F(MemCtlChipTest, PowerOnAnswers) {
  StartInstrument();
  for (int32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(GetChipIdByte(chips[s]), s + 3) << s;  // device slot + 1
    uint32_t v = 99;
    ASSERT_TRUE(C(s).regs->ReadReg(180, &v));
    EXPECT_EQ(v, 3u);
    ASSERT_TRUE(C(s).regs->ReadReg(127, &v));  // ACQ_CTL
    EXPECT_EQ(v, 4u);
  }
  std::ostringstream out;
  EXPECT_TRUE(g_pQuillonUtil->CheckRegisters(out)) << out.str();
  EXPECT_TRUE(g_pQuillonUtil->CheckAdcClockState(out)) << out.str();
  EXPECT_TRUE(g_pQuillonUtil->CheckIcal(out)) << out.str();
  EXPECT_TRUE(g_pQuillonUtil->CheckJogAck(out)) << out.str();
}

// A Kandor board's interpolator holds the counts of the last pulse down its calibration paths
// (the start-up check reads them) until a run code; after one it holds the trigger's counts.
TEST_F(MemCtlChipTest, AKandorInterpolatorHoldsItsCalibrationPulseUntilTheNextRun) {
  StartInstrument();
  Acq().SetKandorInterpolator(true);
  std::ostringstream out;
  EXPECT_TRUE(g_pQuillonUtil->CheckIcal(out)) << out.str();
  cQuillonChip* master = mgr->Live(mgr->Master());
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->timerBlock.initialInterp->Read() & 0x7FFF, Chip::kIcalLong);
  master->acqCtl.control->Write(0);
  EXPECT_EQ(master->timerBlock.initialInterp->Read(), sim::sKandorInterp::kStart);
  Acq().SetKandorInterpolator(false);
}

TEST_F(MemCtlChipTest, InitFindsNothingAndTheRamCalibrationCentres) {
  Init();
  EXPECT_EQ(neighbours->errors, "");
  EXPECT_TRUE(g_pQuillonUtil->Initialised());
  // The RAM calibration ran on every port of every chip and found its window (a failure would
  // have been reported): A at taps 3-9 and B from tap 14 centre it at entry 16.
}

TEST_F(MemCtlChipTest, TheRamCalibrationRecordEndsOnTheChipTimeOut) {
  // Nothing forces the calibration's record: the master chip's time-out ends it.
  root.WriteFile("drives/c/scope/cal/RamCal.csv", "stale");
  StartInstrument();
  g_pQuillonUtil->Init();
  EXPECT_EQ(neighbours->errors, "");
  EXPECT_EQ(Acq().Completed(), 1u);
  // Every port of every chip centres at entry 16: coarse code 1, fine delay 4.
  EXPECT_EQ(root.ReadFile("drives/c/scope/cal/RamCal.csv"),
            "16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, \r\n");
  const sRamTap mid = RamTapEntry(16);
  EXPECT_EQ(mid.coarse, 1);
  EXPECT_EQ(mid.fine, 4);
}

TEST_F(MemCtlChipTest, TheTimeOutWrittenByTheUtilityEndsTheRecord) {
  StartInstrument();
  g_pQuillonUtil->Init();
  cQuillonChip& master = C(mgr->Master());
  struct sCase {
    uint32_t d;          // 0.5 ns x d
    uint32_t register_;  // ticks of 128 ns, a partial one counting whole, plus 5
  };
  for (const sCase& c : {sCase{256, 6}, sCase{257, 7}, sCase{2560, 15}}) {
    SCOPED_TRACE(c.d);
    g_pQuillonUtil->SetAcqTimeout(&master, 1, 1, 0, c.d, 1);
    {
      std::lock_guard<std::mutex> hold(Acq().Mutex());
      EXPECT_EQ(Acq().Chip(0).timeout, c.register_);
    }
    const uint64_t before = Acq().Completed();
    char text[kQuillonTextSize] = {};
    EXPECT_TRUE(g_pQuillonUtil->RunAcquisition(0, 0, text, 1)) << text;
    EXPECT_EQ(Acq().Completed(), before + 1);
  }
  // Cleared (register 5): no time-out, and without a trigger the record never ends.
  master.timerBlock.ClearCounters();
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    EXPECT_EQ(Acq().Chip(0).timeout, 5u);
  }
  status->ClearForceTrigger();
  status->Arm(1);
  AllChips(1);
  clock->AdvanceNs(10'000'000'000);
  EXPECT_FALSE(status->IsAcqDone(status->ReadStatus()));
}

TEST_F(MemCtlChipTest, ReadyChainFollowsTheLatchAndTheArm) {
  StartInstrument();
  std::ostringstream out;
  g_pQuillonUtil->StartAdcClocks(0);
  EXPECT_TRUE(g_pQuillonUtil->CheckReadyChain(out)) << out.str();
}

TEST_F(MemCtlChipTest, ForcedRecordAndReadoutReplaceTheMarker) {
  Init();
  ASSERT_TRUE(ForcedRecord());
  std::vector<int16_t> got;
  sBufferDesc buf;
  ASSERT_TRUE(Readout(0, 0, 5, &got, &buf));
  EXPECT_EQ(got.size(), 6u);
  EXPECT_NE(*buf.status, kQuillonDmaMarker);
  EXPECT_EQ(got, Expected(0, 0, 6, 1));
}

TEST_F(MemCtlChipTest, ModesEqualAReferenceReductionOfARamp) {
  SetSource(sim::cPatternSource::Ramp(3, 1));
  Init();
  for (int32_t s = 0; s < 4; ++s) C(s).gos.passThru->Write(1);
  ASSERT_TRUE(ForcedRecord());
  // The stored samples, read one by one (mode 0), are the reference.
  SetMode(0, 0, 1);
  std::vector<int16_t> all;
  ASSERT_TRUE(Readout(0, 0, 512, &all));
  EXPECT_EQ(all, Expected(0, 0, 512, 1));
  // Consecutive codes of a ramp give distinct corrected samples.
  EXPECT_NE(all[0], all[1]);
  SetMode(0, 1, 8);
  std::vector<int16_t> sub;
  ASSERT_TRUE(Readout(0, 0, 64, &sub));
  for (size_t i = 0; i < sub.size(); ++i) EXPECT_EQ(sub[i], all[8 * i]) << i;
  SetMode(0, 4, 16);
  std::vector<int16_t> peaks;
  ASSERT_TRUE(Readout(0, 0, 64, &peaks));
  // Raw peak rows: the smaller word first, the larger second.
  for (size_t j = 0; j < 32; ++j) {
    const auto first = all.begin() + static_cast<long>(16 * j);
    EXPECT_EQ(peaks[2 * j], *std::min_element(first, first + 16)) << j;
    EXPECT_EQ(peaks[2 * j + 1], *std::max_element(first, first + 16)) << j;
  }
}

// A level with one sample a code below it and, elsewhere, one a code above it: the measurement
// walks take a record's minimum from the first word of each raw peak row and its maximum from the
// second, so each lone extreme must sit in its row's own word.
class SpikeSource final : public sim::cSampleSource {
 public:
  static constexpr uint8_t kLevel = 128;
  static constexpr int64_t kPeriod = 64;  // one low and one high spike every period
  static constexpr int64_t kLowAt = 5, kHighAt = 37;
  uint8_t Code(int32_t, const sim::sSampleAt& at) const override {
    const int64_t k = ((at.index % kPeriod) + kPeriod) % kPeriod;
    return k == kLowAt ? kLevel - 1 : k == kHighAt ? kLevel + 1 : kLevel;
  }
};

TEST_F(MemCtlChipTest, RawPeakRowsKeepALoneExtremeWhereTheMeasurementWalksReadIt) {
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().SetSource(std::make_shared<SpikeSource>());
  }
  Init();
  for (int32_t s = 0; s < 4; ++s) C(s).gos.passThru->Write(1);
  ASSERT_TRUE(ForcedRecord());
  constexpr uint32_t kSamples = 512, kInterval = 16;
  SetMode(0, 0, 1);
  std::vector<int16_t> all;
  ASSERT_TRUE(Readout(0, 0, kSamples, &all));
  const int16_t lowest = *std::min_element(all.begin(), all.end());
  const int16_t highest = *std::max_element(all.begin(), all.end());
  // Each extreme is a lone sample of its row.
  ASSERT_LT(lowest, all[0]);
  ASSERT_GT(highest, all[0]);
  SetMode(0, 4, kInterval);
  std::vector<int16_t> rows;
  ASSERT_TRUE(Readout(0, 0, kSamples / kInterval * 2, &rows));
  int16_t firstWords = INT16_MAX, secondWords = INT16_MIN;
  for (size_t j = 0; j + 1 < rows.size(); j += 2) {
    EXPECT_LE(rows[j], rows[j + 1]) << j / 2;
    firstWords = std::min(firstWords, rows[j]);
    secondWords = std::max(secondWords, rows[j + 1]);
  }
  EXPECT_EQ(firstWords, lowest);
  EXPECT_EQ(secondWords, highest);
}

// Decimation that walks the pattern takes one sample of each interval, at the position the
// loaded seed gives it: every sample comes from its own interval, the same seed reads the same
// samples again and the positions are not all the first.
TEST_F(MemCtlChipTest, PatternDecimationTakesOneSampleOfEachInterval) {
  SetSource(sim::cPatternSource::Ramp(3, 1));
  Init();
  for (int32_t s = 0; s < 4; ++s) C(s).gos.passThru->Write(1);
  ASSERT_TRUE(ForcedRecord());
  SetMode(0, 0, 1);
  std::vector<int16_t> all;
  ASSERT_TRUE(Readout(0, 0, 512, &all));
  constexpr uint32_t kInterval = 6;
  SetMode(0, 2, kInterval);
  C(0).reducer.LoadPattern(0x1357, 0, 0);
  std::vector<int16_t> first, again;
  ASSERT_TRUE(Readout(0, 0, 64, &first));
  ASSERT_TRUE(Readout(0, 0, 64, &again));
  EXPECT_EQ(first, again);
  int32_t offInterval = 0;
  for (size_t i = 0; i < 64; ++i) {
    const auto begin = all.begin() + static_cast<long>(kInterval * i);
    const auto at = std::find(begin, begin + kInterval, first[i]);
    ASSERT_NE(at, begin + kInterval) << "sample " << i << " from outside its interval";
    offInterval += at != begin;
  }
  EXPECT_GT(offInterval, 0) << "the pattern moves the position within the interval";
}

// The position in interval i is the low bits of the pattern generator after i single steps from
// the pattern register (a value past the interval keeps its lower half), over intervals of
// several widths and a read-out longer than one block of the chip's work.
TEST_F(MemCtlChipTest, PatternPositionsFollowTheGeneratorStepByStep) {
  SetSource(sim::cPatternSource::Ramp(3, 1));
  Init();
  for (int32_t s = 0; s < 4; ++s) C(s).gos.passThru->Write(1);
  ASSERT_TRUE(ForcedRecord());
  constexpr uint32_t kSeed = 0x2468ACE1;
  // Samples read whole at once.
  constexpr uint32_t kWholeRead = 15000;
  for (const uint32_t interval : {2u, 3u, 6u, 9u}) {
    SCOPED_TRACE(interval);
    const uint32_t kCount = kWholeRead / interval;
    SetMode(0, 0, 1);
    C(0).reducer.LoadPattern(0, 0, 0);
    std::vector<int16_t> all;
    ASSERT_TRUE(Readout(0, 0, kCount * interval, &all));
    SetMode(0, 2, interval);
    C(0).reducer.LoadPattern(static_cast<int32_t>(kSeed), 0, 0);
    const uint32_t pattern = device->MemCtlChip(0).Read32(Chip::kRegPattern);
    ASSERT_NE(pattern, 0u);
    std::vector<int16_t> picked;
    cPrbsGen gen;
    gen.state = pattern;
    uint32_t small = 0;
    while (small * 2 + 1 < interval) small = small * 2 + 1;
    for (uint32_t i = 0; i < kCount; ++i) {
      uint32_t at = gen.state & (2 * small + 1);
      if (at >= interval) at &= small;
      picked.push_back(all[i * interval + at]);
      gen.Advance(1);
    }
    std::vector<int16_t> read;
    ASSERT_TRUE(Readout(0, 0, kCount, &read));
    read.resize(kCount);
    EXPECT_EQ(read, picked);
  }
}

// Codes that tell the input and the sample apart.
class InputSource final : public sim::cSampleSource {
 public:
  static constexpr int32_t kPerInput = 64, kIndexMask = 63;
  uint8_t Code(int32_t input, const sim::sSampleAt& at) const override {
    return static_cast<uint8_t>(kPerInput * input + (at.index & kIndexMask));
  }
};

// A controller of a channel pair stores its second input on the partner port: the reducer's
// channel select reads it kPortZeroLead addresses before the first input's sample of the same
// time, and the ports' words alternate, so each port's samples lie twice as far apart as a
// one-input chip's.
TEST_F(MemCtlChipTest, APairsControllerGivesItsSecondInputOnThePartnerPort) {
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    Acq().SetSource(std::make_shared<InputSource>());
  }
  device->MemCtlChip(1).SetInput(1, 2);
  Init();
  ASSERT_TRUE(ForcedRecord());
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    const sim::cSimAcquisition::sSegment seg = Acq().Segment(1);
    EXPECT_DOUBLE_EQ(seg.sampleNs, 2 * Acq().Segment(0).sampleNs);
  }
  constexpr uint64_t kAddress = 100;
  uint8_t first[2], second[2];
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    for (uint64_t i = 0; i < 2; ++i) first[i] = device->MemCtlChip(1).CodeLocked(kAddress + i);
  }
  C(1).reducer.channelSelect->Write(1);
  {
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    for (uint64_t i = 0; i < 2; ++i)
      second[i] = device->MemCtlChip(1).CodeLocked(kAddress - sim::cSimAcquisition::kPortZeroLead + i);
  }
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(first[i] / InputSource::kPerInput, 1) << i;
    EXPECT_EQ(second[i] / InputSource::kPerInput, 2) << i;
    EXPECT_EQ(first[i] % InputSource::kPerInput, second[i] % InputSource::kPerInput) << i;
  }
  // Back on port 0 the first input again.
  C(1).reducer.channelSelect->Write(0);
  std::lock_guard<std::mutex> hold(Acq().Mutex());
  EXPECT_EQ(device->MemCtlChip(1).CodeLocked(kAddress), first[0]);
}

TEST_F(MemCtlChipTest, PassThruGivesTheCodeInTheHighByte) {
  SetSource(sim::cPatternSource::Ramp(10, 3));
  Init();
  ASSERT_TRUE(ForcedRecord());
  C(1).linCor.passThru->Write(1);
  C(1).gos.passThru->Write(1);
  std::vector<int16_t> got;
  ASSERT_TRUE(Readout(1, 0, 32, &got));
  std::lock_guard<std::mutex> hold(Acq().Mutex());
  for (uint32_t i = 0; i < 32; ++i) {
    const uint8_t code = device->MemCtlChip(1).CodeLocked(i);
    EXPECT_EQ(static_cast<uint16_t>(got[i]), code << 8) << i;
  }
  // A ramp: consecutive codes three apart.
  EXPECT_EQ(static_cast<uint8_t>(device->MemCtlChip(1).CodeLocked(1) -
                                 device->MemCtlChip(1).CodeLocked(0)),
            3);
}

// A port's input register XORs the complemented codes the converter hands it: 255 (the power-on
// value and every family's) stores them upright, 0 complemented, any other value flips its bits;
// the codes kept for the record follow a change of the register.
TEST_F(MemCtlChipTest, ThePortsInputRegisterXorsTheConvertersComplementedCodes) {
  constexpr uint8_t kCode = 100;
  SetSource(sim::cPatternSource::Constant(kCode));
  Init();
  ASSERT_TRUE(ForcedRecord());
  struct Case {
    uint8_t reg;
    uint8_t stored;
  };
  for (const Case& c : {Case{255, kCode}, Case{0, 255 - kCode}, Case{0xF0, kCode ^ 0x0F},
                        Case{255, kCode}}) {
    C(1).regCtl.xorByte[0]->Write(c.reg);
    std::lock_guard<std::mutex> hold(Acq().Mutex());
    EXPECT_EQ(device->MemCtlChip(1).CodeLocked(7), c.stored) << int{c.reg};
  }
}

// The scaler clips on input values: the low level is the input that scales to the low output.
// A display fetch scales codes to screen rows with a negative gain (rows grow downwards), so its
// low level lies above its high level; either way an input between the levels is scaled and one
// beyond a level gives that level's output.
TEST_F(MemCtlChipTest, TheScalerClipsInputsBeyondEitherLevelToThatLevelsOutput) {
  SetSource(sim::cPatternSource::Ramp(10, 3));
  Init();
  ASSERT_TRUE(ForcedRecord());
  std::vector<int16_t> plain;
  ASSERT_TRUE(Readout(1, 0, 64, &plain));
  struct sCase {
    int16_t gain, offset, outLow, outHigh;
  };
  for (const sCase& c : {sCase{-200, 184, 0, 368}, sCase{200, 184, 0, 368}}) {
    SCOPED_TRACE(c.gain);
    const double g = c.gain / 16384.0;
    const int16_t low = static_cast<int16_t>(std::floor((c.outLow - c.offset) / g));
    const int16_t high = static_cast<int16_t>(std::ceil((c.outHigh - c.offset) / g));
    cQuillonGosBlock& b = C(1).gos;
    b.passThru->Write(0);
    b.scaling[0]->Write(0);
    b.gain[0]->Write(static_cast<uint16_t>(c.gain));
    b.offset[0]->Write(static_cast<uint16_t>(c.offset));
    b.loLevel[0]->Write(static_cast<uint16_t>(low));
    b.hiLevel[0]->Write(static_cast<uint16_t>(high));
    b.loOut[0]->Write(static_cast<uint16_t>(c.outLow));
    b.hiOut[0]->Write(static_cast<uint16_t>(c.outHigh));
    std::vector<int16_t> rows;
    ASSERT_TRUE(Readout(1, 0, 64, &rows));
    int32_t inside = 0;
    for (uint32_t i = 0; i < 64; ++i) {
      const int32_t v = plain[i];
      const int32_t scaled = v * c.gain / 0x4000 + c.offset;
      const int32_t want = scaled < c.outLow ? c.outLow : scaled > c.outHigh ? c.outHigh : scaled;
      EXPECT_NEAR(rows[i], want, 1) << i << ": input " << v;
      inside += want > c.outLow && want < c.outHigh;
    }
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, 64) << "some inputs lie beyond a level";
  }
}

TEST_F(MemCtlChipTest, DitherFollowsTheGenerator) {
  SetSource(sim::cPatternSource::Constant(100));
  Init();
  ASSERT_TRUE(ForcedRecord());
  std::vector<int16_t> plain, dithered;
  ASSERT_TRUE(Readout(2, 0, 64, &plain));
  constexpr uint32_t kSeed = 0x1234567;
  plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chips[2] + 268), kSeed);
  C(2).linCor.SetPrbsScaling(4);
  const uint32_t seedWord = kSeed;
  ASSERT_TRUE(Readout(2, 0, 64, &dithered));
  cPrbsGen gen;
  gen.state = seedWord;
  int32_t distinct = 0;
  for (uint32_t i = 0; i < 64; ++i) {
    cPrbsGen g = gen;
    // The generator's four low bits, signed.
    const int32_t d = static_cast<int32_t>((g.Advance(i) & 0xF) ^ 8) - 8;
    // Half a code (the bias register's 8 and twice the scaling, in 32nds of a code) on top.
    constexpr int32_t kHalfCode = 124;
    EXPECT_EQ(dithered[i] - plain[i], d + kHalfCode) << i;
    distinct += d != 0;
  }
  EXPECT_GT(distinct, 32);
}

// Whatever the dither's scaling, the bias the family sets with it (its base of 16 less twice the
// scaling) keeps the dither's mean at half a code: the offset the instrument takes off again.
TEST_F(MemCtlChipTest, TheDitherMeanIsHalfACodeAtEveryScaling) {
  SetSource(sim::cPatternSource::Constant(100));
  Init();
  ASSERT_TRUE(ForcedRecord());
  std::vector<int16_t> plain;
  ASSERT_TRUE(Readout(2, 0, 4000, &plain));
  plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chips[2] + 268), 0x1234567u);
  for (int32_t scaling : {0, 4, 8}) {
    SCOPED_TRACE(scaling);
    C(2).linCor.SetPrbsScaling(scaling);
    std::vector<int16_t> dithered;
    ASSERT_TRUE(Readout(2, 0, 4000, &dithered));
    double sum = 0;
    for (size_t i = 0; i < plain.size(); ++i) sum += dithered[i] - plain[i];
    EXPECT_NEAR(sum / static_cast<double>(plain.size()), 123.94, 3.0);
  }
}

// The read-out walks the dither generator along its addresses; every sample must carry the dither
// of its own address as a jump from the seed gives it (SampleLocked), in every reduction mode,
// from any start and for any length.
TEST_F(MemCtlChipTest, DitheredReadoutsEqualSampleBySampleAtAnyStartAndLength) {
  sim::cPatternSource::sPattern p = sim::cPatternSource::Ramp(3, 1);
  p.noiseCodes = 2;
  SetSource(p);
  Init();
  ASSERT_TRUE(ForcedRecord());
  plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chips[1] + 268), 0x2468ACEu);
  struct sMode {
    int32_t mode;
    uint32_t interval;
    int32_t scaling;
  };
  std::mt19937 random(11);
  // Scaling 1: long read-outs look their samples up by code and dither value.
  for (const sMode m : {sMode{0, 1, 6}, sMode{1, 5, 6}, sMode{1, 2, 6}, sMode{4, 16, 6},
                        sMode{4, 8, 6}, sMode{0, 1, 1}, sMode{1, 3, 1}, sMode{4, 4, 1}}) {
    C(1).linCor.SetPrbsScaling(m.scaling);
    SetMode(1, m.mode, m.interval);
    // The last trials read past a block of the read-out's work (4096 samples).
    for (int32_t trial = 0; trial < 8; ++trial) {
      const uint32_t start = random() % 20000;
      const uint32_t count = trial < 6 ? 2 * (1 + random() % 600) : 2 * (2100 + random() % 3000);
      SCOPED_TRACE(testing::Message() << "mode " << m.mode << "/" << m.interval << " scaling "
                                      << m.scaling << " start " << start << " count " << count);
      std::vector<int16_t> got;
      ASSERT_TRUE(Readout(1, start, count, &got));
      got.resize(count);
      if (m.mode != 4) {
        EXPECT_EQ(got, Expected(1, start, count, m.interval));
        continue;
      }
      const std::vector<int16_t> all = Expected(1, start, count / 2 * m.interval, 1);
      for (uint32_t j = 0; j < count / 2; ++j) {
        const auto first = all.begin() + static_cast<long>(m.interval * j);
        ASSERT_EQ(got[2 * j], *std::min_element(first, first + m.interval)) << j;
        ASSERT_EQ(got[2 * j + 1], *std::max_element(first, first + m.interval)) << j;
      }
    }
  }
}

// The fractional-delay filter, not bypassed, gives each sample of a decimated read-out the value
// the signal had the programmed phase's fraction of a sample later: the averaging loop's taps of
// phase p move a ramp by p/16 of its step (within a 64th of a code where the ramp runs straight
// over the taps' reach), a read-out from any start, dithered or not, gives what SampleLocked gives,
// and bypassed again the read-out is the plain one.
TEST_F(MemCtlChipTest, TheDelayFilterMovesARampByItsPhasesFraction) {
  constexpr uint32_t kStart = 3000, kCount = 5000;  // more than a block of the read-out's work
  constexpr int32_t kCodeValue = 256;               // a code's step through the passed corrector
  SetSource(sim::cPatternSource::Ramp(3, 1));
  Init();
  ASSERT_TRUE(ForcedRecord());
  C(1).linCor.passThru->Write(1);
  SetMode(1, 0, 1);
  std::vector<int16_t> plain;
  ASSERT_TRUE(Readout(1, kStart, kCount, &plain));
  const auto& coefficients = cHSImplAvgAcqLoop::Coefficients();
  for (const int32_t phase : {0, 3, 8, 13}) {
    SCOPED_TRACE(phase);
    C(1).recon.passThru->Write(0);
    for (uint32_t k = 0; k < 8; ++k)
      C(1).recon.WriteCoef(k, static_cast<uint16_t>(coefficients[phase][k]));
    std::vector<int16_t> got;
    ASSERT_TRUE(Readout(1, kStart, kCount, &got));
    int32_t checked = 0;
    for (uint32_t i = 3; i + 5 < kCount; ++i) {
      bool straight = true;  // the ramp does not wrap within the taps' reach
      for (uint32_t j = i - 3; j < i + 5; ++j) straight &= plain[j + 1] - plain[j] == kCodeValue;
      if (!straight) continue;
      ++checked;
      ASSERT_NEAR(got[i], plain[i] + kCodeValue * phase / 16.0, kCodeValue / 64.0) << i;
    }
    EXPECT_GT(checked, static_cast<int32_t>(kCount / 2));
    for (const uint32_t start : {kStart, 1u, 250u}) {
      ASSERT_TRUE(Readout(1, start, 600, &got));
      EXPECT_EQ(got, Expected(1, start, 600, 1)) << start;
    }
  }
  // Dithered, each filtered sample carries its neighbours' own dither, past a block of the
  // read-out's work too.
  plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chips[1] + 268), 0x2468ACEu);
  C(1).linCor.passThru->Write(0);
  C(1).linCor.SetPrbsScaling(4);
  for (const uint32_t start : {2u, kStart}) {
    std::vector<int16_t> got;
    ASSERT_TRUE(Readout(1, start, kCount, &got));
    got.resize(kCount);
    EXPECT_EQ(got, Expected(1, start, kCount, 1)) << "dithered from " << start;
  }
  C(1).linCor.SetPrbsScaling(0);
  C(1).linCor.passThru->Write(1);
  C(1).recon.passThru->Write(1);
  std::vector<int16_t> bypassed;
  ASSERT_TRUE(Readout(1, kStart, kCount, &bypassed));
  EXPECT_EQ(bypassed, plain);
}

TEST_F(MemCtlChipTest, ReadoutsRepeatAndNoiseFollowsTheRecord) {
  sim::cPatternSource::sPattern p = sim::cPatternSource::Constant(128);
  p.noiseCodes = 2;
  SetSource(p);
  Init();
  ASSERT_TRUE(ForcedRecord());
  std::vector<int16_t> a, b, c;
  ASSERT_TRUE(Readout(3, 100, 256, &a));
  ASSERT_TRUE(Readout(3, 100, 256, &b));
  EXPECT_EQ(a, b);
  EXPECT_GT(std::set<int16_t>(a.begin(), a.end()).size(), 2u);  // noisy
  ASSERT_TRUE(ForcedRecord());
  ASSERT_TRUE(Readout(3, 100, 256, &c));
  EXPECT_NE(a, c);  // another record, other noise
}

// The chip keeps the codes a read-out asked the source for, for the record and the source they
// came from: a new source (or a source whose signals changed) answers the same addresses anew.
TEST_F(MemCtlChipTest, AReadoutOfTheSameRecordFollowsANewSource) {
  SetSource(sim::cPatternSource::Constant(100));
  Init();
  ASSERT_TRUE(ForcedRecord());
  std::vector<int16_t> a, b;
  ASSERT_TRUE(Readout(3, 100, 256, &a));
  SetSource(sim::cPatternSource::Constant(140));
  ASSERT_TRUE(Readout(3, 100, 256, &b));
  EXPECT_NE(a, b);
  EXPECT_EQ(b, Expected(3, 100, 256 + (256 & 1), 1));
}

TEST_F(MemCtlChipTest, RefusedReadoutsAreLogged) {
  Init();
  ASSERT_TRUE(ForcedRecord());
  std::vector<int16_t> got;
  Acq().Log().Clear();
  // A mode the model does not serve.
  SetMode(0, 6, 8);
  C(0).reducer.LoadPattern(C(0).reducer.GetPatternSeed(), 0, 0);
  EXPECT_FALSE(Readout(0, 0, 16, &got));
  EXPECT_TRUE(Acq().Log().Contains("mode not served"));
  SetMode(0, 0, 1);
  C(0).reducer.LoadPattern(0, 0, 0);
  ASSERT_TRUE(Readout(0, 0, 16, &got));
  struct sCase {
    const char* name;
    uint32_t start, interval, count, dataAddress, completionAddress;
    const char* logged;
  };
  const uint32_t big = 0x40000000;
  for (const sCase& c : {
           sCase{"start past the segment", big, 1, 16, 0, 0, "outside the segment"},
           sCase{"count past the segment", 0, 1, big, 0, 0, "outside the segment"},
           sCase{"count 0", 0, 1, 0, 0, 0, "outside the segment"},
           sCase{"interval 0", 0, 0, 16, 0, 0, "interval 0"},
           sCase{"data nowhere", 0, 1, 16, 0x10, 0, "DMA address"},
           sCase{"completion nowhere", 0, 1, 16, 0, 0x10, "completion address"},
       }) {
    SCOPED_TRACE(c.name);
    Acq().Log().Clear();
    sBufferDesc buf;
    ASSERT_TRUE(g_pQuillonUtil->AllocReadoutBuffer(-1, 0, 16, &buf));
    *buf.status = kQuillonDmaMarker;
    // The registers as the utility writes them, with the bad value.
    cQuillonReducer& r = C(0).reducer;
    r.intervalReg->Write(c.interval);
    C(0).acqMem.SetPortRouting(0);
    r.SetReadout(c.start, c.dataAddress ? c.dataAddress : static_cast<uint32_t>(buf.physical),
                 c.count);
    r.SetReadoutAt(
        c.completionAddress ? c.completionAddress : static_cast<uint32_t>(buf.statusPhysical), 2);
    C(0).acqMem.SetPortRouting(2);
    EXPECT_EQ(*buf.status, kQuillonDmaMarker);
    EXPECT_TRUE(Acq().Log().Contains(c.logged));
  }
}

TEST_F(MemCtlChipTest, AnyValueAtAnyOffsetIsHarmless) {
  std::mt19937 rng(7);
  for (int32_t round = 0; round < 20000; ++round) {
    const int32_t chip = static_cast<int32_t>(rng() % 4);
    const uint32_t width = 1u << (rng() % 3);
    const uint32_t offset = (rng() % Chip::kWindowBytes) & ~(width - 1);
    const uint32_t value = rng();
    auto* p = chips[chip] + offset;
    switch (width) {
      case 1:
        plat::mmio::Store(reinterpret_cast<volatile uint8_t*>(p), static_cast<uint8_t>(value));
        break;
      case 2:
        plat::mmio::Store(reinterpret_cast<volatile uint16_t*>(p), static_cast<uint16_t>(value));
        break;
      default: plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(p), value); break;
    }
    if (round % 3 == 0)
      plat::mmio::Load(reinterpret_cast<volatile uint32_t*>(chips[chip] + (offset & ~3u)));
    if (round % 97 == 0) {
      plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(board + 0x1000 + 4 * (rng() % 2)),
                        static_cast<uint32_t>(rng()));
      clock->AdvanceNs(rng() % 5000);
    }
  }
  EXPECT_EQ(GetChipIdByte(chips[0]), 3);
}

}  // namespace memctl_chip_test

namespace memctl_chip_test {

// The test data: ports whose bits are zeroed deliver their bytes; a min/max read-out gives the
// smaller and the larger in the high bytes whatever the corrector holds; the test acquisition's
// generator picks the port of each stored address; a stuck RAM bit shows in both.
TEST_F(MemCtlChipTest, TestDataReadsOutAsMinMaxAndFollowsTheCompressorsGenerator) {
  SetSource(sim::cPatternSource::Ramp(10, 3));
  Init();
  ASSERT_TRUE(ForcedRecord());
  struct Case {
    uint8_t a, b, stuck;
  };
  for (const Case& c : {Case{0x55, 0x55, 0}, Case{0xAA, 0x55, 0}, Case{0x01, 0xFE, 0},
                        Case{0x55, 0xAA, 0x08}}) {
    device->MemCtlChip(1).SetStuckRamBits(c.stuck);
    C(1).regCtl.SetPortOverride(0, 1, c.a);
    C(1).regCtl.SetPortOverride(1, 1, c.b);
    SetMode(1, 3, 64);
    std::vector<int16_t> got;
    ASSERT_TRUE(Readout(1, 0, 2, &got));
    const uint8_t x = c.a | c.stuck, y = c.b | c.stuck;
    EXPECT_EQ(static_cast<uint16_t>(got[0]) >> 8, std::min(x, y)) << int(c.a) << " " << int(c.b);
    EXPECT_EQ(static_cast<uint16_t>(got[1]) >> 8, std::max(x, y)) << int(c.a) << " " << int(c.b);
  }
  device->MemCtlChip(1).SetStuckRamBits(0);
  // One stored sample per 64 at the generator's position: its parity names the port.
  constexpr uint32_t kSeed = 0xD93AB50A;
  C(1).compressor.SetInterval(64);
  C(1).compressor.LoadPrbsSeed(0, kSeed, 0);
  C(1).regCtl.SetPortOverride(0, 1, 0xAA);
  C(1).regCtl.SetPortOverride(1, 1, 0x55);
  cPrbsGen gen;
  std::lock_guard<std::mutex> hold(Acq().Mutex());
  for (uint64_t address : {0ull, 1ull, 4ull, 87ull, 132ull}) {
    gen.state = kSeed;
    const uint32_t position = gen.Advance(static_cast<uint32_t>(address)) & 63u;
    EXPECT_EQ(device->MemCtlChip(1).CodeLocked(address), position % 2 ? 0x55 : 0xAA) << address;
  }
}

// Shorted address lines act as one on the RAM port: an address that sets either line reads the
// cell with both set; addresses that set neither read their own cells; sound lines read each
// address's own cell.
// Words written through the RAM port read back, through the port and a read-out, until the next
// record overwrites the memory: its codes are read then.
TEST_F(MemCtlChipTest, RamPortWordsLastUntilTheNextRecord) {
  SetSource(sim::cPatternSource::Ramp(10, 3));
  Init();
  ASSERT_TRUE(ForcedRecord());
  constexpr uint32_t kWords = 4, kAddress = 0x40;
  auto read = [&] {
    std::vector<uint32_t> words(kWords);
    EXPECT_TRUE(C(1).acqMem.ReadBlock(words.data(), kAddress, kWords));
    return words;
  };
  const std::vector<uint32_t> record = read();
  std::vector<uint32_t> written = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
  ASSERT_NE(written, record);
  ASSERT_TRUE(C(1).acqMem.WriteBlock(written.data(), kAddress, kWords));
  EXPECT_EQ(read(), written);
  EXPECT_EQ(read(), written) << "a second reading";
  ASSERT_TRUE(ForcedRecord());
  EXPECT_EQ(read(), record) << "the new record's codes";
}

TEST_F(MemCtlChipTest, ShortedAddressLinesReadTheCellWithBothLinesSet) {
  SetSource(sim::cPatternSource::Ramp(10, 3));
  Init();
  ASSERT_TRUE(ForcedRecord());
  constexpr uint32_t kWords = 4;
  auto read = [&](uint32_t address) {
    std::vector<uint32_t> words(kWords);
    EXPECT_TRUE(C(1).acqMem.ReadBlock(words.data(), address, kWords)) << address;
    return words;
  };
  const std::vector<uint32_t> both = read(0x30), low = read(0x10), high = read(0x20),
                              neither = read(0x40);
  ASSERT_NE(low, both);
  ASSERT_NE(high, both);
  device->MemCtlChip(1).SetShortedAddressLines(0x30);
  EXPECT_EQ(read(0x10), both);
  EXPECT_EQ(read(0x20), both);
  EXPECT_EQ(read(0x30), both);
  EXPECT_EQ(read(0x40), neither);
  device->MemCtlChip(1).SetShortedAddressLines(0);
  EXPECT_EQ(read(0x10), low);
}

}  // namespace memctl_chip_test

namespace memctl_chip_test {

// A decaying RAM bit reads 0 once the record has been held past the RAM's hold time, on the
// platform clock or on the board's own (the time the self test lets pass), in test data and on
// the RAM port alike; a new record holds it again.
TEST_F(MemCtlChipTest, ADecayingBitReadsZeroOnceTheRecordIsHeldPastTheHoldTime) {
  SetSource(sim::cPatternSource::Ramp(10, 3));
  Init();
  constexpr uint8_t kBit = 0x04, kLow = 0x55, kHigh = 0xAA;  // the bit is set in kLow only
  constexpr uint64_t kSecondNs = 1'000'000'000;
  Chip& chip = device->MemCtlChip(1);
  chip.SetDecayingRamBits(kBit);
  C(1).regCtl.SetPortOverride(0, 1, kLow);
  C(1).regCtl.SetPortOverride(1, 1, kHigh);
  SetMode(1, 3, 64);
  auto lowByte = [&] {
    std::vector<int16_t> got;
    EXPECT_TRUE(Readout(1, 0, 2, &got));
    return got.size() < 2 ? -1 : static_cast<uint16_t>(got[0]) >> 8;
  };
  enum class eStep { kNewRecord, kBoardTime, kPlatformTime };
  struct sStep {
    eStep step;
    uint64_t seconds;
    int low;  // the smaller byte read out afterwards
  };
  const sStep steps[] = {
      {eStep::kNewRecord, 0, kLow},          {eStep::kBoardTime, 10, kLow},
      {eStep::kBoardTime, 39, kLow},         {eStep::kBoardTime, 2, kLow & ~kBit},
      {eStep::kNewRecord, 0, kLow},          {eStep::kPlatformTime, 51, kLow & ~kBit},
      {eStep::kNewRecord, 0, kLow},          {eStep::kBoardTime, 30, kLow},
      {eStep::kPlatformTime, 21, kLow & ~kBit},
  };
  for (const sStep& s : steps) {
    switch (s.step) {
      case eStep::kNewRecord: ASSERT_TRUE(ForcedRecord()); break;
      case eStep::kBoardTime: device->LetBoardTimePass(s.seconds * kSecondNs); break;
      case eStep::kPlatformTime: clock->AdvanceNs(s.seconds * kSecondNs); break;
    }
    EXPECT_EQ(lowByte(), s.low) << static_cast<int>(s.step) << " " << s.seconds;
  }
  // The RAM port reads the record's cells through the same decay.
  std::vector<uint32_t> words(4);
  ASSERT_TRUE(C(1).acqMem.ReadBlock(words.data(), 0, 4));
  for (uint32_t w : words) EXPECT_EQ(w & 0x04040404u, 0u) << std::hex << w;
  chip.SetDecayingRamBits(0);
  EXPECT_EQ(lowByte(), kLow);
}

}  // namespace memctl_chip_test

namespace memctl_chip_test {

// High-resolution read-outs: each word is the mean code of its interval in the high byte, within
// the read-out pipe scale's rounding, for test data and for the signal, stored plainly or by a
// high-resolution compressor.
TEST_F(MemCtlChipTest, HighResolutionReadoutsGiveTheIntervalsMeanCode) {
  SetSource(sim::cPatternSource::Ramp(3, 1));
  Init();
  C(0).gos.passThru->Write(1);
  ASSERT_TRUE(ForcedRecord());
  // The scale code's rounding keeps a word within this many counts of 256 times the mean.
  constexpr double kScaleRounding = 40;
  struct sCase {
    const char* name;
    int32_t testByte;             // -1: the signal
    uint32_t compressorInterval;  // 0: plain storage
    uint32_t interval;
  };
  for (const sCase& c : {sCase{"test data, short interval", 0xC3, 0, 4},
                         sCase{"test data, interval of 50", 0x17, 0, 50},
                         sCase{"test data, long interval", 0xFE, 0, 5000},
                         sCase{"test data, high-resolution store", 0x80, 4, 4096},
                         sCase{"test data, shifted store", 0x41, 64, 64},
                         sCase{"signal", -1, 0, 16}, sCase{"signal, long interval", -1, 0, 300}}) {
    SCOPED_TRACE(c.name);
    cQuillonChip& chip = C(0);
    chip.compressor.Reset();
    if (c.compressorInterval) {
      chip.compressor.SetType(5);
      chip.compressor.SetInterval(c.compressorInterval);
    }
    chip.reducer.LoadFromConfig();
    SetMode(0, 5, c.interval);
    const bool test = c.testByte >= 0;
    chip.regCtl.SetPortOverride(0, test ? 1 : 0, test ? c.testByte : 0);
    chip.regCtl.SetPortOverride(1, test ? 1 : 0, test ? c.testByte : 0);
    std::vector<int16_t> got;
    ASSERT_TRUE(Readout(0, 0, 4, &got));
    const uint32_t addresses = chip.reducer.intervalReg->GetShadow();
    for (uint32_t i = 0; i < 4; ++i) {
      double mean = c.testByte;
      if (!test) {
        double sum = 0;
        std::lock_guard<std::mutex> hold(Acq().Mutex());
        for (uint32_t a = 0; a < addresses; ++a)
          sum += device->MemCtlChip(0).CodeLocked(uint64_t{i} * addresses + a);
        mean = sum / addresses;
      }
      EXPECT_NEAR(static_cast<uint16_t>(got[i]), 256 * mean, kScaleRounding) << i;
    }
  }
  C(0).regCtl.SetPortOverride(0, 0, 0);
  C(0).regCtl.SetPortOverride(1, 0, 0);
}

// A peak-detecting compressor keeps both ports' test bytes of every interval, so a min/max
// read-out gives both whatever the compressor's interval.
TEST_F(MemCtlChipTest, APeakDetectingCompressorKeepsBothPortsTestBytes) {
  Init();
  ASSERT_TRUE(ForcedRecord());
  for (const uint32_t interval : {4u, 8u, 64u}) {
    SCOPED_TRACE(interval);
    cQuillonChip& chip = C(0);
    chip.compressor.SetType(3);
    chip.compressor.SetInterval(interval);
    chip.reducer.LoadFromConfig();
    SetMode(0, 3, 4096);
    chip.regCtl.SetPortOverride(0, 1, 0xB2);
    chip.regCtl.SetPortOverride(1, 1, 0x3C);
    std::vector<int16_t> got;
    ASSERT_TRUE(Readout(0, 0, 2, &got));
    EXPECT_EQ(static_cast<uint16_t>(got[0]) >> 8, 0x3C);
    EXPECT_EQ(static_cast<uint16_t>(got[1]) >> 8, 0xB2);
  }
}

}  // namespace memctl_chip_test

namespace memctl_chip_test {

// The self tests that acquire constant port data pass on the simulated chip, over short records
// (read out by the reducer alone) and long ones (compressed first): several seeds draw both.
TEST_F(MemCtlChipTest, TheAcquiringSelfTestsPassOnTheSimulatedChip) {
  Init();
  struct sTest {
    const char* name;
    int32_t (*run)(int32_t slot, char* message);
  };
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::srand(seed);
    for (const sTest& t : {sTest{"raw", TestAcquireRaw}, sTest{"average", TestAcquireAvg},
                           sTest{"peak", TestAcquirePeak}}) {
      char message[kQuillonTestTextBytes] = {};
      EXPECT_EQ(t.run(0, message), 1) << t.name << ", seed " << seed << ": " << message;
    }
  }
}

}  // namespace memctl_chip_test

namespace memctl_chip_test {

// Long read-outs (where the dither comes by the generator's relation and the samples are looked
// up straight from the kept codes) equal the sample-by-sample read-out of each address's jump
// from the seed, whatever the memory holds: a record read for the first time or again, words
// written through the RAM port, decayed RAM bits, a corrector word or the scaler's gain changed
// since the last read-out (whose table of finished samples must not be reused).
TEST_F(MemCtlChipTest, LongReadoutsEqualSampleBySampleInEveryStateOfTheMemory) {
  sim::cPatternSource::sPattern p = sim::cPatternSource::Ramp(3, 1);
  p.noiseCodes = 2;
  SetSource(p);
  Init();
  constexpr int32_t kSlot = 1;
  Chip& chip = device->MemCtlChip(kSlot);
  auto store = [&](uint32_t offset, uint32_t value) {
    plat::mmio::Store(reinterpret_cast<volatile uint32_t*>(chips[kSlot] + offset), value);
  };
  store(Chip::kRegDitherSeed, 0x13579BDu);
  enum class eState { kFresh, kReadAgain, kPortWords, kDecayed, kCorrectorWord, kGain };
  struct sMode {
    int32_t mode;
    uint32_t interval;
    int32_t scaling;
  };
  const sMode modes[] = {{0, 1, 4}, {1, 1, 0}, {0, 1, 1}, {0, 1, 8}, {1, 3, 4}, {4, 16, 4}};
  std::mt19937 random(1407);
  for (const eState state : {eState::kFresh, eState::kReadAgain, eState::kPortWords,
                             eState::kDecayed, eState::kCorrectorWord, eState::kGain}) {
    for (const sMode& m : modes) {
      ASSERT_TRUE(ForcedRecord());
      C(kSlot).linCor.SetPrbsScaling(m.scaling);
      SetMode(kSlot, m.mode, m.interval);
      const bool peak = m.mode == 4;
      const uint32_t count = peak ? 2 * (600 + random() % 600) : 2 * (4500 + random() % 6000);
      const uint64_t span = peak ? uint64_t{count} / 2 * m.interval : uint64_t{count} * m.interval;
      uint64_t size = 0;
      {
        std::lock_guard<std::mutex> hold(Acq().Mutex());
        size = Acq().Segment(kSlot).Size();
      }
      ASSERT_GT(size, span);
      const auto start = static_cast<uint32_t>(random() % (size - span));
      SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(state) << " mode " << m.mode
                                      << "/" << m.interval << " scaling " << m.scaling
                                      << " start " << start << " count " << count);
      if (state != eState::kFresh) ASSERT_TRUE(Readout(kSlot, start, count, nullptr));
      switch (state) {
        case eState::kFresh:
        case eState::kReadAgain: break;
        case eState::kPortWords: {
          std::vector<uint32_t> words(64);
          for (uint32_t& w : words) w = random();
          const uint32_t at = (start + static_cast<uint32_t>(random() % span)) & ~3u;
          ASSERT_TRUE(C(kSlot).acqMem.WriteBlock(words.data(), at, 64));
          break;
        }
        case eState::kDecayed:
          chip.SetDecayingRamBits(0x04);
          device->LetBoardTimePass(2 * Chip::kRamHoldNs);
          break;
        case eState::kCorrectorWord:
          store(Chip::kRamCorrector0 + 4 * (random() % 128), random());
          break;
        case eState::kGain: C(kSlot).gos.gain[0]->Write(static_cast<uint16_t>(random())); break;
      }
      std::vector<int16_t> got;
      ASSERT_TRUE(Readout(kSlot, start, count, &got));
      got.resize(count);
      if (!peak) {
        ASSERT_EQ(got, Expected(kSlot, start, count, m.interval));
        continue;
      }
      const std::vector<int16_t> all = Expected(kSlot, start, static_cast<uint32_t>(span), 1);
      for (uint32_t j = 0; j < count / 2; ++j) {
        const auto first = all.begin() + static_cast<long>(m.interval * j);
        const auto [lo, hi] = std::minmax_element(first, first + m.interval);
        // Through the scaler the larger comes first.
        ASSERT_EQ(std::minmax(got[2 * j], got[2 * j + 1]), std::minmax(*lo, *hi)) << j;
      }
    }
    chip.SetDecayingRamBits(0);
  }
}

}  // namespace memctl_chip_test
