// The serial-analysis option store: the tuning options the jitter, eye and compliance analysis
// hands to the jitter library, kept as REG_DWORD values (a float as its IEEE-754 single bit
// pattern) under one machine key. The block is 46 consecutive 32-bit slots in the key's value
// order; it holds the factory values until the analysis start-up loads it, once, and is never
// written back except to give a missing value (or one of another type or size) its default.
#pragma once
#include <cstdint>

inline constexpr const char* kSerialAnalysisOptionsKey =
    "SOFTWARE\\Corvane\\Lumetrum\\PCIExpress";

struct sSerialAnalysisOptions {
  int32_t interpPoints;
  int32_t clockRecoveryUi;         // unit intervals
  int32_t clockRecoveryAdvanceUi;  // unit intervals
  int32_t jitterAnalysisUi;        // unit intervals
  int32_t complianceUi;            // unit intervals
  int32_t topPgon;                 // polygon numbers
  int32_t bottomPgon;
  int32_t middlePgon;
  int32_t trim;  // flags from here to keepRunningMinMax: the low 16 (8) bits count
  int32_t jitterSumQueueLength;
  int32_t unitIntervalQueueLength;
  int32_t returnViolations;
  int32_t individualPointInfo;
  int32_t worstJitterPlot;
  int32_t worstHighRailPlot;
  int32_t worstLowRailPlot;
  int32_t worstUpperEyeMarginPlot;
  int32_t worstLowerEyeMarginPlot;
  int32_t detailedJitterStats;
  int32_t captureVoltageMarginInfo;
  int32_t captureUpperLowerInfoSeparate;
  int32_t keepRunningMinMax;
  int32_t eyePlots;  // bits 0-4 select the five eye plots
  int32_t maxLimit;
  int32_t minLimit;
  int32_t samplePointsAboveThreshold;
  float maxWrapLimit;
  float minWrapLimit;
  float trackFreqToMemory;
  float minVoltage;
  float jitterLimit;
  float minClockValue;
  float maxClockValue;
  float clockIncrement;
  float fractionUnitIntervalIncrementForUiBins;
  float maxWidth;
  float minWidth;
  float sampleThreshold;
  float crossingValue;
  int32_t interpMode;
  int32_t interpMethod;
  int32_t clockRecoveryMethod;
  int32_t jitterNormalizeMethod;
  int32_t preFilterMethod;
  int32_t ambiguousIntervalMethod;
  int32_t eyeFailCriteria;
};

inline constexpr int32_t kSerialAnalysisOptionCount = 46;
static_assert(sizeof(sSerialAnalysisOptions) == kSerialAnalysisOptionCount * 4,
              "one 32-bit slot per stored value");

// Slot n's value name and the bits of its default.
const char* SerialAnalysisOptionName(int32_t slot);
uint32_t SerialAnalysisOptionDefault(int32_t slot);

// The one block (the factory values until loaded). Tests set it directly.
sSerialAnalysisOptions& SerialAnalysisOptions();
// The block back to the factory values.
void ResetSerialAnalysisOptions();
// Fills the block from the key (made when missing): a value that reads as a 4-byte REG_DWORD
// fills its slot; any other gets its default written and keeps the default. When the key can
// neither be opened nor made, the block keeps the defaults and nothing is written.
void LoadSerialAnalysisOptions(const char* key = kSerialAnalysisOptionsKey);
