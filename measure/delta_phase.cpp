#include "measure/delta_phase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/signal_categories.h"
#include "core/user_messages.h"
#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/jitter_frame.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/meas_result_fields.h"
#include "measure/settings_echo.h"
#include "measure/statistic_kernels.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"

namespace {

constexpr int32_t kTypePhaseSecond = 144;
constexpr int32_t kTypeSetupSecond = 157;
constexpr int32_t kTypeHoldSecond = 160;
constexpr int32_t kTypeSetupHoldSecond = 163;
// The type codes the walk's crossing searches carry, by mode.
constexpr int32_t kWalkTypes[3] = {158, 161, 142};
constexpr double kPhaseSpanFactor = 2.0;
// In spare2 of a phase first part: the direction of its reference edge (rising or falling), which
// the second source's edge must share when the slope is "either".
constexpr int32_t kReferenceSlopeWord = 0;
constexpr double kWalkSpanFactor = 4.0;

bool IsSecondSourcePart(int32_t type) {
  return type == kTypePhaseSecond || type == kTypeSetupSecond || type == kTypeHoldSecond ||
         type == kTypeSetupHoldSecond;
}

bool IsMemory(int32_t source) { return SignalCategoryOfId(source) == kCategoryMemory; }

sMeasInstance* PartnerOf(const sMeasInstance* i) {
  return i->params != nullptr ? i->params->partner : nullptr;
}

// Marks every part whose data does not stay (not a waveform memory) stale.
void MarkStale(sMeasInstance* i, sMeasInstance* partner) {
  if (!IsMemory(i->source)) i->params->status = kMeasWaitingForPartner;
  if (partner != nullptr && partner->params != nullptr && !IsMemory(partner->source))
    partner->params->status = kMeasWaitingForPartner;
}

// The parked list of a phase first part, or null.
sEdgeList* ParkedList(const sMeasInstance* i) {
  sMeasAlgorithmState* s = AlgorithmStateOf(i);
  return s != nullptr ? s->edgeList.get() : nullptr;
}

// What a value is made of: seconds between the two crossings, or degrees of the first part's
// period.
enum class eValue { kDelta, kPhase };

// An angle brought into (-180, 180] degrees.
double WithinOneCycle(double degrees) {
  const double a = std::remainder(degrees, kDegreesPerCycle);
  return a == -kDegreesPerCycle / 2 ? -a : a;
}

// The protocol of a part once its crossing is known (part status ps in the record): the part that
// runs second forms the value.
void FinishPart(sMeasInstance* i, bool first, eValue kind, int32_t* status, double* value) {
  sMeasInstance* partner = PartnerOf(i);
  sMeasParams& own = *i->params;
  const int32_t ps = own.status;
  const int32_t other = partner != nullptr && partner->params != nullptr ? partner->params->status
                                                                         : kMeasWaitingForPartner;
  if (ps >= kMeasStatusFailed) {
    if (other < kMeasStatusFailed) {
      *status = ps;
      if (other == kMeasWaitingForPartner) return;
    } else {
      *status = kMeasWaitingForPartner;
    }
    MarkStale(i, partner);
    return;
  }
  if (other < kMeasStatusFailed) {
    if (other == kMeasWaitingForPartner || (first && partner->source == i->source)) {
      *status = kMeasWaitingForPartner;  // the partner forms the value; the crossing stays
      return;
    }
    const sMeasParams& a = first ? own : *partner->params;
    const sMeasParams& b = first ? *partner->params : own;
    *status = ps > 0 || other > 0 ? kMeasUncertain : 0;
    const double x1 = AuxValue1(a), x2 = AuxValue1(b);
    if (kind == eValue::kDelta) {
      *value = x2 - x1;
    } else {
      const double period = AuxValue2(a);
      if (period == 0.0 || !std::isfinite(period)) {
        *status = kMeasStatusFailed;
      } else {
        // Each source counts its edges from its own first whole edge, so the two crossings can
        // lie a cycle apart depending on where the record starts: the phase is the lag within
        // one cycle, from -180 to 180 degrees.
        *value = WithinOneCycle((x2 - x1) / period * kDegreesPerCycle);
      }
    }
    if (WantsMarkers(i) && *status < kMeasStatusFailed)
      SetMarkerPair(x1, x2, CrossingLevel(a), CrossingLevel(b));
  } else {
    *status = kMeasWaitingForPartner;
  }
  MarkStale(i, partner);
}

bool HasPartner(const sMeasInstance* i) {
  const sMeasInstance* p = PartnerOf(i);
  return p != nullptr && p->params != nullptr;
}

int32_t MissingRecord(int32_t* status) {
  *status = kMeasStatusFailed;
  ShowUserMessage(kMeasMissingRecordMessage);
  return 0;
}

int32_t DeltaPart(sMeasInstance* i, int32_t* status, double* value, uint32_t newData, bool first,
                  bool digital) {
  if (i->params == nullptr || !HasPartner(i)) return MissingRecord(status);
  sMeasParams& p = *i->params;
  const cScopeSignal* s = MeasSignal(i->source);
  double t = 0.0, y = 0.0;
  p.status = InstanceCrossing(i, newData, p.edgeNumber, p.level, p.edgeDirection, p.time,
                              FromReference(p), false, &t, &y);
  if (p.status < kMeasStatusFailed) {
    SetAuxValue1(p, PositionTime(s, t));
    SetCrossingLevel(p, digital ? y : RawLevel(s, y, false));
  }
  FinishPart(i, first, eValue::kDelta, status, value);
  return 0;
}

// The later of two successive crossings of the first source, with its cycle as the period.
void PhaseCrossing(sMeasInstance* i, uint32_t newData) {
  sMeasParams& p = *i->params;
  const cScopeSignal* s = MeasSignal(i->source);
  g_SettingsEcho.slope = p.edgeDirection;
  const bool refine = UseCrossingRefinement(i);
  double t1 = 0.0, y = 0.0;
  p.status = InstanceCrossing(i, newData, p.edgeNumber, kLevelMiddle, p.edgeDirection, p.time,
                              FromReference(p), refine, &t1, &y);
  if (p.status >= kMeasStatusFailed) return;
  const bool both = p.edgeDirection == kSlopeBoth;
  const int32_t next = p.edgeNumber + (both ? 2 : 1);
  double t2 = 0.0, y2 = 0.0;
  const int32_t s2 = InstanceCrossing(i, newData, next, kLevelMiddle, p.edgeDirection, kNoTimeKey,
                                      FromReference(p), refine, &t2, &y2);
  double start = t1, end = t2;
  int32_t cycleStatus = s2;
  int32_t reference = next;
  if (s2 >= kMeasStatusFailed) {
    // The record holds no later whole edge of the slope (a timebase that shows two cycles or
    // less): the cycle is taken between two successive edges of the other direction, and the
    // edge found is the reference.
    const int32_t other = both ? kSlopeBoth
                               : (p.edgeDirection == kSlopeRising ? kSlopeFalling : kSlopeRising);
    const int32_t from = both ? p.edgeNumber + 1 : 1;
    double ya = 0.0, yb = 0.0;
    const int32_t sa = InstanceCrossing(i, newData, from, kLevelMiddle, other, kNoTimeKey,
                                        FromReference(p), refine, &start, &ya);
    const int32_t sb = InstanceCrossing(i, newData, from + (both ? 2 : 1), kLevelMiddle, other,
                                        kNoTimeKey, FromReference(p), refine, &end, &yb);
    if (sa >= kMeasStatusFailed || sb >= kMeasStatusFailed) {
      p.status = s2;
      return;
    }
    cycleStatus = std::max(sa, sb);
    reference = p.edgeNumber;
    t2 = t1;
    y2 = y;
  }
  if (end == start) {
    p.status = kMeasStatusFailed;
    return;
  }
  if (end - start < kShortestCycle && !refine)
    p.status = kResolutionLimited;
  else if (cycleStatus > 0)
    p.status = std::max(p.status, cycleStatus);
  p.spare2[kReferenceSlopeWord] = ResolvedSlope(static_cast<uint32_t>(reference), p.edgeDirection);
  SetAuxValue2(p, (end - start) * s->GetSampleInterval(kContextCurrent));
  SetAuxValue1(p, PositionTime(s, t2));  // the start of the next cycle is the reference
  SetCrossingLevel(p, RawLevel(s, y2, false));
}

// Copies the live list's counts' worth of edges (and its middle threshold) into a parked list.
void Park(sEdgeList* into, sMeasParams& first) {
  const sEdgeList* live = ActiveEdgeList();
  into->risingCount = live != nullptr ? live->risingCount : 0;
  into->fallingCount = live != nullptr ? live->fallingCount : 0;
  into->source = live != nullptr ? live->source : -1;
  if (live != nullptr) {
    std::copy_n(live->rising, live->risingCount, into->rising);
    std::copy_n(live->falling, live->fallingCount, into->falling);
  }
  SetAuxValue1(first, g_MeasPassState.middleLevel);
}

int32_t PhaseEveryEdge(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                       bool first) {
  if (i->params == nullptr || !HasPartner(i)) return MissingRecord(status);
  sMeasInstance* partner = PartnerOf(i);
  sMeasInstance* firstPart = first ? i : partner;
  sEdgeList* parked = ParkedList(firstPart);
  i->params->status = 0;
  if (parked == nullptr) {
    *status = kMeasStatusFailed;
    return 0;
  }
  if (partner->params->status == kMeasWaitingForPartner) {
    *status = kMeasWaitingForPartner;
    Park(parked, *firstPart->params);
    return 0;
  }
  if (first && partner->source == i->source) {
    *status = kMeasWaitingForPartner;
    return 0;
  }
  const int32_t slope = i->params->edgeDirection;
  const auto* desc = static_cast<const sSignalDataDesc*>(i->params->dataDescriptor);
  PairEdgesAcrossSources(i, status, value, newData, kPairPhase, slope, slope, desc);
  g_SettingsEcho.slope = first ? partner->params->edgeDirection : slope;
  MarkStale(i, partner);
  return 0;
}

// An edge of a list: its number within its slope, its slope and its crossings.
struct sListEdge {
  uint32_t number = 0;
  int32_t slope = kSlopeNone;
  const sEdgeCrossings* edge = nullptr;
};

// Walks a list forward by slope (1: both slopes in time order).
class cListCursor {
 public:
  cListCursor(const sEdgeList* list, int32_t slope) : list_(list), slope_(slope) {}
  // The next edge without taking it.
  bool Peek(sListEdge* out) const {
    const bool r = slope_ != kSlopeFalling && rising_ < list_->risingCount;
    const bool f = slope_ != kSlopeRising && falling_ < list_->fallingCount;
    if (!r && !f) return false;
    const bool takeRising =
        r && (!f || list_->rising[rising_].middlePos <= list_->falling[falling_].middlePos);
    out->slope = takeRising ? kSlopeRising : kSlopeFalling;
    out->number = static_cast<uint32_t>(takeRising ? rising_ : falling_) + 1;
    out->edge = takeRising ? &list_->rising[rising_] : &list_->falling[falling_];
    return true;
  }
  bool Take(sListEdge* out) {
    if (!Peek(out)) return false;
    (out->slope == kSlopeRising ? rising_ : falling_)++;
    return true;
  }
  bool Any() const {
    sListEdge e;
    return Peek(&e);
  }

