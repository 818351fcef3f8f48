// The controls of the mask test's settings group (23) and the few of other groups it sets.
#pragma once
#include <cstdint>

constexpr int32_t kMaskGroup = 23;
constexpr int32_t kMaskTestOnId = 0;        // mask test on/off
constexpr int32_t kMaskSourceId = 1;        // mask test source: a signal id
constexpr int32_t kMaskX1Id = 2;
constexpr int32_t kMaskXDeltaId = 3;
constexpr int32_t kMaskZeroLevelId = 4;     // the 0 level of the Y scaling
constexpr int32_t kMaskOneLevelId = 5;      // the 1 level
constexpr int32_t kMaskRunUntilId = 23;     // run until: a set of limit bits
constexpr int32_t kMaskFailuresAId = 24;    // # failures (bit 8)
constexpr int32_t kMaskFailuresBId = 25;    // # failures (bit 0x10)
constexpr int32_t kMaskWaveformsId = 26;    // # waveforms
constexpr int32_t kMaskSamplesId = 27;      // # samples
constexpr int32_t kMaskStopOnFailureId = 48;
constexpr int32_t kMaskFailureStopId = 49;  // action: the failure stop
constexpr int32_t kMaskMarginsId = 50;
constexpr int32_t kMaskMarginPercentId = 51;
constexpr int32_t kMaskRestoreCurrentId = 54;
constexpr int32_t kMaskDeleteId = 55;
constexpr int32_t kMaskStartId = 68;
constexpr int32_t kMaskStopId = 69;
constexpr int32_t kMaskMinutesId = 71;
constexpr int32_t kMaskInvertId = 72;
constexpr int32_t kMaskImpedanceId = 76;
constexpr int32_t kMaskTriggerChannelId = 79;
constexpr int32_t kMaskFoldingId = 81;
// The PCI Express bits the real-time eye shows: both, the de-emphasised bits or the transition bits.
constexpr int32_t kMaskEyeBitsId = 82;
constexpr int32_t kEyeBitsBoth = 0, kEyeBitsDeemphasis = 1, kEyeBitsTransition = 2;

// Signals a mask test may take as its source.
constexpr int32_t kMaskChannelSources = 4;         // channels 0-3
constexpr int32_t kMaskFirstFunctionSource = 44;   // functions 44-51
constexpr int32_t kMaskFunctionSources = 8;
constexpr int32_t kMaskFirstFunctionGroup = 26;    // the functions' settings groups

// Settings of other groups the mask test sets.
constexpr int32_t kGroupAcquisitionForMask = 2;
constexpr int32_t kEnhancedBandwidthId = 19;
constexpr int32_t kGroupTimebaseForMask = 4;
constexpr int32_t kTimebaseViewId = 2;
constexpr int32_t kGroupDisplayForMask = 24;
constexpr int32_t kDrawWaveformId = 0;
constexpr int32_t kPersistenceId = 6;
constexpr int32_t kGroupMarkersForMask = 20;
constexpr int32_t kMarkerOverrideForMaskId = 22;  // the marker readout override
constexpr int32_t kGroupMeasureForMask = 35;
constexpr int32_t kEyeSignalTypeId = 61;
constexpr int32_t kThresholdSourceId = 85;
constexpr int32_t kThresholdsId = 35;
constexpr int32_t kHighSpeedDecodeId = 134;
constexpr int32_t kLowSpeedDecodeId = 135;
constexpr int32_t kGroupConfigForMask = 1;
constexpr int32_t kCfgMaskTestId = 1;
constexpr int32_t kGroupRunKeysForMask = 43;
constexpr int32_t kRunKeyId = 0;
constexpr int32_t kStopKeyId = 1;

// Whether a signal id is one the mask test may take as its source.
inline bool IsMaskChannelSource(int32_t s) { return s >= 0 && s < kMaskChannelSources; }
inline bool IsMaskFunctionSource(int32_t s) {
  return s >= kMaskFirstFunctionSource && s < kMaskFirstFunctionSource + kMaskFunctionSources;
}
