// The searches of a mask alignment: a setting (the mask's X1 or its 1 level) is moved and the
// mask hits of the accumulated waveform counted at each value, first to reach a position without
// hits (or with the fewest), then to find the two values where hits begin on either side; the
// position taken is the midpoint between them. Neither search leaves its span nor takes more
// than `maxSteps` moves in a phase.
#pragma once
#include <cstdint>

// The setting searched and the hits counted at its value.
class cMaskHitProbe {
 public:
  virtual ~cMaskHitProbe() = default;
  // Sets the searched setting (no update pass).
  virtual void Set(double value) = 0;
  // Runs the update pass (the mask's regions follow the setting).
  virtual void Update() = 0;
  // The mask hits of the accumulated waveform now.
  virtual int64_t Count() = 0;
};

constexpr int32_t kAlignSearchMoves = 15;

// Looks around `*value` for fewer hits, within (start - span, start + span): probes start + k
// step and start - k step while both give the same count, then walks toward the side with fewer
// hits. True (value at the probe) as soon as a value gives no hits; otherwise the setting is
// left at the value with the fewest hits and false returned.
bool MinimizeMaskHits(cMaskHitProbe& probe, double span, double step, int32_t maxSteps,
                      double* value);

// Walks from `*value` by `step` while the hits stay at most `refHits`; on more hits steps back
// and halves the step (snapped to minStep near it) until it is below `minStep`. True when hits
// were met (value: the last value without more hits); false when none were (value where the walk
// ended).
bool FindHitBoundary(cMaskHitProbe& probe, int64_t refHits, double span, double step,
                     double minStep, int32_t maxSteps, double* value);

// A position step: from `*value`, the hits made fewest (within `minimizeSpan`) and the boundary
// searched both ways within `span` starting with `step`; the result is the midpoint of the two
// boundaries (the one found when only one is). False when the first boundary is not found (the
// value then stays where it started) or, with `mustClear`, when no value without hits is found.
struct sAlignSearch {
  double span = 0.0;
  double minimizeSpan = 0.0;
  double step = 0.0;
  double minStep = 0.0;
  bool mustClear = false;  // the vertical step gives up when hits remain
};
bool AlignPosition(cMaskHitProbe& probe, const sAlignSearch& s, double* value);