 private:
  const sEdgeList* list_;
  int32_t slope_;
  int32_t rising_ = 0;
  int32_t falling_ = 0;
};

// The edge list and middle threshold the crossing searches use, pointed at one list for a search
// and back.
class cListView {
 public:
  cListView(sEdgeList* list, double middle) : list_(list), middle_(middle) {}
  int32_t Crossing(const sMeasInstance* i, int32_t type, uint32_t newData, const sListEdge& e,
                   bool refine, const sSignalDataDesc* desc, double* position) const {
    sEdgeList* before = ActiveEdgeList();
    const double middle = g_MeasPassState.middleLevel;
    SetActiveEdgeList(list_);
    g_MeasPassState.middleLevel = middle_;
    int32_t status = kMeasStatusNoEdge;
    double raw = 0.0;
    FindCrossing(list_->source, type, static_cast<int32_t>(newData), e.number, kLevelMiddle,
                 e.slope, kNoTimeKey, false, 1, refine, &status, position, &raw, desc);
    SetActiveEdgeList(before);
    g_MeasPassState.middleLevel = middle;
    (void)i;
    return status;
  }
  bool OnScreen(const sListEdge& e) const {
    sEdgeList* before = ActiveEdgeList();
    SetActiveEdgeList(list_);
    const bool on = EdgeOnScreen(list_->source, e.slope, e.number, 0, 0);
    SetActiveEdgeList(before);
    return on;
  }
  int32_t Source() const { return list_->source; }
  double Middle() const { return middle_; }

