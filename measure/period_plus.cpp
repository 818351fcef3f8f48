/*
 * Measures a period or narrow-pulse width from the start of the record, and the time at which a
 * chosen edge crosses a voltage. Both measurements search the samples themselves and turn crossing
 * positions, counted in samples, into time. MeasPeriodPlus empties the shared edge tables, stores
 * the first three edges, classifies their two intervals and lets cEdgeWalk add later edges until a
 * span is covered; its outcome also goes into g_MeasPassState. MeasTimeAtVoltage takes the
 * waveform limits from g_MeasScratch, which must be filled beforehand, and borrows the pass
 * thresholds for its search.
 */
#include "measure/period_plus.h"

#include <algorithm>
#include <cmath>

#include "core/user_messages.h"
#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/jitter_frame.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/settings_echo.h"
#include "measure/statistic_kernels.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"

namespace {

constexpr int32_t kDifferenceKind = 8;  // sources whose level range starts at their middle
constexpr int32_t kEdgeSearchNone = 4;

int32_t PeriodPlusOtherSlope(int32_t slope) {
  return slope == kSlopeRising ? kSlopeFalling : kSlopeRising;
}

// Failure exit of Period++: the status also goes into the pass state for later readers of the
// period, while *value and periodValue keep what they held.
void EndPeriod(int32_t* status, int32_t st) {
  *status = st;
  g_MeasPassState.periodStatus = st;
}

// The middle crossing of table edge `number` of `slope` (1: both directions).
int32_t Middle(const sMeasInstance* i, uint32_t newData, int32_t number, int32_t slope,
               double* position, double* raw) {
  return InstanceCrossing(i, newData, number, kLevelMiddle, slope, kNoTimeKey, false, false,
                          position, raw);
}

// The walk's edge searches: each next edge of a slope goes into the first entry of that slope's
// table under a new number, the search going on from where the last one ended.
class cEdgeWalk {
 public:
  cEdgeWalk(const sMeasInstance* i, uint32_t newData, int32_t last, int32_t position)
      : i_(i), newData_(newData), last_(last), position_(position) {}
  // The middle crossing of the next edge of `slope`: false when there is none; *status gets a
  // crossing status of 4 or more.
  bool Next(int32_t slope, double* at, double* raw, int32_t* status) {
    // Counts that start at zero on each call make the edge land in the first table entry, so a
    // long walk takes up no further entries.
    int32_t rising = 0, falling = 0;
    ++number_;
    const int32_t from = position_;
    // Only forward: an edge found behind the search position ends the walk.
    if (!FillEdgeEntry(i_->source, number_, slope, 0, last_, &rising, &falling, &position_, 0,
                       nullptr) ||
        position_ <= from)
      return false;
    *status = Middle(i_, newData_, static_cast<int32_t>(number_), slope, at, raw);
    // A found edge returns true even when its crossing failed, so callers must test *status before
    // using the position.
    return true;
  }

 private:
  const sMeasInstance* i_;
  uint32_t newData_;
  int32_t last_;
  int32_t position_;
  uint32_t number_ = 0;
};

}  // namespace

// Example: a level of 40 with a span of 200 gives a band of about 10 codes, so the lower pair is
// formed at 30 and the upper pair at 50.
sThresholdCodes ThresholdsAroundLevel(float level, double span) {
  const double band = static_cast<double>(kTimeAtVoltageBand) * span;
  sThresholdCodes c;
  c.middleHi = ThresholdHi(level);
  c.middleLo = ThresholdLo(level);
  c.lowerHi = ThresholdHi(level - band);
  c.lowerLo = ThresholdLo(level - band);
  c.upperHi = ThresholdHi(level + band);
  c.upperLo = ThresholdLo(level + band);
  return c;
}

