/*
 * Turns a requested time window into rate, record length and delays, and programs chips and
 * converters with them. Configure translates a request and Compute runs the steps, which pass
 * their results along in `st` and publish them in the record that st.wr points to. Their order
 * matters, because most steps read what earlier ones stored. `cycle_` supplies the parts that
 * depend on the sampling mode. A record takes either the memory-controller path or the converters'
 * own memory, and st.windowMode selects the matching arithmetic. Placement comes last, since it
 * reads back the times the hardware was actually given.
 */
#include "acquisition/hs/hs_window_template.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "acquisition/acq_hw_vars.h"
#include "acquisition/hs/hs_acq_cycle.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/hs/hs_smpl_rate.h"
#include "acquisition/muxing_config.h"
#include "acquisition/trigger_search.h"
#include "hardware/chips/ostrel_access.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "signals/sample_rate_ladder.h"
#include "signals/signal_mgr.h"

cHSWindowTemplate* g_pHSWindowTemplate = nullptr;

namespace {

constexpr uint32_t kMinRecord = 16;
constexpr uint32_t kMaxRecord = 1u << 28;
constexpr uint64_t kHsWindowTemplateCounterMax = (uint64_t{1} << 40) - 1;
constexpr double kMemCtlPathOffset = 7.569e-9;
constexpr double kAdcPathOffset = 7.507e-8;
// On the converters' path a source's window is pulled in at its start by kAdcPlaceLead and at its
// end by kAdcEndPull (each with the refinement margin); its latest end lies kAdcPlaceLead before
// the converter's stop.
constexpr double kAdcPlaceLead = 6e-9;
constexpr double kAdcEndPull = 5.8e-8;
// The converter's samples lie later than its trigger time says by the interval the interpolators
// measure from the trigger to its sample clock (C - F), at most this long: its read-out must start
// this much earlier to hold the record's first samples.
constexpr double kAdcSampleClockLag = 1e-8;
constexpr double kCoarsePeriod = 5e-10;
constexpr double kTimerTick = 1.28e-7;
constexpr uint32_t kTimerMaxTicks = 4294967290u;
constexpr double kDefaultSpan = 1e-6;

}  // namespace

cHSWindowTemplate::cHSWindowTemplate(cSourceTimingTable* timing, cAcqHwVars* vars,
                                     cMuxingConfig* muxing, cHSChipSet* chips,
                                     cOstrelMgrAccess* ostrel, const sTemplateSettings& settings,
                                     const sAcqSetEntry* acqSets, int32_t acqSetCount)
    : cWindowTemplate(timing, vars, settings, acqSets, acqSetCount), muxing_(muxing),
      chips_(chips), ostrel_(ostrel) {
  rates_[0] = std::make_unique<cHSAcqSmplRate>(0);
  rates_[1] = std::make_unique<cHSAcqSmplRate>(1);
  rt_ = std::make_unique<cHSRTAcqCycle>(this);
  et_ = std::make_unique<cHSETAcqCycle>(this);
  // `st` borrows these pointers while `rates_` keeps ownership, so the rate objects must not be
  // replaced without updating `st.kind` as well.
  st.kind[0].rate = rates_[0].get();
  st.kind[1].rate = rates_[1].get();
  st.kind[0].memMode = 1;
  st.kind[1].memMode = 9;
  st.wr = &records_[0];
  cycle_ = rt_.get();
}

cHSWindowTemplate::~cHSWindowTemplate() = default;

void cHSWindowTemplate::SelectCycle(int32_t samplingMode) {
  cycle_ = samplingMode == 1 ? rt_.get() : et_.get();
}

// Converts a delay to counter units, rounding up so the counter never ends early: 10 ns at a 4 ns
// unit gives 3. Negative times count as 0. A unit that is zero, negative or NaN, or a delay beyond
// the 40-bit range, gives the counter's maximum.
uint64_t cHSWindowTemplate::TriggerDelayCount(double startTime, double unit) {
  const double t = std::max(startTime, 0.0);
  if (!(unit > 0) || t > unit * static_cast<double>(kHsWindowTemplateCounterMax))
    return kHsWindowTemplateCounterMax;
  return static_cast<uint64_t>(std::ceil(t / unit));
}

int32_t cHSWindowTemplate::GetGranularity(int32_t kind, int32_t mode) const {
  int32_t g = MemCtlGranularity(mode);
  // Compute applies the same doubling to the stored granularity. The two rules must stay in step,
  // or SelectRate would choose a rate for a different headroom than the later steps use.
  if (st.doubleRate && kind == 0 && st.kind[0].code <= 48 && !IsUnpackedMemCtlMode(mode)) g *= 2;
  return g;
}

// Returns how many samples fit in one segment after the fixed reserve and the cycle's pre-trigger
// points. On the memory path a 2^24-point memory with divisor 1 and one segment leaves 16777216 -
// 515 = 16776701 before the pre-trigger points come off. The result is at least 2, so that a
// caller can divide by h - 1.
int32_t cHSWindowTemplate::GetTriggerHeadroom(int32_t kind, int32_t divisor) {
  divisor = std::max(divisor, 1);
  int64_t h;
  if (IsMemCtlPath(st.windowMode) || kind == 1) {
    cHSChip* chip = chips_ ? chips_->Chip(kind == 1 ? 4 : chips_->Master()) : nullptr;
    if (!chip && chips_) chip = chips_->Chip(0);
    const int64_t memory = chip ? static_cast<int64_t>(chip->MemorySize()) : (int64_t{1} << 24);
    const int64_t perPort = chip && (chip->Kind() == 1 || chip->Kind() == 3) ? memory / 2 : memory;
    h = perPort / (static_cast<int64_t>(divisor) * std::max(st.kind[kind].segments, 1)) - 515;
    if (vars_ && vars_->IsMuxedFullDepth(kind)) h *= 2;
  } else {
    h = (muxing_ ? muxing_->GetCurrentDepth() : 0) / divisor;
    if (muxing_ && muxing_->IsMuxed() && !(st.doubleRate && kind == 0)) h /= 2;
    h -= kind == 0 && st.doubleRate ? 480 : 320;
  }
  h -= cycle_->GetPreTriggerPoints(kind, 1, 1);
  return static_cast<int32_t>(std::clamp<int64_t>(h, 2, INT32_MAX));
}

