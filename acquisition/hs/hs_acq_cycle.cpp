/*
 * Computes one acquisition window twice over, once for real time and once for equivalent time, on
 * state both share in the template's st. Kind 0 and kind 1 each carry a rate code, memory mode,
 * length and interval there, and the results go to the record st.wr, the Timing object and the
 * signal manager. The steps feed each other: the rate table and length come before the sample
 * interval, the output interval before the source intervals and the time window, and in equivalent
 * time the source intervals before the source delays.
 */
#include "acquisition/hs/hs_acq_cycle.h"

#include <algorithm>
#include <cmath>

#include "acquisition/acq_hw_vars.h"
#include "acquisition/hs/hs_chip.h"
#include "acquisition/hs/hs_neighbours.h"
#include "acquisition/hs/hs_smpl_rate.h"
#include "acquisition/hs/hs_window_template.h"
#include "acquisition/muxing_config.h"
#include "core/number_format.h"
#include "core/options.h"
#include "hardware/chips/ostrel_access.h"
#include "hardware/memctl/memctl_mode_table.h"
#include "signals/acq_record_words.h"
#include "signals/sample_rate_ladder.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// Serves both as the fallback when no depth is known and as the cap on kind 0's real-time record.
constexpr int32_t kMaxRtRecord = 32800000;
constexpr int32_t kRtMemoryLimit = 40000000;
constexpr int32_t kModeAMemoryLimit = 0x10000;
// Floor in seconds (0.5 ps) for the equivalent-time point spacing; it also keeps the divisors
// built from a zero span above zero.
constexpr double kMinEtInterval = 5e-13;
constexpr int32_t kPreTriggerPoints = 270;
constexpr uint8_t kDitherAmount = 8;
constexpr uint32_t kRecordChangeBit = 32;
// The record status bits a cycle sets or clears.
constexpr uint32_t kStatusStale = 0x8, kStatusFresh = 0x10, kStatusRealTime = 0x400,
                   kStatusAnalog = 0x800;

bool MathOrSerial() {
  return HSNeighbours().AnyMathFunctionOn() || HSNeighbours().SerialAnalysisControl() != 0;
}

// Every Ostrel converter to sample mode 1 (sent once the chips are programmed).
void OstrelSampleMode1(cHSWindowTemplate* t) { t->DeferConverterMode1(); }

// Slots 0-3 take kind 0's segment word and slots 4 and up take kind 1's, so both segWord values
// must be set before this runs. Slots without a chip keep their old word.
void SetChipSegmentWords(cHSWindowTemplate* t) {
  sHSWindowState& s = t->st;
  for (int32_t slot = 0; slot < cHSChipSet::kSlots; ++slot)
    if (t->Chips() && t->Chips()->Chip(slot))
      s.wr->segmentWord[slot] = s.kind[slot >= 4 ? 1 : 0].segWord;
  s.wr->segmentCounter[0] = s.wr->segmentCounter[1] = 0;
}

// The amount is 8 unless the divided rule applies in memory mode 5 with modeA 1. A granularity of
// 4 then gives 8 / 4 = 2, and one above 8 gives 0 by integer division. The lower bound of 1
// prevents a division by zero.
uint8_t DitherAmount(const cHSChip& chip, int32_t memMode, int32_t modeA, bool dividedRule) {
  if (g_CmdSwitches.noVertDither) return 0;
  if (dividedRule && memMode == 5 && modeA == 1) {
    const int32_t divisor = std::max(1, static_cast<int32_t>(MemCtlModeRow(chip.GetMode()).granularity));
    return static_cast<uint8_t>(kDitherAmount / divisor);
  }
  return kDitherAmount;
}

// Both parameters receive the same decade exponent, so the two counts cannot differ.
void WriteRefCounts(const sHSWindowState& s, double value) {
  if (!g_pSignalMgr) return;
  const int32_t e = GetDecadeExponent(value);
  g_pSignalMgr->SetRefIntParam1(e, s.args.windowIndex);
  g_pSignalMgr->SetRefIntParam2(e, s.args.windowIndex);
}

}  // namespace

