// What the last measurement routine used, for the settings readout: its edge slope (1 both,
// 2 rising, 3 falling), the clock frequency or data rate of the clock and data measurements, and
// the slopes of the start and the end edge of setup and hold time. Every routine that sets it
// overwrites it; the analyzer thread writes it, the settings readout reads it after the pass.
#pragma once
#include <cstdint>

struct sSettingsEcho {
  int32_t slope = 0;
  double clockRate = 0.0;
  int32_t startSlope = 0;
  int32_t endSlope = 0;
};
inline sSettingsEcho g_SettingsEcho{};