 private:
  sEdgeList* list_;
  double middle_;
};

// Saves the heads of both tables' group 0, empties them and puts them back at the end.
class cTableHeads {
 public:
  cTableHeads() {
    rising_ = EdgeTable(kSlopeRising)[0][0];
    falling_ = EdgeTable(kSlopeFalling)[0][0];
    EdgeTable(kSlopeRising)[0][0].number = 0;
    EdgeTable(kSlopeFalling)[0][0].number = 0;
  }
  ~cTableHeads() {
    EdgeTable(kSlopeRising)[0][0] = rising_;
    EdgeTable(kSlopeFalling)[0][0] = falling_;
  }

 private:
  sEdgeEntry rising_, falling_;
};

}  // namespace

int32_t DeltaTimeFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return DeltaPart(i, status, value, newData, true, false);
}
int32_t DeltaTimeFirstDigital(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return DeltaPart(i, status, value, newData, true, true);
}
int32_t DeltaTimeSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return DeltaPart(i, status, value, newData, false, false);
}
int32_t DeltaTimeSecondDigital(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  return DeltaPart(i, status, value, newData, false, true);
}

int32_t PhaseFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (i->params == nullptr || !HasPartner(i)) return MissingRecord(status);
  PhaseCrossing(i, newData);
  FinishPart(i, true, eValue::kPhase, status, value);
  return 0;
}

