/*
 * Turns a signal's record into a magnitude or phase spectrum stored as 16-bit codes in the output
 * signal. Both kinds run through Compute: SetUp collects source, range and geometry in an sRun, an
 * attribute method sets the output's scales, and Transform fills in the codes. The attributes must
 * come first because Transform reads the output's increment and offset to encode each bin. When
 * nothing relevant has changed, the previous spectrum is kept instead. The member run_ is shared
 * by these steps and reset around each computation, while last_ remembers the inputs of each
 * function's latest transform.
 */
#include "math/fft_engine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/busy_notice.h"
#include "core/instrument_info.h"
#include "core/number_format.h"
#include "core/signal_categories.h"
#include "core/units.h"
#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/fft_resample.h"
#include "math/math_signals.h"
#include "signals/common_buffer.h"
#include "signals/data_desc.h"
#include "signals/data_format.h"
#include "signals/derived_signal.h"
#include "signals/display_settings.h"
#include "signals/scope_signal.h"
#include "signals/signal_analysis_record.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/window_sig.h"

namespace {

constexpr sContext kFftEngineCur = kContextCurrent;
constexpr int32_t kWindowContexts[] = {kContextWindow1, kContextWindow2};
constexpr uint32_t kSparseFlag = 0x8000;
constexpr uint32_t kFlagsFromSource = 0x100 | 0x200 | 0x400 | 0x4000 | 0x40 | 0x80;
constexpr uint32_t kFlagSpectrum = 0x1000;
// Change and update bits the spectrum sets: 1 values changed, 2 units changed.
constexpr uint32_t kValuesChanged = 0x1;
constexpr uint32_t kUnitsChanged = 0x2;
constexpr int32_t kJitterFunction = 3;
constexpr double kMinInterval = 0.001;
constexpr double kPhaseSpan = 360.0;
constexpr double kDecibelSpan = 204.8;
constexpr double kSuggestedDecibelRange = 100.0;
constexpr sUnits kHertz{14, 9, 1, 0};
constexpr sUnits kDegrees{8, 9, 1, 0};
constexpr sUnits kDbm{20, 9, 1, 0};
constexpr sUnits kJitterDecibel{33, 9, 1, 0};

// Largest minus smallest valid code of a signal's format.
double CodeRange(const cScopeSignal& s) {
  const sDataFormat* f = s.GetDataFormat(kFftEngineCur);
  // A signal without a format is treated as signed 16-bit, so callers always get a range to divide
  // by or scale with.
  if (f == nullptr) f = FormatDescriptorForType(kFormatSigned16);
  return static_cast<double>(f->reserved[3]) - f->lowest;
}
// Largest plus smallest valid code of a signal's format.
double CodeSum(const cScopeSignal& s) {
  const sDataFormat* f = s.GetDataFormat(kFftEngineCur);
  if (f == nullptr) f = FormatDescriptorForType(kFormatSigned16);
  return static_cast<double>(f->reserved[3]) + f->lowest;
}

bool FftEngineHasData(const cScopeSignal& s) { return s.GetAcquiredDataCount() != 0; }

void RaiseDataCount(cScopeSignal& f) {
  const int32_t n = f.GetAcquiredDataCount();
  // The count sticks at INT_MAX because one more increment would overflow, and a count of 0 is
  // read as having no data.
  f.SetAcquiredDataCount(n == INT_MAX ? n : n + 1);
}

void OrHorizontalChange(cScopeSignal& f, uint32_t bits) {
  // Each window's own bits are read back and extended, so changes already pending in one window
  // are neither lost nor copied to the other.
  for (int32_t w : kWindowContexts) f.SetHorizontalChangeBits(f.GetHorizontalChangeBits(w) | bits, w);
}

// A typed buffer of the signal with room for `bytes`; null when it cannot be had.
uint8_t* TypedRoom(cScopeSignal& s, int32_t type, int64_t bytes) {
  cSignalBufferMgr* mgr = s.GetBufferMgr();
  // The size is checked as 64-bit before the cast below, so an oversized request returns null
  // instead of being cut to a small allocation.
  if (mgr == nullptr || bytes <= 0 || bytes > INT32_MAX) return nullptr;
  // An existing buffer that is large enough is reused, and its old contents remain until the
  // caller overwrites them.
  if (mgr->GetTypedCapacity(type) < bytes && !mgr->AllocTypedBuffer(type, static_cast<int32_t>(bytes)))
    return nullptr;
  return mgr->GetTypedBuffer(type);
}

// The function's main record (data type 2) with room for `codes` codes.
int16_t* MainRecord(cScopeSignal& f, int64_t codes) {
  if (TypedRoom(f, 2, codes * 2) == nullptr) return nullptr;
  // The alias is set again on each call because TypedRoom may just have allocated a different
  // buffer.
  f.GetBufferMgr()->AliasTypedBuffer(2, kMainRecord);
  return reinterpret_cast<int16_t*>(f.GetBufferMgr()->GetTypedBuffer(kMainRecord));
}

}  // namespace