void MarkAcquiredSignals(uint32_t sources, int32_t window, bool realTime, int32_t etAnalogKind) {
  // Ids 0-3 and those above 39 count as analog, 4-39 as digital. Status words change even without
  // a signal manager; only the kind and the change bits need one.
  for (int32_t id = 0; id < kWindowSources; ++id) {
    if (!(sources >> id & 1)) continue;
    const bool analog = id <= 3 || id > 39;
    uint32_t& w = AcqRecordWords(id).statusWord;
    int32_t kind;
    if (realTime) {
      w = (w | kStatusRealTime | kStatusFresh) & ~kStatusStale;
      w = analog ? (w | kStatusAnalog) : (w & ~kStatusAnalog);
      kind = analog ? 0 : 2;
    } else {
      w &= ~(kStatusRealTime | kStatusAnalog | kStatusFresh);
      kind = analog ? etAnalogKind : 3;
    }
    // The kind goes with the incoming record, from which the signal takes it when it accepts the
    // record (set in the window's own context it was overwritten there: an equivalent-time
    // record read as real time, and its samples' time fractions were never added).
    if (cScopeSignal* sig = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr)
      sig->SetKind(kind, kContextIncomingCurrent);
  }
  if (g_pSignalMgr) g_pSignalMgr->SetChangeBits(kRecordChangeBit, window);
}

namespace {

void MarkSignals(cHSWindowTemplate* t, bool realTime) {
  const sHSWindowState& s = t->st;
  // Analog sources get equivalent-time kind 1 when modeA is 0 and kind 0 otherwise; real time
  // ignores this argument.
  MarkAcquiredSignals(t->AcqSources(), s.args.windowIndex, realTime, s.args.modeA == 0 ? 1 : 0);
}

}  // namespace

// ---- real time

void cHSRTAcqCycle::SelectRateTable() {
  sHSWindowState& s = t_->st;
  const int32_t m = s.args.procMode == 1 ? 7 : s.args.procMode == 2 ? 5 : 1;
  const uint32_t asked = s.args.recordLength ? *s.args.recordLength : 0;
  const int32_t current = t_->Muxing() ? t_->Muxing()->GetCurrentRate() : 0;
  int32_t code = kPickMaxRateCode;
  // The fixed code 48 or 49 replaces the maximum-rate pick only with automatic rate, a set length
  // and no rate lock. A null recordLength makes asked 0, so the comparison fails and the maximum
  // is picked.
  if (s.args.autoRate && !s.args.autoLength && !s.args.rateLocked && current >= 0 &&
      static_cast<uint32_t>(current) < asked)
    code = g_DoubleRateFlag ? 49 : 48;
  s.kind[0].rate->Rebuild(code, m);
  s.kind[0].memMode = m;
}

void cHSRTAcqCycle::SetupMemorySegments() {
  sHSWindowState& s = t_->st;
  const bool k1Two = !s.args.singleSegment && !s.args.rollFlag;
  s.kind[1].segments = k1Two ? 2 : 1;
  s.kind[1].segWord = k1Two ? -1 : 1;
  // Two segments go with word -1, one segment with word 1. Unlike kind 1, kind 0 can keep two
  // segments under singleSegment when the window is not on the memory-controller path, but modeA 1
  // or roll forces one. The words are copied to the chips last because they are decided here.
  const bool k0Two = (!s.args.singleSegment || !IsMemCtlPath(s.windowMode)) && s.args.modeA != 1 &&
                     !s.args.rollFlag;
  s.kind[0].segments = k0Two ? 2 : 1;
  s.kind[0].segWord = k0Two ? -1 : 1;
  OstrelSampleMode1(t_);
  SetChipSegmentWords(t_);
}