void cHSWindowTemplate::ComputeRequestedWindow() {
  // The reference signal's time window (a microsecond about the trigger without a signal manager).
  double span = g_pSignalMgr ? g_pSignalMgr->GetTimeSpan(st.args.windowIndex) : 0.0;
  double position = g_pSignalMgr ? g_pSignalMgr->GetTimeStart(st.args.windowIndex) : 0.0;
  if (!(span > 0)) {
    span = kDefaultSpan;
    position = -span / 2;
  }
  const int32_t n = std::max(st.entryPoints, 2);
  // n points enclose n - 1 gaps, and the window is then widened by half a point on each side. A 1
  // us span with 1001 points gives 1 ns per point, so the start moves 0.5 ns earlier and the span
  // becomes 1.001 us.
  const double point = span / (n - 1);
  st.reqStart = position - point / 2;
  st.reqSpan = span + point;
  st.wr->rollLimit = st.reqStart + st.reqSpan - point;
  st.start = st.reqStart;
  st.span = st.reqSpan;
  st.end = st.start + st.span;
}

// Uses the caller's rate only when the rate is neither automatic nor locked. With an automatic
// rate the highest index is just a starting point: Compute calls SelectRate once the path and the
// requested length are known.
void cHSWindowTemplate::SelectKind0Rate() {
  sHSWindowState::sKind& k = st.kind[0];
  if (!st.args.autoRate && !st.args.rateLocked && st.args.rate)
    k.code = k.rate->FindRate(*st.args.rate, 4);
  else
    k.code = k.rate->MaxIndex();
  k.interval = IntervalLadderAt(k.code);
  if (st.args.rateLocked) cycle_->StoreRate();
}

// A fixed length is taken as given. With automatic length and a set rate, the span decides: 1 us
// at 0.5 ns asks for 2000 points. With both automatic, fixed-record mode asks for 200 points per
// entry point, and otherwise the memory limit applies, cut to 32768 when the cycle interpolates;
// lengthCapped records that cut.
uint32_t cHSWindowTemplate::ComputeRecordLengthRequest() {
  st.lengthCapped = 0;
  if (!st.args.autoLength) return st.args.recordLength ? *st.args.recordLength : kMinRecord;
  if (!st.args.autoRate) {
    const double n = std::llround(st.span / st.kind[0].interval);
    return static_cast<uint32_t>(std::clamp(n, 0.0, static_cast<double>(kMaxRecord)));
  }
  if (IsFixedRecordMode()) return static_cast<uint32_t>(std::max(st.entryPoints, 0)) * 200u;
  int32_t limit = cycle_->GetMemoryLimit();
  if (cycle_->NeedsInterpolation(0) && limit > 0x8000) {
    limit = 0x8000;
    st.lengthCapped = 1;
  }
  return static_cast<uint32_t>(limit);
}

// Makes the edges agree with st.span again, holding the aligned point still. In the centred case a
// window from 0 to 10 with a new span of 20 becomes -5 to 15.
void cHSWindowTemplate::ComputeTimeWindow() {
  if (st.args.alignment == kAlignStart) {
    st.end = st.start + st.span;
  } else if (st.args.alignment == kAlignEnd) {
    st.start = st.end - st.span;
  } else {
    const double c = (st.start + st.end) / 2;
    st.start = c - st.span / 2;
    st.end = c + st.span / 2;
  }
}

// Returns the larger of two intervals: the one at which the headroom still covers the needed
// stretch of time, and the one at which the record length covers the requested span. Kind 1 takes
// its duration from kind 0's length and interval, so kind 0 has to be settled first.
double cHSWindowTemplate::GetTargetInterval(int32_t kind, int32_t granularity) {
  const int32_t h = GetTriggerHeadroom(kind, granularity);
  double smallest = DBL_MAX;
  for (int32_t s = 0; s < kWindowSources; ++s)
    if (HasSource(s)) smallest = std::min(smallest, st.timing[s].pathDelay);
  if (smallest == DBL_MAX) smallest = 0;
  // A window that ends before the trigger needs memory for everything from its start up to the
  // trigger. With no path delay, a window from -10 us to -8 us counts as 10.02 us, not 2 us.
  double d = st.end >= 0 ? st.end - st.start - smallest : (smallest + st.start) * -1.002;
  if (!IsMemCtlPath(st.windowMode) && kind == 0) d += 6.4e-8;
  double t;
  if (kind == 0) {
    const int32_t max = cycle_->GetMaxRecordLength(0, granularity, 0);
    double n = std::min<double>(st.kind[0].length, max > 0 ? max : st.kind[0].length);
    // Splits a length that exceeds the headroom into equal whole parts that fit: n = 2500 with h =
    // 1000 is divided by 3, giving about 833 points and a correspondingly coarser interval.
    if (h < n) n = n / std::ceil(n / h);
    t = n > 1 ? st.reqSpan / (n - 1) : st.reqSpan;
  } else {
    const int32_t max = cycle_->GetMaxRecordLength(1, granularity, 0);
    t = st.kind[0].length * st.kind[0].interval /
        std::max<double>(std::min<double>(st.kind[1].length, max > 0 ? max : st.kind[1].length), 1);
  }
  return std::max(h > 1 ? d / (h - 1) : d, t);
}

