// What the signals' analysis pass asks of the measurement engine: measure a signal's instances,
// post pending readouts, close a window's measurement pass, move the markers that follow a
// signal and the default evaluation. The engine installs its answers when it is built; until
// then each call does nothing (and the default evaluation reads 0).
#pragma once
#include <cstdint>
#include <memory>

class cMeasurementNeighbours {
 public:
  virtual ~cMeasurementNeighbours() = default;
  virtual int32_t MeasureSignal(int32_t /*id*/, int32_t /*newData*/) { return 0; }
  virtual void DispatchReadouts(uint32_t /*bits*/) {}
  virtual void CloseWindowMeasurement(int32_t /*id*/, int32_t /*window*/) {}
  virtual void UpdateMarkerReadouts(int32_t /*id*/, int32_t /*isMemory*/) {}
  virtual void TrackMarkers(int32_t /*id*/, int32_t /*window*/, uint32_t /*flag*/) {}
  virtual double EvaluateDefault(int32_t /*id*/) { return 0.0; }
};
cMeasurementNeighbours& MeasurementNeighbours();                                  // never null
void InstallMeasurementNeighbours(std::unique_ptr<cMeasurementNeighbours> impl);  // null: defaults
