/*
 * Chooses an interpolation ratio for a new raw record and describes the signal as the
 * reconstructed record that results. cHwInterpStrategy places the window on the raw record, picks
 * a key and hands the signal to the strategy stored under it. cReconStrategy finds the raw samples
 * the filter needs, reuses or renews the reconstruction, and Finish rewrites the current geometry
 * and scale. The averaging context, the window's filter words and the per-channel reconstruction
 * window carry the result to the next call, which compares against them before reusing anything.
 */
#include "math/interp_strategy.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/number_format.h"
#include "math/filter_neighbours.h"
#include "math/filters.h"
#include "math/recon_filter.h"
#include "signals/acq_record_words.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/window_sig.h"

namespace {

// Position matters as well as value: ChooseSwFactor compares the interpolation setting with the
// index plus 2, and the constructor makes strategies for each entry.
constexpr int32_t kRatios[] = {1, 2, 4, 8, 16};
constexpr int32_t kLargestRatio = 16;
// Automatic interpolation keeps N x (points on screen) within these; an active correction filter
// on a record read through the acquisition memory allows more.
constexpr int64_t kAutoLimit = 32768;
constexpr int64_t kCorrectedLimitBy4 = 8388608;
constexpr int64_t kCorrectedLimitBy8 = 131072;
// The x-window status from which on the window lies outside the data.
constexpr int32_t kStatusOutside = 2;
// Decimation types whose records can be interpolated.
constexpr int32_t kInterpolatableTypes[] = {0, 1, 5, 8, 9};
constexpr uint32_t kInterpStrategyDisplayRescale = 0x1;
constexpr int32_t kInterpStrategyChannelCount = 4;
constexpr int32_t kFirstBusOrDigital = 4, kLastBusOrDigital = 39;
constexpr int32_t kSampledKind = 0, kDigitalKind = 2;
// The horizontal exponent is taken of 1/500 of the raw interval.
constexpr double kExponentScale = 0.002;
// A held reconstruction stays valid while the raw interval is the one it was made from.
constexpr double kSameIntervalFraction = 1e-9;

// Ratios 1 and 2 get a limit of 0, which a positive span cannot meet, so the automatic choice is
// 4, 8, 16 or nothing.
int64_t AutoLimit(int32_t n, bool corrected) {
  if (n < 4) return 0;
  if (!corrected) return kAutoLimit;
  return n == 4 ? kCorrectedLimitBy4 : kCorrectedLimitBy8;
}

bool IsChannel(const cScopeSignal& s) {
  return s.GetId() >= 0 && s.GetId() < kInterpStrategyChannelCount;
}

cWindowSig* Window1(cScopeSignal& s) { return s.GetWindowSig(kContextWindow1); }

// The window's geometry from the raw record, its x window brought up to date.
int32_t EnsureWindow(cScopeSignal& s) {
  if (cSignalBufferMgr* m = s.GetBufferMgr()) m->AliasTypedBuffer(2, kMainRecord);
  // The raw buffer and geometry go in before the window update. Otherwise the window would be
  // placed on the geometry left by an earlier reconstruction.
  s.CopyGeometry(s, kContextStored, kContextCurrent);
  FilterNeighbours().UpdateWindowX(&s);
  const cWindowSig* w = Window1(s);
  return w ? w->X().status : kStatusOutside;
}

}  // namespace

