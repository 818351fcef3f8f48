// What the signals tell the waveform window: that a signal changed, where its reference-level
// mark goes, and the scale readout lines. The waveform window installs its routines when it is
// built; until then nothing is shown.
#pragma once
#include <cstdint>

class cScopeSignal;

// Writes a text at (row, column) of the readout text window; false when there is no such row
// (or no window). The main window installs it with its readout window.
inline bool (*g_pfnWriteReadoutText)(int32_t row, int32_t column, const char* text) = nullptr;

inline void (*g_pfnSignalChanged)(int32_t id) = nullptr;
inline void (*g_pfnReferenceLevelMark)(int32_t id, int32_t window, double level, int32_t drawn) = nullptr;
// Told of every scale readout line of a signal (vertical or horizontal) as it is written.
inline void (*g_pfnPostScaleReadout)(const cScopeSignal& signal, int32_t vertical, int32_t row, double scale,
                                      double offset) = nullptr;

inline void NotifySignalChanged(int32_t id) { if (g_pfnSignalChanged) g_pfnSignalChanged(id); }
inline void SetReferenceLevelMark(int32_t id, int32_t window, double level, int32_t drawn) {
  if (g_pfnReferenceLevelMark) g_pfnReferenceLevelMark(id, window, level, drawn);
}
