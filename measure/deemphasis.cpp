/*
 * Measures how far the level of repeated bits falls below or rises above that of the transition
 * bit before them. The recovered times of the source's own clock instance cut the record into
 * bits, so that recovery must have run first. One walk over the bits remembers the latest
 * transition bit and hands a value in dB for each later bit to a jitter run, which forms the
 * status and result.
 */
#include "measure/deemphasis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "measure/jitter_run.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/recovered_clock.h"
#include "measure/serial_data_neighbours.h"
#include "measure/serial_record.h"
#include "measure/serial_results.h"
#include "measure/settings_echo.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"

namespace deemphasis {

constexpr double kDecibels = 20.0;
constexpr double kSpanBits = 3.0;
constexpr int32_t kStatusQualified = 1;

// The level of the record between samples.
double LevelAt(const std::vector<double>& volts, double x) {
  const double last = static_cast<double>(volts.size() - 1);
  x = std::clamp(x, 0.0, last);
  const size_t k = static_cast<size_t>(x);
  if (k + 1 >= volts.size()) return volts.back();
  return volts[k] + (volts[k + 1] - volts[k]) * (x - static_cast<double>(k));
}

// Looks at the samples from the one at or before `from` to the one at or before `to`. A sample
// exactly on the level counts as above, so a signal resting on it does not cross.
bool Crosses(const std::vector<double>& volts, double from, double to, double level) {
  const size_t a = static_cast<size_t>(from), b = static_cast<size_t>(to);
  bool below = false, above = false;
  for (size_t k = a; k <= b && k < volts.size(); ++k) {
    below = below || volts[k] < level;
    above = above || volts[k] >= level;
  }
  return below && above;
}

}  // namespace deemphasis

int32_t ComputeDeemphasis(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  using namespace deemphasis;
  *value = 0.0;
  if (i == nullptr || i->params == nullptr) {
    *status = kMeasStatusFailed;
    return 0;
  }
  if (JitterEdgeCount(kSlopeBoth) < 2 || g_MeasPassState.firstEdgeSlope == kSlopeNone) {
    *status = kMeasStatusNoEdge;
    return 0;
  }
  const sMeasInstance* clock = FindClockRecoveryInstance(i->source);
  if (clock == nullptr || clock->params == nullptr || clock->source != i->source ||
      SerialDataNeighbours().Settings().method == kRecoverExplicitClock) {
    *status = kMeasStatusFailed;
    return 0;
  }
  const std::vector<double>& c = SerialResultsOf(clock).edges;
  if (c.size() < 3) {
    *status = g_LastClockRecoveryStatus;
    return 0;
  }
  g_SettingsEcho.slope = kSlopeBoth;
  g_SettingsEcho.clockRate = AuxValue1(*clock->params);
  const sJitterTimebase tb = JitterTimebase(i->source);
  std::vector<double> volts;
  if (!(tb.interval > 0.0) || !SerialRecordVolts(i->source, &volts)) {
    *status = kMeasStatusFailed;
    return 0;
  }
  const cScopeSignal* s = MeasSignal(i->source);
  const double level = RawLevel(s, AuxValue2(*clock->params), false);
  const double last = static_cast<double>(volts.size() - 1);
  cJitterRun run(i, newData);
  bool skipped = false;
  bool haveTransition = false;
  double vt = 0.0, tpos = 0.0;
  // Bit k runs from time k to time k + 1, and its level is read at its end, after a transition
  // within the bit.
  for (size_t k = 0; k + 1 < c.size(); ++k) {
    const double e = std::clamp((c[k] - tb.origin) / tb.interval, 0.0, last);
    const double g = std::clamp((c[k + 1] - tb.origin) / tb.interval, 0.0, last);
    const double v = LevelAt(volts, g);
    // A transition bit gives no value; it becomes the reference for all bits up to the next
    // transition.
    if (Crosses(volts, e, g, level)) {
      haveTransition = true;
      vt = v;
      tpos = g;
      continue;
    }
    // Bits before the first transition have no reference.
    if (!haveTransition) continue;
    // The logarithm needs a positive ratio. Opposite signs or a zero level on either side drop the
    // bit, and the result is then marked as qualified.
    if (vt / v <= 0.0 || !std::isfinite(vt / v)) {
      skipped = true;
      continue;
    }
    // A transition bit of 0.4 V followed by a bit of 0.2 V gives 20 log10(0.5), about -6.02 dB; a
    // bit that keeps its level gives 0.
    const double db = kDecibels * std::log10(v / vt);
    const double mid = (tpos + g) / 2.0;
    run.Add(db, 0, 1, tb.Time(mid), kSpanBits * (g - tpos) * tb.interval,
            static_cast<int32_t>(mid));
    run.SetLastPosition(static_cast<int32_t>(g));
    // The value shown is the first whose transition bit and own bit both end on screen; the others
    // still count in the run.
    if (!run.Chosen() && SerialTimeOnScreen(i->source, tb.Time(tpos)) &&
        SerialTimeOnScreen(i->source, tb.Time(g)))
      run.Choose(db, 0, tb.Time(tpos), tb.Time(g), v);
  }
  run.Finish(status, value);
  // Only a clean 0 is replaced, so a status already set by the run is kept.
  if (*status == 0 && skipped) *status = kStatusQualified;
  return 0;
}
