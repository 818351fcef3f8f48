/*
 * Derives a source's top and base levels, turns them or the user's settings into lower, middle and
 * upper thresholds, and reports these as measurements. The compute routines read the minimum,
 * maximum and code census from g_MeasScratch and leave levels and statuses in g_MeasPassState,
 * which the readouts then use. So the scratch data must be ready first, and top and base must be
 * computed before percent thresholds; thresholds in volts do not need them. A status of 4 or more
 * means there is no usable value, while lower ones still come with a value.
 */
#include "measure/top_base.h"

#include <algorithm>
#include <cmath>

#include "measure/db_top_base.h"
#include "measure/meas_kernel_table.h"
#include "measure/measurement_settings.h"
#include "signals/scope_signal.h"
#include "signals/signal_classes.h"
#include "signals/signal_mgr.h"
#include "signals/window_sig.h"

sMeasPassState g_MeasPassState;

namespace {

constexpr double kRoundTolerance = 0.999999;
constexpr int32_t kMinAmplitudeCodes = 10;
constexpr int32_t kMinPeakCount = 4;
constexpr int32_t kBinsToTrust = 20;  // fewer census bins than this over the range: weak result
constexpr float kTopBaseTopBandStart = 0.6f;
constexpr float kTopBaseBaseBandEnd = 0.4f;
constexpr int32_t kTopBaseDatabaseKind = 7;

// InstallEyeTopBase swaps this hook but puts the default back for null, so it can be called
// without a check.
tEyeTopBaseFn g_eyeTopBase = DatabaseTopBase;

// The scale and census geometry of a source's current context.
struct sLevelSource {
  cScopeSignal* s = nullptr;
  double increment = 0.0;
  double offset = 0.0;
  int32_t shift = 0;
  int32_t kind = 0;
  double rowShift = 0.0;  // half a database's rows; 0 for other sources

