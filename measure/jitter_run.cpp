/*
 * Carries a jitter measurement from its opening checks to its result. BeginJitterMeasurement vets
 * the instance before a run is built; the run then sends each added value to the statistics, the
 * tracker and the arrays, and remembers the first one chosen for display. Finish, Fail and the
 * destructor share one Close, which takes effect once. The edge helpers read the active edge list,
 * and the time-order walk copies its counts when it is constructed.
 */
#include "measure/jitter_run.h"

#include "measure/crossing_times.h"
#include "measure/edge_lists.h"
#include "measure/marker_request.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_instances.h"
#include "measure/time_meas_support.h"
#include "measure/top_base.h"
#include "signals/scope_signal.h"

bool BeginJitterMeasurement(sMeasInstance* i, int32_t* status, double* value) {
  *value = 0.0;
  // Cleared ahead of both checks, so that an instance turned away with 39 or 4 leaves no earlier
  // routine's entries for the array readers.
  if (WantsPerEdgeArrays(i)) g_EdgeValueCount = 0;
  if (!InJitterMode(i)) {
    *status = kMeasStatusNeedsJitterMode;
    return false;
  }
  if (i->params == nullptr) {
    *status = kMeasStatusFailed;
    return false;
  }
  return true;
}

int32_t ResolveJitterSlope(int32_t slope) {
  return slope == kSlopeBoth ? g_MeasPassState.firstEdgeSlope : slope;
}

bool IsSingleSlope(int32_t slope) { return slope == kSlopeRising || slope == kSlopeFalling; }

sJitterEdge JitterCrossing(const sMeasInstance* i, uint32_t newData, uint32_t number, int32_t slope,
                           bool refine) {
  sJitterEdge e;
  e.status = InstanceCrossing(i, newData, static_cast<int32_t>(number), kLevelMiddle, slope,
                              kNoTimeKey, false, refine, &e.position, &e.raw);
  return e;
}

int32_t JitterEdgeCount(int32_t slope) {
  const sEdgeList* list = ActiveEdgeList();
  if (list == nullptr) return 0;
  if (slope == kSlopeRising) return list->risingCount;
  if (slope == kSlopeFalling) return list->fallingCount;
  if (slope == kSlopeBoth) return list->risingCount + list->fallingCount;
  return 0;
}

cEdgesInTimeOrder::cEdgesInTimeOrder(int32_t firstSlope)
    : first_(firstSlope == kSlopeFalling ? kSlopeFalling : kSlopeRising), slope_(first_) {
  counts_[0] = JitterEdgeCount(kSlopeRising);
  counts_[1] = JitterEdgeCount(kSlopeFalling);
}

void cEdgesInTimeOrder::StartAt(uint32_t number) {
  slope_ = first_;
  number_ = number;
}

bool cEdgesInTimeOrder::Inside() const {
  const int32_t count = counts_[slope_ == kSlopeRising ? 0 : 1];
  return number_ >= 1 && number_ <= static_cast<uint32_t>(count);
}

// With 3 rising and 2 falling edges, rising first, this gives rising 1, falling 1, rising 2,
// falling 2, rising 3; the slot of falling 3 is passed over and the number reaches 4, beyond the
// larger count.
bool cEdgesInTimeOrder::Next(int32_t* slope, uint32_t* number) {
  const uint32_t most = static_cast<uint32_t>(counts_[0] > counts_[1] ? counts_[0] : counts_[1]);
  while (number_ <= most) {
    const bool inside = Inside();
    const int32_t s = slope_;
    const uint32_t n = number_;
    // Advance overwrites slope_ and number_, so the slot and its test are taken before it.
    Advance();
    if (!inside) continue;
    *slope = s;
    *number = n;
    return true;
  }
  return false;
}

void cEdgesInTimeOrder::Advance() {
  if (slope_ == first_) {
    slope_ = OppositeSlope(first_);
  } else {
    slope_ = first_;
    ++number_;
  }
}

cJitterRun::cJitterRun(sMeasInstance* i, uint32_t newData)
    : i_(i),
      accumulate_(newData != 0),
      tracking_(WantsWorstCase(i)),
      arrays_(WantsPerEdgeArrays(i)) {
  RestartEdgeStatistics(i_->statistics, i_->source, -1);
  if (tracking_) ResetWorstCase();
}

cJitterRun::~cJitterRun() { Close(); }

void cJitterRun::Add(double value, int32_t status, uint32_t weight, double centre, double span,
                     int32_t position) {
  // Set for a failing status too, so that Finish then answers 40 and not 5.
  computed_ = true;
  AddEdgeValue(i_->statistics, value, weight, accumulate_, status);
  if (tracking_) OfferWorstCase(status, value, centre, span);
  arrays_.Append(value, status, position);
}

void cJitterRun::Append(double value, int32_t status, int32_t position) {
  arrays_.Append(value, status, position);
}

void cJitterRun::Choose(double value, int32_t status, double time1, double time2, double level) {
  // The first choice stands; the status is not tested here, so the caller decides what may be
  // chosen.
  if (chosen_) return;
  chosen_ = true;
  chosenValue_ = value;
  chosenStatus_ = status;
  markerTimes_[0] = time1;
  markerTimes_[1] = time2;
  markerLevel_ = level;
}

// The last position has to be set before this runs, because later calls return at once and the
// arrays take it here.
void cJitterRun::Close() {
  if (closed_) return;
  closed_ = true;
  CloseEdgeStatistics(i_->statistics);
  arrays_.Close(i_->source, lastPosition_);
  if (tracking_) PublishWorstCase();
}

void cJitterRun::Finish(int32_t* status, double* value) {
  Close();
  if (chosen_) {
    *status = chosenStatus_;
    *value = chosenValue_;
    if (WantsMarkers(i_)) MarkBoth(markerTimes_[0], markerTimes_[1], markerLevel_, markerLevel_);
    return;
  }
  *value = 0.0;
  *status = computed_ ? kMeasStatusNoneOnScreen : kMeasStatusNoEdge;
  if (WantsMarkers(i_)) MarkNone();
}

void cJitterRun::Fail(int32_t code, int32_t* status, double* value) {
  Close();
  *status = code;
  *value = 0.0;
}

// Without a signal the interval and origin stay 0, and Time then gives 0 for any finite position.
sJitterTimebase JitterTimebase(int32_t source) {
  sJitterTimebase t;
  t.signal = MeasSignal(source);
  if (t.signal != nullptr) {
    t.interval = t.signal->GetSampleInterval(kContextCurrent);
    t.origin = t.signal->GetSampleOrigin(kContextCurrent);
  }
  return t;
}

double JitterLevel(const sJitterTimebase& t, double raw) { return RawLevel(t.signal, raw, false); }