void cHSWindowTemplate::ChooseWindowMode() {
  st.windowMode = vars_ && !vars_->CanUseMemCtlPath(st.kind[0].code, st.doubleRate) ? 1 : 0;
}

// Picks the rate for the window and may change the path while doing so. On the converter path kind
// 0 is searched first and ChooseWindowMode runs again; if that moves the record to the memory
// path, the second block repeats the search under that path's limits.
void cHSWindowTemplate::SelectRate(int32_t kind) {
  sHSWindowState::sKind& k = st.kind[kind];
  if (!IsMemCtlPath(st.windowMode)) {
    k.code = k.rate->FindInterval(GetTargetInterval(kind, 1), kRateAtOrAbove);
    if (kind == 0) {
      // The highest rate may have needed the converters' own memory; the rate picked for the
      // window may not, and then the record takes the memory-controller path after all.
      ChooseWindowMode();
      cycle_->SetupMemorySegments();
    }
  }
  if (IsMemCtlPath(st.windowMode)) {
    if (kind == 0) {
      const int32_t top = st.doubleRate ? 49 : 48;
      k.rate->Rebuild(top, k.memMode);
      k.code = k.rate->FindInterval(GetTargetInterval(0, 1), kRateAtOrAbove);
      // The first search ignores granularity. Below the top code the search is repeated with the
      // mode's granularity, which shrinks the headroom and can demand a slower rate.
      // GetGranularity reads the code that the first search has just stored, so the two searches
      // cannot be merged.
      if (k.code < top)
        k.code = k.rate->FindInterval(GetTargetInterval(0, GetGranularity(0, k.memMode)),
                                      kRateAtOrAbove);
    } else {
      k.code = k.rate->FindInterval(GetTargetInterval(kind, k.granularity), kRateAtOrAbove);
    }
  }
  k.interval = IntervalLadderAt(k.code);
}

void cHSWindowTemplate::ComputeRecordLength(int32_t kind) {
  sHSWindowState::sKind& k = st.kind[kind];
  double n;
  if (kind == 0) {
    // The output record's points: in equivalent time finer than the hardware's samples.
    const double interval = k.outInterval > 0 ? k.outInterval : k.interval;
    n = interval > 0 ? st.span / interval + 1 : kMinRecord;
    n = std::floor(std::min(n, static_cast<double>(kMaxRecord)));
  } else {
    // Kind 1 has to last as long as kind 0's record, so kind 0's length must be final by now.
    const double duration = (static_cast<double>(st.kind[0].length) - 1) * st.kind[0].outInterval;
    n = k.outInterval > 0 ? duration / k.outInterval + 1 : kMinRecord;
    n = std::floor(std::min(n, static_cast<double>(kMaxRecord)) + 0.51);
    // Adds a point when rounding left the record short. For a duration of 1000 ns at 3 ns, n is
    // 334 after rounding and spans only 333 * 3 = 999 ns, so it becomes 335. The 1e-12 s allowance
    // stops rounding noise from adding one.
    if ((n - 1) * k.outInterval + 1e-12 < duration) n += 1;
  }
  const int32_t max = cycle_->GetMaxRecordLength(kind, k.granularity, 0);
  if (max > 0) n = std::min(n, static_cast<double>(max));
  // Only a single-segment record with no serial analysis, no math function and modeA 0 is extended
  // here: to the full maximum unless rolling, then at least to the cycle's minimum unless in
  // fixed-record mode.
  if (kind == 0 && !(!st.args.singleSegment || HSNeighbours().SerialAnalysisControl() != 0 ||
                     HSNeighbours().AnyMathFunctionOn() || st.args.modeA != 0)) {
    if (!st.args.rollFlag && max > 0) n = max;
    if (!IsFixedRecordMode()) n = std::max(n, static_cast<double>(cycle_->GetMinRecordLength()));
  }
  k.length = static_cast<uint32_t>(std::max(n, static_cast<double>(kMinRecord)));
}

void cHSWindowTemplate::ComputeSourceTiming() {
  const double offset = IsMemCtlPath(st.windowMode) ? kMemCtlPathOffset : kAdcPathOffset;
  for (int32_t s = 0; s < kWindowSources; ++s) {
    st.timing[s] = sHSSourceTiming{};
    st.timing[s].pathDelay = static_cast<double>(HSNeighbours().PathDelay(s)) - offset;
    st.wr->coarsePeriod[s] = kCoarsePeriod;
  }
  if (!st.doubleRate || !muxing_) return;
  for (int32_t ch = 0; ch < 4; ++ch) {
    if (muxing_->GetChannelMode(ch) != kChannelPaired) continue;
    double& d = st.timing[ch].pathDelay;
    cOstrelChipAccess* adc = ostrel_ ? ostrel_->GetChip(ch) : nullptr;
    if (st.kind[0].code == 55 && (ch == 0 || ch == 2)) d += (adc ? adc->GetTimeStep() : 5e-11) / 2;
    if (st.kind[0].code == 49 && (ch == 1 || ch == 3)) d -= 2.5e-10;
    // The partner takes over the adjusted delay, overwriting what the loops stored for it before.
    // Channels are handled in ascending order, so a partner with a higher number starts from this
    // copied value when its own turn comes.
    const int32_t partner = SwapChannelPair(ch, muxing_->GetMode());
    if (partner >= 0 && partner < kWindowSources) st.timing[partner].pathDelay = d;
  }
}

