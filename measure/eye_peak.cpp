/*
 * Turns the hits between the first two stored crossings into a time, working from the database's
 * row and column profiles. The crossing search must already have filled its record in the same
 * pass, and the raw code bounds must stand in the measurement scratch. Each early return leaves
 * status 4 and value 0. A complete run also leaves the eye's levels behind for later measurements.
 */
#include "measure/eye_peak.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/db_profiles.h"
#include "measure/eye_state.h"
#include "measure/profile_routines.h"
#include "measure/statistic_kernels.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {
constexpr int32_t kStatusNoEye = 4;
constexpr int32_t kCrossingsNeeded = 2;
}  // namespace

int32_t ComputeEyePeak(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t) {
  *status = kStatusNoEye;
  *value = 0.0;
  const sCrossingRecord& x = g_CrossingRecord;
  if (x.status != 0 || x.count < kCrossingsNeeded) return 0;
  const cScopeSignal* s = g_pSignalMgr != nullptr ? g_pSignalMgr->Signal(in.source) : nullptr;
  const sDatabaseView db = DatabaseViewOf(s);
  if (!db.Valid()) return 0;
  const int32_t c0 = std::clamp(x.crossings[0].first, 0, db.columns - 1);
  const int32_t c1 = std::clamp(x.crossings[1].first, 0, db.columns - 1);
  const int32_t columns = c1 - c0 + 1;
  const int32_t lo = std::max(g_MeasScratch.rawMinCode, 0);
  // Rows outside the raw code bounds are left out: bounds -5 and 300 on 256 rows give lo 0 and 256
  // rows.
  const int32_t rows = std::min(g_MeasScratch.rawMaxCode, db.rows - 1) - lo + 1;
  if (columns <= 0 || rows <= 0) return 0;
  std::vector<uint32_t> rowProfile(static_cast<size_t>(rows));
  SumDatabaseRows(db, c0, columns, lo, rows, 0, rowProfile.data());
  int32_t top = -1, base = -1;
  for (int32_t j = 0; j < rows; ++j)
    if (rowProfile[j] > 0) {
      if (base < 0) base = j;
      top = j;
    }
  if (top < 0) return 0;
  const double inc = s->GetVerticalIncrement(kContextCurrent);
  const double off = s->GetVerticalOffset(kContextCurrent);
  const double half = db.rows / 2;
  g_EyeTopBase.top = static_cast<float>((lo + top - half) * inc + off);
  g_EyeTopBase.base = static_cast<float>((lo + base - half) * inc + off);
  std::vector<uint32_t> columnProfile(static_cast<size_t>(columns));
  SumDatabaseColumns(db, c0, columns, lo + top, 1, 0, columnProfile.data());
  double mean = 0.0, deviation = 0.0;
  // The mean counts columns from c0, so c0 is added back before the conversion to time.
  HistogramMeanDev(columnProfile, 0, columns - 1, &mean, &deviation);
  *value = (c0 + mean) * s->GetSampleInterval(kContextCurrent) + s->GetSampleOrigin(kContextCurrent);
  *status = 0;
  return 0;
}