int32_t PhaseSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (i->params == nullptr || !HasPartner(i)) return MissingRecord(status);
  sMeasParams& p = *i->params;
  const sMeasParams& a = *PartnerOf(i)->params;
  const cScopeSignal* s = MeasSignal(i->source);
  g_SettingsEcho.slope = a.edgeDirection;
  int32_t slope = a.edgeDirection;
  int32_t number = p.edgeNumber + 1;
  if (slope == kSlopeBoth) {
    // Edges of either slope alternate: pair the first source's reference edge with the edge of
    // the same direction and the same cycle, never with one of the other direction.
    const int32_t reference = a.spare2[kReferenceSlopeWord];
    const bool known = reference == kSlopeRising || reference == kSlopeFalling;
    slope = known ? reference : kSlopeBoth;
    number = known ? (p.edgeNumber + 3) / 2 : p.edgeNumber + 2;
  }
  double t = 0.0, y = 0.0;
  p.status = InstanceCrossing(i, newData, number, kLevelMiddle, slope, p.time, FromReference(p),
                              UseCrossingRefinement(i), &t, &y);
  // Each source numbers its edges from its own first whole edge, and the phase is taken within
  // one cycle: where the edge of the reference's number is not in the record (a lag of most of a
  // cycle on a timebase that shows two cycles), the edge a cycle earlier gives the same phase.
  const int32_t earlier = number - (slope == kSlopeBoth ? 2 : 1);
  if (p.status >= kMeasStatusFailed && p.time == kNoTimeKey && earlier >= 1)
    p.status = InstanceCrossing(i, newData, earlier, kLevelMiddle, slope, p.time,
                                FromReference(p), UseCrossingRefinement(i), &t, &y);
  if (p.status < kMeasStatusFailed) {
    SetAuxValue1(p, PositionTime(s, t));
    SetCrossingLevel(p, RawLevel(s, y, false));
  }
  FinishPart(i, false, eValue::kPhase, status, value);
  return 0;
}

int32_t ComputePhaseFirst(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!InJitterMode(i)) return PhaseFirst(i, status, value, newData);
  return PhaseEveryEdge(i, status, value, newData, true);
}

