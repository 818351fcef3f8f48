/*
 * Keeps the last level taken for each of three trigger uses in one file-wide object. The recording
 * function tests the trigger settings in the order serial, edge, state and writes the first record
 * whose source is the given channel. The accessors return references into that object, so a held
 * reference shows later writes and a reset.
 */
#include "trigger/model/trig_level_records.h"

#include <cmath>

#include "trigger/model/trig_common.h"
#include "trigger/model/trig_group.h"
#include "trigger/model/trig_pattern.h"

using namespace trig_detail;

namespace {

constexpr int32_t kLevelRecordChannels = 4;
constexpr int32_t kSerialPolarityPlain = 1;
// The slope codes of the edge records: 0 falling, 1 rising, 2 either.
constexpr int32_t kSlopeFalling = 0, kSlopeRising = 1, kSlopeEither = 2;

struct sTrigLevelRecords {
  sTrigEdgeRecord edge;
  sTrigEdgeRecord stateClock;
  sTrigWindowLimits serialWindow;
};
sTrigLevelRecords g_levelRecords;

bool InAdvancedSubMode(int32_t subMode) {
  return TrigInt(kTrigMode) == kAdvanced && TrigInt(kTrigAdvMode) == subMode;
}

// The clock's pattern code (rising, falling, either) as an edge slope; -1 for a level code.
int32_t ClockSlope(int32_t channel) {
  switch (TrigInt(kTrigFirstPattern + channel)) {
    case kPatternRising: return kSlopeRising;
    case kPatternFalling: return kSlopeFalling;
    case kPatternEither: return kSlopeEither;
    default: return -1;
  }
}

}  // namespace

void RecordChannelTriggerLevel(int32_t channel, int32_t slope, float level) {
  // A rejected channel or a NaN or infinite level leaves the records with their former contents.
  if (channel < 0 || channel >= kLevelRecordChannels || !std::isfinite(level)) return;
  sTrigLevelRecords& r = g_levelRecords;
  if (InAdvancedSubMode(kSerial) && TrigInt(kTrigSerialSource) == channel) {
    const bool plain = TrigInt(kTrigSerialPolarity) == kSerialPolarityPlain;
    r.serialWindow.upper = plain ? level : std::fabs(level);
    // Without plain polarity the magnitude counts: a level of -0.2 gives the limits 0.2 and -0.2,
    // so upper does not fall below lower.
    r.serialWindow.lower = plain ? -level : -std::fabs(level);
  } else if (TrigInt(kTrigMode) == kEdge && TrigInt(kTrigEdgeSource) == channel) {
    r.edge = {channel, slope, level};
  } else if (InAdvancedSubMode(kState) && TrigInt(kTrigClockSource) == channel) {
    const int32_t clockSlope = ClockSlope(channel);
    // The slope comes from the clock's pattern, not from the caller; a level code keeps the
    // previous clock record.
    if (clockSlope >= 0) r.stateClock = {channel, clockSlope, level};
  }
}

const sTrigEdgeRecord& TrigEdgeRecord() { return g_levelRecords.edge; }
const sTrigEdgeRecord& TrigStateClockRecord() { return g_levelRecords.stateClock; }
const sTrigWindowLimits& TrigSerialWindowLimits() { return g_levelRecords.serialWindow; }
void ResetTrigLevelRecords() { g_levelRecords = sTrigLevelRecords{}; }