// Tries the ratios from 16 down and returns the first that passes, or 0 if none does. Setting 1 is
// automatic; settings 2 to 6 cap the ratio at 1, 2, 4, 8 and 16, and the memory limit can push it
// lower. A non-zero status takes 16 without further tests.
int32_t ChooseSwFactor(const sFactorInputs& in) {
  if (in.status != 0) return kLargestRatio;
  const int64_t rec = in.recordPoints;
  int64_t span = in.spanPoints;
  // Outside roll mode a short record is judged by the points it has: 500 points on a screen of
  // 2000 count as 500.
  if (span > rec && !in.roll) span = rec;
  const int64_t target = in.wholeRecord ? rec : span;
  const int32_t m = in.interp;
  for (int32_t i = 4; i >= 0; --i) {
    const int32_t n = kRatios[i];
    const bool big = m >= i + 2;
    const bool allowed = big || m == 1;
    // With a limit of 100000 and 10000 points, ratio 16 allows 6250 and fails, while 8 allows
    // 12500 and passes.
    const bool fits = target <= in.memoryLimit / n;
    // In automatic mode without correction, a span of 5000 gives 4, since 8 * 5000 exceeds 32768.
    // A span of 10000 gives 0.
    if (allowed && fits && (big || n * span <= AutoLimit(n, in.correctionLimits))) return n;
  }
  return 0;
}

// Counts both end points, so 10 intervals are 11 points. An unusable interval or a NaN result
// returns INT32_MAX, which reads as far too long a span rather than an empty one.
int64_t SpanPoints(const cScopeSignal& s) {
  const double interval = s.GetSampleInterval(kContextCurrent);
  if (!(interval > 0.0)) return INT32_MAX;
  const double points = s.GetHorizontalSpan(kContextCurrent) / interval + 1.0;
  if (!(points < static_cast<double>(INT32_MAX))) return INT32_MAX;
  return static_cast<int64_t>(points);
}

sReconWindow ComputeReconWindow(const sReconWindowInputs& in) {
  const int32_t h = in.length / 2;
  // The filter's lead reaches into the pad points; a record without enough of them starts at
  // its first sample and ends at its last (nothing is read outside the record).
  const int32_t lo = std::max(in.pad - h, 0);
  const int32_t hi = std::min(in.lastRaw - (in.pad - h), in.lastRaw);
  sReconWindow w;
  if (in.wholeRecord) {
    w.first = lo;
    w.last = hi;
  } else {
    // The visible range is widened by half the filter length plus one on each side, then held to
    // lo and hi. With length 20, pad 30, last raw index 1000 and 100 to 300 visible, the window is
    // 89 to 311.
    w.first = std::max(std::max(in.firstVisible, in.pad) - h - 1, lo);
    w.last = std::min(h + std::min(in.lastVisible, in.lastRaw - in.pad) + 1, hi);
  }
  w.count = w.last - w.first + 1;
  // A window shorter than the filter grows by one point, to the left if there is room, else to the
  // right. It can still be too short, which the caller has to test.
  if (w.count < in.length) {
    --w.first;
    if (w.first < lo) {
      w.first = lo;
      w.last = std::min(w.last + 1, hi);
    }
  }
  w.count = std::max(w.last - w.first + 1, 0);
  return w;
}

// Ids that are not channels share the extra last slot, so its content belongs to no particular
// signal. Code here checks IsChannel before relying on a window.
sRawWindow& ReconstructionWindow(int32_t channel) {
  static sRawWindow windows[kInterpStrategyChannelCount + 1];
  return windows[channel >= 0 && channel < kInterpStrategyChannelCount
                     ? channel
                     : kInterpStrategyChannelCount];
}

// ---- reconstruction

