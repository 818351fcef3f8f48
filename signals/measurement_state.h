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
// The measurement gating: the part of a record the measurements and the functions take, set by the
// measurement, serial-decode and mask code around their runs (cMeasurementGatingScope).
constexpr int32_t kGatingWholeRecord = 0;
constexpr int32_t kGatingOnScreen = 1;
constexpr int32_t kGatingBetweenLimits = 2;
struct sMeasurementGating {
  int32_t mode = kGatingWholeRecord;
  double lower = 0.0, upper = 0.0;  // the two horizontal limits of mode 2
};
inline sMeasurementGating g_MeasurementGating;
// Sets the gating for its lifetime and gives the one before back on every way out.
class cMeasurementGatingScope {
 public:
  explicit cMeasurementGatingScope(const sMeasurementGating& gating) : previous_(g_MeasurementGating) {
    g_MeasurementGating = gating;
  }
  ~cMeasurementGatingScope() { g_MeasurementGating = previous_; }
  cMeasurementGatingScope(const cMeasurementGatingScope&) = delete;
  cMeasurementGatingScope& operator=(const cMeasurementGatingScope&) = delete;

 private:
  sMeasurementGating previous_;
};
// Raised by the settings thread around a digitize pass, read by the analyzer thread.
inline std::atomic<int32_t> g_DigitizePassCounter{0};
