/*
 * Takes eye-diagram measurements from a database source, whose rows are vertical levels and whose
 * columns are times. Column and row sums are cut into humps, and the humps become the crossings,
 * crossing row and spread kept in g_CrossingRecord. A crossing search (the eye search or the
 * single-edge one) has to fill that record first, then ComputeCrossingSpread refines its centres.
 * Period, width, jitter, crossing percentage and duty distortion then read the record, while
 * height, Q factor and extinction ratio read g_EyeTopBase. Statuses of 4 or more stop a
 * measurement and are handed on to its caller. The option routines at the end translate between
 * option forms and the unit rules that the measurements read.
 */
#include "measure/eye_measurements.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "measure/db_neighbours.h"
#include "measure/db_profiles.h"
#include "measure/edge_lists.h"
#include "measure/eye_state.h"
#include "measure/marker_request.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"
#include "measure/profile_routines.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

// Fraction of a profile's largest sum that becomes the floor given to FindRun.
constexpr double kHumpFloor = 0.2;
// Fraction of a height in rows used for a thin band: 100 rows give a band of 5.
constexpr double kNarrowBand = 0.05;
constexpr int32_t kEdgeColumns = 10;  // humps this close to either end are never crossings
constexpr int32_t kRowProfileColumns = 5;
constexpr float kDarkTolerance = 2.0f;  // degrees
constexpr int32_t kDarkCalibrated = 3;

// The database source of an eye routine with its scale.
struct sEye {
  const cScopeSignal* s = nullptr;
  sDatabaseView db;
  double inc = 0.0, off = 0.0, interval = 0.0, origin = 0.0;
  // Row rows / 2 sits exactly at the offset. With inc 0.5, off 1.0 and 200 rows, row 104 is 4 *
  // 0.5 + 1.0 = 3.0.
  double Level(double row) const { return (row - db.rows / 2) * inc + off; }
  int32_t Row(double level) const {
    // Inverse of Level, but the cast drops the fraction, so a level between two rows does not come
    // back unchanged. OpenEye has already refused an increment of 0, which would break this
    // division.
    return static_cast<int32_t>((level - off) / inc + db.rows / 2);
  }
  double Time(double column) const { return column * interval + origin; }
};

// The view is tested before the source is read, because the source pointer is null without a
// signal manager. The scale in e may be used only after a true return.
bool OpenEye(int32_t id, sEye& e) {
  e.s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  e.db = DatabaseViewOf(e.s);
  if (!e.db.Valid()) return false;
  e.inc = e.s->GetVerticalIncrement(kContextCurrent);
  e.off = e.s->GetVerticalOffset(kContextCurrent);
  e.interval = e.s->GetSampleInterval(kContextCurrent);
  e.origin = e.s->GetSampleOrigin(kContextCurrent);
  return e.inc != 0.0 && std::isfinite(e.inc);
}

// A column profile of display rows bottom..bottom + n - 1 over every column, with the threshold
// (mean per column) and the hump floor.
struct sColumnProfile {
  std::vector<uint32_t> v;
  double threshold = 0.0, floor = 0.0;
};
sColumnProfile ColumnProfile(const sDatabaseView& db, int32_t bottom, int32_t n) {
  sColumnProfile p;
  p.v.assign(static_cast<size_t>(db.columns), 0);
  // The sums set both limits for the later hump search: a total of 1000 over 500 columns gives a
  // threshold of 2, and a largest sum of 40 gives a floor of 8.
  const sProfileTotals t = SumDatabaseColumns(db, 0, db.columns, bottom, n, 0, p.v.data());
  p.threshold = t.total / db.columns;
  p.floor = kHumpFloor * t.largest;
  return p;
}

sEyeCrossing CrossingOf(const tProfile v, const sProfileRun& run) {
  sEyeCrossing c;
  c.first = run.first;
  c.last = run.last;
  // The centre comes from the distribution of the sum inside the run, so it need not be the
  // midpoint of first and last.
  c.centre = HalfSumIndex(v, run.first, run.sum);
  c.sum = static_cast<float>(run.sum);
  return c;
}

