/*
 * Turns a shown FFT record into a frequency, a magnitude or a difference of either. The four entry
 * points share one routine, which looks up each wanted peak by its number and scales the index and
 * code that come back. FindFftPeak gathers the signal's buffer, window and scale into a plain
 * record, and FindFftPeakIn checks that record and walks it without touching the signal. A failure
 * travels back as the status, and the value is then left unwritten.
 */
#include "measure/fft_peaks.h"

#include <algorithm>
#include <cmath>

#include "core/contract.h"
#include "measure/jitter_frame.h"
#include "measure/marker_request.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/time_meas_support.h"
#include "signals/data_format.h"
#include "signals/scope_signal.h"
#include "signals/signal_buffer_mgr.h"
#include "signals/window_sig.h"

namespace {

cContract<cFftPeakNeighbours> g_fftPeaksNeighbours;

constexpr int32_t kPeak1Word = 2;
constexpr int32_t kPeak2Word = 3;
constexpr int32_t kFewestShown = 3;
// More display columns than this over the shown samples is no display.
constexpr double kMostColumns = 16777216.0;

sFftPeak Failed() { return sFftPeak{}; }

// The walk's state across columns.
struct sWalk {
  const sFftPeakRecord& r;
  int32_t hysteresis;
  int32_t levelCode;
  int32_t last;
  int32_t i;
  // low follows the codes down while a rise is awaited; high follows them up until the fall that
  // ends the peak.
  int32_t low, high;  // the running minimum and maximum (t and u)
  int32_t Code(int32_t k) const { return r.codes[k]; }
};

}  // namespace

cFftPeakNeighbours& FftPeakNeighbours() { return g_fftPeaksNeighbours.Get(); }
void InstallFftPeakNeighbours(std::unique_ptr<cFftPeakNeighbours> impl) {
  g_fftPeaksNeighbours.Install(std::move(impl));
}

sFftPeak FindFftPeakIn(const sFftPeakRecord& r, int32_t n, double level) {
  if (n < 1 || r.codes == nullptr || r.count <= 0) return Failed();
  if (!std::isfinite(r.increment) || r.increment == 0.0 || !std::isfinite(r.offset))
    return Failed();
  // With the word set, an increment of 0.25 gives 3 / 0.25 = 12 codes. The limit is compared as a
  // double before the cast, since a tiny increment would give a number too large for an int32_t.
  const double h =
      r.hysteresisSet ? kFftHysteresisUnits / std::fabs(r.increment) : kFftHysteresisCodes;
  if (h > static_cast<double>(r.largestCode) - r.smallestCode) return Failed();
  const auto hysteresis = static_cast<int32_t>(h);
  const double lowest = r.smallestCode * r.increment + r.offset;
  const double highest = r.largestCode * r.increment + r.offset;
  if (!std::isfinite(level) || level < std::min(lowest, highest) ||
      level > std::max(lowest, highest))
    return Failed();
  // Adding 0.5 before the cast rounds a positive quotient to the nearest code: 39.6 becomes 40.
  const auto levelCode =
      static_cast<int16_t>(static_cast<int32_t>((level - r.offset) / r.increment + 0.5));
  // The walk starts one sample after the first shown one and never before 0: firstShown 0 gives 1,
  // firstShown -5 gives 0.
  const int32_t f = std::max(r.firstShown + 1, 0);
  const int32_t l = std::min(r.lastShown, r.count - 1);
  if (l - f + 1 < kFewestShown) return Failed();
  // The loop steps through columns and their bounds are cast to integers, so a scale that is not
  // finite, not positive or too large is refused here.
  const double perSample = r.pixelsPerSample;
  if (!std::isfinite(perSample) || perSample <= 0.0 || (l - f + 1) * perSample > kMostColumns)
    return Failed();
  const double samplesPerColumn = 1.0 / perSample;
  auto column = static_cast<int64_t>(f * perSample);
  const auto bound = static_cast<int64_t>(l * perSample + 1.0);

  sWalk w{r, hysteresis, levelCode, l, f, r.codes[f], r.codes[f]};
  int32_t peaks = 0;
  int32_t reported = -1;
  while (peaks < n && column < bound) {
    // One below the level, so that a code equal to the level already passes the test against the
    // reference. A later peak in the same column must beat the one counted before it.
    int32_t reference = w.levelCode - 1;
    bool counted = false;
    int32_t candidate = -1;
    bool rising = true;
    ++column;
    const auto end =
        static_cast<int64_t>(std::ceil(static_cast<double>(column) * samplesPerColumn));
    for (; w.i <= w.last; ++w.i) {
      // A column may end only between peaks. While a peak is open, the walk runs past the column's
      // end until the code falls by more than the hysteresis.
      if (w.i >= end && rising) break;
      const int32_t c = w.Code(w.i);
      if (rising) {
        // With a hysteresis of 10, the codes 5, 20, 30, 12 open a peak at 20, raise it to 30 and
        // close it at 12, because 30 - 12 = 18.
        if (c - w.low > w.hysteresis) {
          rising = false;
          w.high = c;
          if (c > reference) candidate = w.i;
        } else if (c < w.low) {
          w.low = c;
        }
      } else if (w.high - c > w.hysteresis) {
        rising = true;
        w.low = c;
        if (w.high >= w.levelCode && w.high > reference) {
          counted = true;
          reference = w.high;
        }
      } else if (c >= w.high) {
        // An equal code also moves the candidate to the right along a flat top; the loop after the
        // walk brings it back to the left edge.
        w.high = c;
        if (c > reference) candidate = w.i;
      }
    }
    if (counted) {
      ++peaks;
      reported = candidate;
    }
    if (w.i > w.last) return Failed();  // the samples ran out
    // A column left late: the walk goes on at the column the sample lies in.
    if (w.i > end) column = static_cast<int64_t>(w.i * perSample);
  }
  if (peaks == 0 || reported < 0) return Failed();
  while (reported > f && r.codes[reported - 1] == r.codes[reported]) --reported;
  sFftPeak p;
  p.status = 0;
  p.index = reported;
  p.code = r.codes[reported];
  return p;
}