int32_t cReconStrategy::Filter(cScopeSignal* signal, int32_t argument, int32_t, int32_t result) {
  if (!signal || !signal->TestSignalFlags(kSigFlagNewRawRecord, kContextCurrent)) return result;
  cReconFilter* recon = MainReconFilter();
  cScopeSignal& s = *signal;
  if (!recon) return result;
  // The filter must be selected first, because the taps, half length and delay read next are those
  // of the selected filter.
  recon->SelectFilter(&s);
  const int32_t n = recon->TapsPerPhase();
  const int32_t half = recon->GetHalfLength();
  const int32_t delay = recon->GetDelay();
  // Always even, so halving it loses nothing: half length 5 with 10 taps gives 2 * (5 + 5) - 2 =
  // 18.
  const int32_t length = 2 * (half + n / 2) - 2;
  cWindowSig* w1 = Window1(s);
  sReconWindowInputs wi;
  wi.pad = s.GetPadCount(kContextStored);
  wi.lastRaw = s.GetLastIndex(kContextStored);
  wi.length = length;
  // Without a window there are no visible limits to work from, so the whole record is used.
  wi.wholeRecord = argument != 0 || w1 == nullptr;
  if (w1) {
    wi.firstVisible = w1->X().current.first;
    wi.lastVisible = w1->X().current.last;
  }
  const sReconWindow w = ComputeReconWindow(wi);
  // Reuse needs the same ratio and exactly the same raw samples; a window moved by one sample is
  // reconstructed again. The ratios are powers of two, so each is a filter flag bit of its own.
  const bool upToDate = s.TestSignalFlags(kSigFlagReconstructed, kContextCurrent) &&
                        (s.GetFilterFlags(kContextCurrent) & static_cast<uint32_t>(ratio_)) != 0 &&
                        w1 && w1->X().filterWords[0] == w.first && w1->X().filterWords[1] == w.last;
  if (upToDate) {
    // The caller has put the raw geometry into the current context, so the reconstructed one is
    // brought back from the averaging context.
    s.CopyVerticalScale(s, kContextAveraging, kContextCurrent);
    s.CopyGeometry(s, kContextAveraging, kContextCurrent);
    Finish(s, w, true, length, n, delay);
    return result;
  }
  if (w1) {
    w1->X().filterWords[0] = w.first;
    w1->X().filterWords[1] = w.last;
  }
  // A length of 18 needs at least 20 points; 19 is still too few.
  if (length + 1 >= w.count) {
    // Too few points to reconstruct. The plain strategy has no samples of its own to show: it
    // keeps the record it last reconstructed, or shows the raw one.
    if (averaged_)
      Finish(s, w, true, length, n, delay);
    else
      KeepPreviousOrRaw(s);
    return result;
  }
  // Only the averaged strategy runs the filter here, from buffer type 2 into type 4. The plain one
  // calls BypassReconstruction for a channel instead.
  if (!averaged_) {
    if (IsChannel(s)) FilterNeighbours().BypassReconstruction(&s);
  } else if (s.GetAcquiredDataCount() != 0) {
    cSignalBufferMgr* m = s.GetBufferMgr();
    const auto* raw = m ? reinterpret_cast<const int16_t*>(m->GetTypedBuffer(2)) : nullptr;
    auto* out = m ? reinterpret_cast<int16_t*>(m->GetTypedBuffer(4)) : nullptr;
    // Capacities are in bytes and are converted to 16-bit points, so that w.last can be compared
    // with them as an index.
    const int64_t rawCapacity = m ? m->GetTypedCapacity(2) / static_cast<int32_t>(sizeof(int16_t)) : 0;
    if (raw && out && w.last < rawCapacity)
      recon->InterpolateToRecord(w.count, raw + w.first, out, ratio_,
                                 m->GetTypedCapacity(4) / static_cast<int32_t>(sizeof(int16_t)));
  }
  Finish(s, w, false, length, n, delay);
  return result;
}

// The kept record can stand in only if its ratio and raw interval match and its range still lies
// inside the present raw record. For a 1 ns raw interval and ratio 4 it must have been made at
// 0.25 ns. The comparison is relative because dividing by the ratio may round.
bool cReconStrategy::HoldsReconstruction(const cScopeSignal& s) const {
  if (!IsChannel(s)) return false;
  const sRawWindow held = ReconstructionWindow(s.GetId());
  const double raw = s.GetSampleInterval(kContextStored);
  const double made = s.GetSampleInterval(kContextAveraging);
  return (s.GetFilterFlags(kContextAveraging) & static_cast<uint32_t>(ratio_)) != 0 && raw > 0.0 &&
         std::fabs(made * ratio_ - raw) <= kSameIntervalFraction * raw && held.first >= 0 &&
         held.first < held.last && held.last <= s.GetLastIndex(kContextStored);
}

