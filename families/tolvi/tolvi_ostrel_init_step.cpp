/*
 * Averages the two chips' DC readings on an interleaved pair after giving them one sign; otherwise
 * the base class's reading stands.
 */
#include "families/tolvi/tolvi_ostrel_init_step.h"

namespace Tolvi {

double cTolviOstrelInitCalStep::CombinePair(int32_t chip, bool oppositePolarity, double own,
                                            double partner) {
  if (oppositePolarity) {
    // Either way the even chip's reading is negated: -100 on chip 0 and 102 on chip 1 give 101 for
    // both.
    if ((chip & 1) == 0)
      own = -own;
    else
      partner = -partner;
  }
  return (own + partner) / 2.0;
}

double cTolviOstrelInitCalStep::MeasureDc() {
  if (!interleaved_) return cOstrelInitCalStep::MeasureDc();
  const double own = MeasureChipDc(chip_);
  const double partner = MeasureChipDc(chip_ ^ 1);
  return CombinePair(chip_, inverted_ != 0, own, partner);
}

}  // namespace Tolvi