sFftPeak FindFftPeak(int32_t source, int32_t n, double level) {
  const cScopeSignal* s = MeasSignal(source);
  if (s == nullptr) return Failed();
  cSignalBufferMgr* mgr = s->GetBufferMgr();
  const sDataFormat* format = s->GetDataFormat(kContextCurrent);
  const cWindowSig* ws = s->GetWindowSig(s->GetCurrentContext());
  if (mgr == nullptr || ws == nullptr || SampleBytes(format) != 2) return Failed();
  sFftPeakRecord r;
  r.codes = reinterpret_cast<const int16_t*>(mgr->GetTypedBuffer(kMainRecord));
  // The capacity is in bytes; taking the smaller count keeps the walk inside the buffer.
  r.count = std::min(s->GetLastIndex(kContextCurrent) + 1,
                     mgr->GetTypedCapacity(kMainRecord) / static_cast<int32_t>(sizeof(int16_t)));
  r.firstShown = ws->X().attribute.first;
  r.lastShown = ws->X().attribute.last;
  r.pixelsPerSample = ws->X().attribute.pixelsPerSample;
  r.increment = s->GetVerticalIncrement(kContextCurrent);
  r.offset = s->GetVerticalOffset(kContextCurrent);
  r.smallestCode = format != nullptr ? format->lowest : 0;
  r.largestCode = format != nullptr ? format->reserved[3] : 0;
  r.hysteresisSet = FftPeakNeighbours().FftHysteresisSet(source);
  return FindFftPeakIn(r, n, level);
}

namespace {

enum class eFftValue { kFrequency, kMagnitude, kDeltaFrequency, kDeltaMagnitude };

int32_t FftPeakValue(sMeasInstance* i, int32_t* status, double* value, eFftValue kind) {
  const cScopeSignal* s = MeasSignal(i->source);
  if (i->params == nullptr || s == nullptr) {
    *status = kFftPeakFailed;
    return 0;
  }
  const sMeasParams& p = *i->params;
  const double level = AuxValue1(p);
  const sFftPeak a = FindFftPeak(i->source, p.words[kPeak1Word], level);
  if (a.status != 0) {
    *status = a.status;
    return 0;
  }
  const double interval = s->GetSampleInterval(kContextCurrent);
  const double origin = s->GetSampleOrigin(kContextCurrent);
  const double increment = s->GetVerticalIncrement(kContextCurrent);
  const double offset = s->GetVerticalOffset(kContextCurrent);
  const double fa = a.index * interval + origin;
  const double ma = a.code * increment + offset;
  if (kind == eFftValue::kFrequency || kind == eFftValue::kMagnitude) {
    *status = 0;
    *value = kind == eFftValue::kFrequency ? fa : ma;
    if (WantsMarkers(i)) MarkBoth(fa, fa, ma, ma);
    return 0;
  }
  // Peak 2 is searched afresh with the same level. Origin and offset cancel in the differences:
  // indices 100 and 340 at an interval of 1000 give 240000.
  const sFftPeak b = FindFftPeak(i->source, p.words[kPeak2Word], level);
  if (b.status != 0) {
    *status = b.status;
    return 0;
  }
  *status = 0;
  *value = kind == eFftValue::kDeltaFrequency ? (b.index - a.index) * interval
                                              : (b.code - a.code) * increment;
  if (WantsMarkers(i)) MarkBoth(fa, b.index * interval + origin, ma, b.code * increment + offset);
  return 0;
}

}  // namespace

int32_t ComputeFftFrequency(sMeasInstance* i, int32_t* status, double* value, uint32_t) {
  return FftPeakValue(i, status, value, eFftValue::kFrequency);
}
int32_t ComputeFftMagnitude(sMeasInstance* i, int32_t* status, double* value, uint32_t) {
  return FftPeakValue(i, status, value, eFftValue::kMagnitude);
}
int32_t ComputeFftDeltaFrequency(sMeasInstance* i, int32_t* status, double* value, uint32_t) {
  return FftPeakValue(i, status, value, eFftValue::kDeltaFrequency);
}
int32_t ComputeFftDeltaMagnitude(sMeasInstance* i, int32_t* status, double* value, uint32_t) {
  return FftPeakValue(i, status, value, eFftValue::kDeltaMagnitude);
}
