#include "measure/pulse_widths.h"

#include "measure/crossing_times.h"
#include "measure/db_profiles.h"
#include "measure/edge_ask.h"
#include "measure/edge_lists.h"
#include "measure/eye_state.h"
#include "measure/marker_request.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace {

constexpr int32_t kDatabaseKind = 7;

struct sPulseSource {
  cScopeSignal* s = nullptr;
  int32_t id = 0, kind = 0, rows = 0;
  double Time(double position) const {
    return position * s->GetSampleInterval(kContextCurrent) + s->GetSampleOrigin(kContextCurrent);
  }
  double Level(double y) const {
    const double code = kind == kDatabaseKind ? y - rows / 2 : y;
    return code * s->GetVerticalIncrement(kContextCurrent) + s->GetVerticalOffset(kContextCurrent);
  }
};

bool Open(int32_t id, sPulseSource& p) {
  p.s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  if (p.s == nullptr) return false;
  p.id = id;
  p.kind = p.s->GetKind(kContextCurrent);
  p.rows = DatabaseViewOf(p.s).rows;
  return true;
}

struct sCrossing {
  int32_t status = 0;
  double position = 0.0, level = 0.0;
};

// The crossing of `level` on edge `number` of `slope`: the stored position on a database, the
// refined time on a record.
sCrossing Crossing(const sPulseSource& p, uint32_t number, int32_t level, int32_t slope,
                   double timeKey, bool fromReference) {
  sCrossing c;
  if (p.kind == kDatabaseKind) {
    RawCrossingPosition(p.id, number, level, slope, timeKey, fromReference, &c.status, &c.position);
    c.level = level == kLevelLower    ? g_MeasPassState.lowerLevel
              : level == kLevelMiddle ? g_MeasPassState.middleLevel
                                      : g_MeasPassState.upperLevel;
    return c;
  }
  FindCrossing(p.id, 0, 0, number, level, slope, timeKey, fromReference, 0, false, &c.status,
               &c.position, &c.level, nullptr);
  return c;
}

int32_t Fail(int32_t* status, int32_t code) {
  *status = code;
  return 0;
}

int32_t OtherSlope(int32_t slope) { return slope == kSlopeRising ? kSlopeFalling : kSlopeRising; }

// One pulse: `lead` is the slope of the edge it starts with.
int32_t Pulse(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t lead,
              bool digital) {
  sPulseSource p;
  if (!Open(in.source, p)) return Fail(status, kMeasNoData);
  const sEdgeAsk ask = EdgeAskOf(in);
  if (!ask.given) return Fail(status, kMeasNoData);
  const sMeasPassState& ps = g_MeasPassState;
  const int32_t c = ask.fromReference ? ps.refEdgeSlope : ps.firstEdgeSlope;
  // The edge that closes the pulse follows the leading edge of the same number, unless the
  // record starts with the closing slope.
  const uint32_t after =
      lead == kSlopeRising ? (c == kSlopeFalling ? 1 : 0) : (c != kSlopeFalling ? 1 : 0);
  double key = ask.timeKey;
  uint32_t n = ask.number;
  int32_t anchor = 0;
  if (lead == kSlopeRising && ask.slope == kSlopeFalling && key != kNoTimeKey) {
    // A falling edge at the key anchors the pulse that ends with it.
    int32_t index = 0, slope = 0;
    const sEdgeEntry* e = FindEdgeByTime(kSlopeFalling, key, &index, &slope);
    if (e == nullptr) return Fail(status, kNoEdgeStatus);
    anchor = e->status;
    key = kNoTimeKey;
    n = c != kSlopeFalling ? e->number + 1 : e->number;
    if (anchor >= 4) return Fail(status, anchor);
  }
  sCrossing a = Crossing(p, n, kLevelMiddle, lead, key, ask.fromReference);
  uint32_t m = n + after;
  if (key != kNoTimeKey) {
    int32_t index = 0, slope = 0;
    const sEdgeEntry* e = FindEdgeByTime(lead, key, &index, &slope);
    if (e == nullptr) return Fail(status, kNoEdgeStatus);
    m = e->number + after;
    a.status = e->status;
  }
  const sCrossing b = Crossing(p, m, kLevelMiddle, OtherSlope(lead), kNoTimeKey, ask.fromReference);
  if (a.status >= 4) return Fail(status, a.status);
  if (b.status >= 4) return Fail(status, b.status);
  const double d = b.position - a.position;
  if (d < kShortPulseSamples)
    *status = !digital && b.position == a.position ? kMeasUncertain : kMeasBelowScreen;
  else
    *status = a.status > 0 || b.status > 0 || anchor > 0 ? kMeasUncertain : kMeasValid;
  *value = d * p.s->GetSampleInterval(kContextCurrent);
  if (in.markersLinked) {
    const double level = digital && p.kind != kDatabaseKind ? b.level : p.Level(b.level);
    MarkBoth(p.Time(a.position), p.Time(b.position), level, level);
  }
  return 0;
}