// Splits each path delay into coarse steps, fine steps and converter steps. On the memory path
// with r = 8 and a 0.5 ns base, a coarse step is 4 ns: 13.72 ns becomes 3 coarse steps (12 ns), 3
// fine steps (1.5 ns) and, at 50 ps, 4 converter steps, with 20 ps left over.
void cHSWindowTemplate::SplitSourceTiming(double r) {
  const bool memPath = IsMemCtlPath(st.windowMode);
  for (int32_t s = 0; s < kWindowSources; ++s) {
    sHSSourceTiming& t = st.timing[s];
    cHSChip* chip = chips_ ? chips_->ChipForSource(s) : nullptr;
    const double base = chip ? GetChipBaseInterval(chip->Kind(), chip->PortMode()) : 5e-10;
    const bool digital = SourceKind(s) == 1;
    double o = memPath || digital ? r * base : IntervalLadderAt(st.kind[0].code);
    if (!(memPath || digital) && st.doubleRate) o *= 2;
    if (!(o > 0)) o = base;
    // Flooring keeps the remainder from going negative, which the truncating casts below depend
    // on: -0.9 ns with a 4 ns step gives a count of -1 and a remainder of 3.1 ns.
    int64_t v = static_cast<int64_t>(std::floor(t.pathDelay / o));
    if (t.pathDelay < 0 && t.pathDelay < v * o) --v;
    t.coarseCount = static_cast<int32_t>(v);
    t.coarseTime = o * v;
    double rest = t.pathDelay - t.coarseTime;
    if (memPath || digital) {
      t.fineCount = static_cast<int32_t>(rest / base);
      t.fineTime = t.fineCount * base;
      rest -= t.fineTime;
    }
    cOstrelChipAccess* adc = ostrel_ ? ostrel_->GetChip(s) : nullptr;
    const double step = adc ? adc->GetTimeStep() : 5e-11;
    const int32_t m = st.kind[0].memMode;
    if (st.doubleRate && (m == 6 || m == 7 || (st.kind[0].code >= 49 && st.kind[0].code <= 54))) {
      const double x = m == 6 || m == 7 ? 2.5e-10 : st.kind[0].interval;
      // Interleaving fixes the converter offset here, whatever remainder is left: sources 0 and 2
      // get none, the others a set shift. 250 ps at 50 ps per step is 5, and the added 0.01 keeps
      // a quotient just under 5 from truncating to 4.
      t.adcCount = s == 0 || s == 2 ? 0 : static_cast<int32_t>(x / step + 0.01);
    } else {
      t.adcCount = static_cast<int32_t>(rest / step);
    }
    t.adcTime = t.adcCount * step;
    // ProgramChip hands adcCount to the converter on this path, so that share leaves the path
    // delay here. The window and placement steps must run after this to see the reduced value.
    if (memPath && (!st.doubleRate || !digital)) t.pathDelay -= t.adcTime;
  }
}

void cHSWindowTemplate::ComputeSourceWindows() {
  const int32_t h = GetTriggerHeadroom(0, st.kind[0].granularity) -
                    cycle_->GetPreTriggerPointsHalf(0, 1) - 1;
  // `p` is the headroom expressed as time, less the margins. When the cycle refines the trigger, a
  // start more than p after -recordTimeOffset is brought back to that point, and a window longer
  // than p that starts before recordTimeOffset gets its end set there. Either change sets
  // preTriggerLimited.
  const double p = h * st.kind[0].outInterval - (2 * st.refinementMargin + 6.4e-8);
  st.wr->preTriggerLimited = 0;
  if (cycle_->AllowsTriggerRefinement(0)) {
    if (st.start > -st.recordTimeOffset && st.start - p > -st.recordTimeOffset) {
      st.start = -st.recordTimeOffset;
      st.wr->preTriggerLimited = 1;
    } else if (st.start < st.recordTimeOffset && st.end - st.start > p) {
      st.end = st.recordTimeOffset;
      st.wr->preTriggerLimited = 1;
    }
  }
  double earliest = DBL_MAX;
  for (int32_t s = 0; s < kWindowSources; ++s) {
    st.srcStart[s] = st.start + st.timing[s].pathDelay;
    st.srcStop[s] = st.end + st.timing[s].pathDelay;
    if (!IsMemCtlPath(st.windowMode)) {
      st.srcStart[s] += st.refinementMargin + kAdcPlaceLead;
      st.srcStop[s] -= st.refinementMargin + kAdcEndPull;
    }
    // On equal ends the lower-numbered source stays selected. SetMasterTimeout later derives its
    // time from this source.
    if (HasSource(s) && st.srcStop[s] < earliest) {
      earliest = st.srcStop[s];
      st.earliestEndSource = s;
    }
  }
}

void cHSWindowTemplate::WriteSourceLengths() {
  if (g_pSignalMgr) g_pSignalMgr->SetLastIndex(0, st.args.windowIndex);
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!HasSource(s)) continue;
    const int32_t k = SourceKind(s);
    // The stored record carries `half` extra points on each side. With a length of 2000 and half =
    // 20, 2040 points are stored, the last index is 2039, and WriteSourceFirstIndices sets the
    // first index to 20.
    const int32_t half = cycle_->GetPreTriggerPointsHalf(k, 0);
    const int32_t length = static_cast<int32_t>(st.kind[k].length) + 2 * half;
    st.wr->recordLength[s] = length;
    if (timing_) timing_->SetLastIndex(s, st.args.windowIndex, length - 1);
  }
}