// Derives window 2 from window 1, so window 1 must be set first. With a zoom ratio of 0.1, an
// offset ratio of 0.2, a span of 1000 and a start of 0, window 2 gets span 100 and start 200. The
// jitter function copies window 1 unzoomed.
void ApplyFftZoom(cScopeSignal& f, int32_t function) {
  const double span = f.GetHorizontalSpan(kContextWindow1);
  const double centre = f.GetHorizontalStart(kContextWindow1);
  if (function == kJitterFunction) {
    f.SetHorizontalSpan(span, kContextWindow2);
    f.SetHorizontalStart(centre, kContextWindow2);
  } else {
    f.SetHorizontalSpan(g_ZoomRatio * span, kContextWindow2);
    f.SetHorizontalStart(g_ZoomOffsetRatio * span + centre, kContextWindow2);
  }
}

// The facts of one computation, filled by SetUp and then shared by the attribute methods, the
// reuse test and the transform.
struct cFftEngine::sRun {
  cScopeSignal* source = nullptr;
  cScopeSignal* output = nullptr;
  int32_t sourceId = -1;
  int32_t function = -1;
  int32_t first = 0;
  sFftGeometry g;
  double interval = kMinInterval;  // of a used sample before decimation (resampled for sparse)
  double firstTime = 0.0;          // time of the first used sample
  double increment = 0.0;
  double offsetCodes = 0.0;
  bool resampled = false;
  bool sixteenBit = true;
  // Time of frame position 0: the samples are centred, so it lies Lead() used samples before the
  // first one.
  double FrameStart() const {
    // With a lead of 4, decimation 2, interval 1 ms and a first sample at 10 ms, the frame starts
    // at 10 - 4 * 2 * 1 = 2 ms.
    return firstTime - static_cast<double>(g.Lead()) * g.decimation * interval;
  }
};

// Finds the smallest power of two, at least 16, that holds the memory depth: 100000 gives 131072,
// or 262144 with muxing. The 64-bit counter keeps the doubling from overflowing for large depths.
int64_t FftCapacity(int32_t maxMemoryDepth, bool muxing) {
  int64_t c = 16;
  while (c < maxMemoryDepth) c *= 2;
  return muxing ? c * 2 : c;
}

cFftEngine::cFftEngine(int64_t capacity) : capacity_(capacity) { ResetEngine(run_); }