void cReconStrategy::KeepPreviousOrRaw(cScopeSignal& s) {
  if (!HoldsReconstruction(s)) {
    ShowRawGeometry(s);
    // With the reconstructed flag cleared, the next call cannot mistake the raw record for an
    // up-to-date reconstruction.
    s.ClearSignalFlagBits(kSigFlagReconstructed | kSigFlagFiltered, kContextCurrent);
    StripGuardPoints(s);
    return;
  }
  const sRawWindow held = ReconstructionWindow(s.GetId());
  s.CopyGeometry(s, kContextAveraging, kContextCurrent);
  s.CopyVerticalScale(s, kContextAveraging, kContextCurrent);
  if (cSignalBufferMgr* m = s.GetBufferMgr()) m->AliasTypedBuffer(4, kMainRecord);
  // Filter has just stored the window that was too small. The words must name the samples the kept
  // record came from, or a later reuse test would compare with the wrong range.
  if (cWindowSig* w1 = Window1(s)) {
    w1->X().filterWords[0] = held.first;
    w1->X().filterWords[1] = held.last;
  }
  AcqRecordWords(s.GetId()).filterLead = held.first;
  s.SetSignalFlagBits(kSigFlagReconstructed | kSigFlagFiltered, kContextCurrent);
  s.CopyGeometry(s, kContextWindow1, kContextWindow2);
}