int32_t MeasPeriodPlus(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  sMeasPassState& ps = g_MeasPassState;
  ClearEdgeTables();
  if (sEdgeList* list = ActiveEdgeList()) {
    list->risingCount = list->fallingCount = 0;
    list->source = i->source;
  }
  ps.firstEdgeSlope = kSlopeNone;
  if (ps.thresholdStatus >= kMeasStatusFailed) {
    EndPeriod(status, ps.thresholdStatus);
    return 0;
  }
  const cScopeSignal* s = MeasSignal(i->source);
  // A missing signal gives last = -1 and leaves at the test below, so s is non-null from there on.
  const int32_t last = s != nullptr ? s->GetLastIndex(kContextCurrent) : -1;
  int32_t position = 0, first = kSlopeNone;
  if (last < 0 || !FindFirstEdge(i->source, last, &position, &first, nullptr)) {
    EndPeriod(status, kMeasStatusNoEdge);
    return 0;
  }
  ps.firstEdgeSlope = first;
  const int32_t other = PeriodPlusOtherSlope(first);
  int32_t counts[2] = {0, 0};
  position = 0;
  // The shared position carries the search from one edge to the next, so the order of the calls
  // matters: a rise, fall, rise sequence is stored as rising 1, falling 1, rising 2.
  FillEdgeEntry(i->source, 1, first, 0, last, &counts[0], &counts[1], &position, 0, nullptr);
  FillEdgeEntry(i->source, 1, other, 0, last, &counts[0], &counts[1], &position, 0, nullptr);
  FillEdgeEntry(i->source, 2, first, 0, last, &counts[0], &counts[1], &position, 0, nullptr);
  double t[3] = {0.0, 0.0, 0.0}, raw = 0.0;
  int32_t crossingStatus = 0;
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t st = Middle(i, newData, k + 1, kSlopeBoth, &t[k], &raw);
    if (st >= kMeasStatusFailed) {
      EndPeriod(status, st);
      return 0;
    }
    crossingStatus = std::max(crossingStatus, st);
  }
  if (t[1] == t[0] || t[2] == t[0]) {
    EndPeriod(status, kMeasStatusFailed);
    return 0;
  }
  const double interval = s->GetSampleInterval(kContextCurrent);
  const double third = t[2];
  // The two ratios add up to 1, so at most one is under 0.1. Crossings at 100, 105 and 200 give
  // 0.05 and 0.95: the first interval is the pulse, positive when the record starts with a rise.
  // Crossings at 100, 195 and 200 make the second interval the pulse, with the opposite polarity.
  const double r1 = (t[1] - t[0]) / (t[2] - t[0]);
  const double r2 = (t[2] - t[1]) / (t[2] - t[0]);
  double t1 = t[0], t2 = t[1];
  int32_t startSlope = first, endSlope = other;
  bool narrow = true;
  if (r1 < kNarrowPulseRatio) {
    *status = first == kSlopeRising ? kMeasStatusPositivePulse : kMeasStatusNegativePulse;
    ps.periodValue = 0.0;
  } else if (r2 < kNarrowPulseRatio) {
    *status = first == kSlopeRising ? kMeasStatusNegativePulse : kMeasStatusPositivePulse;
    ps.periodValue = (t[1] - t[0]) * interval;  // the wide interval before the pulse
    t1 = t[1];
    t2 = t[2];
    startSlope = other;
    endSlope = first;
  } else {
    narrow = false;
    *status = crossingStatus;
    t2 = t[2];
    ps.periodValue = 0.0;
  }
  // The loop for further pulses adds later crossings into t1, so the first pulse's start is kept
  // apart for g_LastEdgeTime.
  const double pulseStart = t1;
  const bool limited = i->params != nullptr;
  // The span is compared with differences of positions, so it counts samples, not seconds. Zero
  // stops after the first period or pulse.
  const double span = limited ? AuxValue1(*i->params) : 0.0;
  cEdgeWalk walk(i, newData, last, position);
  int32_t n = 1;
  if (!narrow) {
    // Whole periods until the span is covered (no span limit without parameters).
    double at = 0.0;
    int32_t st = 0;
    // Only the end crossing moves while n counts the periods: a start at 0 and ends at 100, 201
    // and 303 with a span of 250 stop at 303 with n = 3, a mean of 101 samples.
    while (!(limited && t2 - t1 >= span) && walk.Next(first, &at, &raw, &st)) {
      if (st >= kMeasStatusFailed) {
        EndPeriod(status, st);
        return 0;
      }
      t2 = at;
      ++n;
    }
  } else if (!limited || span > 0.0) {
    // Further pulses: their start and end crossings summed, so that the mean width results.
    const double origin = t1;
    double lastEnd = t2, start = 0.0, end = 0.0;
    int32_t st = 0;
    // The stop test uses lastEnd because t2 is now a sum, no longer a position. Pulses from 10 to
    // 14 and from 110 to 116 give t1 = 120, t2 = 130, n = 2 and a mean width of 5 samples.
    while (!(limited && lastEnd - origin >= span) && walk.Next(startSlope, &start, &raw, &st)) {
      if (st >= kMeasStatusFailed) {
        EndPeriod(status, st);
        return 0;
      }
      // A start without an end is dropped, since t1 and t2 must sum the same number of crossings.
      if (!walk.Next(endSlope, &end, &raw, &st)) break;
      if (st >= kMeasStatusFailed) {
        EndPeriod(status, st);
        return 0;
      }
      t1 += start;
      t2 += end;
      lastEnd = end;
      ++n;
    }
  }
  *value = (t2 - t1) * interval / n;
  if (!narrow) ps.periodValue = *value;
  ps.periodStatus = *status;
  g_LastEdgeTime = PositionTime(s, narrow ? pulseStart : t[0]);
  if (WantsMarkers(i)) {
    const double level = RawLevel(s, raw, false);
    SetMarkerPair(PositionTime(s, t[0]), PositionTime(s, third), level, level);
  }
  return 0;
}