// Fails only when the source or the output is absent. An unusable range still succeeds with zero
// points, which Compute then handles as too short.
bool cFftEngine::SetUp(sDerivedDef& d, sRun& r) {
  ResetEngine(run_);
  r.source = d.sourceCount > 0 ? MathSignal(d.sources[0]) : nullptr;
  r.output = DerivedOutput(d);
  if (r.source == nullptr || r.output == nullptr) return false;
  cScopeSignal& s = *r.source;
  cScopeSignal& f = *r.output;
  r.sourceId = d.sources[0];
  // An output outside the function category gets -1, so it has no entry in last_ and is
  // transformed afresh each time.
  r.function = f.GetCategory() == kCategoryFunction ? f.GetIndexInCategory() : -1;
  run_.source = &s;
  run_.output = &f;
  const sSignalAnalysisRecord* row = SignalAnalysisRecord(f.GetId());
  run_.window = row ? row->fftWindow : kFftHanning;
  run_.scaleMode = row ? row->fftScale : kFftLogarithmic;

  const int32_t decimation = FftDecimation(s.GetFilterFlags(kFftEngineCur));
  const int32_t lastIndex = s.GetLastIndex(kFftEngineCur);
  int32_t first = 0, last = lastIndex, status = kWindowValid;
  // The window's computation range is cut to the existing record. Without a window signal the
  // whole record is used.
  if (const cWindowSig* ws = s.GetWindowSig(std::clamp(s.GetCurrentContext(), 0, 1))) {
    status = ws->X().status;
    first = std::max(0, ws->X().functionFirst);
    last = std::min(lastIndex, ws->X().functionLast);
  }
  r.first = first;
  r.sixteenBit = SampleBytes(s.GetDataFormat(kFftEngineCur)) == 2;
  // Only 16-bit samples are transformed; another sample size, an invalid window or an empty range
  // leads to zero points.
  const bool inside = status == kWindowValid && last >= first && r.sixteenBit;
  int32_t points = inside ? last - first + 1 : 0;
  const double sourceInterval = s.GetSampleInterval(kFftEngineCur);
  r.interval = sourceInterval;
  // With first 100, an interval of 2 us and an origin of -50 us, the first sample lies at 150 us.
  r.firstTime = first * sourceInterval + s.GetSampleOrigin(kFftEngineCur);

  if (s.GetSignalFlags(kFftEngineCur) & kSparseFlag) {
    // The resampled record goes to the function's data type 5 record.
    points = 0;
    int32_t resampledLast = 0;
    cSignalBufferMgr* mgr = s.GetBufferMgr();
    const auto* codes = mgr ? reinterpret_cast<const int16_t*>(mgr->GetTypedBuffer(2)) : nullptr;
    const int64_t count = int64_t{last} - first + 1;
    // The typed buffer must reach as far as the last sample, at two bytes a code: last 999 needs
    // 2000 bytes. Otherwise resampling is skipped and the points stay 0.
    if (inside && FftEngineHasData(s) && codes != nullptr &&
        (int64_t{last} + 1) * 2 <= mgr->GetTypedCapacity(2)) {
      if (auto* out = reinterpret_cast<int16_t*>(TypedRoom(f, 5, count * 2))) {
        const sFftResampled res = ResampleSparse(codes + first, static_cast<int32_t>(count), out,
                                                 static_cast<int32_t>(count));
        // A single resampled value gives a last index of 0, the same as none, and so ends as zero
        // points; 500 values give last index 499 and 500 points again below.
        resampledLast = res.count > 0 ? res.count - 1 : 0;
        // The spacing counts source intervals, so it is multiplied back into time here.
        r.interval = res.spacing * sourceInterval;
        // Resampling can begin after the range's first sample, and the start time moves along with
        // it because the phase depends on that time.
        if (res.firstValid >= 0)
          r.firstTime =
              (first + res.firstValid) * sourceInterval + s.GetSampleOrigin(kFftEngineCur);
      }
    }
    points = resampledLast != 0 ? resampledLast + 1 : 0;
    r.resampled = true;
    // The resampled record's geometry is kept in the versus context, apart from the spectrum's own
    // interval and last index in the window contexts.
    f.SetSampleInterval(r.interval, kContextVersus);
    f.SetLastIndex(resampledLast, kContextVersus);
  }
  r.g = FftGeometry(points, decimation);
  // The interval becomes a divisor when the frequency span is worked out, so zero is replaced
  // before it gets there.
  if (r.interval == 0.0) r.interval = kMinInterval;
  r.increment = s.GetVerticalIncrement(kFftEngineCur);
  // The offset is expressed in codes, the unit of the raw samples; a zero increment gives an
  // offset of 0 instead of a division by zero.
  r.offsetCodes = r.increment != 0.0 ? s.GetVerticalOffset(kFftEngineCur) / r.increment : 0.0;
  run_.wordA = r.g.used;
  run_.wordC = static_cast<int32_t>(std::min<int64_t>(r.g.length, INT32_MAX));
  run_.codeOffset = static_cast<float>(r.offsetCodes);
  return true;
}

