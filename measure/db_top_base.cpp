/*
 * Turns the row profile of a colour-grade database into top and base levels. DatabaseTopBase reads
 * the hit range and status in g_MeasScratch and the counts in g_ProfileBuffer, so the histogram
 * statistics must have run for the same source first. It looks for one lobe in an upper and one in
 * a lower band and leaves rows, spreads and a status in g_DatabaseTopBase. ComputeEyeTopBase sums
 * its own profile over the columns between two crossings, so it needs the crossing record filled,
 * and for some eye types the levels in g_MeasPassState.
 */
#include "measure/db_top_base.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/db_profiles.h"
#include "measure/eye_state.h"
#include "measure/measurement_settings.h"
#include "measure/profile_routines.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// Fractions of the hit range: with 100 rows from row 20, the top band starts at row 80 and the
// base band ends at row 60.
constexpr double kTopBandStart = 0.6, kBaseBandEnd = 0.4;
constexpr double kTopBandStartEye2 = 0.65, kBaseBandEndEye2 = 0.35;
constexpr double kLobeFloorDivisor = 3.0;
constexpr int32_t kMinEyeRows = 10;

// The lobe of a band of the row profile.
struct sLobe {
  bool found = false;
  int32_t first = 0, last = 0;
  double row = 0.0;
  double spread = 0.0;  // rows
};

// The lobes of first..last merged into one; the row is the centroid when `centroid`, else the
// peak of the strongest lobe.
sLobe FindLobe(tProfile p, int32_t first, int32_t last, bool eyeType, double mean, double floor) {
  sLobe lobe;
  sProfileRun run, strongest;
  // Each search resumes behind the last run, so first..last also spans the gaps between runs; of
  // equally high runs the lowest stays the strongest.
  for (int32_t from = first; FindRun(p, mean, from, last, floor, &run); from = run.last + 1) {
    if (!lobe.found) lobe.first = run.first;
    lobe.last = run.last;
    if (!lobe.found || run.peak > strongest.peak) strongest = run;
    lobe.found = true;
  }
  if (!lobe.found) return lobe;
  double centroid = 0.0;
  HistogramMeanDev(p, lobe.first, lobe.last, &centroid, &lobe.spread);
  lobe.row = eyeType && floor > mean ? centroid : strongest.peakIndex;
  return lobe;
}

sLobe BandLobe(tProfile p, int32_t first, int32_t last, bool eyeType, int32_t fallbackRow) {
  double mean = 0.0, floor = 0.0;
  RangeMeanAndPeak(p, first, last, kLobeFloorDivisor, &mean, &floor);
  sLobe lobe = FindLobe(p, first, last, eyeType, mean, floor);
  // An empty band still yields a usable row: the caller passes the outer end of the hit range,
  // with zero spread.
  if (!lobe.found) {
    lobe.first = lobe.last = fallbackRow;
    lobe.row = fallbackRow;
    lobe.spread = 0.0;
  }
  return lobe;
}

}  // namespace

int32_t DatabaseTopBase(int32_t source, float* top, float* base) {
  const sMeasScratch& m = g_MeasScratch;
  if (m.censusStatus >= 4) return m.censusStatus;
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(source) : nullptr;
  const sDatabaseView db = DatabaseViewOf(s);
  // The profile buffer is shared, so counts left by another source are refused.
  if (!db.Valid() || g_ProfileBuffer.source != source) return kMeasNoData;
  const int32_t rows = std::min(db.rows, kProfileCapacity);
  const tProfile p = g_ProfileBuffer.View(rows);
  // hi is held at or above lo, so n is at least 1 and both index the profile.
  const int32_t lo = std::clamp(m.rawMinCode, 0, rows - 1);
  const int32_t hi = std::clamp(m.rawMaxCode, lo, rows - 1);
  const int32_t n = hi - lo + 1;
  const int32_t eyeType = EyeType();
  int32_t topStart = lo + static_cast<int32_t>(kTopBandStart * n);
  int32_t baseEnd = lo + static_cast<int32_t>(kBaseBandEnd * n);
  if (g_EyeMode == 2 && eyeType == 2) {
    topStart = lo + static_cast<int32_t>(kTopBandStartEye2 * n);
    baseEnd = lo + static_cast<int32_t>(kBaseBandEndEye2 * n);
  } else if (g_EyeMode == 2 && (eyeType == 1 || eyeType == 3)) {
    // Here both bands meet at one split row, taken from the whole profile rather than from fixed
    // fractions.
    double total = 0.0;
    for (uint32_t v : p) total += v;
    topStart = baseEnd = HalfSumIndex(p, 0, total);
  }
  const sLobe t = BandLobe(p, topStart, hi, eyeType != 0, hi);
  const sLobe b = BandLobe(p, lo, baseEnd, eyeType != 0, lo);

  const double inc = s->GetVerticalIncrement(kContextCurrent);
  const double off = s->GetVerticalOffset(kContextCurrent);
  // Rows count from the bottom and the offset belongs to the middle row: with 256 rows, 0.01 V a
  // row and offset 0.1 V, row 200 is 0.82 V.
  const double half = db.rows / 2;
  *top = static_cast<float>((t.row - half) * inc + off);
  *base = static_cast<float>((b.row - half) * inc + off);
  sDatabaseTopBase& r = g_DatabaseTopBase;
  r.topFirst = t.first;
  r.topLast = t.last;
  r.baseFirst = b.first;
  r.baseLast = b.last;
  r.topRow = static_cast<int32_t>(t.row);
  r.baseRow = static_cast<int32_t>(b.row);
  r.topSpread = static_cast<float>(t.spread * inc);
  r.baseSpread = static_cast<float>(b.spread * inc);
  const int32_t bottomRow = 0, topRow = db.rows - 1;
  const bool atBottom = b.first == bottomRow, atTop = t.last == topRow;
  // Touching the grid's edge outranks lobes lying too close. With 256 rows the limit is 63, so a
  // span of 62 gives 35. The levels are stored in every case.
  if (atBottom && atTop)
    r.status = 22;
  else if (atBottom)
    r.status = 21;
  else if (atTop)
    r.status = 20;
  else if (t.last - b.first < (topRow - bottomRow) / 4)
    r.status = 35;
  else
    r.status = 0;
  if (eyeType == 2) {
    // The fullest row picks the crossing level: the top lobe, the base lobe or, in between, the
    // centroid of the middle rows. Other eye types leave crossingRow as it was.
    int32_t q = lo;
    for (int32_t i = lo; i <= hi; ++i)
      if (p[i] > p[q]) q = i;
    if (q > topStart) {
      r.crossingRow = static_cast<float>(t.row);
    } else if (q < baseEnd) {
      r.crossingRow = static_cast<float>(b.row);
    } else {
      double centroid = 0.0, dev = 0.0;
      HistogramMeanDev(p, baseEnd, topStart, &centroid, &dev);
      r.crossingRow = static_cast<float>(centroid);
    }
  }
  return r.status == 0 ? kMeasValid : kMeasUncertain;
}