// The crossing row from a row profile of 5 columns from column x - 2 over the band rows L + 2 ..
// U - 2; false when no hump was found.
bool CrossingRowAt(const sEye& e, int32_t x, int32_t L, int32_t K, int32_t* row) {
  // K may be zero or negative when the band is thin; the vector is then empty and the threshold
  // below avoids dividing by it.
  std::vector<uint32_t> v(static_cast<size_t>(std::max(K, 0)));
  const sProfileTotals t =
      SumDatabaseRows(e.db, std::max(0, x - 2), kRowProfileColumns, L + 2, K, 0, v.data());
  const double threshold = K > 0 ? t.total / K : 0.0;
  const double floor = kHumpFloor * t.largest;
  sProfileRun run, largest, second;
  int32_t found = 0;
  // Each search resumes one past the previous run. A tie in the sums keeps the earlier run as the
  // largest.
  for (int32_t from = 0; FindRun(v, threshold, from, K - 1, floor, &run); from = run.last + 1) {
    if (found == 0 || run.sum > largest.sum) largest = run;
    if (found == 1) second = run;
    ++found;
  }
  if (found == 0) return false;
  // With three or more humps the second one from the bottom is taken, whatever its size; with one
  // or two, the larger. Sums 50, 20, 60 give the hump of 20, while 50, 60 give the one of 60.
  // Index 0 of the profile is row L + 2, hence the shift added to the result.
  const sProfileRun& use = found > 2 ? second : largest;
  *row = HalfSumIndex(v, use.first, use.sum) + L + 2;
  return true;
}

// Up to two sub-humps of the profile inside first..last.
int32_t SubHumps(const sColumnProfile& p, double threshold, int32_t first, int32_t last,
                 sEyeCrossing out[2]) {
  // The threshold is a parameter of its own so that the caller can search the same range again
  // with a higher one; the floor stays that of the whole profile.
  int32_t n = 0;
  sProfileRun run;
  for (int32_t from = first; n < 2 && FindRun(p.v, threshold, from, last, p.floor, &run);
       from = run.last + 1)
    out[n++] = CrossingOf(p.v, run);
  return n;
}

// Stores humps of the profile from `from` while fewer than `limit` crossings are kept.
void FineCrossings(const sDatabaseView& db, const sColumnProfile& p, int32_t from, int32_t limit,
                   int32_t* count) {
  // `count` is both input and output: new crossings are appended after those already kept. The
  // limit must not exceed kMaxCrossings, as nothing else bounds the write.
  sCrossingRecord& x = g_CrossingRecord;
  sProfileRun run;
  while (*count < limit && from < db.columns &&
         FindRun(p.v, p.threshold, from, db.columns - 1, p.floor, &run)) {
    // Advancing before the edge test keeps the loop moving when a hump is skipped.
    from = run.last + 1;
    // With 500 columns, a hump ending at column 9 or earlier, or starting at 490 or later, is
    // passed over and does not use up the limit.
    if (run.last <= kEdgeColumns - 1 || run.first > db.columns - kEdgeColumns - 1) continue;
    x.crossings[(*count)++] = CrossingOf(p.v, run);
  }
}

// Sets the status only; *value keeps what the caller had in it. The 0 returned is the kernel's own
// result, so a failure shows in the status alone.
int32_t Fail(int32_t* status, int32_t code) {
  *status = code;
  return 0;
}

// The common checks of the crossing search against the top and base of the pass.
int32_t TopBaseCheck(int32_t source) {
  // Returns 0 when the search may go on. The order matters: a failed top or base is reported
  // first, and custom levels are compared with the minimum and maximum only once those two are
  // known to be usable.
  const sMeasPassState& p = g_MeasPassState;
  const sMeasScratch& m = g_MeasScratch;
  if (p.topStatus >= 4) return p.topStatus;
  if (p.baseStatus >= 4) return p.baseStatus;
  // The per-source settings arrays have kMeasSignalEntries entries, so a source outside them skips
  // the custom checks.
  if (source < 0 || source >= kMeasSignalEntries) return 0;
  const sMeasurementSettings& ms = g_MeasurementSettings;
  if (ms.auxDefinition[source] != kTopBaseCustom) return 0;
  if (m.vMinStatus >= 4) return m.vMinStatus;
  if (m.vMaxStatus >= 4) return m.vMaxStatus;
  if (ms.auxA[source] < m.vMin || ms.auxA[source] > m.vMax) return kMeasCustomTopOutside;
  if (ms.auxB[source] < m.vMin || ms.auxB[source] > m.vMax) return kMeasCustomBaseOutside;
  return 0;
}

bool CustomMethod(int32_t source) {
  return source >= 0 && source < kMeasSignalEntries &&
         g_MeasurementSettings.auxDefinition[source] == kTopBaseCustom;
}

// Marks the eye window's two times with levels.
void MarkWindow(double y1, double y2) {
  const sEyeTopBase& e = g_EyeTopBase;
  MarkBoth(e.windowStart, e.windowStop, y1, y2);
}

}  // namespace

// A mode outside 0..3 counts as type 0, which also keeps the table index in WantedCrossings in
// range.
int32_t EyeType() {
  const int32_t t = g_MeasurementSettings.mode61;
  return t >= 0 && t <= 3 ? t : 0;
}

// How many crossings the search tries to keep. EyePeriod uses the same number to choose its last
// crossing, so the two must stay in step.
int32_t WantedCrossings() {
  static constexpr int32_t kWanted[4] = {0, 2, 2, 3};
  return g_EyeMode == 3 ? 3 : kWanted[EyeType()];
}