// Returns 1 when the values or the frequency axis were set up anew. Changes to units or labels
// alone leave the result at 0.
int32_t cFftEngine::MagnitudeAttributes(sDerivedDef& d, const sRun& r) {
  cScopeSignal& s = *r.source;
  cScopeSignal& f = *r.output;
  const uint32_t vchg = d.verticalChange[r.sourceId], hchg = d.horizontalChange[r.sourceId];
  const uint32_t sf = d.scaleFlags;
  const bool nd = d.isNew != 0;
  const bool logarithmic = run_.scaleMode != kFftLinear;
  // Used as a last index, so both ends count: a length of 1024 gives indices 0 to 512, that is 513
  // bins.
  const int32_t halfLength = static_cast<int32_t>(r.g.length / 2);
  int32_t result = 0;

  f.SetSignalFlags((f.GetSignalFlags(kFftEngineCur) & ~kFlagsFromSource) |
                       (s.GetSignalFlags(kFftEngineCur) & kFlagsFromSource) | kFlagSpectrum,
                   kFftEngineCur);
  const uint32_t filterBits = s.GetFilterFlags(kContextWindow1);
  for (int32_t w : kWindowContexts) {
    f.SetFilterFlags(filterBits, w);
    f.SetLastIndex(halfLength, w);
    f.SetDisplayedLastIndex(halfLength, w);
  }

  double reference = 0.0;
  // This condition covers both later uses of the reference, the decibel offset and the suggested
  // centre; elsewhere it stays 0 and is not read.
  if ((vchg & 0x1u) || (sf & (kScaleVerticalRequest | kScaleVerticalAuto)) || nd)
    reference = DecibelReference(run_, static_cast<float>(CodeRange(s) * r.increment));
  if ((vchg & 0x1u) || (sf & kScaleVerticalRequest) || nd) {
    f.SetVerticalSettingC(s.GetVerticalSettingC(kFftEngineCur), kFftEngineCur);
    f.SetRecordBandwidth(s.GetRecordBandwidth());
    f.SetOperatorKind(d.operatorKind, kFftEngineCur);
    f.SetVerticalFormat(kFormatSigned16);
    // Old codes no longer fit the new scale. A count of 0 also stops KeepsPreviousSpectrum from
    // reusing them.
    f.SetAcquiredDataCount(0);
    if (!logarithmic) {
      // The source's full code range is spread over the output's. When both formats have the same
      // range, the increment equals the source's.
      const double inc = CodeRange(s) * r.increment / CodeRange(f);
      f.SetVerticalIncrement(inc, kFftEngineCur);
      f.SetVerticalOffset(CodeSum(f) / 2.0 * inc, kFftEngineCur);
      f.SetVerticalExponent1(GetDecadeExponent(inc), kFftEngineCur);
      f.SetVerticalExponent2(GetDecadeExponent(inc), kFftEngineCur);
    } else {
      // The decibel scale has a fixed width of 204.8 over all output codes, so only its offset
      // follows the source's size.
      f.SetVerticalIncrement(kDecibelSpan / CodeRange(f), kFftEngineCur);
      f.SetVerticalOffset(reference + 5.0, kFftEngineCur);
      f.SetVerticalExponent1(-2, kFftEngineCur);
      f.SetVerticalExponent2(-2, kFftEngineCur);
    }
    f.SetVerticalChangeBitsOr(kValuesChanged, kFftEngineCur);
    result = 1;
  }
  if ((vchg & 0x2u) || nd) {
    f.SetVerticalUnits(!logarithmic                    ? s.GetVerticalUnits(kFftEngineCur)
                       : r.function == kJitterFunction ? kJitterDecibel
                                                       : kDbm,
                       kFftEngineCur);
    f.SetSourceModel(s.GetSourceModel(kFftEngineCur), kFftEngineCur);
    f.SetSourceSerial(s.GetSourceSerial(kFftEngineCur), kFftEngineCur);
    f.SetVerticalChangeBitsOr(kUnitsChanged, kFftEngineCur);
  }
  const bool horizontal = (hchg & 0x1u) || (sf & kScaleHorizontalRequest) || nd;
  // The comparison must precede the setters below, since it is made with the interval stored by
  // the previous evaluation.
  const double spacing = r.g.BinSpacing(r.interval);
  // A new length or interval without a horizontal change (a zoom that changes the displayed
  // points) moves the bins as well.
  if (horizontal || r.resampled || spacing != f.GetSampleInterval(kFftEngineCur)) {
    for (sContext c : {kFftEngineCur, sContext(kContextWindow2)}) {
      f.SetSampleOrigin(0.0, c);
      f.SetSampleInterval(spacing, c);
      f.SetHorizontalExponent1(GetDecadeExponent(spacing * 0.1), c);
      f.SetHorizontalExponent2(GetDecadeExponent(spacing * 0.1), c);
    }
    if (horizontal) {
      f.SetAcquiredDataCount(0);
      f.SetVerticalChangeBitsOr(kValuesChanged, kFftEngineCur);
      OrHorizontalChange(f, kValuesChanged);
      result = 1;
    }
    if (r.g.used > 1) d.arith.c1 = ScaleFactor(run_);
  }
  if ((hchg & 0x2u) || nd) OrHorizontalChange(f, kUnitsChanged);
  if (sf & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    // The span runs from 0 to half the effective sample rate: an interval of 1 us with decimation
    // 2 gives 0.5 / 2 us = 250 kHz.
    f.SetHorizontalSpan(0.5 / (r.interval * r.g.decimation), kContextWindow1);
    f.SetHorizontalStart(0.0, kContextWindow1);
  }
  // Called on every evaluation, after window 1 has its final span, so a new zoom ratio takes
  // effect even if the source did not change.
  ApplyFftZoom(f, r.function);
  if (sf & (kScaleVerticalRequest | kScaleVerticalAuto)) {
    if (!logarithmic) {
      // A source range of 8 gives a range of 4 centred at 2, which puts zero at the lower edge, as
      // linear magnitudes are not negative.
      const double range = s.GetVerticalRange(kFftEngineCur) / 2.0;
      f.SetVerticalRange(range, kFftEngineCur);
      f.SetVerticalCentre(range / 2.0, kFftEngineCur);
    } else {
      f.SetVerticalRange(kSuggestedDecibelRange, kFftEngineCur);
      f.SetVerticalCentre(reference, kFftEngineCur);
    }
  }
  if (nd) {
    for (int32_t w : kWindowContexts) f.SetPadCount(0, w);
    f.SetHorizontalUnits(kHertz, kFftEngineCur);
    f.SetOperatorKind(d.operatorKind, kFftEngineCur);
    f.SetKind(0, kFftEngineCur);
    f.SetCompletionCount(1, kFftEngineCur);
  }
  // INT_MAX is the mark Compute leaves after a record with too few points, so the count is rebuilt
  // once the record is long enough.
  if ((hchg & 0x3u) || nd || f.GetAcquisitionCount() == INT_MAX) {
    if (s.GetCategory() == kCategoryMemory) {
      f.SetAcquisitionCount(0);
    } else {
      // Converts samples acquired into spectrum values. A count of 10000 with last index 998 gives
      // 10000 / 1000 = 10 records; with 513 bins that makes 10 * 513 + 1 = 5131. The product is
      // formed in 64 bits and then limited.
      const int64_t perRecord =
          s.GetAcquisitionCount() / (int64_t{s.GetLastIndex(kFftEngineCur)} + 2);
      f.SetAcquisitionCount(
          static_cast<int32_t>(std::min<int64_t>(perRecord * (halfLength + 1) + 1, INT_MAX)));
    }
    OrHorizontalChange(f, kUnitsChanged);
  }
  return result;
}

