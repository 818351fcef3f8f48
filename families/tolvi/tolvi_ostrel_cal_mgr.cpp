/*
 * Moves converter calibration between the channel record, the working blocks and the chips.
 * Sequence steps work on block_ and pairBlock_ through the pointers in StageSetup, StoreBlocks
 * copies those into the record, and programming reads the record, so results must be stored before
 * they can be applied. Each Run method first sets is40_ and timingSet_, which the stage hooks then
 * read while the base class runs the list. Program is the one path to the chips' converter
 * settings here, fed with a share that tells which array entries belong to the chip.
 */
#include "families/tolvi/tolvi_ostrel_cal_mgr.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "families/tolvi/tolvi_cal_block.h"
#include "families/tolvi/tolvi_cal_mgr.h"
#include "families/tolvi/tolvi_ostrel_cal_data.h"
#include "families/tolvi/tolvi_ostrel_init_step.h"
#include "families/tolvi/tolvi_ostrel_mgr.h"
#include "families/velmar/velmar_ostrel_cal_mgr.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_slice_test.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_timing.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_if.h"

namespace Tolvi {

namespace tolvi_ostrel_cal_mgr {

// The converter data of a channel record lie as the Ostrel blocks: the 20 GSa/s part from the
// group gain DACs to the peaking DACs, the 40 GSa/s part from its group gain DACs to the time
// delays.
constexpr size_t kStart20 = offsetof(sTolviChannelCal, globalGainDac);
constexpr size_t kStart40 = offsetof(sTolviChannelCal, globalGainDac40);
// The copies between record and blocks are raw memcpy calls, so both layouts must agree. These
// checks stop the build when a member moves, where the copy would otherwise shift data silently.
static_assert(offsetof(sTolviChannelCal, sliceWeights) - kStart20 ==
              offsetof(sOstrelCalBlock, radix));
static_assert(offsetof(sTolviChannelCal, minorTimingVern) - kStart20 ==
              offsetof(sOstrelCalBlock, minorVernier));
// thermalTail is the first member past the copied 20 GSa/s span, so storing block_ leaves it
// alone.
static_assert(offsetof(sTolviChannelCal, thermalTail) - kStart20 == sizeof(sOstrelCalBlock));
static_assert(offsetof(sTolviChannelCal, sliceDac40) - kStart40 ==
              offsetof(sOstrelPairCalBlock, sliceDac));
static_assert(offsetof(sTolviChannelCal, sliceWeights40) - kStart40 ==
              offsetof(sOstrelPairCalBlock, radix));
static_assert(offsetof(sTolviChannelCal, absTimeDelay) - kStart40 ==
              offsetof(sOstrelPairCalBlock, chipTimeDac));
static_assert(offsetof(sTolviChannelCal, absTimeDelay20) - kStart40 ==
              offsetof(sOstrelPairCalBlock, secondPassTimeDac));
static_assert(offsetof(sTolviChannelCal, vert) - kStart40 == sizeof(sOstrelPairCalBlock));

// One chip's share of converter data: entry first + stride x i of every array.
struct sShare {
  // The pointers lead into the block the share was made from, which must outlive the share.
  const int32_t* groupGains;
  int32_t chipGain;
  const int32_t (*sliceDacs)[2];
  int32_t twelveBit;
  const sOstrelRadixRecord* radix;
  const int32_t* majors;
  const int32_t* minors;
  // 0 and 1 for a chip alone, the half and 2 for a pair: slice 5 of half 1 reads entry 1 + 2 x 5 =
  // 11.
  int32_t first, stride;
  int32_t timeDelay;
};

// The loops run over one chip's own counts, so a pair's interleaved arrays take two calls, one for
// each half.
void Program(cOstrelChip& chip, const sShare& s) {
  auto at = [&](int32_t i) { return s.first + s.stride * i; };
  for (int32_t i = 0; i < cOstrelChip::kGlobalGainDacs; ++i)
    chip.SetGlobalGainDac(i, s.groupGains[at(i)]);
  chip.SetGainDacRep(s.chipGain);
  for (int32_t i = 0; i < cOstrelChip::kMajorTimes; ++i) chip.SetMajorTime(i, s.majors[at(i)]);
  for (int32_t k = 0; k < cOstrelChip::kSlices; ++k) {
    // The chip's 5- and 4-bit fields take at most 31 and 15.
    chip.SetSliceGainDac(k, std::min(s.sliceDacs[at(k)][0],
                                     Velmar::cVelmarOstrelCalMgr::kMostChipGainDac));
    // Only the value sent is cut: a stored offset of 20 reaches the chip as 15 and stays 20 in the
    // block.
    chip.SetSliceOffsetDac(k, std::min(s.sliceDacs[at(k)][1],
                                       Velmar::cVelmarOstrelCalMgr::kMostChipOffsetDac));
    chip.SetMinorTime(k, s.minors[at(k)]);
  }
  // A delay outside 0-254 skips both SetField calls, so the chip's delay fields keep their former
  // values.
  int32_t early = 0, late = 0;
  if (SplitTimeDelay(s.timeDelay, &early, &late)) {
    chip.SetField(eOstrelField::kAbsTimeEarly, static_cast<uint32_t>(early));
    chip.SetField(eOstrelField::kAbsTimeLate, static_cast<uint32_t>(late));
  }
  chip.WriteClkTest();
  for (int32_t k = 0; k < cOstrelChip::kSlices; ++k) {
    chip.Set12BitMode(k, s.twelveBit);
    const sOstrelRadixRecord& r = s.radix[at(k)];
    for (int32_t g = 0; g < cOstrelChip::kCoefficients; ++g)
      for (int32_t j = 0; j < cOstrelChip::kWeights; ++j)
        chip.SetRadixCoef(k, g, j, OstrelRadixCoefficient(r, g, j));
  }
  chip.WriteSamplCal();
  chip.WriteRadixCoefs();
}

// The 20 GSa/s block holds no delay, so the middle value is used, which Program turns into 0 in
// both fields.
sShare Share20(const sOstrelCalBlock& b) {
  return {b.groupGainDac, b.chipGainDac, b.sliceDac, b.twelveBitMode, b.radix,
          b.majorVernier, b.minorVernier, 0, 1, kTolviMidTimeDelay};
}

// Half 0 takes the even entries and half 1 the odd ones, while chip gain and delay have one entry
// for each half. A nonzero timing set picks the record's absTimeDelay, zero picks absTimeDelay20.
sShare Share40(const sOstrelPairCalBlock& b, int32_t half, int32_t timingSet) {
  const int32_t delay = timingSet ? b.chipTimeDac[half] : b.secondPassTimeDac[half];
  return {b.groupGainDac, b.chipGainDac[half], b.sliceDac, b.twelveBitMode, b.radix,
          b.majorVernier, b.minorVernier, half, 2, delay};
}

}  // namespace tolvi_ostrel_cal_mgr

// The base must have the chip before LoadBlocks runs, as Record finds the channel through GetChip.
// The blocks hold the record as it is at this moment; a record filled later needs another
// LoadBlocks.
cTolviOstrelCalMgr::cTolviOstrelCalMgr(cOstrelIF* ostrelIf, cOstrelChip* chip)
    : cOstrelSequenceCalMgr(ostrelIf, chip), ostrelIf_(ostrelIf) {
  LoadBlocks();
}

// Null when there is no manager or it is of another family; callers must check.
cTolviOstrelMgr* cTolviOstrelCalMgr::Manager() const {
  return dynamic_cast<cTolviOstrelMgr*>(g_pOstrelMgr);
}

// A missing chip becomes index -1 and fails the same range test as a bad index, so callers have a
// single null to handle.
sTolviChannelCal* cTolviOstrelCalMgr::Record() const {
  const int32_t n = GetChip() ? GetChip()->GetChipIndex() : -1;
  return n >= 0 && n < kTolviChannels ? &g_TolviCalBlock.chan[n] : nullptr;
}

void cTolviOstrelCalMgr::LoadBlocks() {
  using namespace tolvi_ostrel_cal_mgr;
  if (const sTolviChannelCal* r = Record()) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(r);
    std::memcpy(&block_, bytes + kStart20, sizeof block_);
    std::memcpy(&pairBlock_, bytes + kStart40, sizeof pairBlock_);
  }
}