// Closes in on the crossings in stages: coarse humps over the whole band between base and top, a
// narrow band at mid height for the crossing column, a row profile there for the crossing row, and
// last a narrow band around that row. The result goes to the record; the status of the measurement
// itself only says that it waits for its partner.
int32_t ComputeEyeCrossings(const sMeasKernelInstance& in, int32_t* status, double*, int32_t) {
  *status = kMeasWaitingForPartner;
  sCrossingRecord& x = g_CrossingRecord;
  if (const int32_t st = TopBaseCheck(in.source); st != 0) {
    x.status = st;
    return 0;
  }
  x.count = 0;
  // Stands as the result for each early return below, until a path sets another status.
  x.status = kEyeNone;
  const int32_t eyeType = EyeType();
  sEye e;
  if ((g_EyeMode == 2 && eyeType == 0) || !OpenEye(in.source, e)) return 0;
  const sDatabaseTopBase& tb = g_DatabaseTopBase;
  const bool eye2 = g_EyeMode == 2 && eyeType == 2;
  int32_t L = tb.baseLast, U = tb.topFirst;
  if (CustomMethod(in.source)) {
    U = e.Row(g_MeasurementSettings.auxA[in.source]);
    L = e.Row(g_MeasurementSettings.auxB[in.source]);
  } else if (eye2) {
    // For this eye the band hangs on the known crossing row. With a height k0 of 200 and a
    // crossing row of 100, L is 100 - 30 = 70 and U is 70 + 60 = 130.
    const int32_t k0 = tb.topLast - tb.baseFirst;
    L = static_cast<int32_t>(tb.crossingRow - 0.15 * k0);
    U = static_cast<int32_t>(0.3 * k0 + L);
  }
  // The band is rows L + 2 to U - 2, which keeps clear of the base and top rows. L = 50 and U =
  // 153 give K = 100 and N = 5.
  const int32_t K = U - L - 3;
  const auto N = static_cast<int32_t>(kNarrowBand * K);
  // Fewer than 20 rows in the band leave a narrow band of no rows, so the search ends without
  // crossings.
  if (N < 1) return 0;
  const int32_t columns = e.db.columns;

  // Coarse humps over the band.
  const sColumnProfile band = ColumnProfile(e.db, L + 2, K);
  sEyeCrossing coarse[kMaxCrossings];
  int32_t humps = 0;
  sProfileRun run;
  // A hump that reaches the last column is not kept, since its end lies on the edge of the
  // database.
  for (int32_t from = 0; humps < kMaxCrossings && from < columns &&
                         FindRun(band.v, band.threshold, from, columns - 1, band.floor, &run);
       from = run.last + 1)
    if (run.last < columns - 1) coarse[humps++] = CrossingOf(band.v, run);
  if (humps == 0) return 0;
  // Here the coarse humps are already the crossings and the row is known, so the finer stages are
  // skipped. Only exactly two humps give status 0; one, or more than two, give 1, although at most
  // two are stored.
  if (eye2) {
    x.count = static_cast<uint16_t>(std::min(humps, 2));
    std::copy(coarse, coarse + x.count, x.crossings);
    x.row = static_cast<int32_t>(tb.crossingRow);
    x.status = humps == 2 ? 0 : 1;
    return 0;
  }

  // The first coarse hump that splits in the narrow band gives the crossing column.
  const int32_t M0 = (N + L + U) / 2;
  const sColumnProfile narrow = ColumnProfile(e.db, M0 - N + 1, N);
  sEyeCrossing sub[2];
  int32_t subs = 0;
  for (int32_t h = 0; h < humps && subs == 0; ++h)
    subs = SubHumps(narrow, narrow.threshold, coarse[h].first, coarse[h].last, sub);
  if (subs == 0) return 0;
  if (subs == 1) {
    const sEyeCrossing one = sub[0];
    const double width = one.last - one.first + 1;
    // A single sub-hump may be two edges run together, so it is searched again with its own mean
    // as the threshold. A sum of 500 over 10 columns gives 50. If nothing stands out, the single
    // hump is restored.
    subs = SubHumps(narrow, one.sum / width, one.first, one.last, sub);
    if (subs == 0) {
      sub[0] = one;
      subs = 1;
    }
  }
  const int32_t X = subs == 2
                        ? static_cast<int32_t>(sub[0].centre +
                                               static_cast<double>(sub[1].centre - sub[0].centre) *
                                                   sub[0].sum / (sub[0].sum + sub[1].sum))
                        : sub[0].centre;
  int32_t R = M0;
  // When the sub-humps span fewer than five columns, the middle row M0 is kept as the crossing
  // row. A wider span needs a row profile, and one without a hump ends the search.
  if (sub[subs - 1].last - sub[0].first >= 4 && !CrossingRowAt(e, X, L, K, &R)) return 0;
  const int32_t H = N / 2;
  // The fine band around R has to fit strictly between L and U.
  if (L >= R - H || R + H >= U) return 0;

  // The fine crossings on a narrow band around the crossing row.
  const int32_t wanted = WantedCrossings();
  // Rows R + H - N + 1 to R + H: for N = 5 that is R - 2 to R + 2, for N = 4 it is R - 1 to R + 2.
  const sColumnProfile fine = ColumnProfile(e.db, R + H - N + 1, N);
  int32_t count = 0;
  FineCrossings(e.db, fine, 0, std::min(wanted, kMaxCrossings), &count);
  if (count == 0) return 0;
  x.count = static_cast<uint16_t>(count);
  // For type 3 a first crossing weaker than the second is dropped and the others move down. Sums
  // 40, 90, 50 leave 90 and 50, and the count, now one short, lets AddCrossings look for a
  // replacement further right.
  if (eyeType == 3 && x.count >= 2 && x.crossings[0].sum < x.crossings[1].sum) {
    std::copy(x.crossings + 1, x.crossings + x.count, x.crossings);
    --x.count;
  }
  sEyeCrossing& c0 = x.crossings[0];
  // A first crossing wider than four columns has its row measured again at its own centre. The
  // centre is raised to at least 2 so that the five-column window starts inside the database. A
  // failure here falls back to M0 and does not end the search.
  if (c0.last - c0.first + 1 > 4) {
    if (c0.centre < 2) c0.centre = 2;
    if (!CrossingRowAt(e, c0.centre, L, K, &R)) R = M0;
  }
  x.row = R;
  // Status 2 means that the fine band touches the base side, and status 3 below the top side. The
  // crossings stay in the record, and the spread, period and jitter are then reported as
  // uncertain.
  if (L >= R - H) {
    x.status = 2;
    return 0;
  }
  if (R + H >= U) {
    x.status = 3;
    return 0;
  }
  // Needs the count and row stored above, since AddCrossings reads both from the record. The final
  // status is decided after it, so a crossing found here still counts.
  if (wanted == x.count + 1) AddCrossings(in.source, 1);
  x.status = x.count < wanted ? 1 : 0;
  return 0;
}