// The counterpart of MagnitudeAttributes for phase. The vertical scale is the same for any source,
// so it is set only for a new definition.
int32_t cFftEngine::PhaseAttributes(sDerivedDef& d, const sRun& r) {
  cScopeSignal& s = *r.source;
  cScopeSignal& f = *r.output;
  const uint32_t vchg = d.verticalChange[r.sourceId], hchg = d.horizontalChange[r.sourceId];
  const uint32_t sf = d.scaleFlags;
  const bool nd = d.isNew != 0;
  // The phase spectrum leaves out the bin at half the sample rate: a length of 1024 gives last
  // index 511. Transform uses the same count, and the two must agree.
  const int32_t lastIndex = static_cast<int32_t>(r.g.length / 2 - 1);
  int32_t result = 0;
  for (int32_t w : kWindowContexts) {
    f.SetSignalFlags((f.GetSignalFlags(w) & ~kFlagsFromSource) |
                         (s.GetSignalFlags(w) & kFlagsFromSource) | kFlagSpectrum,
                     w);
    f.SetFilterFlags(s.GetFilterFlags(w), w);
    f.SetLastIndex(lastIndex, w);
    f.SetDisplayedLastIndex(lastIndex, w);
  }
  if (nd) {
    const double inc = kPhaseSpan / CodeRange(f);
    f.SetVerticalFormat(kFormatSigned16);
    f.SetVerticalIncrement(inc, kFftEngineCur);
    f.SetVerticalOffset(-CodeSum(f) / 2.0 * inc, kFftEngineCur);
    f.SetVerticalExponent1(-1, kFftEngineCur);
    f.SetVerticalExponent2(-1, kFftEngineCur);
    f.SetVerticalUnits(kDegrees, kFftEngineCur);
    for (int32_t w : kWindowContexts) {
      f.SetHorizontalUnits(kHertz, w);
      f.SetKind(0, w);
      f.SetCompletionCount(1, w);
    }
    f.SetOperatorKind(d.operatorKind, kFftEngineCur);
  }
  if (sf & (kScaleVerticalRequest | kScaleVerticalAuto)) {
    f.SetVerticalRange(kPhaseSpan, kFftEngineCur);
    f.SetVerticalCentre(0.0, kFftEngineCur);
  }
  // A changed source scale makes the old phases stale but leaves the degree scale valid, so only
  // the data count and the change bit are touched.
  if ((vchg & 0x1u) || (sf & kScaleVerticalRequest) || nd) {
    f.SetAcquiredDataCount(0);
    f.SetVerticalChangeBitsOr(kValuesChanged, kFftEngineCur);
    result = 1;
  }
  const bool horizontal = (hchg & 0x1u) || (sf & kScaleHorizontalRequest) || nd;
  const double spacing = r.g.BinSpacing(r.interval);
  if (horizontal || r.resampled || spacing != f.GetSampleInterval(kFftEngineCur)) {
    for (int32_t w : kWindowContexts) {
      f.SetSampleOrigin(0.0, w);
      f.SetSampleInterval(spacing, w);
      f.SetHorizontalExponent1(GetDecadeExponent(spacing * 0.1), w);
      f.SetHorizontalExponent2(GetDecadeExponent(spacing * 0.1), w);
    }
    if (horizontal) {
      OrHorizontalChange(f, kValuesChanged);
      result = 1;
    }
  }
  if ((hchg & 0x2u) || nd) OrHorizontalChange(f, kUnitsChanged);
  if ((vchg & 0x2u) || nd) {
    f.SetSourceModel(s.GetSourceModel(kFftEngineCur), kFftEngineCur);
    f.SetSourceSerial(s.GetSourceSerial(kFftEngineCur), kFftEngineCur);
    f.SetVerticalChangeBitsOr(kValuesChanged, kFftEngineCur);
  }
  if (sf & (kScaleHorizontalRequest | kScaleHorizontalAuto)) {
    f.SetHorizontalSpan(0.5 / (r.interval * r.g.decimation), kContextWindow1);
    f.SetHorizontalStart(0.0, kContextWindow1);
  }
  ApplyFftZoom(f, r.function);
  if ((hchg & 0x3u) || nd || f.GetAcquisitionCount() == INT_MAX) {
    if (s.GetCategory() == kCategoryMemory) {
      f.SetAcquisitionCount(0);
    } else {
      // A source count of 10000 with last index 999 gives 10 records, and with 512 bins the result
      // is 5120.
      const int64_t perRecord =
          s.GetAcquisitionCount() / (int64_t{s.GetLastIndex(kFftEngineCur)} + 1);
      f.SetAcquisitionCount(static_cast<int32_t>(std::min<int64_t>(perRecord * (lastIndex + 1), INT_MAX)));
    }
  }
  return result;
}

