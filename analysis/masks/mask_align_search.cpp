/*
 * Moves one setting through a probe and counts mask hits at each value, to place the setting
 * midway between the values where hits begin. AlignPosition drives it: MinimizeMaskHits first
 * looks for a clear starting value, then FindHitBoundary runs once in each direction from there.
 * The searches know nothing of the setting itself; they share only the probe, which keeps the last
 * value set, so each phase has to put it back where the next one expects it.
 */
#include "analysis/masks/mask_align_search.h"

#include <cmath>

namespace mask_align_search {

// The limits themselves are outside: with start 0 and span 2, a value of 2 is refused.
bool Inside(double v, double start, double span) { return std::fabs(v - start) < span; }

// The fewest-hits walk toward the better side: stops on no hits, on rising hits, at the span or
// after maxSteps moves.
bool Walk(cMaskHitProbe& probe, double start, double span, double step, int32_t maxSteps,
          double* best, int64_t* bestHits) {
  // best and bestHits enter holding a value already counted, so the walk starts one step beyond
  // it.
  double v = *best;
  int64_t previous = *bestHits;
  for (int32_t moves = 0; moves < maxSteps; ++moves) {
    v += step;
    if (!Inside(v, start, span)) break;
    probe.Set(v);
    const int64_t hits = probe.Count();
    if (hits == 0) {
      *best = v;
      *bestHits = 0;
      return true;
    }
    // Compared with the previous count, not the best, so level stretches are walked through.
    // Counts 9, 7, 7, 8 stop at the 8 and keep the first 7.
    if (hits > previous) break;
    if (hits < *bestHits) {
      *best = v;
      *bestHits = hits;
    }
    previous = hits;
  }
  return false;
}

}  // namespace mask_align_search

bool MinimizeMaskHits(cMaskHitProbe& probe, double span, double step, int32_t maxSteps,
                      double* value) {
  using mask_align_search::Inside;
  const double start = *value;
  double best = start;
  int64_t bestHits = probe.Count();
  if (bestHits == 0) return true;
  step = std::fabs(step);
  bool differed = false;
  int64_t plusHits = 0, minusHits = 0;
  double plus = start, minus = start;
  // A zero or infinite step skips the probing, and the start is set again below.
  if (step > 0.0 && std::isfinite(step)) {
    for (int32_t k = 1; k <= maxSteps; ++k) {
      plus = start + k * step;
      minus = start - k * step;
      // The minus side lies equally far from the start, so one test covers both.
      if (!Inside(plus, start, span)) break;
      probe.Set(plus);
      probe.Update();
      plusHits = probe.Count();
      if (plusHits == 0) {
        *value = plus;
        return true;
      }
      probe.Set(minus);
      minusHits = probe.Count();
      if (minusHits == 0) {
        *value = minus;
        return true;
      }
      if (plusHits < bestHits) best = plus, bestHits = plusHits;
      if (minusHits < bestHits) best = minus, bestHits = minusHits;
      if (plusHits != minusHits) {
        differed = true;
        break;
      }
    }
  }
  if (differed) {
    const bool down = minusHits < plusHits;
    double from = down ? minus : plus;
    int64_t fromHits = down ? minusHits : plusHits;
    if (mask_align_search::Walk(probe, start, span, down ? -step : step, maxSteps, &from,
                                &fromHits)) {
      *value = from;
      return true;
    }
    if (fromHits < bestHits) best = from, bestHits = fromHits;
  }
  probe.Set(best);
  probe.Update();
  *value = best;
  return false;
}

bool FindHitBoundary(cMaskHitProbe& probe, int64_t refHits, double span, double step,
                     double minStep, int32_t maxSteps, double* value) {
  using mask_align_search::Inside;
  const double start = *value;
  double v = start, best = start;
  bool crossed = false;
  minStep = std::fabs(minStep);
  // With start 0, step 4, minStep 1, a wide span and hits beyond 5: 4 is fine, 8 hits and halves
  // the step to 2, 6 hits and halves it to 1, 5 is fine, 6 hits and leaves 0.5, which ends the
  // loop with 5.
  for (int32_t moves = 0; moves < maxSteps && std::fabs(step) >= minStep && step != 0.0; ++moves) {
    const double next = v + step;
    if (!Inside(next, start, span)) break;
    v = next;
    probe.Set(v);
    probe.Update();
    if (probe.Count() > refHits) {
      v -= step;
      step /= 2.0;
      // Gives the finest step one full try: 3 halves to 1.5, which becomes 1 when minStep is 1.
      if (std::fabs(step) >= minStep && std::fabs(step) < 2.0 * minStep)
        step = step < 0 ? -minStep : minStep;
      crossed = true;
    } else {
      best = v;
    }
  }
  *value = crossed ? best : v;
  return crossed;
}

bool AlignPosition(cMaskHitProbe& probe, const sAlignSearch& s, double* value) {
  const double origin = *value;
  double start = origin;
  probe.Set(start);
  probe.Update();
  bool ok = true;
  int64_t refHits = probe.Count();
  if (refHits != 0) {
    if (MinimizeMaskHits(probe, s.minimizeSpan, s.minStep, kAlignSearchMoves, &start)) {
      refHits = 0;
    } else {
      if (s.mustClear) return false;
      ok = false;
      probe.Set(start);
      probe.Update();
      // The hits that could not be removed become the baseline, so a boundary is where the count
      // exceeds them. The position is still set, but false is returned.
      refHits = probe.Count();
    }
  }
  // Both searches leave from the same start, so b2 does not depend on where the first one ended.
  double b1 = start, b2 = start;
  if (!FindHitBoundary(probe, refHits, s.span, s.step, s.minStep, kAlignSearchMoves, &b1)) {
    *value = origin;
    probe.Set(origin);
    probe.Update();
    return false;
  }
  const bool second =
      FindHitBoundary(probe, refHits, s.span, -s.step, s.minStep, kAlignSearchMoves, &b2);
  // Without a second boundary the first stands alone (a missing one is no position).
  *value = second ? (b1 + b2) / 2.0 : b1;
  probe.Set(*value);
  probe.Update();
  return ok;
}
