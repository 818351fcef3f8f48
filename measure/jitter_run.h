// One run of a jitter measurement over the full-record edge list: the crossings it fetches, the
// walk of both slopes in time order, and the bookkeeping every value goes through (per-edge
// statistics, per-edge arrays, worst-case tracker, the first value on screen as the result and
// the markers at its two edges). The routines that stop on a failing crossing end the run with
// that status; the arrays keep what was written so far.
#pragma once
#include <cstdint>

#include "measure/jitter_frame.h"

class cScopeSignal;
struct sMeasInstance;

// The opening of every jitter measurement: the arrays' count is cleared (when the instance feeds
// them), then the instance must measure in jitter mode (else 39) and have its parameter record
// (else 4). The value starts at 0.
bool BeginJitterMeasurement(sMeasInstance* i, int32_t* status, double* value);
// Slope Both as the slope of the record's first edge.
int32_t ResolveJitterSlope(int32_t slope);
bool IsSingleSlope(int32_t slope);

// A middle crossing of an edge of the instance's source: its status, fractional position and raw
// level.
struct sJitterEdge {
  int32_t status = kMeasStatusNoEdge;
  double position = 0.0;
  double raw = 0.0;
};
sJitterEdge JitterCrossing(const sMeasInstance* i, uint32_t newData, uint32_t number, int32_t slope,
                           bool refine);

// The edge count of a slope in the active edge list (both slopes added for 1).
int32_t JitterEdgeCount(int32_t slope);
// The slope of the other direction (2 <-> 3).
inline int32_t OppositeSlope(int32_t slope) { return slope == 2 ? 3 : 2; }

// Every edge of the record in time order: alternately of the first slope and the other, the
// number advancing whenever the first slope comes round again. Slots whose number lies beyond its
// slope's count are passed over.
class cEdgesInTimeOrder {
 public:
  explicit cEdgesInTimeOrder(int32_t firstSlope);
  // Starts at edge `number` of the first slope.
  void StartAt(uint32_t number);
  // The next edge's slope and number, then the walk moves past it; false once both slopes are
  // past their counts.
  bool Next(int32_t* slope, uint32_t* number);

 private:
  void Advance();
  bool Inside() const;
  int32_t first_;
  int32_t slope_;
  uint32_t number_ = 1;
  int32_t counts_[2] = {0, 0};  // rising, falling
};

class cJitterRun {
 public:
  // Sets the array count to 0 (when the instance feeds the arrays), restarts the statistics on
  // new data and resets the tracker (when the instance feeds it).
  cJitterRun(sMeasInstance* i, uint32_t newData);
  ~cJitterRun();
  cJitterRun(const cJitterRun&) = delete;
  cJitterRun& operator=(const cJitterRun&) = delete;

  // One value of the given weight into the statistics, the tracker (a status below 4) and the
  // arrays (one entry at `position`).
  void Add(double value, int32_t status, uint32_t weight, double centre, double span,
           int32_t position);
  // A further array entry of the same value (the bits of a run).
  void Append(double value, int32_t status, int32_t position);
  // The first value on screen becomes the result; its edges' times and the level of the last
  // crossing set the markers at the end.
  bool Chosen() const { return chosen_; }
  void Choose(double value, int32_t status, double time1, double time2, double level);
  void SetLastPosition(int32_t position) { lastPosition_ = position; }
  // The end of the walk: the result (with markers), else 40 when values were computed, else 5.
  void Finish(int32_t* status, double* value);
  // A failure ends the run with its status (value 0, no markers).
  void Fail(int32_t code, int32_t* status, double* value);

 private:
  void Close();
  sMeasInstance* i_;
  bool accumulate_;
  bool tracking_;
  cPerEdgeWriter arrays_;
  bool closed_ = false;
  bool computed_ = false;
  bool chosen_ = false;
  int32_t chosenStatus_ = 0;
  double chosenValue_ = 0.0;
  double markerTimes_[2] = {0.0, 0.0};
  double markerLevel_ = 0.0;
  int32_t lastPosition_ = 0;
};

// The source's sample interval and the time of sample 0, and a position as a time.
struct sJitterTimebase {
  const cScopeSignal* signal = nullptr;
  double interval = 0.0;
  double origin = 0.0;
  double Time(double position) const { return position * interval + origin; }
};
sJitterTimebase JitterTimebase(int32_t source);
// A raw crossing level in volts.
double JitterLevel(const sJitterTimebase& t, double raw);