bool cFftEngine::WorkArea(int64_t length, float** re, float** im) {
  cCommonBufferMgr* common = GetCommonBufferMgr();
  // Room for two float arrays of length / 2 + 1 values: a length of 1024 needs 513 * 2 * 4 = 4104
  // bytes.
  const int64_t need = (length / 2 + 1) * 2 * static_cast<int64_t>(sizeof(float));
  if (common == nullptr || need > INT32_MAX) return false;
  // The loan sized for the engine's longest transform; where the common buffer cannot place it
  // (heap blocks), a loan of just the room this transform needs.
  sBufferDesc desc;
  int32_t bytes = 0;
  const int64_t full = 4 * capacity_;
  if (full >= need && full <= INT32_MAX &&
      common->Acquire(kFftLoanOwner, static_cast<int32_t>(full), kFftLoanType, desc) &&
      desc.data != nullptr && desc.size >= need)
    bytes = static_cast<int32_t>(full);
  if (bytes == 0 &&
      common->Acquire(kFftLoanOwner, static_cast<int32_t>(need), kFftLoanType, desc) &&
      desc.data != nullptr && desc.size >= need)
    bytes = static_cast<int32_t>(need);
  if (bytes == 0) return false;
  // The size actually granted is remembered because KeepsPreviousSpectrum asks the common buffer
  // about the loan with this same size.
  loanBytes_ = bytes;
  *re = reinterpret_cast<float*>(desc.data);
  *im = *re + (length / 2 + 1);
  return true;
}