// Writes both rates whatever was calibrated, so stale working blocks would overwrite newer record
// data.
void cTolviOstrelCalMgr::StoreBlocks() {
  using namespace tolvi_ostrel_cal_mgr;
  if (sTolviChannelCal* r = Record()) {
    auto* bytes = reinterpret_cast<uint8_t*>(r);
    std::memcpy(bytes + kStart20, &block_, sizeof block_);
    std::memcpy(bytes + kStart40, &pairBlock_, sizeof pairBlock_);
  }
}

int32_t cTolviOstrelCalMgr::SetAdcDefaults(int32_t is40, int32_t withFrontEnd) {
  sTolviChannelCal* r = Record();
  if (!r) return 0;
  const int32_t result = SetTolviAdcDefaults(*r, is40, withFrontEnd, g_TolviCalLoaded);
  // The defaults went into the record alone; without this reload a later StoreBlocks would put the
  // former values back.
  LoadBlocks();
  return result;
}

int32_t cTolviOstrelCalMgr::ApplyAdcCalData(int32_t is40) {
  using namespace tolvi_ostrel_cal_mgr;
  // From the record, not the working blocks: a mode applied in the middle of a sequence leaves
  // what the sequence's steps hold untouched.
  const sTolviChannelCal* r = Record();
  cOstrelChip* chip = GetChip();
  if (r && chip && !is40) {
    sOstrelCalBlock b;
    std::memcpy(&b, reinterpret_cast<const uint8_t*>(r) + kStart20, sizeof b);
    Program(*chip, Share20(b));
  } else if (r && chip && g_pOstrelMgr) {
    auto pair = std::make_unique<sOstrelPairCalBlock>();
    std::memcpy(pair.get(), reinterpret_cast<const uint8_t*>(r) + kStart40, sizeof *pair);
    // Clearing the low bit finds the pair's first chip: channels 2 and 3 both give chips 2 and 3.
    // Both chips are programmed from this one channel's record, replacing what the partner had.
    const int32_t first = chip->GetChipIndex() & ~1;
    const int32_t timingSet = Manager() ? Manager()->GetTimingSet() : 1;
    for (int32_t half = 0; half < 2; ++half)
      if (cOstrelChip* c = g_pOstrelMgr->GetChip(first + half))
        Program(*c, Share40(*pair, half, timingSet));
  }
  // Reached even when nothing was programmed, and the answer is 1 then too.
  if (g_pOstrelMgr) g_pOstrelMgr->RestartAdcClocks();
  return 1;
}

