// What the signals' analysis pass asks of the measurement engine: measure a signal's instances,
// post pending readouts, close a window's measurement pass, move the markers that follow a
// signal and the default evaluation. The engine installs its routines in the pointers when it is
// built; until then each call does nothing (and the default evaluation reads 0).
#pragma once
#include <atomic>
#include <cstdint>

inline int32_t (*g_pfnMeasureSignal)(int32_t id, int32_t newData) = nullptr;
inline void (*g_pfnDispatchReadouts)(uint32_t bits) = nullptr;
inline void (*g_pfnCloseWindowMeasurement)(int32_t id, int32_t window) = nullptr;
inline void (*g_pfnUpdateMarkerReadouts)(int32_t id, int32_t isMemory) = nullptr;
inline void (*g_pfnTrackMarkers)(int32_t id, int32_t window, uint32_t flag) = nullptr;
inline double (*g_pfnEvaluateDefault)(int32_t id) = nullptr;

inline int32_t MeasureSignal(int32_t id, int32_t newData) { return g_pfnMeasureSignal ? g_pfnMeasureSignal(id, newData) : 0; }
inline void DispatchReadouts(uint32_t bits) { if (g_pfnDispatchReadouts) g_pfnDispatchReadouts(bits); }
inline void CloseWindowMeasurement(int32_t id, int32_t window) {
  if (g_pfnCloseWindowMeasurement) g_pfnCloseWindowMeasurement(id, window);
}
inline void UpdateMarkerReadouts(int32_t id, int32_t isMemory) {
  if (g_pfnUpdateMarkerReadouts) g_pfnUpdateMarkerReadouts(id, isMemory);
}
inline void TrackMarkers(int32_t id, int32_t window, uint32_t flag) {
  if (g_pfnTrackMarkers) g_pfnTrackMarkers(id, window, flag);
}
inline double EvaluateDefault(int32_t id) { return g_pfnEvaluateDefault ? g_pfnEvaluateDefault(id) : 0.0; }

// The engine's state the analysis pass reads.
inline int32_t g_MeasSelectedSource = -1;  // the source the readouts follow
inline int32_t g_MeasSlotInUse = 0;        // a measurement slot is in use
inline int32_t g_MeasRecordWide = 0;       // the measurement list covers the whole record
// Words of the measurement settings block.
inline int32_t g_ResultsPanelFlag = 0;
// Raised by the settings thread around a digitize pass, read by the analyzer thread.
inline std::atomic<int32_t> g_DigitizePassCounter{0};