// Extends the record to the right by up to k crossings; it has no effect on an empty record. It
// can be called only after the crossing row is stored, because its band is built around that row.
void AddCrossings(int32_t source, int32_t k) {
  sCrossingRecord& x = g_CrossingRecord;
  sEye e;
  if (x.count == 0 || k <= 0 || !OpenEye(source, e)) return;
  const sDatabaseTopBase& tb = g_DatabaseTopBase;
  // Band height: 0.3 of the full top-to-base height for the mode 2, type 2 eye, otherwise 0.05 of
  // the rows between base and top, as in the main search without custom levels.
  const int32_t B = g_EyeMode == 2 && EyeType() == 2
                        ? static_cast<int32_t>(0.3 * (tb.topLast - tb.baseFirst))
                        : static_cast<int32_t>(0.05 * (tb.topFirst - tb.baseLast - 3));
  if (B <= 0) return;
  const sColumnProfile p = ColumnProfile(e.db, x.row + B / 2 - B + 1, B);
  int32_t count = x.count;
  const int32_t limit = std::min(x.count + k, kMaxCrossings);
  // Starting one past the last crossing keeps the same hump from being stored twice.
  FineCrossings(e.db, p, x.crossings[x.count - 1].last + 1, limit, &count);
  x.count = static_cast<uint16_t>(std::max<int32_t>(x.count, count));
}

int32_t ComputeCrossingSpread(const sMeasKernelInstance& in, int32_t* status, double* value,
                              int32_t) {
  // Replaces the centres of the first two crossings by histogram means and takes the spread from
  // the first. It should run before the period and width, which read these centres.
  sCrossingRecord& x = g_CrossingRecord;
  if (x.status >= 4) return Fail(status, x.status);
  sEye e;
  if (!OpenEye(in.source, e) || x.count == 0) return Fail(status, kEyeNone);
  const sMeasPassState& p = g_MeasPassState;
  // The band is 5 percent of the base-to-top height in rows, but at least 3. A height of 199
  // increments gives 200 * 0.05 = 10 rows.
  const int32_t N =
      std::max(static_cast<int32_t>(((p.topVolts - p.baseVolts) / e.inc + 1) * kNarrowBand), 3);
  const int32_t bottom = x.row - N / 2;
  const int32_t spreadOf = std::min<int32_t>(x.count, 2);
  for (int32_t i = 0; i < spreadOf; ++i) {
    sEyeCrossing& c = x.crossings[i];
    const int32_t width = c.last - c.first + 1;
    std::vector<uint32_t> v(static_cast<size_t>(std::max(width, 0)));
    const sProfileTotals t = SumDatabaseColumns(e.db, c.first, width, bottom, N, 0, v.data());
    if (t.total <= 0.0) return Fail(status, kEyeNone);
    double mean = 0.0, sigma = 0.0;
    HistogramMeanDev(v, 0, width - 1, &mean, &sigma);
    // The mean counts from the first column of the crossing, and 0.5 rounds it: first = 100 and a
    // mean of 3.6 give column 104.
    c.centre = c.first + static_cast<int32_t>(mean + 0.5);
    // Kept in columns; readers multiply by the sample interval to get time.
    if (i == 0) x.spread = static_cast<float>(sigma);
  }
  *status = x.status == 2 || x.status == 3 ? kMeasUncertain : kMeasValid;
  *value = x.spread * e.interval;
  return 0;
}