// For kind 0 the depth is divided by the divisor, halved when muxed without full depth in modeA 0,
// then capped. Without a muxing configuration and with divisor 4 the result is 32800000 / 4 =
// 8200000.
int32_t cHSRTAcqCycle::GetMaxRecordLength(int32_t kind, int32_t divisor, int32_t flag) {
  sHSWindowState& s = t_->st;
  divisor = std::max(divisor, 1);
  int64_t n;
  if (kind == 0) {
    cMuxingConfig* m = t_->Muxing();
    n = m ? m->GetMaxRecordDepth(s.args.singleSegment, s.args.modeA, s.kind[0].code,
                                 flag && !s.args.rateLocked)
          : kMaxRtRecord;
    if (n <= 0) n = kMaxRtRecord;
    n /= divisor;
    const bool fullDepth = t_->HwVars() && t_->HwVars()->IsMuxedFullDepth(0);
    if (m && m->IsMuxed() && !fullDepth && s.args.modeA == 0) n /= 2;
    n = std::min<int64_t>(n, kMaxRtRecord);
  } else {
    n = (t_->HwVars() ? t_->HwVars()->GetDigitalWindowDepth(kind, s.args.modeA,
                                                           IsMemCtlPath(s.windowMode))
                      : kMaxRtRecord) /
        divisor;
  }
  if (s.args.rollFlag) {
    // With divisor 1, roll allows 524288 / 2 = 262144 points, serial analysis alone 131072 / 2 =
    // 65536, and any math function halves that again to 32768.
    int64_t roll = (MathOrSerial() ? 0x20000 : 0x80000) / divisor / 2;
    if (HSNeighbours().AnyMathFunctionOn()) roll /= 2;
    n = std::min(n, roll);
  }
  return static_cast<int32_t>(std::max<int64_t>(n, 0));
}

int32_t cHSRTAcqCycle::GetMinRecordLength() { return t_->st.args.modeA == 1 ? 1000 : 10000; }

void cHSRTAcqCycle::StoreRate() {
  if (t_->st.args.rate) *t_->st.args.rate = RateLadderAt(t_->st.kind[0].code);
}

void cHSRTAcqCycle::ClampRecordLength() {
  sHSWindowState& s = t_->st;
  // The limit never drops below 16, so a maximum of 0 cannot clamp the length to 0. A length
  // already under the limit is left alone.
  const int32_t max = GetMaxRecordLength(0, s.kind[0].granularity, 0);
  s.kind[0].length = std::min<uint32_t>(s.kind[0].length, static_cast<uint32_t>(std::max(max, 16)));
}

int32_t cHSRTAcqCycle::GetMemoryLimit() {
  const sHSWindowState& s = t_->st;
  int32_t limit = MathOrSerial() ? (s.args.rollFlag ? 0x20000 : 0x100000)
                                 : (s.args.rollFlag ? 0x80000 : kRtMemoryLimit);
  // Each limit chosen above exceeds 65536, so modeA 1 always ends at 65536, rolling or not.
  if (s.args.modeA == 1) limit = std::min(limit, kModeAMemoryLimit);
  return limit;
}

void cHSRTAcqCycle::StoreSampleInterval(int32_t kind) {
  // Real time outputs every sample, so no step is derived. The source intervals, delays and window
  // arithmetic read outInterval and need this done first.
  t_->st.kind[kind].outInterval = t_->st.kind[kind].interval;
}

void cHSRTAcqCycle::WriteSourceIntervals() {
  sHSWindowState& s = t_->st;
  for (int32_t src = 0; src < kWindowSources; ++src) {
    if (!t_->HasSource(src)) continue;
    const double v = s.kind[SourceKind(src)].outInterval;
    s.wr->outputInterval[src] = v;
    if (t_->Timing()) t_->Timing()->SetInterval(src, s.args.windowIndex, v);
  }
}

double cHSRTAcqCycle::WriteSourceDelay(int32_t source) {
  sHSWindowState& s = t_->st;
  const int32_t k = SourceKind(source);
  double d = s.srcDelay[source];
  // On the fast timebase the delay grows by 3 - 1/32 = 2.96875 output intervals, which is 593.75
  // ps at 200 ps. Kind 1 is never fast and keeps its plain delay.
  if (IsFastTimebase(k)) d += 3 * s.kind[k].outInterval - s.kind[k].outInterval / 32;
  if (t_->Timing()) t_->Timing()->SetTime2(source, s.args.windowIndex, d);
  return d;
}

void cHSRTAcqCycle::AdjustTimeWindow(bool flag) {
  if (flag) return;
  sHSWindowState& s = t_->st;
  // One output interval is added at each end, so the span must grow by two to stay equal to end
  // minus start.
  s.start -= s.kind[0].outInterval;
  s.end += s.kind[0].outInterval;
  s.span += 2 * s.kind[0].outInterval;
}

