// The measurement state that the signals' analysis pass reads: the source the readouts follow,
// whether a measurement slot is in use and covers the whole record, the results-panel word of the
// measurement settings, and the digitize pass counter. The measurement settings write them.
#pragma once
#include <atomic>
#include <cstdint>

inline int32_t g_MeasSelectedSource = -1;  // the source the readouts follow
inline int32_t g_MeasSlotInUse = 0;        // a measurement slot is in use
inline int32_t g_MeasRecordWide = 0;       // the measurement list covers the whole record
// Words of the measurement settings block.
inline int32_t g_ResultsPanelFlag = 0;
// Raised by the settings thread around a digitize pass, read by the analyzer thread.
inline std::atomic<int32_t> g_DigitizePassCounter{0};
