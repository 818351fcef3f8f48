/*
 * Moves one chip's calibration data between the stored area, a working block and the chip. The
 * calibration stages change the working block, which is copied byte for byte to and from a stretch
 * of the area, so the two layouts must agree. Programming reads the area, not the working block,
 * so the block has to be stored first. The thermal tail and termination settings are taken
 * straight from the area. The run methods differ in the list of stages they hand to the base
 * class, while the slice test runs its step directly.
 */
#include "families/velmar/velmar_ostrel_cal_mgr.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "calibration/cal_step.h"
#include "families/velmar/velmar_cal_block.h"
#include "families/velmar/velmar_cal_mgr.h"
#include "families/velmar/velmar_hw_obj.h"
#include "hardware/chips/ostrel/ostrel_if.h"
#include "hardware/chips/ostrel/cal/ostrel_cal_slice_test.h"
#include "hardware/chips/ostrel/cal/ostrel_eff_bits.h"
#include "hardware/chips/ostrel/ostrel_acq_rec.h"
#include "hardware/chips/ostrel/ostrel_chip.h"
#include "hardware/chips/ostrel/ostrel_mgr.h"

namespace Velmar {

namespace velmar_ostrel_cal_mgr {
// The Ostrel cal block is the stretch of the area from the group gain DACs to the peaking DACs.
constexpr size_t kAreaStart = offsetof(sVelmarVertChanCal, globalGainDac);
// The area and the working block are copied as raw bytes, so these checks stop the build if a
// field moves in one structure but not in the other.
static_assert(offsetof(sVelmarVertChanCal, globalGainDacSingle) - kAreaStart ==
              offsetof(sOstrelCalBlock, chipGainDac));
static_assert(offsetof(sVelmarVertChanCal, sliceDac) - kAreaStart ==
              offsetof(sOstrelCalBlock, sliceDac));
static_assert(offsetof(sVelmarVertChanCal, is12Bit) - kAreaStart ==
              offsetof(sOstrelCalBlock, twelveBitMode));
static_assert(offsetof(sVelmarVertChanCal, sliceWeights) - kAreaStart ==
              offsetof(sOstrelCalBlock, radix));
static_assert(offsetof(sVelmarVertChanCal, mainTimingVern) - kAreaStart ==
              offsetof(sOstrelCalBlock, majorVernier));
static_assert(offsetof(sVelmarVertChanCal, minorTimingVern) - kAreaStart ==
              offsetof(sOstrelCalBlock, minorVernier));
static_assert(offsetof(sVelmarVertChanCal, peakingDac) - kAreaStart ==
              offsetof(sOstrelCalBlock, peakingDacA));
// The block must end exactly where the thermal tail begins; a longer one would overwrite the tail
// when stored.
static_assert(offsetof(sVelmarVertChanCal, thermalTail) - kAreaStart == sizeof(sOstrelCalBlock));
// The timing fields compare on their low 9 bits.
constexpr uint32_t kTimingMask = 0x1FF;
}  // namespace velmar_ostrel_cal_mgr

cVelmarOstrelCalMgr::cVelmarOstrelCalMgr(cOstrelIF* ostrelIf, cOstrelChip* chip)
    : cOstrelSequenceCalMgr(ostrelIf, chip), ostrelIf_(ostrelIf) {}

// Callers must check for null: it is also the answer when there is no chip or its index is not a
// valid channel.
sVelmarVertChanCal* cVelmarOstrelCalMgr::Area() const {
  const int32_t n = GetChip() ? GetChip()->GetChipIndex() : -1;
  if (!g_pVelmarCalMgr || n < 0 || n >= kVelmarChannels) return nullptr;
  return &g_pVelmarCalMgr->Block().vert[n];
}

// Without an area the working block keeps its contents.
void cVelmarOstrelCalMgr::LoadBlockFromArea() {
  if (const sVelmarVertChanCal* area = Area())
    std::memcpy(&block_, reinterpret_cast<const uint8_t*>(area) + velmar_ostrel_cal_mgr::kAreaStart,
                sizeof block_);
}

void cVelmarOstrelCalMgr::StoreBlockInArea() {
  if (sVelmarVertChanCal* area = Area())
    std::memcpy(reinterpret_cast<uint8_t*>(area) + velmar_ostrel_cal_mgr::kAreaStart, &block_,
                sizeof block_);
}

void cVelmarOstrelCalMgr::SetDefaults(int32_t /*interleaved*/, int32_t full) {
  sVelmarVertChanCal* area = Area();
  if (!area) return;
  // Timing from a loaded calibration survives a full reset, because the timing defaults also need
  // g_VelmarCalLoaded to be 0.
  SetCalDefaults(*area, full != 0 && g_VelmarCalLoaded == 0);
  // Refreshes the working block, or the next store would put the old values back over the
  // defaults. The chip itself is not programmed here.
  LoadBlockFromArea();
}

void cVelmarOstrelCalMgr::ApplyCalData(int32_t /*interleaved*/) {
  // The store comes first because ApplyCal programs from the area; in the other order the chip
  // would get the previous values.
  StoreBlockInArea();
  if (const sVelmarVertChanCal* area = Area()) ApplyCal(*area);
}

bool cVelmarOstrelCalMgr::ApplyCal(const sVelmarVertChanCal& cal) {
  using namespace velmar_ostrel_cal_mgr;
  cOstrelChip* chip = GetChip();
  if (!chip) return false;
  for (int32_t half = 0; half < 2; ++half) {
    chip->SetPeak(half, static_cast<int32_t>(cal.peakingDac[half]));
    chip->SetThermalTail(half, static_cast<int32_t>(cal.thermalTail[half]));
    chip->SetTermAdj(half, static_cast<int32_t>(cal.termAdj[half]));
    chip->SetThermalOffset(half, 0);
  }
  // The control settings go out and are read back before the comparison, so that the check is
  // against what the chip returns rather than the values just set.
  chip->WriteRostelCtl();
  chip->ReadRostelCtl();
  bool timingOk = true;
  // Only the peaking values are compared. The mask lets a negative value match whether or not its
  // upper bits come back: -5 stored as 0xFFFFFFFB compares as 0x1FB.
  for (int32_t half = 0; half < 2; ++half)
    if ((static_cast<uint32_t>(chip->GetPeak(half)) & kTimingMask) !=
        (cal.peakingDac[half] & kTimingMask))
      timingOk = false;
  // A mismatch does not stop the programming; the rest still goes out and the result is false.
  if (!timingOk) CalLogPrintf("ERRROR!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
  for (int32_t i = 0; i < cOstrelChip::kGlobalGainDacs; ++i)
    chip->SetGlobalGainDac(i, cal.globalGainDac[i]);
  chip->SetGainDacRep(cal.globalGainDacSingle);
  for (int32_t i = 0; i < cOstrelChip::kMajorTimes; ++i)
    chip->SetMajorTime(i, static_cast<int32_t>(cal.mainTimingVern[i]));
  for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
    // The block keeps what the steps found; the chip's 5- and 4-bit fields take at most 31
    // and 15 (32 and 16 would wrap to 0).
    chip->SetSliceGainDac(s, std::min(cal.sliceDac[s][0], kMostChipGainDac));
    chip->SetSliceOffsetDac(s, std::min(cal.sliceDac[s][1], kMostChipOffsetDac));
    chip->SetMinorTime(s, static_cast<int32_t>(cal.minorTimingVern[s]));
  }
  for (int32_t s = 0; s < cOstrelChip::kSlices; ++s) {
    chip->Set12BitMode(s, cal.is12Bit);
    const sOstrelSliceWeights& w = cal.sliceWeights[s];
    for (int32_t g = 0; g < cOstrelChip::kCoefficients; ++g)
      for (int32_t j = 0; j < cOstrelChip::kWeights; ++j)
        chip->SetRadixCoef(s, g, j, OstrelRadixCoefficient(w.weight, w.offset, g, j));
  }
  // Both writes come after the loops, once the chip image holds every gain, timing and coefficient
  // value.
  chip->WriteSamplCal();
  chip->WriteRadixCoefs();
  if (cal.is12Bit != 0 && g_pOstrelMgr) g_pOstrelMgr->RestartAdcClocks();
  return timingOk;
}

// Works on the given area alone and touches no chip. Without `timing`, the peaking, thermal tail
// and termination values stay as they are, but the verniers are cleared either way.
void cVelmarOstrelCalMgr::SetCalDefaults(sVelmarVertChanCal& cal, bool timing) {
  std::fill(std::begin(cal.globalGainDac), std::end(cal.globalGainDac), kDefaultGroupDac);
  cal.globalGainDacSingle = kDefaultGroupDac;
  for (auto& d : cal.sliceDac) {
    d[0] = kDefaultSliceGainDac;
    d[1] = kDefaultSliceOffsetDac;
  }
  cal.is12Bit = 0;
  for (sOstrelSliceWeights& w : cal.sliceWeights) {
    std::copy(std::begin(kOstrelDefaultRadix.weight), std::end(kOstrelDefaultRadix.weight),
              w.weight);
    w.offset = kOstrelDefaultRadix.offset;
  }
  std::fill(std::begin(cal.mainTimingVern), std::end(cal.mainTimingVern), 0u);
  std::fill(std::begin(cal.minorTimingVern), std::end(cal.minorTimingVern), 0u);
  if (timing)
    for (int32_t half = 0; half < 2; ++half) {
      cal.peakingDac[half] = static_cast<uint32_t>(kDefaultTiming[0]);
      // The default of -100 is stored unsigned as 0xFFFFFF9C; ApplyCal casts it back to -100.
      cal.thermalTail[half] = static_cast<uint32_t>(kDefaultTiming[1]);
      cal.termAdj[half] = static_cast<uint32_t>(kDefaultTiming[2]);
    }
  std::fill(std::begin(cal.bist), std::end(cal.bist), uint8_t{0});
}

// Returns 1 for success, the reverse of MeasureTimedSliceEffBits. On failure neither output is
// written here.
int32_t MeasureTimedEffBits(cOstrelIF* ostrelIf, double frequency, float* enob,
                            float* maxNoise) {
  cOstrelAcqRec rec(1, cVelmarOstrelCalMgr::kEffBitsPoints, 0, 0, kOstrelCalSlices);
  if (!ostrelIf || ostrelIf->AcquireRaw(rec, 0) != 0) return 0;
  OstrelEffectiveBits(rec, frequency, enob, maxNoise);
  return 1;
}

// Returns 0 for success, 1 without an interface, or the acquisition's own error. One record serves
// all slices, so their figures come from the same capture.
int32_t MeasureTimedSliceEffBits(cOstrelIF* ostrelIf, double frequency) {
  cOstrelAcqRec rec(1, cVelmarOstrelCalMgr::kEffBitsPoints, 0, 0, kOstrelCalSlices);
  if (!ostrelIf) return 1;
  if (const int32_t r = ostrelIf->AcquireRaw(rec, 0)) return r;
  for (int32_t s = 0; s < kOstrelCalSlices; ++s) OstrelSliceEffectiveBitsDump(rec, frequency, s);
  return 0;
}

int32_t cVelmarOstrelCalMgr::MeasureAt(double frequency, float* enob, float* maxNoise) {
  return MeasureTimedEffBits(ostrelIf_, frequency, enob, maxNoise);
}

int32_t cVelmarOstrelCalMgr::MeasureSlices(double frequency) {
  return MeasureTimedSliceEffBits(ostrelIf_, frequency);
}

// The stages get a pointer to the manager's own block, so the manager must outlive them. The chip
// is the manager's own, whatever channel is passed.
sOstrelStepSetup cVelmarOstrelCalMgr::StageSetup(int32_t /*channel*/) {
  // What the steps leave in the working block stays in the area, applied or not (the peaking
  // step leaves its best pair there without applying it).
  sOstrelStepSetup setup;
  setup.block = &block_;
  setup.chip = GetChip() ? GetChip()->GetChipIndex() : 0;
  return setup;
}

int32_t cVelmarOstrelCalMgr::RunInitStep(int32_t channel) {
  return RunSequence(channel, {{eOstrelStage::kInit}});
}
int32_t cVelmarOstrelCalMgr::RunFullCal(int32_t channel) {
  // The pipeline stage runs both before and after the timing stage; RunSliceCal leaves out the
  // timing stage and the second pipeline pass.
  return RunSequence(channel, {{eOstrelStage::kInit}, {eOstrelStage::kDac},
                               {eOstrelStage::kPipeline}, {eOstrelStage::kTiming},
                               {eOstrelStage::kPipeline}, {eOstrelStage::k2GSa}});
}
int32_t cVelmarOstrelCalMgr::RunSliceCal(int32_t channel) {
  return RunSequence(channel, {{eOstrelStage::kInit}, {eOstrelStage::kDac},
                               {eOstrelStage::kPipeline}, {eOstrelStage::k2GSa}});
}
int32_t cVelmarOstrelCalMgr::RunVertCal(int32_t channel) {
  return RunSequence(channel,
                     {{eOstrelStage::kInit}, {eOstrelStage::kDac}, {eOstrelStage::kPipeline}});
}
int32_t cVelmarOstrelCalMgr::RunPeakingCal(int32_t channel) {
  // No init stage comes first, so peaking starts from the values already in the area.
  return RunSequence(channel, {{eOstrelStage::kPeaking}});
}

// Runs outside RunSequence, so it loads the working block itself, and it does not store the block
// back afterwards.
int32_t cVelmarOstrelCalMgr::RunSliceTest(int32_t chip) {
  LoadBlockFromArea();
  sOstrelStepSetup setup;
  setup.block = &block_;
  setup.chip = chip;
  cTestOstrelPipelineCalStep step(setup);
  return step.Run();
}

}  // namespace Velmar