void cHSRTAcqCycle::FinishTimeWindow() {
  sHSWindowState& s = t_->st;
  const int32_t h = t_->GetTriggerHeadroom(0, s.kind[0].granularity);
  const double dt = s.kind[0].outInterval;
  double span = dt * (static_cast<double>(s.kind[0].length) - 1);
  // The span may not exceed what the trigger headroom leaves. With dt 1 ns, h 1271 and no
  // refinement margin the cap is 1000 ns - 64 ns = 936 ns, so a record of 1001 points loses 64 ns
  // of its 1000 ns span. A negative cap ends as a span of 0.
  const double cap = (h - 271) * dt - (2 * s.refinementMargin + 6.4e-8);
  if (span > cap) span = cap;
  s.span = std::max(span, 0.0);
  t_->ComputeTimeWindow();
  s.start -= s.recordTimeOffset;
  s.end += s.recordTimeOffset;
  // The span is taken again from the widened ends, so it includes recordTimeOffset on both sides.
  s.span = s.end - s.start;
}

void cHSRTAcqCycle::WriteReferenceCounts(int32_t kind) {
  WriteRefCounts(t_->st, t_->st.kind[kind & 1].outInterval * 0.001);
}

void cHSRTAcqCycle::MarkRecordSignals() { MarkSignals(t_, true); }

void cHSRTAcqCycle::SetLoopKind() { t_->st.wr->loopKind = 1; }

void cHSRTAcqCycle::SetupKind1() {
  sHSWindowState& s = t_->st;
  // Kind 1 runs at its table's highest rate and at full length whatever kind 0 uses. The code
  // comes first because the interval and memory mode follow from it, and the granularity follows
  // from the memory mode.
  s.kind[1].code = s.kind[1].rate->MaxIndex();
  s.kind[1].length = static_cast<uint32_t>(std::max(GetMaxRecordLength(1, 1, 0), 16));
  s.kind[1].interval = IntervalLadderAt(s.kind[1].code);
  s.kind[1].memMode = s.kind[1].code >= (g_DoubleRateFlag ? 49 : 48) ? 9 : s.kind[1].memMode;
  s.kind[1].granularity = MemCtlGranularity(s.kind[1].memMode);
  s.kind[1].outInterval = s.kind[1].interval;
  t_->ComputeRecordLength(1);
}

int32_t cHSRTAcqCycle::GetPreTriggerPoints(int32_t kind, int32_t a, int32_t b) {
  if (kind == 1) return 0;
  // The full run of 270 loses 2 points when a is 0 and 6 when b is 0, so both at 0 leave 262.
  return kPreTriggerPoints - (a == 0 ? 2 : 0) - (b == 0 ? 6 : 0);
}

int32_t cHSRTAcqCycle::GetPreTriggerPointsHalf(int32_t kind, int32_t b) {
  if (kind == 1) return 0;
  // Half of the full pre-trigger run (the read-out's own two points included): 135 with b set.
  return (GetPreTriggerPoints(kind, 1, b) + 1) / 2;
}

void cHSRTAcqCycle::ProgramChipDecimation() {
  sHSWindowState& s = t_->st;
  if (!t_->Chips()) return;
  for (int32_t slot = 0; slot < cHSChipSet::kSlots; ++slot) {
    cHSChip* chip = t_->Chips()->Chip(slot);
    if (!chip) continue;
    sDecimationEntry& e = s.wr->decimation[slot];
    if (chip->Kind() == 3) {
      // Only the enable word is cleared for a chip of kind 3; its mode and interval keep their
      // earlier values.
      e.enabled = 0;
    } else if (s.args.modeA == 1) {
      e.enabled = 1;
      e.mode = 0;
      e.interval = 1;
    } else {
      e.enabled = 0;
      e.mode = s.args.procMode;
    }
    e.processingMode = s.args.procMode;
    e.ditherAmount = DitherAmount(*chip, s.kind[0].memMode, s.args.modeA, true);
    e.averagingEnable = IsFastTimebase(0) ? 1 : 0;
  }
}

bool cHSRTAcqCycle::IsFastTimebase(int32_t flag) {
  if (flag) return false;
  // The bound sits slightly above 200 ps so that rounding cannot exclude a 200 ps interval.
  return t_->st.args.modeA == 1 && t_->st.kind[0].interval <= 2.01e-10;
}

