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
  // The readouts a signal's pending readout bits ask for. The default is right: the engine
  // posts every readout of a signal's instances while it measures them (MeasureSignal, just
  // before), and the marker readouts follow in the same pass, so nothing is left to post.
  virtual void DispatchReadouts(uint32_t /*bits*/) {}
  // The end of a window's measurement pass. The default is right: the engine keeps nothing
  // open for a pass (MeasureSignal measures the context's instances to their end).
  virtual void CloseWindowMeasurement(int32_t /*id*/, int32_t /*window*/) {}
  virtual void UpdateMarkerReadouts(int32_t /*id*/, int32_t /*isMemory*/) {}
  virtual void TrackMarkers(int32_t /*id*/, int32_t /*window*/, uint32_t /*flag*/) {}
  // The engine's default evaluation of a signal. The default is right: nothing asks a signal
  // for its default measurement, and no Part gives what that evaluation yields.
  virtual double EvaluateDefault(int32_t /*id*/) { return 0.0; }
};
cMeasurementNeighbours& MeasurementNeighbours();                                  // never null
void InstallMeasurementNeighbours(std::unique_ptr<cMeasurementNeighbours> impl);  // null: defaults
