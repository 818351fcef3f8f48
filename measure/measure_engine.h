// The measurement engine as the rest of the program reaches it: the settings model's evaluations
// (MeasureEngineIF), the signals' analysis pass (MeasurementNeighbours) and the engine entries of
// the acquisition, channel and averaging settings. The application installs them at start-up.
#pragma once
#include <cstdint>

#include "measure/measure_engine_if.h"
#include "signals/measurement_neighbours.h"

class cMeasureEngine final : public cMeasureEngineIF {
 public:
  void EvaluateMeasurement(int32_t definition, int32_t source, const sMeasureEvalSettings* settings,
                           sMeasurementResult* result, sMeasurementSideResults* side) override;
  int32_t MeasureOnce(int32_t kind, int32_t source, double* value, int32_t* status) override;
  // The owner's instance (and its source's others) measures the record it has once more and
  // posts its result; 4 when the owner holds none.
  int32_t UpdateMeasurementResult(int32_t ownerKind, int32_t slot) override;
  bool IsSlotInUse(int32_t slot) override;
};

class cMeasureEngineNeighbours final : public cMeasurementNeighbours {
 public:
  int32_t MeasureSignal(int32_t id, int32_t newData) override;
  // The marker records on the signal follow its analysis in the window (markers A and B); a
  // trigger-level marker's flag puts its line at its level.
  void TrackMarkers(int32_t id, int32_t window, uint32_t flag) override;
  // A redisplay of the signal puts its placed markers, its marker records and the trigger-level
  // lines flagged on it on the screen again.
  void UpdateMarkerReadouts(int32_t id, int32_t isMemory) override;
};

// The averaging ensemble count (type 20) on the four channels, each marked as changed (on), or
// removed from every source (off).
void SetAveragingInstances(int32_t on);
// Drops the channel's completion measurements of both contexts (the permanent ones stay).
void RemoveChannelMeasurements(int32_t channel);
