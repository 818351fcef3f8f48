// "Overshoot" and "Preshoot": how far the waveform goes beyond its top after a rising edge (below
// its base after a falling one), and the same excursion before the edge, as a percentage of the
// amplitude. They run after "FindEdges" and "V p-p", which leave the edges and the top, base and
// extremes of the record in the pass state. Colour-graded database sources are measured on their
// hit counts (Overshoot only).
//
// Statuses: the top's and base's (and with a custom top and base the extremes') of 4 or more,
// 10 top equal to base, 15/16 custom top or base outside the waveform, 6/7 the extreme lies on a
// hole (above the top / below the base), 5 the selected edge is missing; database sources 1 no
// hits above the top, 2 no separate overshoot region.
#pragma once
#include <cstdint>

#include "measure/edge_ask.h"
#include "measure/statistic_kernels.h"

int32_t Overshoot(const sMeasKernelInstance&, int32_t*, double*, int32_t);  // 51
int32_t Preshoot(const sMeasKernelInstance&, int32_t*, double*, int32_t);   // 52