int32_t ComputeEyeTopBase(const sMeasKernelInstance& in, int32_t* status, double*, int32_t) {
  *status = kMeasWaitingForPartner;
  sEyeTopBase& e = g_EyeTopBase;
  const sCrossingRecord& x = g_CrossingRecord;
  if (x.status >= 4) {
    e.status = x.status;
    return 0;
  }
  // Set ahead of the checks, so each plain early return below reports no result while the other
  // fields keep their former values.
  e.status = kEyeNone;
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(in.source) : nullptr;
  const sDatabaseView db = DatabaseViewOf(s);
  if (!db.Valid()) return 0;
  int32_t start = 0, stop = db.columns - 1;
  if (EyeType() != 0 && x.status != 1 && x.count >= 2) {
    const double c0 = x.crossings[0].centre, c1 = x.crossings[1].centre;
    const sMeasurementSettings& ms = g_MeasurementSettings;
    // Percentages of the distance between the crossings: centres 100 and 300 with settings 40 and
    // 60 give columns 180 to 220. Without two usable crossings the whole grid counts.
    start = static_cast<int32_t>(c0 + (c1 - c0) * ms.window56 * 0.01);
    stop = static_cast<int32_t>(c0 + (c1 - c0) * ms.window57 * 0.01);
  }
  const sMeasScratch& m = g_MeasScratch;
  const int32_t lo = std::max(m.rawMinCode, 0);
  const int32_t n = std::min(m.rawMaxCode, db.rows - 1) - lo + 1;
  if (n <= 0 || stop < start) return 0;
  std::vector<uint32_t> profile(static_cast<size_t>(n));
  const sProfileTotals t = SumDatabaseRows(db, start, stop - start + 1, lo, n, 0, profile.data());
  if (t.total <= 0.0) return 0;
  const double inc = s->GetVerticalIncrement(kContextCurrent);
  const double off = s->GetVerticalOffset(kContextCurrent);
  const double half = db.rows / 2;
  const int32_t eyeType = EyeType();
  // Band limits here index the local profile, whose entry 0 is row lo; hence lo is subtracted
  // below and added back for the volts.
  int32_t topFrom = static_cast<int32_t>(0.6 * n), baseTo = static_cast<int32_t>(0.4 * n);
  if (eyeType == 1 || eyeType == 3) {
    const sMeasPassState& ps = g_MeasPassState;
    const double mid = (ps.topVolts + ps.baseVolts) / 2.0;
    topFrom = baseTo = static_cast<int32_t>((mid - off) / inc + half) - lo;
  }
  double top = 0, topSigma = 0, base = 0, baseSigma = 0;
  HistogramMeanDev(profile, topFrom, n - 1, &top, &topSigma);
  HistogramMeanDev(profile, 0, baseTo, &base, &baseSigma);
  if (topSigma == 0.0 || baseSigma == 0.0) return 0;
  if (top - base < kMinEyeRows) {
    e.status = kEyeTooClose;
    return 0;
  }
  const double interval = s->GetSampleInterval(kContextCurrent);
  const double origin = s->GetSampleOrigin(kContextCurrent);
  e.status = 0;
  e.top = static_cast<float>((lo + top - half) * inc + off);
  e.base = static_cast<float>((lo + base - half) * inc + off);
  e.topSigma = static_cast<float>(topSigma * inc);
  e.baseSigma = static_cast<float>(baseSigma * inc);
  e.windowStart = static_cast<float>(start * interval + origin);
  e.windowStop = static_cast<float>(stop * interval + origin);
  return 0;
}