// Tells whether the codes from the last transform still stand. New data, a new definition, changed
// source values or axis, or an output without data all demand a transform.
bool cFftEngine::KeepsPreviousSpectrum(const sDerivedDef& d, const sRun& r) const {
  if (d.newDataOnly != 0 || d.isNew != 0 || (d.accumulate & 0x1u) != 0) return false;
  const cScopeSignal& s = *r.source;
  if ((s.GetHorizontalChangeBits(kFftEngineCur) & kValuesChanged) ||
      (s.GetVerticalChangeBits(kFftEngineCur) & kValuesChanged) || !FftEngineHasData(*r.output))
    return false;
  // Only functions 0 to 7 have an entry in last_, and a loan size of 0 means that no work area has
  // been obtained yet.
  if (r.function < 0 || r.function >= 8 || loanBytes_ == 0) return false;
  const sLastRun& l = last_[r.function];
  // Doubles are compared exactly on purpose of reuse: the slightest difference in increment,
  // offset or interval leads to a new transform.
  const bool same = l.source == r.sourceId && l.window == run_.window &&
                    l.scale == run_.scaleMode && l.first == r.first && l.points == r.g.points &&
                    l.decimation == r.g.decimation && l.increment == r.increment &&
                    l.offset == r.offsetCodes && l.interval == r.interval;
  const cCommonBufferMgr* common = GetCommonBufferMgr();
  // Matching inputs are not enough; the common buffer must also return 0 for the loan of the last
  // transform.
  return same && common != nullptr &&
         common->IsNotCached(kFftLoanOwner, loanBytes_, kFftLoanType) == 0;
}

// A false result means a buffer or the samples could not be had, and Compute then marks the output
// as empty.
bool cFftEngine::Transform(sRun& r, bool phase) {
  cScopeSignal& s = *r.source;
  cScopeSignal& f = *r.output;
  const int64_t length = r.g.length;
  const int32_t bins = static_cast<int32_t>(length / 2 + (phase ? 0 : 1));
  const int32_t points = r.g.points;
  // The samples: a sparse source's resampled record, else a copy of the computation range in the
  // function's main record (the source's own record may live in the common buffer, which the
  // work area below can take over).
  const int16_t* codes = nullptr;
  // The record serves first as the input copy and later as the spectrum, so it must hold the
  // longer of the two: 600 points with a length of 1024 need 600 codes, not 513.
  int16_t* out = MainRecord(f, std::max<int64_t>(points, length / 2 + 1));
  if (out == nullptr) return false;
  if (r.resampled) {
    cSignalBufferMgr* mgr = f.GetBufferMgr();
    // SetUp has already filled the type 5 record. Its size is checked again because this buffer is
    // fetched anew rather than carried in the sRun.
    if (mgr->GetTypedCapacity(5) < int64_t{points} * 2) return false;
    codes = reinterpret_cast<const int16_t*>(mgr->GetTypedBuffer(5));
  } else {
    cSignalBufferMgr* mgr = s.GetBufferMgr();
    const sSignalDataDesc* desc =
        mgr ? mgr->FetchType10(r.first, r.first + points - 1, -2, 1) : nullptr;
    if (desc == nullptr || desc->data == nullptr || desc->count < points) return false;
    std::memcpy(out, desc->data, static_cast<size_t>(points) * 2);
    // Derivation data that came with the samples is handed on when the output is a derived signal.
    if (auto* derived = dynamic_cast<cDerivedSignal*>(&f)) {
      sDerivation block;
      std::copy(std::begin(desc->derivation), std::end(desc->derivation), block.words);
      derived->SetDerivation(block);
    }
    codes = out;
  }
  float* re = nullptr;
  float* im = nullptr;
  if (!WorkArea(length, &re, &im) || !fft_.Prepare(static_cast<int32_t>(length))) return false;
  {
    // The inner block limits the notice to the packing and the transform, the steps that grow slow
    // with length.
    sBusyNotice notice(length > kFftBusyLength ? 1 : 0);
    // The samples leave the main record here for re and im, which is why the loops below can
    // overwrite that record with spectrum codes.
    PackFftFrame(codes, r.g, run_.window, r.offsetCodes, r.increment, re, im);
    fft_.Transform(static_cast<int32_t>(length), re, im);
  }
  ++transforms_;

  const double increment = f.GetVerticalIncrement(kFftEngineCur),
               offset = f.GetVerticalOffset(kFftEngineCur);
  if (phase) {
    const double origin = f.GetSampleOrigin(kFftEngineCur),
                 spacing = f.GetSampleInterval(kFftEngineCur);
    // Each phase is computed from the bin's frequency and the frame's start time. With origin 0
    // and spacing 100 Hz, bin 3 is taken at 300 Hz.
    const double t0 = r.FrameStart();
    for (int32_t k = 0; k < bins; ++k)
      out[k] = FftValueCode(FftPhaseDegrees(re[k], im[k], origin + k * spacing, t0), offset,
                            increment);
  } else {
    // The unrounded powers are an extra. If their buffer cannot be had, the codes are still
    // written and the transform succeeds.
    auto* powers = reinterpret_cast<float*>(TypedRoom(f, 3, int64_t{bins} * 4));
    const double scale = ScaleFactor(run_);
    for (int32_t k = 0; k < bins; ++k) {
      const double p = FftBinPower(re[k], im[k], k, length, scale);
      if (powers) powers[k] = static_cast<float>(p);
      out[k] = FftMagnitudeCode(re[k], im[k], p, run_.scaleMode, offset, increment);
    }
  }
  // Stored only after success. A failed transform leaves the older entry, but Compute then sets
  // the data count to 0, which prevents its reuse.
  if (r.function >= 0 && r.function < 8)
    last_[r.function] = sLastRun{r.sourceId,  run_.window,     run_.scaleMode, r.first,
                                 r.g.points,  r.g.decimation, phase ? 1 : 0,  r.increment,
                                 r.offsetCodes, r.interval};
  return true;
}