double cHSWindowTemplate::ReadoutMarginTime(int32_t source) {
  const int32_t k = SourceKind(source);
  return cycle_->GetPreTriggerPointsHalf(k, 0) * st.kind[k].interval;
}

void cHSWindowTemplate::WriteSourceFirstIndices() {
  for (int32_t s = 0; s < kWindowSources; ++s)
    if (HasSource(s) && timing_)
      timing_->SetFirstIndex(s, st.args.windowIndex,
                             cycle_->GetPreTriggerPointsHalf(SourceKind(s), 0));
}

void cHSWindowTemplate::WriteDecimationFactors() {
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!HasSource(s)) continue;
    const int32_t mode = st.kind[SourceKind(s)].memMode;
    // Needs the lengths from WriteSourceLengths. The division is integral: 10005 points pass 5,
    // and fewer than 2001 pass 0.
    st.wr->decimationFactor[s] = GetRollDecimationFactor(mode, st.wr->recordLength[s] / 2001);
  }
}

void cHSWindowTemplate::SetSourceIntervals() {
  for (int32_t s = 0; s < kWindowSources; ++s) {
    const int32_t k = SourceKind(s);
    const bool paired = st.doubleRate && k == 0 && st.kind[0].code >= 49;
    st.wr->paired[s] = paired ? 1 : 0;
    // Two paired converters take alternate points, so each runs at twice the record's interval:
    // 0.25 ns for the pair means 0.5 ns per converter.
    st.wr->hwInterval[s] = paired ? 2 * st.kind[0].interval : st.kind[k].interval;
  }
}

// Brings the converters' muxing into line with the chosen rate and returns 1 only if a setting
// really changed. It can also clear st.doubleRate, so the intervals and margins that depend on
// that flag are computed after this call.
int32_t cHSWindowTemplate::SetOstrelModes() {
  if (!muxing_ || !muxing_->IsPairedActive()) return 0;
  int32_t value = HSNeighbours().MuxingSelection();
  const int32_t m = st.kind[0].memMode;
  if (!muxing_->IsPairedActive() ||
      (IsMemCtlPath(st.windowMode) && st.kind[0].code <= 48 && m != 6 && m != 7)) {
    st.doubleRate = 0;
    value = 0;
  }
  if (!ostrel_) return 0;
  int32_t changed = 0;
  if (value != ostrel_->GetMuxingMode()) {
    ostrel_->SetMuxingMode(value);
    changed = 1;
  }
  const int32_t on = st.kind[0].code == 55 ? 1 : 0;
  if (on != ostrel_->IsMuxingOn()) {
    ostrel_->SetMuxingOn(on);
    changed = 1;
  }
  return changed;
}

void cHSWindowTemplate::SeedChipDither() {
  if (!chips_) return;
  const uint32_t r = static_cast<uint32_t>(std::rand());
  for (int32_t s = 0; s < kWindowSources; ++s) {
    cHSChip* chip = HasSource(s) ? chips_->ChipForSource(s) : nullptr;
    if (!chip) continue;
    // One random value serves every chip in a set-up, so chips that dither get the same seed.
    // Adding 1 keeps that seed distinct from the 0 given to chips that do not.
    uint32_t seed = MemCtlModeRow(chip->GetMode()).ditherEnable ? r + 1 : 0;
    if (chip->Kind() == 1 && chip->PortMode() != 0 && chips_->DataOnPartner(s)) seed = 0;
    if (IsMemCtlPath(st.windowMode)) {
      chip->LoadPrbs(0, seed, -st.timing[s].coarseCount);
    } else {
      chip->LoadPrbs(0, 0, 0);
      chip->LoadPrbs(1, 0, 0);
    }
  }
}

void cHSWindowTemplate::SetMasterTimeout() {
  double t = st.args.rollFlag ? 0.0 : -st.srcStop[st.earliestEndSource];
  if (t < 0) t = 0;
  // The timer counts whole ticks, rounded up: a window ending 1 us before the trigger needs 7.8125
  // ticks, so 8 are counted and recordTime is 1.024 us. A rolling record, or a window that ends
  // after the trigger, gets 0.
  const double ticks = t <= kTimerTick * kTimerMaxTicks ? std::ceil(t / kTimerTick) : kTimerMaxTicks;
  if (chips_)
    if (cHSChip* master = chips_->Chip(chips_->Master())) master->SetTimeout(t);
  st.wr->recordTime = ticks * kTimerTick;
}

// Marks every converter as still owed mode 1. ProgramChip clears the mark for each converter it
// sets up itself, and SendDeferredConverterModes then serves the remaining ones, so it has to run
// after the chip loop.
void cHSWindowTemplate::DeferConverterMode1() {
  for (bool& d : converterMode1Deferred_) d = true;
}

void cHSWindowTemplate::SendDeferredConverterModes() {
  for (int32_t s = 0; s < kConverters; ++s) {
    const bool mode1 = converterMode1Deferred_[s];
    converterMode1Deferred_[s] = false;
    cOstrelChipAccess* adc = ostrel_ ? ostrel_->GetChip(s) : nullptr;
    if (!adc) continue;
    if (mode1) adc->SetSampleMode(1, 0);
    // Every window set-up leaves each converter holding its control chains' images, whichever
    // path it takes, as the mode switch that went out at every set-up did.
    adc->WriteControlChainChanges();
  }
}