// Time from the first crossing to the last one wanted: the second when two are wanted, the third
// when three are. The result also goes to g_EyePeriod.
int32_t EyePeriod(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sCrossingRecord& x = g_CrossingRecord;
  sEyePeriod& period = g_EyePeriod;
  sEye e;
  if (x.status >= 4)
    *status = x.status;
  else if (EyeType() == 0 || x.status == 1 || !OpenEye(in.source, e))
    *status = kEyeNone;
  else
    *status = x.status == 2 || x.status == 3 ? kMeasUncertain : kMeasValid;
  // The inner maximum keeps the upper bound from falling below 0 on an empty record, as std::clamp
  // requires ordered bounds.
  const int32_t last = std::clamp(WantedCrossings() - 1, 0, std::max<int32_t>(x.count - 1, 0));
  if (*status < 4 && last == 0) *status = kEyeNone;  // fewer than two crossings: no period
  // Stored before the return, so g_EyePeriod shows the failure too, though its other fields keep
  // their earlier values.
  period.status = *status;
  if (*status >= 4) return 0;
  *value = (x.crossings[last].centre - x.crossings[0].centre) * e.interval;
  period.period = *value;
  period.firstCentre = x.crossings[0].centre;
  period.lastCentre = x.crossings[last].centre;
  period.level = period.level2 = static_cast<float>(e.Level(x.row));
  if (in.markersLinked)
    MarkBoth(e.Time(period.firstCentre), e.Time(period.lastCentre), period.level, period.level);
  return 0;
}

int32_t EyeHeight(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sEyeTopBase& t = g_EyeTopBase;
  if (t.status >= 4) return Fail(status, t.status);
  if (EyeType() != 1) return Fail(status, kEyeWrongType);
  // The opening is measured three sigma inside both levels. Top 1.0, base 0 and both sigmas 0.05
  // give 0.85 - 0.15 = 0.70. Large sigmas can make the result negative, and it is not clamped.
  const double low = t.base + 3.0 * t.baseSigma, high = t.top - 3.0 * t.topSigma;
  *status = kMeasValid;
  *value = high - low;
  if (in.markersLinked) MarkWindow(low, high);
  return 0;
}

int32_t EyeQFactor(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sEyeTopBase& t = g_EyeTopBase;
  if (EyeType() != 1) return Fail(status, kEyeWrongType);
  if (t.status >= 4) return Fail(status, t.status);
  // Top 1.0 and base 0 with sigmas of 0.05 each give 1.0 / 0.1 = 10. A sum of 0 is refused before
  // the division.
  const double sigma = static_cast<double>(t.topSigma) + t.baseSigma;
  if (sigma == 0.0) return Fail(status, kMeasCustomTopOutside);
  *status = kMeasValid;
  *value = std::fabs(static_cast<double>(t.top) - t.base) / sigma;
  if (in.markersLinked) MarkTimes(t.windowStart, t.windowStop);
  return 0;
}

// Called when the extinction ratio option is loaded. EyeExtinctionRatio later accepts the dark
// calibration only if its temperature is within 2 degrees of the one noted here.
void NoteExtinctionReferenceTemperature() {
  g_ExtinctionReferenceTemperature = DatabaseAnalysisNeighbours().BoardTemperature();
}