// Runs for fresh and reused records alike. Scales and intervals are derived from the stored raw
// context, not from the current one, so repeated calls do not compound the ratio or the gain.
void cReconStrategy::Finish(cScopeSignal& s, const sReconWindow& w, bool reuse, int32_t length,
                            int32_t n, int32_t delay) {
  cReconFilter* recon = MainReconFilter();
  const int32_t N = ratio_;
  if (!averaged_ && IsChannel(s)) {
    ReconstructionWindow(s.GetId()) = sRawWindow{w.first, w.last};
    // The data strategy reads the reconstructed points from the window's first raw sample on.
    AcqRecordWords(s.GetId()).filterLead = w.first;
  }
  // The main record is the reconstructed one; on reuse the previous one stays.
  cSignalBufferMgr* m = s.GetBufferMgr();
  if (m) m->AliasTypedBuffer(4, kMainRecord);
  // For 100 samples, ratio 4, length 18, delay 10 and 10 taps, both forms give 324: (100 - 19) * 4
  // on reuse and 400 - 4 * 19 when fresh. They agree whenever delay + n equals length + 2. A
  // negative result becomes 0.
  const int64_t b = reuse ? std::max<int64_t>(static_cast<int64_t>(w.count - length - 1) * N, 0)
                          : std::max<int64_t>(static_cast<int64_t>(w.count) * N -
                                                  static_cast<int64_t>(N) * (delay + n - 1), 0);
  const double interval2 = s.GetSampleInterval(kContextStored);
  s.SetLastIndex(static_cast<int32_t>(std::min<int64_t>(b, INT32_MAX)), kContextCurrent);
  // The first point lies half a filter length into the window: with first 89, length 20 and 1 ns
  // samples, the origin moves by 99 ns.
  s.SetSampleOrigin((w.first + length / 2) * interval2 + s.GetSampleOrigin(kContextStored), kContextCurrent);
  s.SetPadCount(N, kContextCurrent);
  s.ClearFilterFlagBits(kRangeFlagFactorBits, kContextCurrent);
  // Read now because the flag is set further down, and the rescale test at the end needs its
  // earlier state.
  const bool hadFiltered = s.TestSignalFlags(kSigFlagFiltered, kContextCurrent);
  const sFloatPair limits = s.GetBandwidthLimits(kContextCurrent);
  if (reuse || !recon) {
    s.SetRecordBandwidth(limits);
  } else {
    sFloatPair range = limits;
    // A filter below its maximum bandwidth sets the upper limit itself. Otherwise the sample
    // interval may lower it: divisor 2.5 at 1 ns gives 400 MHz.
    if (recon->GetMaxBandwidth() != recon->GetBandwidth())
      range.maximum = static_cast<float>(recon->GetBandwidth());
    else if (interval2 > 0.0)
      range.maximum = static_cast<float>(
          std::min<double>(limits.maximum, 1.0 / (recon->BandwidthDivisor() * interval2)));
    s.SetRecordBandwidth(range);
  }
  if (recon && s.GetAcquiredDataCount() != 0)
    FilterNeighbours().ShowBandwidthAnnotation(static_cast<float>(recon->GetBandwidth()),
                                               static_cast<float>(recon->GetMaxBandwidth()));
  if ((s.GetHorizontalChangeBits(kContextCurrent) & kChangeData) && m) m->ReleaseBuffers();
  s.SetFilterFlagBits(static_cast<uint32_t>(N), kContextCurrent);
  s.SetSignalFlagBits(kSigFlagReconstructed | kSigFlagFiltered, kContextCurrent);
  const bool digital = s.GetId() >= kFirstBusOrDigital && s.GetId() <= kLastBusOrDigital;
  s.SetKind(digital ? kDigitalKind : kSampledKind, kContextCurrent);
  s.SetSampleInterval(interval2 / N, kContextCurrent);
  s.SetHorizontalExponent2(s.GetHorizontalExponent2(kContextStored), kContextCurrent);
  // Taken from the raw interval, so the exponent does not change with the ratio.
  s.SetHorizontalExponent1(GetDecadeExponent(interval2 * kExponentScale), kContextCurrent);
  // Completion keeps its proportion: 500 of 1000 raw points become 2000 when b is 3999.
  const double rawPoints = static_cast<double>(s.GetLastIndex(kContextStored)) + 1.0;
  if (rawPoints > 0.0)
    s.SetCompletionCount(static_cast<int32_t>(s.GetCompletionCount(kContextStored) / rawPoints *
                                              (static_cast<double>(b) + 1.0)),
                         kContextCurrent);
  // The averaging context still describes the previous result here, so this test and the saved
  // increment below must come before the copies that overwrite it.
  if (!(s.GetFilterFlags(kContextAveraging) & static_cast<uint32_t>(N)))
    s.SetHorizontalChangeBits(s.GetHorizontalChangeBits(kContextCurrent) | kChangeData | kChangeScales,
                              kContextCurrent);
  s.SetDataFormat(FormatDescriptorForType(kFormatSigned16), kContextCurrent);
  const double gain = recon ? recon->GetCorrectionGain() * recon->GetGain() : 1.0;
  s.SetVerticalIncrement(gain * s.GetVerticalIncrement(kContextStored), kContextCurrent);
  s.SetVerticalOffset(s.GetVerticalOffset(kContextStored), kContextCurrent);
  const double previous = s.GetVerticalIncrement(kContextAveraging);
  s.CopyGeometry(s, kContextCurrent, kContextAveraging);
  s.CopyVerticalScale(s, kContextCurrent, kContextAveraging);
  s.CopyGeometry(s, kContextWindow1, kContextWindow2);
  // A rescale is requested only when the signal was not yet marked filtered and its increment
  // differs from the previous result.
  if (!hadFiltered && s.GetVerticalIncrement(kContextCurrent) != previous)
    s.SetVerticalChangeBitsOr(kInterpStrategyDisplayRescale, kContextCurrent);
}

// ---- interpolation

cHwInterpStrategy::cHwInterpStrategy(int32_t factorSetting) : factorSetting_(factorSetting) {
  // There is an entry for each key ChooseFactor can return: 0 and the five ratios, each again with
  // kAveragedKey added. Keys 0 and kAveragedKey lead to strategies without reconstruction.
  map_[0] = std::make_unique<cHwReconNoFiltStrategy>();
  map_[kAveragedKey] = std::make_unique<cHwReconNoFiltStrategy>();
  for (int32_t n : kRatios) {
    map_[n] = std::make_unique<cReconStrategy>(n, false);
    map_[n + kAveragedKey] = std::make_unique<cReconStrategy>(n, true);
  }
}

