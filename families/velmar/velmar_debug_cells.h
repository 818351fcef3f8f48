// What the board's service tools share: the value cells of a control made at run time (current,
// shadow and default, all starting at one value) and the pause a tool takes before it touches
// the hardware while an acquisition or the analysis runs.
#pragma once

namespace Velmar {

template <typename T>
struct sDebugCells {
  T current, shadow, defaults;
  explicit sDebugCells(T v) : current(v), shadow(v), defaults(v) {}
};

// Pauses a running acquisition (and the analysis) and waits until both are idle.
void PauseAcquisitionWhenRunning();

}  // namespace Velmar
