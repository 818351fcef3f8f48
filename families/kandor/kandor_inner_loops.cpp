/*
 * Turns the master chip's interpolator counts into a trigger time, and that time into the place
 * and time of a source's first sample. A normal pass reads the timing once, then for each listed
 * source reads the trigger address, places the record and stamps its ids before marking the signal
 * acquired. Placing reads the shared dither index and the pass advances it after its last source,
 * so the sources of one pass get the same offset. The loops are static objects whose addresses go
 * into the family loop table.
 */
#include "families/kandor/kandor_inner_loops.h"

#include <algorithm>
#include <cmath>

#include "acquisition/acq_status.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/muxing_config.h"
#include "acquisition/window_template.h"
#include "families/kandor/kandor_acq_hw_vars.h"
#include "families/kandor/kandor_et_loops.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "hardware/memctl/quillon_chip.h"
#include "hardware/memctl/quillon_mgr.h"
#include "signals/acq_record_words.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace Kandor {

namespace {

constexpr int32_t kCoarseClock = 1;  // the memory-controller variables' 8 ns coarse counter
constexpr int32_t kFilterPhases = 16, kFilterTaps = 8;
constexpr double kCoefficientScale = 32768;

// Rows 0-8 of the interpolation filter (phase p delays by p / 16 of a sample); rows 9-15 are rows
// 7-1 reversed.
constexpr int16_t kFilterRows[9][kFilterTaps] = {
    {0, 0, 0, 32767, 0, 0, 0, 0},
    {-78, 377, -1388, 32237, 2223, -841, 319, -80},
    {-135, 686, -2505, 31285, 4684, -1734, 657, -172},
    {-170, 931, -3387, 29988, 7264, -2578, 956, -234},
    {-256, 1230, -4186, 28554, 9817, -3285, 1194, -300},
    {-306, 1430, -4713, 26779, 12457, -3932, 1398, -344},
    {-345, 1574, -5033, 24768, 15091, -4463, 1550, -373},
    {-373, 1658, -5156, 22557, 17680, -4856, 1646, -388},
    {-388, 1684, -5094, 20182, 20182, -5094, 1684, -388},
};

struct sKandorFilterTable {
  int16_t c[kFilterPhases][kFilterTaps];
  sKandorFilterTable() {
    for (int32_t p = 0; p <= 8; ++p)
      for (int32_t k = 0; k < kFilterTaps; ++k) c[p][k] = kFilterRows[p][k];
    // Phase 9 is row 7 back to front, so c[9] starts with -388 and ends with -373.
    for (int32_t p = 9; p < kFilterPhases; ++p)
      for (int32_t k = 0; k < kFilterTaps; ++k) c[p][k] = kFilterRows[kFilterPhases - p][kFilterTaps - 1 - k];
  }
};

cQuillonChip* MasterChip() {
  return g_pQuillonMgr ? g_pQuillonMgr->Live(g_pQuillonMgr->Master()) : nullptr;
}

}  // namespace

double InterpolatorTime(const sInterpCounts& c, const sInterpConstants& k) {
  return (c.start * k.gain - c.stop) * k.slope - k.offset;
}

// With g 4, start address 1003 and t - t0 of 2.6 dt, f is 1003 - 10.4 = 992.6. Rounding gives 993
// and fraction -0.4, floor gives 992 and 0.6; both align down to 992, whose time is t - 11 x dt /
// 4.
sFirstSample ComputeFirstSample(double t, double dt, int32_t g, uint32_t startAddress, double t0,
                                bool rounding) {
  sFirstSample r;
  g = std::max(g, 1);
  // Written as a negation so that a NaN interval is refused too; the result is then all zeros.
  if (!(dt > 0)) return r;
  const double f = static_cast<double>(startAddress) - (t - t0) / dt * g;
  const double whole = rounding ? std::round(f) : std::floor(f);
  r.fraction = f - whole;
  const int64_t w = static_cast<int64_t>(whole);
  // The % operator keeps the sign of w, so g is added and the remainder taken again: w = -3 with g
  // = 4 gives 1 and aligns to -4, not to 0.
  r.startIndex = w - (((w % g) + g) % g);
  r.time = t - (static_cast<double>(startAddress) - static_cast<double>(r.startIndex)) * dt / g;
  return r;
}

