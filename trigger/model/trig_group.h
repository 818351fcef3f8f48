// The trigger group (control group 3): every trigger setting of the instrument as a control, with
// its values, limits, defaults, link lists and callbacks. The application installs the group's
// descriptor before the control descriptors are set up (InstallTriggerGroup); the group's values
// live in the group's settings block of 528 bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/signal_set.h"

struct sGroupTag;
struct sControl;

// Control ids of the trigger group.
enum eTrigControl : int32_t {
  kTrigSweep = 0,
  kTrigApplyTimeout = 1,
  kTrigMode = 2,
  kTrigHoldoffKind = 3,
  kTrigHoldoffTime = 4,
  kTrigHoldoffEvents = 5,
  kTrigSensitivity = 6,
  kTrigEdgeSource = 7,
  kTrigViolSource = 8,
  kTrigGlitchPolarity = 9,
  kTrigWidth = 10,
  kTrigSetPatternTo1 = 11,
  kTrigSetPatternTo0 = 12,
  kTrigSetPatternToX = 13,
  kTrigFirstPattern = 14,  // 14-49: channels 1-4, then D0-D31
  kTrigLastPattern = 49,
  kTrigClockSource = 50,
  kTrigPatternUpdate = 51,
  kTrigPatternBus1Update = 52,
  kTrigPatternBus2Update = 53,
  kTrigPatternHex = 56,
  kTrigPatternBus1Hex = 57,
  kTrigPatternBus2Hex = 58,
  kTrigPatternQual = 59,
  kTrigPatternGtTime = 60,
  kTrigPatternLtTime = 61,
  kTrigPatternRangeMin = 62,
  kTrigPatternRangeMax = 63,
  kTrigStateLogic = 64,
  kTrigPatternWrite = 65,
  kTrigDelayTime = 67,
  kTrigDelayEvents = 68,
  kTrigArmSource = 69,
  kTrigArmSlope = 70,
  kTrigEventSource = 71,
  kTrigEventSlope = 72,
  kTrigDelaySource = 73,
  kTrigDelaySlope = 74,
  kTrigTvSource = 75,
  kTrigTvPolarity = 76,
  kTrigTvField = 77,
  kTrigTvLine = 78,
  kTrigTvStandard = 79,
  kTrigTvEdgeNumber = 80,
  kTrigTvUserLevel = 81,
  kTrigTvUserEdge = 82,
  kTrigTvApply = 83,
  kTrigTvSourceApply = 84,
  kTrigDelayApply = 85,
  kTrigApply = 86,
  kTrigTvUserMaxTime = 87,
  kTrigTvUserMinTime = 88,
  kTrigWidthQual = 89,
  kTrigDelayBy = 90,
  kTrigViolType = 91,
  kTrigClockSourceSH = 94,
  kTrigClockSlopeSH = 95,
  kTrigSetupHoldMode = 96,
  kTrigTransitionQual = 97,
  kTrigTransitionEdge = 98,
  kTrigRuntPolarity = 99,
  kTrigSetupTime = 100,
  kTrigHoldTime = 101,
  kTrigEdgeCoupling = 102,
  kTrigExtSlope = 103,
  kTrigExtLevel = 104,
  kTrigKeyMode = 105,
  kTrigKeySource = 106,
  kTrigKeySlope = 107,
  kTrigKeySweep = 108,
  kTrigKeyCoupling = 109,
  kTrigGlitchSource = 110,
  kTrigRuntTimeQual = 111,
  kTrigKeyLevels = 112,
  kTrigKnobLevel = 113,
  kTrigAdvMode = 115,
  kTrigAdvSelect = 116,
  kTrigWidthPolarity = 117,
  kTrigPatternTimeout = 118,
  kTrigSerialEnable = 119,
  kTrigSerialPolarity = 120,
  kTrigSerialSource = 121,
  kTrigSerialKind = 122,
  kTrigSerialSymbol1 = 123,  // 123-128
  kTrigSerialCount = 129,
  kTrigSerialBitTime = 130,
  kTrigKeySensitivity = 131,
  kTrigDigitalLevelSource = 133,
  kTrigPatternLastEdge = 134,
};

// The group's descriptor (built on first use over the group's settings block).
const sGroupTag* TriggerGroupDescriptor();
// Hands the descriptor to the control database (before InitControlDescriptors).
void InstallTriggerGroup();

// The trigger group's control `id` (null when the group lacks it).
sControl* TrigControl(int32_t id);
// Current value of a trigger control (0 for a missing control).
int32_t TrigInt(int32_t id);
double TrigDouble(int32_t id);

// The edge source set: the trigger sources with the external input and the line source.
bool IsEdgeSource(int32_t source);
// The remembered previous sweep (0 at start and after the group's initialisation).
int32_t PreviousSweep();
void SetPreviousSweep(int32_t sweep);

// The active trigger source set: the sources the current trigger setting uses (size 38).
sSignalSet& ActiveTrigSources();
// Marks the controls a mode change reprograms, from entry `from` of the list on, and channel 1's
// control 32.
void MarkTrigRefreshList(size_t from);
