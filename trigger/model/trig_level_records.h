// The trigger's records of a channel's level, kept for the trigger mode that uses the channel
// directly: the window limits of the serial trigger, the edge trigger's (source, slope, level)
// and the state trigger's clock edge. A channel's level apply hands its level here; only the
// record of the mode that has the channel as its source takes it.
#pragma once
#include <cstdint>

struct sTrigEdgeRecord {
  int32_t source = -1;
  int32_t slope = 0;
  float level = 0.0f;
};
struct sTrigWindowLimits {
  float upper = 0.0f;
  float lower = 0.0f;
};

// Exactly one record takes the level of `channel` (slope: the channel's edge slope code); none
// when no mode uses the channel or the level is not finite.
void RecordChannelTriggerLevel(int32_t channel, int32_t slope, float level);

const sTrigEdgeRecord& TrigEdgeRecord();
const sTrigEdgeRecord& TrigStateClockRecord();
const sTrigWindowLimits& TrigSerialWindowLimits();
// Every record back to its start (the group's initialisation).
void ResetTrigLevelRecords();