  // Code() divides by the increment, so callers that turn volts into codes must test this first.
  bool ScaleUsable() const { return std::isfinite(increment) && increment != 0.0; }
  double Volts(double code) const { return code * increment + offset; }
  double Code(double volts) const { return (volts - offset) / increment; }
};

// False means the signal was not found. The scale is copied without being judged, so true does not
// promise that ScaleUsable() holds.
bool OpenLevelSource(int32_t id, sLevelSource& out) {
  out.s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (out.s == nullptr) return false;
  out.increment = out.s->GetVerticalIncrement(kContextCurrent);
  out.offset = out.s->GetVerticalOffset(kContextCurrent);
  out.kind = out.s->GetKind(kContextCurrent);
  const cWindowSig* ws = out.s->GetWindowSig(out.s->GetCurrentContext());
  out.shift = ws ? std::min<int32_t>(ws->X().codeShift, 15) : 0;
  if (out.kind == kTopBaseDatabaseKind) {
    const auto* db = dynamic_cast<const cDatabaseSignal*>(out.s);
    out.rowShift = db ? db->Rows() * 0.5 : 0.0;
  }
  return true;
}

bool InSettings(int32_t source) { return source >= 0 && source < kMeasSignalEntries; }

int32_t MethodOf(int32_t source) {
  return InSettings(source) ? g_MeasurementSettings.auxDefinition[source] : kTopBaseStandard;
}

// The census bins a..b (bins are codes shifted right by the source's shift).
struct sBand {
  int32_t peakBin = 0;
  // Starting at -1 lets the first bin become the peak even when its count is 0, and leaves an
  // empty band below the minimum peak count, so it is rejected later.
  int64_t peak = -1;
  int64_t sum = 0;
  int64_t bins = 0;
};

// The fullest bin of a..b; on equal counts the highest bin wins when `highest`, else the lowest.
sBand ScanBand(int32_t a, int32_t b, bool highest) {
  sBand band;
  const int32_t* census = g_MeasScratch.census;
  // Bins can be negative: bin b sits at index b + kCodeCensusZero. Clamping both ends keeps the
  // index inside the table, and a band wholly outside it comes back empty.
  a = std::max(a, -kCodeCensusZero);
  b = std::min(b, kCodeCensusSize - 1 - kCodeCensusZero);
  if (census == nullptr || a > b) return band;
  for (int32_t bin = a; bin <= b; ++bin) {
    const int64_t n = census[bin + kCodeCensusZero];
    band.sum += n;
    // With counts 7, 3, 7 in bins 5-7, the peak is bin 7 when `highest` is set and bin 5
    // otherwise.
    if (n > band.peak || (highest && n == band.peak)) {
      band.peak = n;
      band.peakBin = bin;
    }
  }
  band.bins = static_cast<int64_t>(b) - a + 1;
  return band;
}

// Whether the band's fullest bin stands for a level: enough samples and, unless the histogram
// alone decides, prominent against the band's mean.
bool PeakAccepted(const sBand& band, bool histogramOnly) {
  if (band.peak < kMinPeakCount) return false;
  if (histogramOnly) return true;
  // This is peak > factor x (sum / bins), multiplied out in 64 bits to avoid a rounded division.
  // With a factor of 3, a peak of 40 in 10 bins holding 100 samples passes, as 400 > 300; with 140
  // samples it fails, as 400 < 420.
  return band.peak * band.bins > static_cast<int64_t>(g_TopBasePeakFactor) * band.sum;
}

// The head the standard, histogram-only and min/max methods share. False when the method stops
// here (statuses set, or the database's eye levels taken).
bool TopBaseHead(const sLevelSource& src, int32_t source) {
  sMeasPassState& p = g_MeasPassState;
  const sMeasScratch& m = g_MeasScratch;
  // The maximum's failure is looked at before the minimum's, so when both have failed, top and
  // base both carry the maximum's status.
  if (m.vMaxStatus >= 4) {
    p.topStatus = p.baseStatus = m.vMaxStatus;
    return false;
  }
  if (m.vMinStatus >= 4) {
    p.topStatus = p.baseStatus = m.vMinStatus;
    return false;
  }
  // Subtracting in 64 bits keeps extreme codes from overflowing. A range of exactly 10 codes
  // passes.
  if (static_cast<int64_t>(m.rawMaxCode) - m.rawMinCode < kMinAmplitudeCodes) {
    p.topStatus = p.baseStatus = kMeasTooLittleAmplitude;
    return false;
  }
  // A status of 1 from the minimum or maximum still counts as valid here; 2 and 3 make the level
  // uncertain.
  p.topStatus = m.vMaxStatus > 1 ? kMeasUncertain : kMeasValid;
  p.baseStatus = m.vMinStatus > 1 ? kMeasUncertain : kMeasValid;
  // A database source is finished here even on success, so false does not mean failure, and
  // callers must return without touching the levels. When the eye routine returns 0, the statuses
  // set just above stay.
  if (src.kind == kTopBaseDatabaseKind) {
    float top = 0.0f, base = 0.0f;
    const int32_t st = g_eyeTopBase(source, &top, &base);
    if (st >= 4) {
      p.topStatus = p.baseStatus = st;
    } else {
      p.topVolts = top;
      p.baseVolts = base;
      if (st > 0) p.topStatus = p.baseStatus = kMeasUncertain;
    }
    return false;
  }
  return true;
}

void TopBaseFromCensus(int32_t source, bool histogramOnly) {
  sLevelSource src;
  sMeasPassState& p = g_MeasPassState;
  if (!OpenLevelSource(source, src)) {
    p.topStatus = p.baseStatus = kMeasNoDataInWindow;
    return;
  }
  if (!TopBaseHead(src, source)) return;
  const sMeasScratch& m = g_MeasScratch;
  const int32_t lo = m.rawMinCode, hi = m.rawMaxCode, s = src.shift;
  const int64_t span = static_cast<int64_t>(hi) - lo;
  // With a shift of 4, a span below 320 codes covers fewer than 20 bins and is marked uncertain.
  // Unshifted codes skip this test.
  if (s > 0 && span < (static_cast<int64_t>(kBinsToTrust) << s))
    p.topStatus = p.baseStatus = kMeasUncertain;

  // For codes 0 to 1000 the top band starts at 600 and the base band ends at 400. The middle fifth
  // is left out, so samples on the edges cannot be taken for a level.
  const auto topStart = static_cast<int32_t>(static_cast<float>(lo) +
                                             kTopBaseTopBandStart * static_cast<float>(span));
  const auto baseEnd =
      static_cast<int32_t>(static_cast<float>(lo) + kTopBaseBaseBandEnd * static_cast<float>(span));
  // Ties go outward, to the highest bin for the top and the lowest for the base.
  const sBand top = ScanBand(topStart >> s, hi >> s, true);
  const sBand base = ScanBand(lo >> s, baseEnd >> s, false);
  // A bin becomes the lowest code it holds: bin 62 with a shift of 4 gives 992. The multiplication
  // also suits negative bins, for which a left shift is undefined before C++20. Without an
  // accepted peak the extreme code stands in.
  const int32_t topCode = PeakAccepted(top, histogramOnly) ? top.peakBin * (1 << s) : hi;
  const int32_t baseCode = PeakAccepted(base, histogramOnly) ? base.peakBin * (1 << s) : lo;
  p.topVolts = static_cast<float>(src.Volts(topCode));
  p.baseVolts = static_cast<float>(src.Volts(baseCode));
}

// Rounds the three levels and judges them: 14 when no whole code lies between lower and upper,
// else 1 on a weak basis, else 0.
void RoundThresholds(bool weak) {
  sMeasPassState& p = g_MeasPassState;
  sThresholdCodes& c = p.codes;
  c.lowerHi = ThresholdHi(p.lowerLevel);
  c.lowerLo = ThresholdLo(p.lowerLevel);
  c.middleHi = ThresholdHi(p.middleLevel);
  c.middleLo = ThresholdLo(p.middleLevel);
  c.upperHi = ThresholdHi(p.upperLevel);
  c.upperLo = ThresholdLo(p.upperLevel);
  // Lower 10.2 rounds up to 11. Upper 11.8 rounds down to 11 and fails, while 12.1 gives 12 and
  // passes. The middle level takes no part in the test.
  if (c.lowerHi >= c.upperLo)
    p.thresholdStatus = kMeasNotACodeApart;
  else
    p.thresholdStatus = weak ? kMeasUncertain : kMeasValid;
}

// A level in code units that fits the 32-bit codes; anything else cannot be a threshold.
bool LevelUsable(double level) { return std::isfinite(level) && std::fabs(level) < 2.0e9; }

// The status a custom top or base has against the waveform's range (0 when inside).
int32_t CustomCheck(float level, int32_t outsideStatus) {
  // A failed minimum or maximum leaves no range to compare with, so its status is returned
  // instead. A level equal to either limit counts as inside.
  const sMeasScratch& m = g_MeasScratch;
  if (m.vMinStatus >= 4) return m.vMinStatus;
  if (m.vMaxStatus >= 4) return m.vMaxStatus;
  if (level < m.vMin || level > m.vMax) return outsideStatus;
  return kMeasValid;
}

void TopBaseRequestLevels(float a, float b) {
  g_MarkerRequest.level1 = a;
  g_MarkerRequest.level2 = b;
  // Assigned rather than combined, so a time request left from before is dropped.
  g_MarkerRequest.request = kMarkerLevelsValid;
  g_MarkerRequest.yStatus = 0;
}

// "V top" and "V base".
int32_t ReportLevel(const sMeasKernelInstance& in, int32_t* status, double* value, bool top) {
  const sMeasPassState& p = g_MeasPassState;
  // The range check for custom levels is made at readout, because TopBaseCustom marks them valid
  // without looking at the waveform. On failure the value is left unwritten.
  if (MethodOf(in.source) == kTopBaseCustom && InSettings(in.source)) {
    const float custom =
        top ? g_MeasurementSettings.auxA[in.source] : g_MeasurementSettings.auxB[in.source];
    const int32_t st = CustomCheck(custom, top ? kMeasCustomTopOutside : kMeasCustomBaseOutside);
    if (st != kMeasValid) {
      *status = st;
      return 0;
    }
  }
  *status = top ? p.topStatus : p.baseStatus;
  if (*status < 4) {
    const float level = top ? p.topVolts : p.baseVolts;
    *value = level;
    if (in.markersLinked) TopBaseRequestLevels(level, level);
  }
  return 0;
}

int32_t ReportThreshold(const sMeasKernelInstance& in, int32_t* status, double* value,
                        double level) {
  sLevelSource src;
  const sMeasPassState& p = g_MeasPassState;
  *status = p.thresholdStatus;
  if (!OpenLevelSource(in.source, src) || !src.ScaleUsable()) {
    // A failure already recorded for the thresholds is kept, as it says more than the missing
    // scale.
    if (*status < 4) *status = kMeasNoData;
    return 0;
  }
  // Stored levels of a database source include half its rows, so rowShift is taken off again
  // before the conversion to volts.
  if (*status >= 4) return 0;
  *value = src.Volts(level - src.rowShift);
  if (in.markersLinked)
    TopBaseRequestLevels(static_cast<float>(*value), static_cast<float>(*value));
  return 0;
}

}  // namespace

