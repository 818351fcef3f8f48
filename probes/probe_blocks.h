// The descriptor blocks of a probe (gain, input, text, capability), its accessory descriptors
// and the descriptors of its selectable settings groups. The built-in tables hold them for the
// known probe types; a smart probe's descriptor memory is decoded into the same blocks.
#pragma once
#include <cstdint>

#include "core/units.h"

// The analog inputs that can hold a probe.
constexpr int32_t kProbeInputs = 4;

// Probe type ids.
constexpr int32_t kProbeNone = 0, kProbeUser = 1, kProbeUnknown = 2, kProbeFirstCoded = 3,
                  kProbeLastCoded = 19, kProbeSmart = 20, kProbe7353A = 21, kProbe7352A = 22,
                  kProbeQ4821A = 23, kProbeQ4822A = 24, kProbe7347A = 25, kProbeQ4897A = 26,
                  kProbeLastId = 42;

struct sProbeRange {
  float min, max, resolution;
};

struct sProbeGainBlock {
  float gain;               // probe output per input (0.1 for a 10:1 probe)
  float defaultOffset;      // default offset calibration factor
  float defaultOffsetGain;  // default gain of the probe's offset control
  float defaultDelay;       // the probe's skew, seconds
  int32_t offsetGainCalAllowed;
};

// Input block flags.
constexpr int32_t kInputImpedanceApplies = 0x4, kInputCouplingApplies = 0x8,
                  kInputFixesImpedance = 0x10, kInputFixesCoupling = 0x20,
                  kInputSecondUnitsApply = 0x80;

struct sProbeInputBlock {
  int32_t nameMessage;  // user message whose text names a resistor-coded probe
  float value;
  int32_t impedance;    // required input impedance setting: 1 for 1 Mohm, 0 for 50 ohm
  int32_t coupling;     // required coupling setting
  sUnits units;
  sUnits secondUnits;
  int32_t flags;
};

struct sProbeTextBlock {
  char vendor[25];
  char model[17];
  char description[35];
  char serial[19];
  int32_t serialSuffix;
  int32_t modeCode;
  float bandwidth;
  float bandwidth2;
  float resistance;
  float capacitance;
  float maxInput;
  char extra1[16];
  char extra2[16];
};

// The six ranges of the capability block.
enum eProbeRange : int32_t {
  kRange1 = 0,
  kRangeDynamic = 1,
  kRangeCommonMode = 2,
  kRangeOffset = 3,
  kRange5 = 4,
  kRangeCommonModeOffset = 5,
  kProbeRangeCount = 6
};

struct sProbeCapBlock {
  int32_t flag0, modeFlagA, modeFlagB, flag3, rangeMode, invertOffset;
  sProbeRange ranges[kProbeRangeCount];
};

// Accessory kinds with their own behaviour.
constexpr int32_t kAccessoryAcCoupler = 6, kAccessorySmaHead = 26, kAccessoryCurrentAdapter = 31,
                  kAccessoryKindCount = 32;

struct sProbeAccessoryDesc {
  const char* vendor;
  const char* partNumber;
  const char* longName;
  const char* shortName;
  float gain;
  float headFactor;
  float lfReject;
  float bandwidth;
  float resistance;
  float capacitance;
  float maxInput;
  float maxCommonMode;
  sUnits units;
  int32_t kind;  // -1: none
};

// A head of a probe's head list: its descriptor index and its bandwidth, capacitance and
// resistance in single-ended (0) and differential (1) mode.
struct sProbeHeadRef {
  int32_t head;
  float mode[2][3];
};

struct sProbeAccessoryList {
  int32_t adapterCount;
  const int32_t* adapters;
  int32_t defaultAdapter;
  int32_t headCount;
  const sProbeHeadRef* heads;
  int32_t defaultHead;
  int32_t flags;  // bit 0 adapter flag, bit 1 head flag
};

// Settings group kinds and flags.
constexpr int32_t kGrpGain = 0, kGrpAtten = 1, kGrpImpedance = 2, kGrpCoupling = 3,
                  kGrpBandwidth = 4, kGrpHfLimit = 5;
constexpr int32_t kGrpWriteOnly = 0x1, kGrpReadOnly = 0x2, kGrpDialogFlag = 0x4;
constexpr uint16_t kSwitchGroupAddress = 0xFFFF;

struct sProbeSettingDesc {
  const char* name;
  const char* secondName;
  float gainFactor;
  float value;
  uint8_t mask;  // lines: bit 0 clock, bit 1 data
  uint8_t bits;
  int32_t code;
};

struct sProbeCtrlGrpDesc {
  int32_t settingCount;
  const char* name;
  uint16_t busAddress;
  int32_t kind;
  int32_t flags;
  const sProbeSettingDesc* settings;
};

struct sProbeCtrlGrpList {
  int32_t count;  // at most 4 are used
  const sProbeCtrlGrpDesc* groups;
};