int32_t EyeExtinctionRatio(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sEyeTopBase& t = g_EyeTopBase;
  if (t.status >= 4) return Fail(status, t.status);
  cDatabaseAnalysisNeighbours& n = DatabaseAnalysisNeighbours();
  int32_t channel = 0;
  if (n.DatabaseChannels(&channel) != 1) return Fail(status, kEyeChannelCount);
  if (EyeType() != 1) return Fail(status, kEyeWrongType);
  sDarkCalibration dark;
  const bool calibrated = n.DarkCalibration(channel, &dark);
  n.MeasurementSettingsChanged();
  if (!calibrated || dark.state != kDarkCalibrated ||
      std::fabs(dark.temperature - g_ExtinctionReferenceTemperature) > kDarkTolerance)
    return Fail(status, kEyeDarkCalibration);
  const float D = dark.darkLevel;
  const float A = t.top - D, B = t.base - D;
  // Top and base must both lie strictly on the same side of the dark level; otherwise their ratio
  // would be zero, negative or undefined.
  if ((A >= 0 && B <= 0) || (A <= 0 && B >= 0)) return Fail(status, kEyeDarkCalibration);
  // With top above base, v is the smaller distance from dark over the larger, whichever side dark
  // is on. Top 1.1, base 0.2 and dark 0.1 give 0.1 / 1.0 = 0.1, reported as 10 decibel, 10 percent
  // or a ratio of 10.
  double v = D < t.base ? B / A : A / B;
  float correction = 0.0f;
  // The correction is in percent: a value of 2 takes 0.02 off v.
  if (n.ExtinctionCorrection(channel, &correction)) v -= 0.01 * correction;
  *status = kMeasValid;
  // The correction can push v to 0 or below. The smallest normal float keeps the logarithm and the
  // reciprocal finite, and the status marks the result as uncertain.
  if (v <= 0.0) {
    v = FLT_MIN;
    *status = kMeasUncertain;
  }
  // The form follows the unit rule the option set: 7 decibel, 8 percent, otherwise a ratio.
  const int32_t rule = g_MeasurementSettings.code60;
  *value = rule == 7 ? -10.0 * std::log10(v) : rule == 8 ? 100.0 * v : 1.0 / v;
  if (in.markersLinked) MarkWindow(t.top, t.base);
  return 0;
}

int32_t EyeCrossingPercent(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sCrossingRecord& x = g_CrossingRecord;
  const sEyeTopBase& t = g_EyeTopBase;
  if (x.status >= 4) return Fail(status, x.status);
  // Stricter than the other eye routines: any top and base status other than 0 is refused, not
  // only those of 4 or more.
  if (t.status != 0) return Fail(status, kEyeNone);
  if (EyeType() != 1) return Fail(status, kEyeWrongType);
  sEye e;
  if (!OpenEye(in.source, e) || t.top == t.base) return Fail(status, kEyeNone);
  // Position of the crossing row between base and top: a level of 0.5 between 0 and 1.0 gives 50
  // percent. Equal top and base were refused above, as they are the divisor.
  const double c = e.Level(x.row);
  *status = kMeasValid;
  *value = (c - t.base) / (static_cast<double>(t.top) - t.base) * 100.0;
  if (in.markersLinked) MarkWindow(c, c);
  return 0;
}

int32_t EyeWidth(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  double held = 0.0;
  int32_t heldStatus = 0;
  // A held width replaces the measurement completely, status included, before any check of the
  // crossings.
  if (DatabaseAnalysisNeighbours().HeldEyeWidth(&held, &heldStatus)) {
    *status = heldStatus;
    *value = held;
    return 0;
  }
  const sCrossingRecord& x = g_CrossingRecord;
  if (x.status == 1) return Fail(status, kEyeNone);
  if (x.status >= 4) return Fail(status, x.status);
  if (EyeType() != 1) return Fail(status, kEyeWrongType);
  sEye e;
  if (!OpenEye(in.source, e) || x.count < 2) return Fail(status, kEyeNone);
  // The spread of the first crossing serves both sides. Centres 100 and 300 with a spread of 4 run
  // from 112 to 288, a width of 176 columns. A large spread can make the width negative.
  const auto threeSigma = static_cast<float>(3.0f * x.spread);
  const double left = e.Time(x.crossings[0].centre + threeSigma);
  const double right = e.Time(x.crossings[1].centre - threeSigma);
  *status = kMeasValid;
  *value = right - left;
  if (in.markersLinked) MarkTimes(left, right);
  return 0;
}

int32_t EyeJitter(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  const sCrossingRecord& x = g_CrossingRecord;
  // Status 1 is accepted here, unlike in the period and width, because the first crossing alone is
  // enough.
  if (x.status >= 4) return Fail(status, x.status);
  if (EyeType() == 2) return Fail(status, kEyeNone);
  sEye e;
  if (!OpenEye(in.source, e) || x.count == 0) return Fail(status, kEyeNone);
  *value = x.spread * e.interval * (g_EyeJitterForm == 1 ? 6.0 : 1.0);
  *status = x.status == 2 || x.status == 3 ? kMeasUncertain : kMeasValid;
  if (in.markersLinked) {
    // Centres the markers on the first crossing, with the reported jitter as their distance: one
    // sigma, or six when the jitter form is 1.
    const double x1 = e.Time(x.crossings[0].centre) - *value / 2;
    const double level = e.Level(x.row);
    MarkBoth(x1, x1 + *value, level, level);
  }
  return 0;
}

