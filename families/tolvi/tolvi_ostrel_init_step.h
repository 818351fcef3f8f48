// The Tolvi variant of the converters' initialisation step: on an interleaved pair it reads both
// chips' test outputs and combines them with the polarity of the channel's Pellow chip (below
// revision 2 its outputs come inverted: the channel's own reading on chips 0 and 2, the
// partner's on chips 1 and 3, counts negated).
#pragma once
#include <cstdint>

#include "hardware/chips/ostrel/cal/ostrel_cal_init.h"

namespace Tolvi {

class cTolviOstrelInitCalStep : public cOstrelInitCalStep {
 public:
  using cOstrelInitCalStep::cOstrelInitCalStep;
  double MeasureDc() override;
  // (own + partner) / 2 of chip `chip` (0-3), one of the two negated with opposite polarity.
  static double CombinePair(int32_t chip, bool oppositePolarity, double own, double partner);
};

}  // namespace Tolvi