bool ReadInterpolatorCounts(sInterpCounts* counts) {
  cQuillonChip* m = MasterChip();
  if (!m || !counts) return false;
  if (g_pAcqStatus)
    for (int32_t i = 0; i < kInterpBusyPolls && g_pAcqStatus->IsBusy(); ++i) {
    }
  // A bad stop count sends the loop back to read start again, so an accepted pair comes from one
  // try.
  for (int32_t i = 0; i < kInterpReadTries; ++i) {
    counts->start = m->timerBlock.initialInterp->Read();
    if (counts->start & kInterpInvalid) continue;
    counts->stop = m->timerBlock.residualInterp->Read();
    if (!(counts->stop & kInterpInvalid)) break;
  }
  counts->coarse = m->timerBlock.crossInterp->Read();
  return true;
}

sPlacement PlaceRecord(double triggerTime, const sWindowRecord& w, int32_t source,
                       const cHSChip* chip, int32_t startAddress, double t0, bool rounding) {
  sPlacement p;
  if (source < 0 || source >= kWindowSources) return p;
  const double t = triggerTime - w.timeOffset[source];
  const double dt = w.hwInterval[source] > 0 ? w.hwInterval[source] : w.outputInterval[source];
  const int32_t g = chip ? std::max(MemCtlGranularity(chip->GetMode()), 1) : 1;
  if (!(dt > 0)) return p;
  p.first = ComputeFirstSample(t, dt, g, static_cast<uint32_t>(startAddress), t0, rounding);
  p.first.time += kKandorDither[KandorDitherIndex()];
  p.addressInterval = dt / g;
  // Measured from the aligned index, not from the rounded whole: f = 994.6 with g 4 gives
  // startIndex 992 and 2.6 here, while the fraction is -0.4 or 0.6.
  p.startOffset = static_cast<double>(startAddress) - (t - t0) / dt * g -
                  static_cast<double>(p.first.startIndex);
  return p;
}

int32_t KandorDitherIndex() { return cHSAcqInnerLoop::DitherIndex(); }
void AdvanceKandorDither() { cHSAcqInnerLoop::AdvanceDither(); }

void InitKandorSegmentPointers() {
  cHSChipSet* chips = g_HSLoopBoard.chips;
  if (!chips) return;
  for (int32_t slot = 0; slot < cHSChipSet::kSlots; ++slot) {
    cHSChip* chip = chips->Chip(slot);
    if (chip && chip->SegmentCount() <= 1 && chip->ReadSegment() != 0) chip->SetReadSegment(0);
  }
}

// Fine is handed back negated because the trigger-time formula subtracts it, which adds the
// interpolator time to the coarse time. Without a master chip both are zero.
void cKandorTiming::Read(double* coarse, double* fine) {
  sInterpCounts c;
  if (!ReadInterpolatorCounts(&c)) {
    *coarse = *fine = 0;
    return;
  }
  *coarse = cKandorQuillonHwVars::CoarseClockPeriod(kCoarseClock) * c.coarse;
  *fine = -InterpolatorTime(c, InterpConstants());
}

// ---- normal