// Fills the crossing record from the first edge of either slope in place of an eye crossing, so
// that routines such as EyeJitter can read it in the same way.
int32_t ComputeSingleEdgeCrossing(const sMeasKernelInstance& in, int32_t* status, double*,
                                  int32_t) {
  *status = kMeasWaitingForPartner;
  sCrossingRecord& x = g_CrossingRecord;
  sEye e;
  if (!OpenEye(in.source, e)) {
    x.status = kEyeNone;
    return 0;
  }
  const sMeasPassState& p = g_MeasPassState;
  if (p.thresholdStatus >= 4) {
    x.status = p.thresholdStatus;
    return 0;
  }
  int32_t group = 0, slope = 0, st = 0;
  const sEdgeCrossings* edge =
      GetEdgeEntry(1, kSlopeBoth, &group, &slope, &st, false, 0, in.source);
  if (edge == nullptr) {
    x.status = kNoEdgeStatus;
    return 0;
  }
  // The lower position comes first on a rising edge and last on a falling one, so the window takes
  // the smaller as its start and the larger as its end, both held inside the database.
  const int32_t c0 = std::max(static_cast<int32_t>(std::min(edge->lowerPos, edge->upperPos)), 0);
  const int32_t width =
      std::min(e.db.columns - 1, static_cast<int32_t>(std::max(edge->lowerPos, edge->upperPos))) -
      c0 + 1;
  const int32_t N =
      std::max(static_cast<int32_t>(((p.topVolts - p.baseVolts) / e.inc + 1) * kNarrowBand), 3);
  // The middle level is already a row, so it needs no conversion.
  const auto row = static_cast<int32_t>(p.middleLevel);
  std::vector<uint32_t> v(static_cast<size_t>(std::max(width, 0)));
  const sProfileTotals t = SumDatabaseColumns(e.db, c0, width, row - N / 2, N, 0, v.data());
  if (t.total <= 0.0) {
    *status = kMeasNoData;
    return 0;
  }
  double mean = 0.0, sigma = 0.0;
  HistogramMeanDev(v, 0, width - 1, &mean, &sigma);
  x.status = 0;
  x.row = row;
  // Readers refuse an empty record, so the count must be at least 1. A larger count is kept, but
  // only the first crossing is written here.
  if (x.count == 0) x.count = 1;
  x.crossings[0].centre = static_cast<int32_t>(c0 + mean + 0.5);
  x.spread = static_cast<float>(sigma);
  return 0;
}

int32_t EyeDutyCycleDistortion(const sMeasKernelInstance& in, int32_t* status, double* value,
                               int32_t) {
  double period = 0.0;
  int32_t periodStatus = 0;
  // Called for its status and period, but it also rewrites g_EyePeriod and, with markers linked,
  // places markers that the ones at the end follow.
  EyePeriod(in, &periodStatus, &period, 0);
  if (periodStatus >= 4) return Fail(status, periodStatus);
  const int32_t eyeType = EyeType();
  if (eyeType == 0) return Fail(status, kEyeNone);
  if (eyeType != 1) return Fail(status, kEyeWrongType);
  sEye e;
  if (!OpenEye(in.source, e)) return Fail(status, kEyeNone);
  const int32_t first = g_MeasPassState.firstEdgeSlope;
  auto edge = [&](uint32_t n, int32_t slope) -> const sEdgeCrossings* {
    int32_t group = 0, slopeOut = 0, st = 0;
    return GetEdgeEntry(n, slope, &group, &slopeOut, &st, false, 0, in.source);
  };
  const sEdgeCrossings* rise = edge(1, kSlopeRising);
  const sEdgeCrossings* fall = edge(1, kSlopeFalling);
  if (first == kSlopeNone || first == kSlopeBoth || rise == nullptr || fall == nullptr)
    return Fail(status, kNoEdgeStatus);
  // Edges that cross each other have the falling one leave the top before the rising one arrives
  // there, and the rising one leave the base before the falling one arrives. If not, the earlier
  // edge belongs to another crossing and its second occurrence is taken. A rising edge at columns
  // 100 to 120 and a falling one at 300 to 320 fail the test, as 120 < 300.
  if (rise->upperPos < fall->upperPos || fall->lowerPos < rise->lowerPos) {
    if (first == kSlopeRising)
      rise = edge(2, kSlopeRising);
    else
      fall = edge(2, kSlopeFalling);
    if (rise == nullptr || fall == nullptr) return Fail(status, kNoEdgeStatus);
  }
  // Ordering the two middle positions makes the distortion a size without sign: it does not tell
  // which edge came first.
  const double t1 = e.Time(std::min(rise->middlePos, fall->middlePos));
  const double t2 = e.Time(std::max(rise->middlePos, fall->middlePos));
  *value = t2 - t1;
  *status = kMeasValid;
  // The form follows the unit rule the option set: 8 percent of the eye period, otherwise time.
  if (g_MeasurementSettings.code64 == 8) {
    *status = periodStatus;
    // The percentage takes over the status of the period, so an uncertain period makes it
    // uncertain as well. A zero period is refused before the division.
    if (period == 0.0) return Fail(status, kEyeNone);
    *value = *value / period * 100.0;
  }
  if (in.markersLinked) {
    const double level = e.Level(g_MeasPassState.middleLevel);
    MarkBoth(t1, t2, level, level);
  }
  return 0;
}