// Unlike ApplyAdcCalData at 40 GSa/s, this leaves the partner chip alone: chip 3 takes the odd
// entries of channel 3's record and chip 2 is not written.
void cTolviOstrelCalMgr::ApplyAdcCalDataToChip() {
  using namespace tolvi_ostrel_cal_mgr;
  const sTolviChannelCal* r = Record();
  cOstrelChip* chip = GetChip();
  if (!r || !chip) return;
  auto pair = std::make_unique<sOstrelPairCalBlock>();
  std::memcpy(pair.get(), reinterpret_cast<const uint8_t*>(r) + kStart40, sizeof *pair);
  const int32_t timingSet = Manager() ? Manager()->GetTimingSet() : 1;
  Program(*chip, Share40(*pair, chip->GetChipIndex() & 1, timingSet));
  if (g_pOstrelMgr) g_pOstrelMgr->RestartAdcClocks();
}

void cTolviOstrelCalMgr::ApplyCalData(int32_t interleaved) {
  // Must come first, since ApplyAdcCalData reads the record and would otherwise program the values
  // from before the calibration.
  StoreBlocks();
  ApplyAdcCalData(interleaved);
}

int32_t cTolviOstrelCalMgr::MeasureAt(double frequency, float* enob, float* maxNoise) {
  return Velmar::MeasureTimedEffBits(ostrelIf_, frequency, enob, maxNoise);
}

int32_t cTolviOstrelCalMgr::MeasureSlices(double frequency) {
  return Velmar::MeasureTimedSliceEffBits(ostrelIf_, frequency);
}

// Reloading drops working values that were not stored. The step runs directly, not through
// RunSequence, so this class's input mode and capture hooks are not called here.
int32_t cTolviOstrelCalMgr::RunSliceTest(int32_t chip) {
  LoadBlocks();
  sOstrelStepSetup setup;
  setup.block = &block_;
  setup.chip = chip;
  cTestOstrelPipelineCalStep step(setup);
  return step.Run();
}

