// The allowed sample rates of the current board and mode, and the finders that map a wanted
// sample rate or sample interval onto one of them.
//
// The ladder itself (56 rates, 0.5 Sa/s to 40 GSa/s, and their intervals) is the process-wide
// table of signals/sample_rate_ladder.h; a rate object holds only which ladder indices are allowed.
// The board families derive from it and fill the allowed subset for their board.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

// Rounding rules of FindRate and FindInterval.
enum : int32_t {
  kRateBelow = 0,         // next lower strictly
  kRateAtOrBelow = 1,     // next lower or equal
  kRateAbove = 2,         // next higher strictly
  kRateAtOrAbove = 3,     // next higher or equal
  kRateNearest = 4,       // nearest
};

class cAcqSmplRate {
 public:
  // Nothing allowed yet; the highest index 53 and the lowest 0 stand until a list is given.
  cAcqSmplRate();
  virtual ~cAcqSmplRate();

  // The allowed indices become exactly the `count` entries of `indices` (indices outside the
  // ladder are ignored); the highest and lowest allowed index follow the list.
  void SetAllowedRates(const int32_t* indices, int32_t count);

  // The allowed ladder index matching `target` Sa/s by the rule `mode` (lower and higher refer to
  // the rate). Without a match in the asked direction the lowest (below) or highest (above)
  // allowed index answers.
  int32_t FindRate(double target, int32_t mode) const;
  // The same for a wanted sample interval in seconds (lower and higher refer to the interval).
  // Intervals equal to the target within rounding (1e-10 relative) count as equal.
  int32_t FindInterval(double target, int32_t mode) const;

  const sSignalSet& Allowed() const { return allowed_; }
  int32_t MaxIndex() const { return maxIndex_; }
  int32_t MinIndex() const { return minIndex_; }
  bool IsAllowed(int32_t index) const { return index >= 0 && allowed_.Contains(index); }
  // The rate the board runs at when nothing else is asked (its base rate; 0 until a board says).
  int32_t NominalCode() const { return nominalCode_; }

 protected:
  int32_t nominalCode_ = 0;
  sSignalSet allowed_;
  int32_t maxIndex_;
  int32_t minIndex_;
};