int32_t ComputePhaseSecond(sMeasInstance* i, int32_t* status, double* value, uint32_t newData) {
  if (!InJitterMode(i)) return PhaseSecond(i, status, value, newData);
  return PhaseEveryEdge(i, status, value, newData, false);
}

int32_t PairEdgesAcrossSources(sMeasInstance* i, int32_t* status, double* value, uint32_t newData,
                               int32_t mode, int32_t firstSlope, int32_t secondSlope,
                               const sSignalDataDesc* desc) {
  *status = kMeasStatusNoEdge;
  if (i == nullptr || i->params == nullptr || mode < kPairSetup || mode > kPairPhase) {
    *status = kMeasStatusFailed;
    return 0;
  }
  // Roles: a second-source part works for its partner, whose list is parked.
  const bool second = IsSecondSourcePart(i->type);
  sMeasInstance* firstPart = second ? PartnerOf(i) : i;
  sMeasInstance* statsPart = second ? i : PartnerOf(i);
  if (firstPart == nullptr || firstPart->params == nullptr) return MissingRecord(status);
  if (statsPart == nullptr) statsPart = i;
  sEdgeList* parked = ParkedList(firstPart);
  sEdgeList* live = ActiveEdgeList();
  if (parked == nullptr || live == nullptr) {
    *status = kMeasStatusFailed;
    return 0;
  }
  const double liveMiddle = g_MeasPassState.middleLevel;
  const double parkedMiddle = AuxValue1(*firstPart->params);
  const cListView a(second ? parked : live, second ? parkedMiddle : liveMiddle);
  const cListView b(second ? live : parked, second ? liveMiddle : parkedMiddle);
  const sEdgeList* listA = second ? parked : live;
  const sEdgeList* listB = second ? live : parked;
  const sSignalDataDesc* parkedDesc = GetFullRecordDescriptor(parked->source);
  const sSignalDataDesc* descA = second ? parkedDesc : desc;
  const sSignalDataDesc* descB = second ? desc : parkedDesc;
  const cScopeSignal* sa = MeasSignal(a.Source());
  const cScopeSignal* sb = MeasSignal(b.Source());

  const cTableHeads heads;
  sMeasStatisticsBlock& stats = statsPart->statistics;
  RestartEdgeStatistics(stats, a.Source(), b.Source());
  const bool tracking = WantsWorstCase(firstPart);
  if (tracking) ResetWorstCase();
  cPerEdgeWriter arrays(WantsPerEdgeArrays(firstPart));
  const int32_t arraySource = mode == kPairHold ? b.Source() : a.Source();
  const bool refine = UseCrossingRefinement(i);
  const int32_t type = kWalkTypes[mode];

  cListCursor bEdges(listB, secondSlope);
  if (!bEdges.Any()) {
    arrays.Close(arraySource, 0);
    return 0;  // no B edge of the slope: 5
  }
  cListCursor aEdges(listA, firstSlope);
  bool chosen = false, computed = false;
  double chosenA = 0.0, chosenB = 0.0, previousA = 0.0, previousPosition = 0.0;
  int32_t lastPosition = 0;
  sListEdge ea;
  while (aEdges.Take(&ea)) {
    double pa = 0.0;
    const int32_t sa1 = a.Crossing(i, type, newData, ea, refine, descA, &pa);
    if (sa1 == kMeasStatusEdgeUnusable) continue;
    if (sa1 >= kMeasStatusFailed) {
      *status = sa1;
      CloseEdgeStatistics(stats);
      arrays.Close(arraySource, lastPosition);
      if (tracking) PublishWorstCase();
      return 0;
    }
    const double ta = PositionTime(sa, pa);
    // The partner edge.
    sListEdge eb;
    bool paired = false;
    if (mode == kPairPhase) {
      if (secondSlope != kSlopeBoth) {
        while (bEdges.Peek(&eb) && eb.number < ea.number) bEdges.Take(&eb);
        paired = bEdges.Peek(&eb) && eb.number == ea.number;
      }
    } else if (mode == kPairSetup) {
      while (bEdges.Peek(&eb) && PositionTime(sb, eb.edge->middlePos) < ta) bEdges.Take(&eb);
      paired = bEdges.Peek(&eb);
    } else {
      sListEdge candidate;
      while (bEdges.Peek(&candidate) && PositionTime(sb, candidate.edge->middlePos) < ta) {
        bEdges.Take(&candidate);
        eb = candidate;
        paired = true;
      }
    }
    if (!paired) continue;
    double pb = 0.0;
    const int32_t sb1 = b.Crossing(i, type, newData, eb, refine, descB, &pb);
    if (sb1 == kMeasStatusEdgeUnusable) continue;
    if (sb1 >= kMeasStatusFailed) {
      *status = sb1;
      CloseEdgeStatistics(stats);
      arrays.Close(arraySource, lastPosition);
      if (tracking) PublishWorstCase();
      return 0;
    }
    const double tb = PositionTime(sb, pb);
    double v = 0.0, span = 0.0;
    if (mode == kPairSetup) {
      v = tb - ta;
      span = kWalkSpanFactor * v;
    } else if (mode == kPairHold) {
      v = ta - tb;
      span = kWalkSpanFactor * v;
    } else {
      const bool first = previousPosition == 0.0;  // a crossing at exactly 0 counts as none
      const double cycle = ta - previousA;
      previousA = ta;
      previousPosition = pa;
      if (first || cycle == 0.0) continue;
      v = (tb - ta) / cycle * kDegreesPerCycle;
      span = kPhaseSpanFactor * cycle;
    }
    computed = true;
    const double centre = (ta + tb) / 2.0;
    if (!chosen && a.OnScreen(ea) && b.OnScreen(eb)) {
      chosen = true;
      *value = v;
      chosenA = ta;
      chosenB = tb;
    }
    if (arrays.on()) {
      const double own = mode == kPairHold ? pb : pa;
      const int32_t position = static_cast<int32_t>(own + 0.5);
      const cScopeSignal* ownSignal = mode == kPairHold ? sb : sa;
      const double otherTime = mode == kPairHold ? ta : tb;
      const auto otherPosition = static_cast<int32_t>(
          ownSignal != nullptr ? ownSignal->XToIndex(otherTime, kContextCurrent) : 0.0);
      arrays.Append(v, 0, position);
      lastPosition = std::max(position, otherPosition);
    }
    AddEdgeValue(stats, v, 1, newData != 0, 0);
    if (tracking) OfferWorstCase(0, v, centre, span);
  }
  CloseEdgeStatistics(stats);
  arrays.Close(arraySource, lastPosition);
  if (tracking) PublishWorstCase();
  if (chosen) {
    *status = 0;
    if (WantsMarkers(firstPart)) {
      const double x1 = mode == kPairHold ? chosenB : chosenA;
      const double x2 = mode == kPairHold ? chosenA : chosenB;
      const double ya = sa != nullptr ? sa->RawToY(a.Middle(), kContextCurrent) : 0.0;
      const double yb = sb != nullptr ? sb->RawToY(b.Middle(), kContextCurrent) : 0.0;
      SetMarkerPair(x1, x2, mode == kPairHold ? yb : ya, mode == kPairHold ? ya : yb);
    }
  } else {
    *status = computed ? kMeasStatusNoneOnScreen : kMeasStatusNoEdge;
    if (WantsMarkers(firstPart)) g_MarkerRequest.request = 0;
  }
  return 0;
}

sMeasInstance* PairPartner(const sMeasInstance* i) {
  return i != nullptr && HasPartner(i) ? PartnerOf(i) : nullptr;
}

bool ParkLiveEdges(sMeasInstance* firstPart) {
  sEdgeList* parked = firstPart != nullptr ? ParkedList(firstPart) : nullptr;
  if (parked == nullptr || firstPart->params == nullptr) return false;
  Park(parked, *firstPart->params);
  return true;
}

void MarkPairStale(sMeasInstance* i) {
  if (i != nullptr && i->params != nullptr) MarkStale(i, PartnerOf(i));
}

bool IsWaveformMemory(int32_t source) { return IsMemory(source); }