void cHSWindowTemplate::ProgramChip(int32_t slot) {
  cHSChip* chip = chips_ ? chips_->Chip(slot) : nullptr;
  if (!chip) return;
  // Slots beyond the last source share that source's timing and converter.
  const int32_t s = std::min(slot, kWindowSources - 1);
  cOstrelChipAccess* adc = ostrel_ ? ostrel_->GetChip(s) : nullptr;
  const double r = st.decimationRatio;
  if (IsMemCtlPath(st.windowMode)) {
    if (adc) {
      if (s < kConverters) converterMode1Deferred_[s] = false;
      adc->SetSampleMode(st.timing[s].adcCount, 0);
      // A mode that changed has just sent these chains; the same images again would only
      // restart the converters' clocks.
      adc->WriteControlChainChanges();
      adc->WriteField(37, 1);
      adc->WriteReadoutChain();
    }
    if (chip->PortMode() != 0) chip->SetPortMode(0);
    chip->SetInputSelect(0);
    const int32_t m = st.kind[0].memMode;
    chip->SetMode(m);
    if (m == 0 || m == 8 || m == 11) chip->SetDecimationInterval(MemCtlModeRow(m).minRatio);
    chip->SetDecimationInterval(static_cast<int32_t>(r));
    chip->SetFineDelay(0, st.timing[s].fineCount);
    chip->SetFineDelay(1, st.timing[s].fineCount);
    const double unit = chip->CounterUnit() / chip->ClockFrequency();
    // The post-trigger delay: the chip writes on until the source's window has ended and the
    // read-out's margin after it (a delay to its start would end every record there). Without
    // the margin the last points read out were the memory's older contents.
    chip->WriteTriggerDelayCounter(TriggerDelayCount(st.srcStop[s] + ReadoutMarginTime(s), unit));
  } else {
    int32_t field38 = 0;
    uint64_t count = 0;
    if (adc) {
      if (s < kConverters) converterMode1Deferred_[s] = false;
      adc->SetDecimation(st.wr->hwInterval[s], st.timing[s].adcCount);
      // The converter reads out from the window's start to its stop after the window's end, with
      // the room PlaceSource keeps before the stop (6 ns and the refinement margin) on either
      // side: its latest end is then the window's end. (The source's start and end times come
      // pulled inward, which would end the placed window some 64 ns early.)
      const double room = kAdcPlaceLead + st.refinementMargin;
      const double pd = st.timing[s].pathDelay;
      adc->SetTriggerPosition(st.start + pd - room - kAdcSampleClockLag);
      for (int32_t f : {33, 34, 37}) adc->WriteField(f, 0);
      cOstrelChipAccess* partner =
          st.doubleRate && s != 0 && s != 2 && muxing_
              ? ostrel_->GetChip(SwapChannelPair(s, muxing_->GetMode()))
              : nullptr;
      // The stop in either case; at double rate the odd converter reads out as its partner.
      adc->SetEndTime(st.end + pd + room);
      if (partner) adc->WriteField(39, partner->ReadField(39));
      // Field 38 follows from field 39, so it can be written only after the end time and the
      // partner's copy are in place. Its value is read back for the counter below, and
      // GetSourceRecordPoints later turns it into a point count.
      adc->WriteField(38, adc->ReadField(39) + 1);
      adc->WriteReadoutChain();
      field38 = adc->ReadField(38);
      count = adc->GetTriggerCount();
    }
    if (chip->PortMode() != 2) {
      chip->SetPortMode(0);
      chip->SetPortMode(2);
    }
    chip->SetInputSelect(1);
    chip->SetMode(1);
    chip->SetDecimationInterval(static_cast<int32_t>(r));
    // The mask keeps the fine delay within 0 to 63, even when the unsigned subtraction wraps:
    // count 5 gives -4, stored as 60. For count 100 and field 38 = 10, the fine delay is 376 & 63
    // = 56 and the counter is 102 / 16 + 50 + 2 = 58.
    const int32_t fine = static_cast<int32_t>((4 * count - 24) & 0x3F);
    chip->SetFineDelay(0, fine);
    chip->SetFineDelay(1, fine);
    const uint64_t c = (count + 2) / 16 + 5 * static_cast<uint64_t>(field38) + 2;
    chip->WriteTriggerDelayCounter(std::min(c, kHsWindowTemplateCounterMax));
  }
  chip->SetRollEnable(st.args.rollFlag);
}

// Fits the window into the range the source's memory can hold. `latest` comes from the time the
// hardware was programmed with, so ProgramChip must have run for this source's chip or converter;
// `earliest` lies one headroom before it.
void cHSWindowTemplate::PlaceSource(int32_t source) {
  const int32_t k = SourceKind(source);
  const int32_t h = GetTriggerHeadroom(k, st.kind[k].granularity);
  const double dt = st.kind[k].interval;
  const double pd = st.timing[source].pathDelay;
  double latest, earliest;
  if (IsMemCtlPath(st.windowMode)) {
    cHSChip* chip = chips_ ? chips_->ChipForSource(source) : nullptr;
    const int32_t which = chips_ && chips_->DataOnPartner(source) ? 1 : 0;
    latest = (chip ? chip->GetProgrammedTime(which) : 0.0) - pd - ReadoutMarginTime(source);
    earliest = latest - h * dt;
  } else {
    cOstrelChipAccess* adc = ostrel_ ? ostrel_->GetChip(source) : nullptr;
    latest = (adc ? adc->GetTriggerTime() : 0.0) - pd - kAdcPlaceLead - st.refinementMargin;
    earliest = latest - h * dt + kAdcPlaceLead + kAdcEndPull + 2 * st.refinementMargin;
  }
  double delay, end;
  if (st.args.alignment == kAlignStart) {
    // Keeps the requested start where possible and otherwise slides the window into range. With a
    // range of -50 to 50, a span of 20 and a start of 40, the window becomes 30 to 50.
    delay = std::min(std::max(st.start, earliest), latest - st.span);
    end = std::max(earliest, delay) + st.span;
  } else if (st.args.alignment == kAlignEnd) {
    end = std::max(std::min(latest, st.end), earliest + st.span);
    delay = std::min(end, latest) - st.span;
  } else {
    const double c = (st.start + st.end) / 2;
    delay = earliest > c - st.span / 2 ? earliest : std::min(c - st.span / 2, latest - st.span);
    end = std::max(earliest, delay) + st.span;
  }
  // A span longer than the range is shortened, not pushed outside it: with a range of 45 to 50 and
  // a span of 20, start alignment yields 30 and 65 at first, and this leaves 45 to 50.
  st.srcDelay[source] = std::max(delay, earliest);
  st.srcEnd[source] = std::min(end, latest);
  st.wr->delay[source] = cycle_->WriteSourceDelay(source);
  st.wr->timeOffset[source] = pd;
}