// The width on a database with an eye: the edges of a pulse overlap their neighbours in the eye,
// so the closing edge is taken after the one that crosses the leading edge.
int32_t EyePulse(const sMeasKernelInstance& in, int32_t* status, double* value, int32_t lead) {
  sPulseSource p;
  if (!Open(in.source, p)) return Fail(status, kMeasNoData);
  const sEdgeAsk ask = EdgeAskOf(in);
  const int32_t close = OtherSlope(lead);
  const int32_t outer = lead == kSlopeRising ? kLevelUpper : kLevelLower;
  const uint32_t n = ask.number;
  const int32_t first = g_MeasPassState.firstEdgeSlope;
  const sCrossing u1 = Crossing(p, n, outer, lead, ask.timeKey, ask.fromReference);
  if (u1.status >= 4) return Fail(status, u1.status);
  uint32_t b = n + 1 + (first == close ? 1 : 0);
  int32_t keyStatus = 0;
  if (ask.timeKey != kNoTimeKey) {
    int32_t index = 0, slope = 0;
    const sEdgeEntry* e = FindEdgeByTime(lead, ask.timeKey, &index, &slope);
    if (e == nullptr) return Fail(status, kNoEdgeStatus);
    b = e->number + 1 + (first == close ? 1 : 0);
    keyStatus = e->status;
    if (keyStatus >= 4) return Fail(status, keyStatus);
  }
  const sCrossing u2 = Crossing(p, b, outer, close, kNoTimeKey, ask.fromReference);
  if (u2.status >= 4) return Fail(status, u2.status);
  const sCrossing t1 = Crossing(p, n, kLevelMiddle, lead, ask.timeKey, ask.fromReference);
  const uint32_t closing = u1.position > u2.position ? b + 1 : b;
  const sCrossing t2 = Crossing(p, closing, kLevelMiddle, close, kNoTimeKey, ask.fromReference);
  if (t1.status >= 4) return Fail(status, t1.status);
  if (t2.status >= 4) return Fail(status, t2.status);
  const double d = t2.position - t1.position;
  if (d < kShortPulseSamples)
    *status = kMeasBelowScreen;
  else
    *status = t1.status > 0 || t2.status > 0 || keyStatus > 0 ? kMeasUncertain : kMeasValid;
  *value = d * p.s->GetSampleInterval(kContextCurrent);
  if (in.markersLinked) {
    const double level = p.Level(t2.level);
    MarkBoth(p.Time(t1.position), p.Time(t2.position), level, level);
  }
  return 0;
}

bool EyeDatabase(int32_t id) {
  const cScopeSignal* s = g_pSignalMgr ? g_pSignalMgr->Signal(id) : nullptr;
  return s != nullptr && s->GetKind(kContextCurrent) == kDatabaseKind && EyeType() != 0;
}

}  // namespace

int32_t PositiveWidthOfPulse(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t) {
  if (EyeDatabase(in.source)) return EyePulse(in, status, value, kSlopeRising);
  return Pulse(in, status, value, kSlopeRising, false);
}

int32_t NegativeWidthOfPulse(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t) {
  if (EyeDatabase(in.source)) return EyePulse(in, status, value, kSlopeFalling);
  return Pulse(in, status, value, kSlopeFalling, false);
}

int32_t DigitalPositiveWidth(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t) {
  if (EyeDatabase(in.source)) return EyePulse(in, status, value, kSlopeRising);
  return Pulse(in, status, value, kSlopeRising, true);
}

int32_t DigitalNegativeWidth(const sMeasKernelInstance& in, int32_t* status, double* value,
                             int32_t) {
  if (EyeDatabase(in.source)) return EyePulse(in, status, value, kSlopeFalling);
  return Pulse(in, status, value, kSlopeFalling, true);
}

int32_t DatabasePositiveWidth(const sMeasKernelInstance& in, int32_t* status, double* value,
                              int32_t) {
  return EyePulse(in, status, value, kSlopeRising);
}

int32_t DatabaseNegativeWidth(const sMeasKernelInstance& in, int32_t* status, double* value,
                              int32_t) {
  return EyePulse(in, status, value, kSlopeFalling);
}
