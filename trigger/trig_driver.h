// The trigger driver: one process-wide object of the board family's subclass, made by the family
// and deleted at shutdown.
#pragma once
#include <cstdint>

class cTrigDriver {
 public:
  virtual ~cTrigDriver() = default;
  // Non-zero when the trigger comparator of the source reports the signal on the far side of
  // the level (`selector` picks the level); sources above 4 give 0. The base, like the drivers
  // without a readable comparator, answers 0.
  virtual int32_t GetComparatorState(int32_t source, int32_t selector);
  // Sets the edge slope of a trigger source in the trigger chip's settings (codes 0, 1 and 2;
  // another code changes nothing). The base keeps it for GetEdgeSlope.
  virtual void SetEdgeSlope(int32_t source, int32_t slope);
  // The slope last set for a source 0..39 (-1 when none was set).
  int32_t GetEdgeSlope(int32_t source) const;

 private:
  int8_t slopes_[40] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

extern cTrigDriver* g_pTrigDriver;

// Deletes the trigger driver when it exists (shutdown).
void DeleteTriggerDriver();