// The converter path reports 80 points for each unit of field 38, doubled for a kind 0 source at
// double rate. The memory path counts the points over the placed window, rounding up (10.2 ns at 1
// ns gives 12), and limits them to the headroom.
int32_t cHSWindowTemplate::GetSourceRecordPoints(int32_t source) {
  const int32_t k = SourceKind(source);
  if (!IsMemCtlPath(st.windowMode)) {
    cOstrelChipAccess* adc = ostrel_ ? ostrel_->GetChip(source) : nullptr;
    const int32_t n = 80 * (adc ? adc->ReadField(38) : 0);
    return k == 0 && st.doubleRate ? 2 * n : n;
  }
  const double dt = st.kind[k].interval;
  const double n = dt > 0 ? std::ceil((st.srcEnd[source] - st.srcDelay[source]) / dt + 1) : 0;
  const int32_t h = GetTriggerHeadroom(k, st.kind[k].granularity);
  return static_cast<int32_t>(std::clamp(n, 0.0, static_cast<double>(h)));
}

namespace {
// Larger segments mean fewer of them: a write or read segment the chip held under the old size
// can lie past the last one, where the chip neither writes nor reads a record. Such a pointer
// starts again at the first segment.
void KeepSegmentPointersInside(cHSChip& chip) {
  const int32_t count = std::max(chip.SegmentCount(), 1);
  if (chip.CurrentSegment() >= count) chip.SetWriteSegment(0);
  if (chip.ReadSegment() >= count) chip.SetReadSegment(0);
}
}  // namespace

void cHSWindowTemplate::ProgramSegmentSizes() {
  if (!chips_) return;
  for (int32_t slot = 0; slot < cHSChipSet::kSlots; ++slot) {
    cHSChip* chip = chips_->Chip(slot);
    if (!chip) continue;
    const int32_t k = slot >= 4 ? 1 : 0;
    const int32_t bits = chip->MemoryAddressBits();
    const int32_t less = chip->Kind() == 2 ? 1 : 0;
    if (st.kind[k].segments < 2) {
      chip->SetSegmentSize(std::max(15, bits) - 10 - less);
    } else {
      // Room is needed for the record plus the largest point count among the sources, which
      // Compute has just gathered in maxPoints. 50000 + 20000 points at granularity 1 need 2^17,
      // so the size written is 17 - 10 = 7, or 6 on a kind 2 chip. The exponent is never below 15.
      uint64_t points = st.kind[k].length +
                        static_cast<uint64_t>(std::max(st.kind[k].maxPoints, 0)) * st.kind[k].granularity;
      if (k == 0 && st.doubleRate) points /= 2;
      int32_t log2 = 0;
      while (log2 < 63 && (uint64_t{1} << log2) < points) ++log2;
      chip->SetSegmentSize(std::clamp(log2, 15, std::max(15, bits)) - 10 - less);
    }
    KeepSegmentPointersInside(*chip);
  }
}

