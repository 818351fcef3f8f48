#include "hardware/chips/ostrel/ostrel_if.h"

#include "hardware/chips/ostrel/ostrel_acq_rec.h"

int32_t cOstrelIF::Acquire(cOstrelAcqRec& rec, double start, double step, int32_t interleaved) {
  if (rec.IsLevelMode()) return AcquireSliceSweep(rec, start, step, interleaved);
  // The converters' own rate: 20 GSa/s, 40 GSa/s for an interleaved pair.
  constexpr double kRate = 2e10;
  return AcquireSteps(rec, rec.Points(), interleaved ? 2 * kRate : kRate, start, step,
                      interleaved);
}