bool cHSRTAcqCycle::AllowsTriggerRefinement(int32_t kind) {
  const sHSWindowState& s = t_->st;
  if (kind == 1) return false;
  const int32_t model = HSNeighbours().ModelId();
  // The strict bounds admit 100 ps on models 23 and 24, while other models need 50 ps or less on a
  // 50/100 ps ladder.
  const double limit = model == 23 || model == 24 ? 1.01e-10 : 5.1e-11;
  if (!(s.kind[0].interval < limit)) return false;
  const int32_t trig = HSNeighbours().TriggerSourceChannel();
  if (!HSNeighbours().IsEdgeTrigger() || trig < 0 || trig > 3) return false;
  cMuxingConfig* m = t_->Muxing();
  if (!m || !m->IsPairedActive()) return true;
  // With paired channels, refinement is refused if an acquired paired source has the trigger
  // channel as its swap partner.
  for (int32_t src = 0; src < 4; ++src)
    if (t_->HasSource(src) && m->GetChannelMode(src) == kChannelPaired &&
        SwapChannelPair(src, m->GetMode()) == trig)
      return false;
  return true;
}

bool cHSRTAcqCycle::NeedsInterpolation(int32_t kind) {
  if (kind == 1 || g_CmdSwitches.noFilterCorrection) return false;
  return HSNeighbours().MinSampleInterval() > t_->st.kind[kind].interval;
}

// ---- equivalent time

void cHSETAcqCycle::SelectRateTable() {
  t_->st.kind[0].rate->Rebuild(g_CmdSwitches.et2GSa ? 48 : kPickMaxRateCode, 1);
  t_->st.kind[0].memMode = 1;
}

void cHSETAcqCycle::SetupMemorySegments() {
  sHSWindowState& s = t_->st;
  for (auto& k : s.kind) {
    k.segments = 1;
    k.segWord = 1;
  }
  OstrelSampleMode1(t_);
  SetChipSegmentWords(t_);
}

int32_t cHSETAcqCycle::GetMaxRecordLength(int32_t, int32_t, int32_t) {
  return t_->HwVars() ? t_->HwVars()->GetEtWindowDepth() : 0x8000;
}

void cHSETAcqCycle::ClampRecordLength() {
  sHSWindowState& s = t_->st;
  if (s.args.autoLength && t_->IsFixedRecordMode()) {
    const double k = std::max(t_->GetEntryPointCount(), 1);
    const double span = s.span;
    // Aims at up to about 200 points for each entry point, none closer than 0.5 ps. With k 4 and a
    // span of 101 ps, 101 / 800 is raised to 0.5 ps, d becomes 2 ps, floor(50.5) is 50 and the
    // length 200. The length is at least k, even for a zero span.
    const double d = std::max(span / (200 * k), kMinEtInterval) * k;
    s.kind[0].length = static_cast<uint32_t>(std::max(k, k * std::floor(span / d)));
    // Clearing the flag matters later: StoreSampleInterval then keeps the step fraction and
    // AdjustTimeWindow recomputes the span, so this must run before both.
    s.args.autoLength = 0;
  }
  const int32_t max = GetMaxRecordLength(0, s.kind[0].granularity, 0);
  s.kind[0].length = std::min<uint32_t>(s.kind[0].length, static_cast<uint32_t>(std::max(max, 16)));
}

void cHSETAcqCycle::StoreSampleInterval(int32_t kind) {
  sHSWindowState& s = t_->st;
  sHSWindowState::sKind& k = s.kind[kind];
  const double n = std::max<double>(k.length, 1);
  const double d = std::max(s.span / n, kMinEtInterval);
  // The added 2^-17 is half of 1/65536, so the floor below rounds the fraction to the nearest
  // 1/65536. An interval of 1 ns, a span of 400 ns and 1000 points give d 0.4 ns and q about 2.5:
  // step 2, fraction 32768, output interval 0.4 ns.
  const double q = k.interval / d + 7.62939453125e-6;
  const double whole = std::floor(q);
  const double frac = q - whole;
  // A step of at least 1 keeps the divisor of the output interval from reaching zero.
  k.step = std::max(whole, 1.0);
  k.stepFraction = s.args.autoLength ? 0.0 : std::floor(frac * 65536);
  k.outInterval = k.interval / (k.step + k.stepFraction / 65536);
}

