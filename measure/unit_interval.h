// The unit interval of a serial data signal, from the edges of its full-record edge list in time
// order, and the bit grid fitted through them. The estimator takes the first interval between
// edges as its estimate and refines it with every later one: an interval near the estimate is
// averaged in, a clearly shorter one restarts it, a longer one counts as a run of whole bits.
// The bit-number fit then numbers every edge by the bits since the previous one and fits a
// straight line through (bit number, position): its slope is the unit interval, its intercept
// the position of bit 0. The data measurements (unit interval, data rate, data TIE and the clock
// recovery) share both.
//
// Statuses: 0; 5 no usable edge, too few edges, an interval that goes back in time or no
// estimate; 4 a line that cannot be fitted; a crossing's status of 4 or more is passed on (37
// skips the edge).
#pragma once
#include <cstdint>

struct sMeasInstance;

// The estimator's arithmetic over successive intervals (in samples).
class cUnitIntervalEstimator {
 public:
  // Takes the next interval; false (and nothing changed) for a negative one. An interval of 0
  // (coincident edges) is passed over.
  bool Add(double interval);
  double Estimate() const { return estimate_; }

 private:
  double estimate_ = 0.0;
  double count_ = 0.0;
};

// A shorter interval than this share of the estimate restarts it; up to the upper share it is
// averaged in, above it counts as several bits.
constexpr double kRestartShare = 0.8;
constexpr double kAverageShare = 1.2;

// The unit interval of the instance's source in samples.
int32_t EstimateUnitInterval(const sMeasInstance* i, uint32_t newData, bool refine,
                             double* samples);

// The bit grid: the position of bit 0 and the unit interval, both in samples.
struct sBitGrid {
  double origin = 0.0;
  double unitInterval = 0.0;
};
// Numbers the edges by a unit interval (samples, above 0) from the first shown sample of the
// source's window on, and fits the grid through them.
int32_t FitBitGrid(const sMeasInstance* i, uint32_t newData, bool refine, double unitInterval,
                   sBitGrid* grid);