int32_t ExtinctionRatioUnitRule(int32_t form) { return form == 1 ? 7 : form == 2 ? 8 : 12; }
int32_t DutyCycleDistortionUnitRule(int32_t form) { return form == 0 ? 1 : form == 1 ? 8 : 0; }

namespace {

constexpr int32_t kExtinctionType = 95;
constexpr int32_t kDutyDistortionType = 118;

// The option forms from the unit rules the measurements read.
int32_t ExtinctionForm() {
  // Inverse of ExtinctionRatioUnitRule: rules 7 and 8 give forms 1 and 2, and any other rule reads
  // as the plain ratio, form 0.
  const int32_t rule = g_MeasurementSettings.code60;
  return rule == 7 ? 1 : rule == 8 ? 2 : 0;
}
int32_t DutyForm() { return g_MeasurementSettings.code64 == 8 ? 1 : 0; }

// Writes the published option into both cells and raises the settings-changed flag.
int32_t Publish(int32_t option, int32_t* cellA, int32_t* cellB) {
  // Either cell may be null and is then skipped; the changed flag is raised regardless.
  if (cellA != nullptr) *cellA = option;
  if (cellB != nullptr) *cellB = option;
  DatabaseAnalysisNeighbours().MeasurementSettingsChanged();
  return 0;
}

}  // namespace

int32_t PrepareExtinctionRatioOption(int32_t load, int32_t*, int32_t* cellA, int32_t*,
                                     int32_t* cellB, int32_t*, int32_t*, int32_t*, int32_t*,
                                     int32_t, sMeasEdgeSettings*, sMeasEdgeSettings*) {
  // A load of 0 takes the option from the cell into the settings; any other value goes the
  // opposite way and publishes the current form. The two other option routines follow the same
  // pattern.
  if (load == 0) {
    if (cellA != nullptr) g_MeasurementSettings.code60 = ExtinctionRatioUnitRule(*cellA);
    DatabaseAnalysisNeighbours().MeasurementSettingsChanged();
    return 0;
  }
  // The measurement is being added: its dark-calibration check compares against now.
  NoteExtinctionReferenceTemperature();
  const int32_t form = ExtinctionForm();
  SetMeasUnitRule(kExtinctionType, ExtinctionRatioUnitRule(form));
  // Slots already holding this measurement get the same form, since the unit rule is one setting
  // shared by them.
  for (sMeasurementSlot& s : g_MeasurementSettings.active.slots)
    if (s.inUse && s.w.kind == kExtinctionType) s.w.option = form;
  return Publish(form, cellA, cellB);
}

int32_t PrepareEyeJitterOption(int32_t load, int32_t*, int32_t* cellA, int32_t*, int32_t* cellB,
                               int32_t*, int32_t*, int32_t*, int32_t*, int32_t, sMeasEdgeSettings*,
                               sMeasEdgeSettings*) {
  if (load == 0) {
    // Any option other than 1 is stored as form 0, one sigma.
    if (cellA != nullptr) g_EyeJitterForm = *cellA == 1 ? 1 : 0;
    DatabaseAnalysisNeighbours().MeasurementSettingsChanged();
    return 0;
  }
  return Publish(g_EyeJitterForm, cellA, cellB);
}

int32_t PrepareDutyCycleDistortionOption(int32_t load, int32_t*, int32_t* cellA, int32_t*,
                                         int32_t* cellB, int32_t*, int32_t*, int32_t*, int32_t*,
                                         int32_t, sMeasEdgeSettings*, sMeasEdgeSettings*) {
  if (load == 0) {
    if (cellA != nullptr) g_MeasurementSettings.code64 = *cellA == 0 ? 1 : *cellA == 1 ? 8 : 12;
    DatabaseAnalysisNeighbours().MeasurementSettingsChanged();
    return 0;
  }
  // The form is read back from the stored rule, so any rule other than 8 is published as form 0,
  // time.
  const int32_t form = DutyForm();
  SetMeasUnitRule(kDutyDistortionType, DutyCycleDistortionUnitRule(form));
  return Publish(form, cellA, cellB);
}