int32_t cFftEngine::Compute(sDerivedDef& d, bool phase) {
  sRun r;
  if (!SetUp(d, r)) {
    // Even without a source the output may exist, and it must not go on showing an old spectrum.
    if (cScopeSignal* f = DerivedOutput(d)) f->SetAcquiredDataCount(0);
    ResetEngine(run_);
    return 0;
  }
  cScopeSignal& s = *r.source;
  cScopeSignal& f = *r.output;
  int32_t result = 0;
  if (r.g.used < kFftMinPoints) {
    // The message appears only after a horizontal change or for a new definition, so a short
    // record does not report again at every evaluation.
    if (((f.GetHorizontalChangeBits(kFftEngineCur) & kValuesChanged) || d.isNew) &&
        FftEngineHasData(s))
      ShowUserMessage(!phase && r.function == kJitterFunction ? kJitterTooFewPointsMessage
                                                               : kFftTooFewPointsMessage);
    f.SetAcquiredDataCount(0);
    // Leaves the mark that makes the attribute methods rebuild the acquisition count later.
    f.SetAcquisitionCount(INT_MAX);
  } else if (!r.g.Computable(capacity_)) {
    f.SetAcquiredDataCount(0);
  } else {
    // Runs before the data check, so the output's axes follow the source even while it has no
    // data.
    result = phase ? PhaseAttributes(d, r) : MagnitudeAttributes(d, r);
    if (!FftEngineHasData(s)) {
      // The order of the condition skips the transform when the spectrum is kept. The data count
      // rises in both cases, since a kept spectrum is also a valid result.
      f.SetAcquiredDataCount(0);
    } else if (KeepsPreviousSpectrum(d, r) || Transform(r, phase)) {
      RaiseDataCount(f);
    } else {
      f.SetAcquiredDataCount(0);
    }
  }
  // Scale requests are used up here, also when the record was too short or too long.
  d.scaleFlags &= ~(kScaleHorizontalRequest | kScaleVerticalRequest);
  ResetEngine(run_);
  return result;
}

// Resampling a sparse source happens in SetUp, before the notice in Transform, so a source with
// many events gets a notice around the whole computation.
int32_t cFftEngine::Magnitude(sDerivedDef& d) {
  const cScopeSignal* s = d.sourceCount > 0 ? MathSignal(d.sources[0]) : nullptr;
  const bool longSparse = s != nullptr && (s->GetSignalFlags(kFftEngineCur) & kSparseFlag) &&
                          DerivedEvalNeighbours().MeasurementEventCount() > kFftBusyEvents;
  sBusyNotice notice(longSparse ? 1 : 0);
  return Compute(d, false);
}

int32_t cFftEngine::Phase(sDerivedDef& d) { return Compute(d, true); }

namespace {
std::unique_ptr<cFftEngine> g_engine;
}  // namespace

cFftEngine* FftEngine() {
  // The engine is created at first use, and its capacity is fixed from the memory depth and muxing
  // state at that moment. A later change of either takes effect only after DeleteFftEngine.
  if (!g_engine)
    g_engine = std::make_unique<cFftEngine>(
        FftCapacity(DerivedEvalNeighbours().MaxMemoryDepth(), g_InstrumentInfo.IsMuxingEnabled()));
  return g_engine.get();
}

// Pointers returned earlier by FftEngine become invalid. The remembered runs go too, so the next
// engine begins with a transform.
void DeleteFftEngine() { g_engine.reset(); }