int32_t MeasTimeAtVoltage(sMeasInstance* i, int32_t* status, double* value, uint32_t) {
  if (i->params == nullptr) {
    *status = kMeasStatusFailed;
    ShowUserMessage(kMeasMissingRecordMessage);
    return 0;
  }
  const sMeasParams& p = *i->params;
  const cScopeSignal* s = MeasSignal(i->source);
  if (s == nullptr) {
    *status = kMeasStatusFailed;
    return 0;
  }
  const double level = AuxValue1(p);
  const sMeasScratch& m = g_MeasScratch;
  const bool difference = s->GetKind(kContextCurrent) == kDifferenceKind;
  const double minVolts = m.vMin, maxVolts = m.vMax;
  const double midVolts = (minVolts + maxVolts) / 2.0;
  // The negated form also turns away a NaN level or limit, which fails every comparison.
  if (!(level >= (difference ? midVolts : minVolts) && level <= maxVolts)) {
    *status = kMeasStatusLevelOutside;
    return 0;
  }
  const double increment = s->GetVerticalIncrement(kContextCurrent);
  if (increment == 0.0 || !std::isfinite(increment)) {
    *status = kMeasStatusFailed;
    return 0;
  }
  // Thresholds around the level for the search; the pass's own come back on every exit.
  sMeasPassState& ps = g_MeasPassState;
  // Declared before the guard that refers to it, so the copy outlives the guard. Only the codes
  // and the three levels are put back; other pass state changed by the search remains.
  const sMeasPassState saved = ps;
  struct sRestore {
    sMeasPassState& to;
    const sMeasPassState& from;
    ~sRestore() {
      to.codes = from.codes;
      to.lowerLevel = from.lowerLevel;
      to.middleLevel = from.middleLevel;
      to.upperLevel = from.upperLevel;
    }
  } restore{ps, saved};
  // Volts to code units: 1.5 V with an offset of 0.5 V and 0.01 V per code gives 100.
  const float t = static_cast<float>((level - s->GetVerticalOffset(kContextCurrent)) / increment);
  const int32_t midCode = (m.rawMinCode + m.rawMaxCode) / 2;
  const double span = difference ? m.rawMaxCode - midCode : m.rawMaxCode - m.rawMinCode;
  const double band = static_cast<double>(kTimeAtVoltageBand) * span;
  ps.middleLevel = t;
  ps.lowerLevel = t - band;
  ps.upperLevel = t + band;
  ps.codes = ThresholdsAroundLevel(t, span);
  if (ps.codes.lowerHi >= ps.codes.upperLo) {
    *status = kMeasStatusNoEdge;
    return 0;
  }
  const int32_t last = s->GetLastIndex(kContextCurrent);
  int32_t position = 0, first = kSlopeNone;
  if (last < 0 || !FindFirstEdge(i->source, last, &position, &first, nullptr)) {
    *status = kMeasStatusNoEdge;
    return 0;
  }
  int32_t slope = p.edgeDirection;
  int32_t index = p.edgeNumber;
  // A number over both slopes depends on which slope came first, so it is resolved into one slope
  // and a number within it. It must be at least 1 before the cast to unsigned.
  if (slope == kSlopeBoth) {
    if (index < 1) {
      *status = kMeasStatusNoEdge;
      return 0;
    }
    uint32_t resolved = 0;
    BothToSlopeIndex(static_cast<uint32_t>(index), first, &slope, &resolved);
    index = static_cast<int32_t>(resolved);
  }
  const int32_t skip = index - 1;
  if (skip < 0 || (slope != kSlopeRising && slope != kSlopeFalling)) {
    *status = kMeasStatusNoEdge;
    return 0;
  }
  sEdgeCrossings edge;
  position = 0;
  const int32_t found =
      slope == kSlopeRising
          ? FindNextRisingEdge(&edge, i->source, false, skip, last, &position, nullptr)
          : FindNextFallingEdge(&edge, i->source, false, skip, last, &position, nullptr);
  if (found == kEdgeSearchNone) {
    *status = kMeasStatusNoEdge;
    return 0;
  }
  sBracket b;
  const int32_t u = BracketCrossing(i->source, edge.middlePos, 0, last, nullptr, &b);
  double at = 0.0;
  const int32_t st = CrossingFromBracket(u, b, t, &at);
  *status = st != 0 ? st : found;
  if (*status >= kMeasStatusFailed) return 0;
  *value = PositionTime(s, at);
  if (WantsMarkers(i)) SetMarkerPair(*value, *value, level, level);
  g_SettingsEcho.slope = slope;
  return 0;
}