void cHSETAcqCycle::WriteSourceIntervals() {
  sHSWindowState& s = t_->st;
  for (int32_t src = 0; src < kWindowSources; ++src) {
    if (!t_->HasSource(src)) continue;
    const sHSWindowState::sKind& k = s.kind[SourceKind(src)];
    s.wr->etStep[src] = static_cast<int32_t>(k.step);
    s.wr->etStepFraction[src] = static_cast<uint16_t>(k.stepFraction);
    s.wr->outputInterval[src] = k.outInterval;
    if (t_->Timing()) t_->Timing()->SetInterval(src, s.args.windowIndex, k.outInterval);
  }
  // The signal manager gets one interval for the window, that of kind 0, even where kind 1 sources
  // differ.
  if (g_pSignalMgr) g_pSignalMgr->SetSampleInterval(s.kind[0].outInterval, s.args.windowIndex);
}

double cHSETAcqCycle::WriteSourceDelay(int32_t source) {
  sHSWindowState& s = t_->st;
  double d = s.srcDelay[source];
  // The half-interval shift reads the record's outputInterval, so WriteSourceIntervals must have
  // filled it for this window.
  if (SourceKind(source) == 0 && s.args.modeA == 1) d += s.wr->outputInterval[source] / 2;
  if (t_->Timing()) t_->Timing()->SetTime2(source, s.args.windowIndex, d);
  return d;
}

void cHSETAcqCycle::AdjustTimeWindow(bool flag) {
  sHSWindowState& s = t_->st;
  if (flag || s.args.autoLength) return;
  s.span = s.kind[0].outInterval * s.kind[0].length;
}

void cHSETAcqCycle::FinishTimeWindow() {
  sHSWindowState& s = t_->st;
  t_->ComputeTimeWindow();
  // The end is only ever moved later, so the window covers at least the span.
  s.end = std::max(s.end, s.start + s.span);
}

void cHSETAcqCycle::WriteReferenceCounts(int32_t kind) {
  // The 0.5 ps floor decides for output intervals up to about 113 ns; 1 ns, for example, would
  // give only about 0.0044 ps.
  WriteRefCounts(t_->st, std::max(t_->st.kind[kind & 1].outInterval / 65536 / 3.4641, kMinEtInterval));
}

void cHSETAcqCycle::MarkRecordSignals() { MarkSignals(t_, false); }

void cHSETAcqCycle::SetLoopKind() { t_->st.wr->loopKind = 0; }

void cHSETAcqCycle::SetupKind1() {
  sHSWindowState& s = t_->st;
  // Kind 1 looks up kind 0's rate in its own table and copies its length, so kind 0 must be
  // settled first. StoreSampleInterval(1) then needs that length and interval.
  s.kind[1].code = s.kind[1].rate->FindRate(RateLadderAt(s.kind[0].code), 1);
  s.kind[1].length = s.kind[0].length;
  s.kind[1].interval = IntervalLadderAt(s.kind[1].code);
  if (s.kind[1].code >= (g_DoubleRateFlag ? 49 : 48)) s.kind[1].memMode = 9;
  s.kind[1].granularity = MemCtlGranularity(s.kind[1].memMode);
  StoreSampleInterval(1);
  t_->ComputeRecordLength(1);
}

void cHSETAcqCycle::ProgramChipDecimation() {
  sHSWindowState& s = t_->st;
  if (!t_->Chips()) return;
  for (int32_t slot = 0; slot < cHSChipSet::kSlots; ++slot) {
    cHSChip* chip = t_->Chips()->Chip(slot);
    if (!chip) continue;
    sDecimationEntry& e = s.wr->decimation[slot];
    // Every fitted chip decimates here, with mode 8 for kind 3 and 0 for the rest. processingMode
    // and averagingEnable are not written and keep their values. While kind 0 has the memory mode
    // 1 set by SelectRateTable, the dither amount is not divided.
    e.enabled = 1;
    e.mode = chip->Kind() == 3 ? 8 : 0;
    e.interval = 1;
    e.ditherAmount = DitherAmount(*chip, s.kind[0].memMode, s.args.modeA, true);
  }
}
