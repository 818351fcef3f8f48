// The Kandor calibration values the acquisition code reads: the trigger chips' oscillator tunes
// (with the built-in 1280 where the board has no such chip), the edge trigger's level equations
// of a source by its path, coupling and hysteresis, an input's trigger hysteresis code and
// trigger output amplitude by the gain range its front end is in, the auxiliary trigger's skew
// and the logic pods' null thresholds.
#pragma once
#include <cstdint>

namespace Kandor {

// A level equation: the DAC code is offset + level x gain.
struct sLevelCal {
  double offset = 0.0;
  double gain = 0.0;
};

constexpr int32_t kDefaultOscTune = 1280;
constexpr int32_t kExtTriggerSource = 36;

// The logic trigger's tune on boards with the logic trigger, else the secondary chip's first
// tune on boards with that chip, else 1280.
int32_t GetOscTuneCal1();
// The secondary chip's second tune, or 1280 without the chip.
int32_t GetOscTuneCal2();
// The coupling class of a trigger coupling (DC 0, AC and LF reject 1, HF reject 2, others 0).
int32_t CouplingClass(int32_t coupling);
// The level equations of a source: the external trigger (36) the auxiliary path's class-0
// equation whatever the rest; mode 2 the mean of the positive and negative equations; otherwise
// the channel's path of the coupling's class at the present hysteresis, the main or the
// supplementary equation. A source other than 0-3 and 36 has no path: a zero equation.
sLevelCal GetTrigLevelCalPos(int32_t source, int32_t mode, int32_t coupling, int32_t main);
sLevelCal GetTrigLevelCalNeg(int32_t source, int32_t mode, int32_t coupling, int32_t main);
// The positive equation with its offset the mean of the positive and the negative offsets.
sLevelCal GetTrigLevelCalMean(int32_t coupling, int32_t source, int32_t main);
// The calibrated hysteresis code of input 0-3: value {{2, 2}, {0, 2}, {0, 1}}[gain range][h] of
// the input's three, h the hysteresis index; 0 for any other input.
int32_t GetTrigHystCalCode(int32_t input);
// The trigger output amplitude of an input: {1, 1, 5}[gain range].
int32_t GetTrigOutputAmplitude(int32_t input);
float GetAuxTrigSkewCal();
// Index 0 or 1; 0.0 for any other.
double GetLogicNullThreshCal(int32_t index);
// Every input runs its trigger hysteresis calibration.
inline int32_t IsTrigHystCalEnabled(int32_t /*input*/) { return 1; }

}  // namespace Kandor
