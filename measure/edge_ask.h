// The edge a measurement asks for, read from its instance's parameters: the edge number (counting
// both slopes unless a time key or the reference is used), its slope, the time key (kNoTimeKey:
// none) and whether the number counts from the reference edge.
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

struct sEdgeAsk {
  uint32_t number = 1;
  int32_t slope = 1;
  double timeKey = 1.7976931348623157e308;
  bool fromReference = false;
  bool given = false;  // the instance has parameters
};
// The edge request of an instance (the defaults without parameters).
sEdgeAsk EdgeAskOf(const sMeasKernelInstance& instance);