int32_t ThresholdHi(double level) {
  return static_cast<int32_t>(level > 0 ? std::trunc(level + kRoundTolerance) : std::trunc(level));
}
// Rounds down with the same tolerance: 12.25 gives 12 and -12.25 gives -13. A whole level gives
// the same code from both functions.
int32_t ThresholdLo(double level) {
  return static_cast<int32_t>(level > 0 ? std::trunc(level) : std::trunc(level - kRoundTolerance));
}

void InstallEyeTopBase(tEyeTopBaseFn fn) { g_eyeTopBase = fn ? fn : DatabaseTopBase; }

// ---- methods ----

void TopBaseStandard(int32_t source) { TopBaseFromCensus(source, false); }
void TopBaseHistogramOnly(int32_t source) { TopBaseFromCensus(source, true); }

// Uses the extreme codes directly, but still passes through the shared head, so the smallest
// amplitude applies and a database source gets its eye levels instead.
void TopBaseMinMax(int32_t source) {
  sLevelSource src;
  sMeasPassState& p = g_MeasPassState;
  if (!OpenLevelSource(source, src)) {
    p.topStatus = p.baseStatus = kMeasNoDataInWindow;
    return;
  }
  if (!TopBaseHead(src, source)) return;
  p.topVolts = static_cast<float>(src.Volts(g_MeasScratch.rawMaxCode));
  p.baseVolts = static_cast<float>(src.Volts(g_MeasScratch.rawMinCode));
}