int32_t cHSWindowTemplate::Compute(int32_t samplingMode, const sHSComputeArgs& args) {
  const int32_t index = args.windowIndex == 1 ? 1 : 0;
  st.wr = &records_[index];
  SelectCycle(samplingMode);
  // Window 1 only reports timing through its own record. It returns before st.args is replaced or
  // any hardware is touched.
  if (index == 1) {
    CommitAndReportTiming();
    return 0;
  }
  st.args = args;
  const intptr_t words[14] = {args.windowIndex, args.unused,  args.rollFlag, args.singleSegment,
                              args.autoLength,  args.autoRate, args.rateLocked, args.alignment,
                              args.modeA,       args.procMode, 0, 0, 0, args.last};
  SetOutputs(words);
  st.entryPoints = GetEntryPointCount();
  if (st.entryPoints <= 1) st.entryPoints = 1000;
  ComputeRequestedWindow();
  st.doubleRate = muxing_ && muxing_->IsPairedActive() ? 1 : 0;
  // The rates follow the pairing: a paired channel reaches the pair's rate (the double-rate
  // flag moves the highest code up one), an unpaired one loses it again.
  if (st.kind[0].rate) st.kind[0].rate->SetDoubleRateMode(st.doubleRate);
  cycle_->SelectRateTable();
  SelectKind0Rate();
  ChooseWindowMode();
  cycle_->SetupMemorySegments();
  // This length is provisional. SelectRate needs it to weigh the interval against the span, and
  // ComputeRecordLength may replace it once the interval is final.
  st.kind[0].length = std::clamp(ComputeRecordLengthRequest(), kMinRecord, kMaxRecord);
  if (args.autoRate && !args.rateLocked) {
    SelectRate(0);
    cycle_->StoreRate();
  }
  const int32_t m0 = st.kind[0].memMode;
  // On the memory path double rate survives only from code 49 up or in modes 6 and 7. The
  // granularity and ratio below depend on the result.
  st.doubleRate = st.doubleRate && (!IsMemCtlPath(st.windowMode) || st.kind[0].code >= 49 ||
                                    m0 == 6 || m0 == 7);
  if (st.kind[0].code >= (st.doubleRate ? 49 : 48)) st.kind[0].memMode = 1;
  st.kind[0].granularity = MemCtlGranularity(st.kind[0].memMode);
  if (st.doubleRate && st.kind[0].code < 49 && !IsUnpackedMemCtlMode(st.kind[0].memMode))
    st.kind[0].granularity *= 2;
  // Expresses the interval in periods of the 2 GSa/s base rate: 5 ns gives 10. At code 49 the
  // factor 2 turns a 0.25 ns pair interval into 1. An interval too short for a ratio of 1 falls
  // back to 8, as in GetDecimationRatio.
  double r = std::round(st.kind[0].interval * 2e9 * (st.doubleRate && st.kind[0].code == 49 ? 2 : 1));
  if (r < 0.999) r = 8;
  st.decimationRatio = r;
  cycle_->ClampRecordLength();
  cycle_->StoreSampleInterval(0);
  cycle_->AdjustTimeWindow(false);
  cycle_->WriteReferenceCounts(0);
  if (args.autoLength) ComputeRecordLength(0);
  if (args.recordLength) *args.recordLength = st.kind[0].length;
  const int32_t changed = SetOstrelModes();
  SetSourceIntervals();
  st.recordTimeOffset = cycle_->GetPreTriggerPointsHalf(0, cycle_->IsFastTimebase(0) ? 1 : 0) *
                        st.kind[0].interval;
  // Doubling the sample count at double rate keeps the margin's duration: 80 samples at 0.5 ns and
  // 160 at 0.25 ns are both 40 ns. Window computation, converter set-up and placement all use this
  // one value, so it must be set before them.
  st.refinementMargin =
      cycle_->AllowsTriggerRefinement(0) ? (st.doubleRate ? 160 : 80) * st.kind[0].interval : 0;
  cycle_->FinishTimeWindow();
  cycle_->WriteSourceIntervals();
  ComputeSourceTiming();
  SplitSourceTiming(r);
  ComputeSourceWindows();
  WriteSourceLengths();
  for (int32_t slot = 0; slot < cHSChipSet::kSlots; ++slot) ProgramChip(slot);
  SendDeferredConverterModes();
  SeedChipDither();
  SetMasterTimeout();
  WriteSourceFirstIndices();
  cycle_->MarkRecordSignals();
  cycle_->SetLoopKind();
  cycle_->ProgramChipDecimation();
  st.wr->rollFlag = args.rollFlag;
  if (args.rollFlag) WriteDecimationFactors();
  st.wr->windowMode = st.windowMode;
  double earliestStart = DBL_MAX, latestEnd = -DBL_MAX;
  // Cleared so that the loop gathers this set-up's largest counts, which ProgramSegmentSizes then
  // reads.
  st.kind[0].maxPoints = st.kind[1].maxPoints = 0;
  for (int32_t s = 0; s < kWindowSources; ++s) {
    if (!HasSource(s)) continue;
    PlaceSource(s);
    earliestStart = std::min(earliestStart, st.srcDelay[s] + st.recordTimeOffset);
    latestEnd = std::max(latestEnd, st.srcEnd[s] - st.recordTimeOffset);
    const int32_t points = GetSourceRecordPoints(s);
    st.wr->recordPoints[s] = points;
    sHSWindowState::sKind& k = st.kind[SourceKind(s)];
    k.maxPoints = std::max(k.maxPoints, points);
  }
  ProgramSegmentSizes();
  // With no source present the two limits keep their initial values, the test fails and the
  // earlier window timing stays. Otherwise the reported window reaches from the earliest source
  // start to the latest source end, each moved inward by recordTimeOffset.
  if (earliestStart <= latestEnd)
    SetWindowTiming(st.args.windowIndex, latestEnd - earliestStart, earliestStart);
  start_ = st.start;
  end_ = st.end;
  if (args.maxLength)
    *args.maxLength = cycle_->GetMaxRecordLength(0, st.kind[0].granularity, args.autoRate);
  return changed;
}

// Translates a request for Compute and returns whether the converter muxing changed. A missing or
// non-positive depth starts as 16 points. For window 0 the depth is overwritten with the length
// actually chosen; for window 1 Compute returns early, so the starting length comes back.
bool cHSWindowTemplate::Configure(int32_t& window, const sWindowRequest& request, int32_t* depth,
                                  float* rate, int32_t* maxDepth, int32_t) {
  sHSComputeArgs a;
  a.windowIndex = window == 1 ? 1 : 0;
  a.rollFlag = request.rollMode;
  a.singleSegment = request.deepStop;
  a.autoLength = request.depthMode == 1 ? 1 : 0;
  a.autoRate = request.automatic;
  a.alignment = request.reference == 0 ? kAlignStart : request.reference == 2 ? kAlignEnd : 1;
  a.procMode = request.averagingMode;
  uint32_t length = depth && *depth > 0 ? static_cast<uint32_t>(*depth) : kMinRecord;
  a.recordLength = &length;
  a.rate = rate;
  a.maxLength = maxDepth;
  const int32_t changed = Compute(request.samplingMode, a);
  if (depth) *depth = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
  return changed != 0;
}