sOstrelStepSetup cTolviOstrelCalMgr::StageSetup(int32_t channel) {
  sOstrelStepSetup setup;
  setup.block = &block_;
  // A null pair block goes with interleaved 0, so a 20 GSa/s step gets no access to the 40 GSa/s
  // data.
  setup.pairBlock = is40_ ? &pairBlock_ : nullptr;
  setup.chip = channel;
  setup.interleaved = is40_ ? 1 : 0;
  setup.inverted = Manager() && Manager()->InvertsChannel(channel) ? 1 : 0;
  return setup;
}

// The step is allocated with new and returned as a plain pointer, so ownership passes to the
// caller.
cOstrelCalStep* cTolviOstrelCalMgr::MakeStage(eOstrelStage stage, const sOstrelStepSetup& setup) {
  if (stage != eOstrelStage::kInit) return cOstrelSequenceCalMgr::MakeStage(stage, setup);
  auto* init = new cTolviOstrelInitCalStep(setup);
  init->pass = 0;
  return init;
}

void cTolviOstrelCalMgr::BeginSequence(int32_t channel) {
  cTolviOstrelMgr* mgr = Manager();
  if (!mgr) return;
  // Set before the input mode, as the timing set decides which delays a 40 GSa/s programming
  // takes. A vertical calibration leaves the set in use unchanged.
  if (is40_ && timingSet_) mgr->SetTimingSet(1);
  // Channel index 2 gives mode 1 and index 3 gives mode 4 at 40 GSa/s; at 20 GSa/s it is mode 0
  // for every channel.
  mgr->SetInputMode(is40_ ? PairCalMode(channel) : 0);
}

void cTolviOstrelCalMgr::BeginStage(const sOstrelStage& stage) {
  if (cTolviOstrelMgr* mgr = Manager(); mgr && stage.capture != sOstrelStage::kKeepCapture)
    mgr->SetCaptureFlag(stage.capture);
}

void cTolviOstrelCalMgr::EndStage(eOstrelStage stage, cOstrelCalStep& step) {
  // Other stages leave t null and return below, so a sequence without a timing stage keeps the
  // calibrator record's earlier sums.
  auto* t = stage == eOstrelStage::kTiming ? dynamic_cast<cOstrelTimingCalStep*>(&step) : nullptr;
  const int32_t channel = GetChannel();
  if (!t || channel < 0 || channel >= kTolviChannels) return;
  sTolviCalibratorRecord::sChannel& rec = g_TolviCalibratorRecord.chan[channel];
  (is40_ ? rec.adj40 : rec.adj20) = t->GetMinorAdjustSum();
  if (is40_) rec.intError = t->GetSecondResult();
}

void cTolviOstrelCalMgr::EndSequence() {
  if (cTolviOstrelMgr* mgr = Manager()) mgr->SetCaptureFlag(0);
}

// The rate and timing flags are set before RunSequence because the hooks read them during it. The
// pipeline stage runs twice, before the timing stage and again after it.
int32_t cTolviOstrelCalMgr::RunFullCal(int32_t channel, int32_t is40) {
  is40_ = is40;
  timingSet_ = true;
  const int32_t dacCapture = is40 ? 0 : 1;
  const int32_t result = RunSequence(
      channel, {{eOstrelStage::kInit, 0}, {eOstrelStage::kDac, dacCapture},
                {eOstrelStage::kPipeline, 1}, {eOstrelStage::kTiming, 0},
                {eOstrelStage::kPipeline, 1}});
  // On failure the record is not programmed here, and the chips keep what the sequence left in
  // them.
  if (result == 0) ApplyAdcCalData(is40);
  return result;
}

// Has no timing stage and clears timingSet_, so neither the timing set nor the stored timing
// results change.
int32_t cTolviOstrelCalMgr::RunVertCal(int32_t channel, int32_t is40) {
  is40_ = is40;
  timingSet_ = false;
  const int32_t result =
      RunSequence(channel, {{eOstrelStage::kInit, 1}, {eOstrelStage::kDac, is40 ? 0 : 1},
                            {eOstrelStage::kPipeline, 1}});
  if (result == 0) ApplyAdcCalData(is40);
  return result;
}

// Nothing is applied afterwards, even on success, unlike the other two sequences.
int32_t cTolviOstrelCalMgr::RunInitStep(int32_t channel) {
  is40_ = 0;
  timingSet_ = false;
  return RunSequence(channel, {{eOstrelStage::kInit, 0}});
}

}  // namespace Tolvi