// One instance serves every caller, so lastKey_ reflects whichever signal it filtered last.
cHwInterpStrategy& cHwInterpStrategy::Full() {
  static cHwInterpStrategy s(kFullInterpolation);
  return s;
}

cHwInterpStrategy& cHwInterpStrategy::Unity() {
  static cHwInterpStrategy s(kUnityInterpolation);
  return s;
}

void cHwInterpStrategy::Init() {
  for (auto& [key, s] : map_) s->Init();
}

cFilterStrategy* cHwInterpStrategy::Strategy(int32_t key) const {
  auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second.get();
}

int32_t cHwInterpStrategy::ChooseFactor(cScopeSignal& s, int32_t status, int32_t interp,
                                        int32_t argument) {
  cFilterNeighbours& nb = FilterNeighbours();
  const int32_t type = AcqRecordWords(s.GetId()).decimationType;
  const bool interpolatable =
      std::find(std::begin(kInterpolatableTypes), std::end(kInterpolatableTypes), type) !=
          std::end(kInterpolatableTypes) &&
      !IsExplicitRecord(s.GetId());
  sFactorInputs in;
  in.status = status;
  in.interp = interp;
  in.recordPoints = static_cast<int64_t>(s.GetLastIndex(kContextStored)) + 1;
  in.spanPoints = SpanPoints(s);
  in.roll = nb.IsRollMode();
  in.wholeRecord = argument != 0;
  cReconFilter* recon = MainReconFilter();
  in.correctionLimits = s.TestSignalFlags(kSigFlagMemory, kContextCurrent) && IsChannel(s) && recon &&
                        recon->IsCorrectionActive(&s);
  in.memoryLimit = nb.MemoryDepthLimit();
  int32_t f = 0;
  if (interpolatable && !nb.NeedsAcqAllowedCheck()) {
    // A setting above 16 leaves the ratio to ChooseSwFactor. Any other setting gives at most 1.
    if (factorSetting_ > kLargestRatio) {
      f = ChooseSwFactor(in);
    } else {
      const double fastest = nb.FastestSampleInterval();
      // Forced to automatic, so for status 0 the answer is non-zero only where at least ratio 4
      // would fit. Without correction limits, 5000 visible points pass and 10000 do not.
      in.interp = 1;
      const bool fastEnough = fastest <= 0.0 || s.GetSampleInterval(kContextStored) <= fastest;
      f = fastEnough && ChooseSwFactor(in) != 0 ? 1 : 0;
    }
  }
  // Two or more averages select the averaged half of the map, for key 0 as well.
  return s.GetAveragingCount(kContextAveraging) >= 2 ? f + kAveragedKey : f;
}

int32_t cHwInterpStrategy::Filter(cScopeSignal* signal, int32_t argument, int32_t interp,
                                  int32_t result) {
  if (!signal || !signal->TestSignalFlags(kSigFlagNewRawRecord, kContextCurrent)) return result;
  cScopeSignal& s = *signal;
  // This must come before the factor is chosen, because SpanPoints measures the current context,
  // which has to hold the raw interval by then.
  const int32_t status = EnsureWindow(s);
  int32_t key;
  if (status >= kStatusOutside) {
    // With the window outside the data, only the memory limit decides between ratio 1 and none,
    // and averaging is not considered.
    key = SpanPoints(s) <= FilterNeighbours().MemoryDepthLimit() ? 1 : 0;
  } else {
    key = ChooseFactor(s, status, interp, argument);
  }
  lastKey_ = key;
  cFilterStrategy* sub = Strategy(key);
  if (!sub) return 0;
  const int32_t r = sub->Filter(&s, argument, interp, result);
  // The window was placed on the raw record to choose the factor; whoever measures next reads
  // the record the strategy left, so the window follows it.
  FilterNeighbours().UpdateWindowX(&s);
  if (status >= kStatusOutside) return r;
  // Inside the data a non-zero result is replaced by the key, which tells the caller what was
  // chosen. Outside it, the strategy's own result was returned above.
  return r != 0 ? key : 0;
}