int32_t cKandorImplNormAcqLoop::Acquire() {
  acquisitionId_ = DrawAcquisitionId();
  StopAutoTrigTimer();
  SetTrigKindFromStatus(lastStatus_);
  ReadTriggerTiming();
  UpdateSegmentPointers(false);
  cMuxingConfig* mux = g_HSLoopBoard.muxing;
  for (int32_t i = 0; i <= analogCount_; ++i) {
    const int32_t source = passList_[i];
    current_ = source;
    if (markSet_.Contains(source)) CountAcquisition(source);
    ReadTriggerAddress();
    PlaceFirstSample(window_ ? window_->delay[source] : 0.0, true);
    firstSampleTime_ += RecordTimeOffset();
    sAcqRecordWords& w = AcqRecordWords(source);
    w.acquisitionId = acquisitionId_;
    // The acquisition id is shared by the whole pass, the data id is drawn per source; a paired
    // channel's partner gets one of its own below.
    w.dataId = DrawAcquisitionId();
    if (mux && mux->IsPairedActive())
      AcqRecordWords(SwapChannelPair(source, mux->GetMode())).dataId = DrawAcquisitionId();
    w.startAddress = startAddress_;
    MarkSignalAcquired(source, sumMode_);
  }
  AdvanceKandorDither();
  return 0;
}

// ---- averaging

cKandorImplAvgAcqLoop::cKandorImplAvgAcqLoop() { KandorCoefficients(); }

const int16_t (&cKandorImplAvgAcqLoop::KandorCoefficients())[16][8] {
  static const sKandorFilterTable table;
  return table.c;
}

// A fraction of 0.3 gives 4.8 and phase 4. For paired chips 0.7 gives 22.4, and 22 & 15 is phase
// 6: the phases run through twice per unit.
int32_t cKandorImplAvgAcqLoop::PhaseOf(double fraction, bool paired) {
  return static_cast<int32_t>(std::trunc(fraction * (paired ? 2 * kFilterPhases : kFilterPhases))) &
         (kFilterPhases - 1);
}

// ---- trigger qualification

sQualifierLevels QualifierLevels(float range, float centre, float l1, float l2) {
  // With range 8 and centre 0, lo is -4, hi is 4 and h is 0.2; l1 = 1 then gives 1.2, 1 and 0.8.
  constexpr float kDivision = 0.125f, kHysteresis = 0.2f;
  const float lo = centre - range / 2, hi = centre + range / 2;
  const float h = range * kDivision * kHysteresis;
  sQualifierLevels q{};
  if (l1 < lo) {
    q.level[0] = lo + h;
    q.level[1] = lo;
    q.level[2] = lo;
  } else {
    q.level[0] = std::min(l1 + h, hi);
    q.level[1] = std::min(l1, hi);
    const float below = std::max(l1 - h, lo);
    // A level above the range still needs a lower threshold inside it: l1 = 4.5 in the range -4 to
    // 4 gives 4, 4 and 3.8.
    q.level[2] = below > hi ? hi - h : below;
  }
  if (l2 > hi) {
    q.level[3] = hi;
    q.level[4] = hi;
    q.level[5] = hi - h;
  } else {
    const float above = l2 + h;
    q.level[3] = above > hi ? hi : above < lo ? lo + h : above;
    q.level[4] = std::max(l2, lo);
    q.level[5] = std::max(l2 - h, lo);
  }
  return q;
}

// ---- the loop table

namespace {
cKandorImplNormAcqLoop g_kandorNorm;
cKandorImplAvgAcqLoop g_kandorAvg;
cKandorImplRollAcqLoop g_kandorRoll;
cKandorImplTrigQualAcqLoop g_kandorQual;
}  // namespace

void InstallKandorLoops() {
  SetFamilyLoop(kLoopImplNorm, &g_kandorNorm);
  SetFamilyLoop(kLoopImplAvg, &g_kandorAvg);
  SetFamilyLoop(kLoopImplRoll, &g_kandorRoll);
  SetFamilyLoop(kLoopImplTrigQual, &g_kandorQual);
  InstallKandorExplicitLoops();
}

void RemoveKandorLoops() {
  for (int32_t slot = 0; slot < kFamilyLoopCount; ++slot) SetFamilyLoop(slot, nullptr);
}

}  // namespace Kandor
