// The two stored records of the acquisition and horizontal settings, as the setup image keeps
// them: the acquisition record (control group 2) and the horizontal record (control group 4,
// which also holds the sample-rate mode, the sample rate and the completion of group 2).
#pragma once
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct sAcqSettingsRecord {
  int32_t memoryDepth;         // 2/2, points
  int32_t averagingMode;       // 2/5
  int32_t decimationMode;      // 2/6
  int32_t completionSwitch;    // 2/10
  int32_t depthMode;           // 2/3: 1 automatic, 0 manual, 2 under communication
  int32_t processingMode;      // 2/12
  int32_t processingLevel;     // 2/13
  int32_t samplingMode;        // 2/4: 1 real time, 0 equivalent time
  int32_t thruputFlatness;     // 2/14
  int32_t averageCount;        // 2/8
  int32_t ensembleCount;       // 2/9
  int32_t muxingMode;          // 2/16
  int32_t communicationSwitch; // 2/17
  int32_t expandAbout;         // 2/18
  int32_t manualDepth;         // last depth asked for by hand
  int32_t enhancedBandwidth;   // 2/19
  float filterBandwidth;       // 2/20, Hz
};

struct sHorizontalRecord {
  int32_t delayedSweep;     // 4/2
  int32_t reference;        // 4/3: 0 left, 1 centre, 2 right
  int32_t sampleRateMode;   // 2/1
  float sampleRate;         // 2/0
  float scale;              // 4/9, s/div
  double position;          // 4/10, s
  float delayedScale;       // 4/4
  double delayedPosition;   // 4/5
  int32_t completion;       // 2/11, percent
  int32_t mode;             // 4/16
  int32_t units;            // 4/0
  float range;              // 4/11
  double positionInUnit;    // 4/12
  float delayedRange;       // 4/6
  double delayedPositionInUnit;  // 4/7
  float bitRate;            // 4/1
  float manualSampleRate;   // last rate asked for by hand
  int32_t externalReference;  // 4/18
  int32_t jitterFree;       // 4/19
};
#pragma pack(pop)

static_assert(sizeof(sAcqSettingsRecord) == 68);
static_assert(offsetof(sAcqSettingsRecord, memoryDepth) == 0);
static_assert(offsetof(sAcqSettingsRecord, samplingMode) == 28);
static_assert(offsetof(sAcqSettingsRecord, manualDepth) == 56);
static_assert(offsetof(sAcqSettingsRecord, filterBandwidth) == 64);
static_assert(sizeof(sHorizontalRecord) == 92);
static_assert(offsetof(sHorizontalRecord, sampleRateMode) == 8);
static_assert(offsetof(sHorizontalRecord, sampleRate) == 12);
static_assert(offsetof(sHorizontalRecord, scale) == 16);
static_assert(offsetof(sHorizontalRecord, position) == 20);
static_assert(offsetof(sHorizontalRecord, delayedScale) == 28);
static_assert(offsetof(sHorizontalRecord, delayedPosition) == 32);
static_assert(offsetof(sHorizontalRecord, completion) == 40);
static_assert(offsetof(sHorizontalRecord, range) == 52);
static_assert(offsetof(sHorizontalRecord, positionInUnit) == 56);
static_assert(offsetof(sHorizontalRecord, delayedRange) == 64);
static_assert(offsetof(sHorizontalRecord, delayedPositionInUnit) == 68);
static_assert(offsetof(sHorizontalRecord, bitRate) == 76);
static_assert(offsetof(sHorizontalRecord, manualSampleRate) == 80);
static_assert(offsetof(sHorizontalRecord, externalReference) == 84);
static_assert(offsetof(sHorizontalRecord, jitterFree) == 88);

// The horizontal values as the controls hold them: the stored record keeps its doubles at
// offsets that are not 8-byte aligned, so the controls work on these naturally aligned copies and
// the record is written and read field by field.
struct sHorizontalValues {
  int32_t delayedSweep, reference, sampleRateMode;
  float sampleRate, scale;
  double position;
  float delayedScale;
  double delayedPosition;
  int32_t completion, mode, units;
  float range;
  double positionInUnit;
  float delayedRange;
  double delayedPositionInUnit;
  float bitRate, manualSampleRate;
  int32_t externalReference, jitterFree;
};
sHorizontalRecord PackHorizontal(const sHorizontalValues& v);
sHorizontalValues UnpackHorizontal(const sHorizontalRecord& r);

// The current, shadow and default copies (4-byte fields only in the acquisition record).
extern sAcqSettingsRecord g_AcqRecord, g_AcqShadow, g_AcqDefaults;
extern sHorizontalValues g_Horz, g_HorzShadow, g_HorzDefaults;

// The settings blocks of groups 2 and 4 as setups copy them: Store writes the controls' current,
// shadow and default values into the blocks' three records, Load reads the blocks' shadow record
// back into the controls' shadows (a recall then lets the groups reapply them).
void StoreHorizontalBlock(uint8_t* current, uint8_t* shadow, uint8_t* defaults);
void LoadHorizontalShadow(const uint8_t* shadow);
// Writes the horizontal values into the group-4 block (after every change, so that a save finds
// them there).
void SyncHorizontalBlock();