// Needs neither signal nor census; the settings are already in volts.
void TopBaseCustom(int32_t source) {
  sMeasPassState& p = g_MeasPassState;
  if (!InSettings(source)) {
    p.topStatus = p.baseStatus = kMeasNoData;
    return;
  }
  p.topVolts = g_MeasurementSettings.auxA[source];
  p.baseVolts = g_MeasurementSettings.auxB[source];
  p.topStatus = p.baseStatus = kMeasValid;
}

// ---- compute routines ----

int32_t ComputeTopBase(const sMeasKernelInstance& in, int32_t* status, double*, int32_t) {
  *status = kMeasWaitingForPartner;
  // The method is looked up in the kernel slot table. Its outcome goes to the pass state, while
  // the caller's status stays at waiting.
  if (auto fn = IterSlot<tTopBaseMethodFn>(MethodSlot(kSlotTopBase, MethodOf(in.source))))
    fn(in.source);
  else
    g_MeasPassState.topStatus = g_MeasPassState.baseStatus = kMeasNoData;  // unknown method
  return 0;
}

int32_t ComputeThresholdsVolts(const sMeasKernelInstance& in, int32_t* status, double*, int32_t) {
  *status = kMeasWaitingForPartner;
  sMeasPassState& p = g_MeasPassState;
  const sMeasScratch& m = g_MeasScratch;
  if (m.vMinStatus >= 4 || m.vMaxStatus >= 4) {
    p.thresholdStatus = m.vMinStatus >= 4 ? m.vMinStatus : m.vMaxStatus;
    return 0;
  }
  sLevelSource src;
  if (!InSettings(in.source) || !OpenLevelSource(in.source, src) || !src.ScaleUsable()) {
    p.thresholdStatus = kMeasNoData;
    return 0;
  }
  const sMeasurementSettings& set = g_MeasurementSettings;
  // The settings are volts here. A threshold beyond the waveform's range could not be crossed, so
  // it is refused; one equal to the limit is accepted.
  if (set.lower[in.source] < m.vMin) {
    p.thresholdStatus = kMeasBelowMinimum;
    return 0;
  }
  if (set.upper[in.source] > m.vMax) {
    p.thresholdStatus = kMeasAboveMaximum;
    return 0;
  }
  // Half a database's rows are added because its raw levels count from the edge, not the centre;
  // ReportThreshold takes the same amount off.
  p.lowerLevel = src.Code(set.lower[in.source]) + src.rowShift;
  p.middleLevel = src.Code(set.middle[in.source]) + src.rowShift;
  p.upperLevel = src.Code(set.upper[in.source]) + src.rowShift;
  if (!LevelUsable(p.lowerLevel) || !LevelUsable(p.middleLevel) || !LevelUsable(p.upperLevel)) {
    p.thresholdStatus = kMeasNoData;
    return 0;
  }
  RoundThresholds(m.vMinStatus > 1 || m.vMaxStatus > 1);
  return 0;
}

int32_t ComputeThresholdsPercent(const sMeasKernelInstance& in, int32_t* status, double*, int32_t) {
  *status = kMeasWaitingForPartner;
  sMeasPassState& p = g_MeasPassState;
  // Reads what ComputeTopBase left behind, so that routine must have run for this source in the
  // same pass.
  if (p.topStatus >= 4 || p.baseStatus >= 4) {
    p.thresholdStatus = p.topStatus >= 4 ? p.topStatus : p.baseStatus;
    return 0;
  }
  sLevelSource src;
  if (!InSettings(in.source) || !OpenLevelSource(in.source, src) || !src.ScaleUsable()) {
    p.thresholdStatus = kMeasNoData;
    return 0;
  }
  const double base = p.baseVolts;
  const double amplitude = static_cast<double>(p.topVolts) - base;
  // Written as a negation so that NaN is refused too, along with custom levels whose top is not
  // above the base.
  if (!(amplitude > 0.0)) {
    p.thresholdStatus = kMeasTooLittleAmplitude;
    return 0;
  }
  const sMeasurementSettings& set = g_MeasurementSettings;
  // Here the same settings are fractions of the amplitude: base 0.2 V, top 1.0 V and 0.1 give 0.28
  // V, which is code 280 at 1 mV a code with no offset.
  auto level = [&](float f) { return src.Code(base + amplitude * f) + src.rowShift; };
  p.lowerLevel = level(set.lower[in.source]);
  p.middleLevel = level(set.middle[in.source]);
  p.upperLevel = level(set.upper[in.source]);
  if (!LevelUsable(p.lowerLevel) || !LevelUsable(p.middleLevel) || !LevelUsable(p.upperLevel)) {
    p.thresholdStatus = kMeasNoData;
    return 0;
  }
  // The limits are compared in codes, with rowShift included, before rounding. An upper level
  // equal to the maximum code passes.
  if (p.upperLevel > g_MeasScratch.rawMaxCode) {
    p.thresholdStatus = kMeasAboveMaximum;
    return 0;
  }
  if (p.lowerLevel < g_MeasScratch.rawMinCode) {
    p.thresholdStatus = kMeasBelowMinimum;
    return 0;
  }
  // Weak already from status 1, unlike the volts routine, because 1 is how top and base record
  // uncertainty.
  RoundThresholds(p.topStatus >= 1 || p.baseStatus >= 1);
  return 0;
}

int32_t MeasVTop(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return ReportLevel(in, status, value, true);
}

int32_t MeasVBase(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return ReportLevel(in, status, value, false);
}

int32_t MeasVAmplitude(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sMeasPassState& p = g_MeasPassState;
  if (p.topStatus >= 4 || p.baseStatus >= 4) {
    *status = p.topStatus >= 4 ? p.topStatus : p.baseStatus;
    return 0;
  }
  *status = p.topStatus > 0 || p.baseStatus > 0 ? kMeasUncertain : kMeasValid;
  // The top is checked first, so when both custom levels lie outside, the top's status is
  // reported.
  if (MethodOf(in.source) == kTopBaseCustom && InSettings(in.source)) {
    int32_t st = CustomCheck(g_MeasurementSettings.auxA[in.source], kMeasCustomTopOutside);
    if (st == kMeasValid)
      st = CustomCheck(g_MeasurementSettings.auxB[in.source], kMeasCustomBaseOutside);
    if (st != kMeasValid) {
      *status = st;
      return 0;
    }
  }
  *value = static_cast<double>(p.topVolts) - p.baseVolts;
  // The base goes to the first marker and the top to the second, so the pair spans the amplitude.
  if (in.markersLinked) TopBaseRequestLevels(p.baseVolts, p.topVolts);
  return 0;
}

int32_t MeasVUpper(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return ReportThreshold(in, status, value, g_MeasPassState.upperLevel);
}
int32_t MeasVMiddle(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return ReportThreshold(in, status, value, g_MeasPassState.middleLevel);
}
int32_t MeasVLower(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  return ReportThreshold(in, status, value, g_MeasPassState.lowerLevel);
}
