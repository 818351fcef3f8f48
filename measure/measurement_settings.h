// The measurement engine's settings block: the words that the measurement setup controls of
// group 35 feed and that the measurements read. Per signal (ids 0..54, and the common entry 55)
// the threshold levels and the auxiliary values; the modes copied from the setup controls; the
// part of the record that measurements cover; the function records that say which signals the
// jitter and other analysis functions measure; the measurement slot tables and the counter that
// is raised while the slots are re-created from a table.
//
// The block is written by the settings model inside the settings-change bracket and read by the
// analyzer while the settings code does not write it (no lock, as the rest of the model).
#pragma once
#include <cstddef>
#include <cstdint>

#include "measure/meas_edge_settings.h"

constexpr int32_t kMeasSignalEntries = 56;  // signal ids 0..54 and the common entry 55
constexpr int32_t kMeasNoSource = 55;       // "no source" in source lists
constexpr int32_t kMeasSlotCount = 5;
constexpr int32_t kMeasFunctionRecordCount = 8;
constexpr int32_t kMeasFunctionJitter = 4;  // the jitter function's record kind
constexpr int32_t kMeasSlotWordCount = 8;
// Measurement kinds below this are ordinary measurements; the rest are the engine's internal
// ones, which are never re-created from a slot table.
constexpr int32_t kMeasUserKindLimit = 194;

// The mode words of a measurement (the first kMeasModeWords of sMeasurementWords::words): word 0
// the area (0 one cycle, 1 the whole display), word 1 the rms kind (0 AC), word 2 the jitter
// units; the first two select the effective type.
constexpr int32_t kMeasModeWords = 6;

// The words that describe one measurement: what the current-measurement controls hold while a
// measurement is being set up, and what a slot keeps of it.
struct sMeasurementWords {
  int32_t kind;               // measurement kind (definition number)
  int32_t source1, source2;   // signal ids; -1 none; source2 equals source1 for one-source kinds
  int32_t option;             // the source option (35/81), handed to the prepare hook and the engine
  int32_t words[kMeasSlotWordCount];  // the mode words, then two spare words
};

// A slot's limit test: upper and lower limit and two words; new slots get 10, -10, 1, 1.
struct sSlotLimits {
  double upper = 10.0;
  double lower = -10.0;
  int32_t word1 = 1;
  int32_t word2 = 1;
};

constexpr int32_t kSlotLabelSize = 20;  // 19 characters and the terminating zero

// One placed measurement. Part of the stored slot table (setup files): the layout is fixed.
struct sMeasurementSlot {
  int32_t inUse;
  int32_t mode;  // evaluation mode last given to the slot's instance
  sMeasurementWords w;
  sMeasEdgeSettings params1, params2;  // the edge settings of source 1 and source 2
  sSlotLimits limits;
  int32_t markerLinkOn;      // the slot's instances carry a marker pair
  int32_t markerA, markerB;  // marker indexes 0..9 of source 1 and source 2
  char label[kSlotLabelSize];  // name and sources, always terminated
};
static_assert(offsetof(sMeasurementSlot, params1) == 56);
static_assert(offsetof(sMeasurementSlot, limits) == 168);
static_assert(offsetof(sMeasurementSlot, label) == 204);
static_assert(sizeof(sMeasurementSlot) == 224);

struct sMeasurementSlotTable {
  int32_t count;  // slots in use, 0..5; slots 0..count-1 are in use, in screen order
  sMeasurementSlot slots[kMeasSlotCount];
};
static_assert(sizeof(sMeasurementSlotTable) == 1128);

// A function of the measurement engine (jitter and the other analysis functions) and the
// signals it measures.
struct sMeasurementFunctionRecord {
  int32_t kind;
  int32_t sources[kMeasSignalEntries];  // kMeasNoSource where unused
};

struct sMeasurementSettings {
  // Per signal; filled from the threshold entries of the measurement setup.
  float auxA[kMeasSignalEntries], auxB[kMeasSignalEntries];
  float lower[kMeasSignalEntries], middle[kMeasSignalEntries], upper[kMeasSignalEntries];
  int32_t auxDefinition[kMeasSignalEntries];
  int32_t absolute[kMeasSignalEntries];  // 0: the levels are fractions of the amplitude

  // Words copied from the setup controls.
  int32_t mode61;               // eye signal type (35/61)
  int32_t window56, window57;   // eye window start and stop, percent (35/56, 35/57)
  int32_t value71;              // start measurement after (35/71)
  int32_t value53;              // 35/53
  int32_t code60;               // 35/60 mapped: 1 -> 7, 2 -> 8, otherwise 12
  int32_t code64;               // 35/64 mapped: 0 -> 1, 1 -> 8, otherwise 12
  float value73;                // frequency correction of the selected entry (35/73)
  float value74;                // 35/74 of the selected entry
  int32_t slotBlockWord;        // first word of the slot section's second block (35/53)
  int32_t value28;              // 35/28

  // The part of a record that measurements cover: 0 the whole record, 1 the part shown in the
  // window, 2 from rangeStart to rangeEnd.
  int32_t rangeMode;
  float rangeStart, rangeEnd;

  // Starting values of words the evaluation reads.
  double toleranceLow, toleranceHigh;
  float toleranceLowF, toleranceHighF;
  float limitLow, limitHigh;
  double unity;
  float largeLimit;

  // Signals whose measurements use the thresholds (bit n: signal n).
  uint64_t thresholdUsers;

  // The current measurement, the selected slot and the slot tables.
  sMeasurementWords current;
  int32_t selectedSlot;  // 35/110, 0..4
  sMeasurementSlotTable pending, active;
  // What a new slot takes beside the current measurement words: the current limit settings, the
  // marker link wanted (35/82), measurements with markers (35/103), the ideal clock mode of the
  // time-interval-error kinds (35/107), the two compared edge words, the bottom bar's slot (35/115, -1 none) and the engine's
  // statistics selection for slot instances.
  sSlotLimits currentLimits;
  int32_t markerLinkWanted;
  int32_t markersWithMeasurements;
  int32_t idealClockMode;
  int32_t secondSlope;   // 35/105: the second source's slope
  int32_t firstAuxMode;  // 35/106: the first source's auxiliary mode ("to" next or previous)
  int32_t bottomBarSlot;
  int32_t statisticsSelect;
  // The source pair of a one-shot measurement of the current settings (35/8, 35/9).
  int32_t oneShotSources[2];
  // Set while the slots hold the quick-measure set; every add and clear-all clears it.
  int32_t measureAllActive;

  int32_t functionCount;
  sMeasurementFunctionRecord functions[kMeasFunctionRecordCount];

  // Raised while the slots are re-created from a table: the source controls then store values
  // without validating them.
  int32_t recreationCounter;
};

inline sMeasurementSettings g_MeasurementSettings{};

// The function record of a kind, or null.
inline sMeasurementFunctionRecord* FindMeasurementFunction(int32_t kind) {
  sMeasurementSettings& m = g_MeasurementSettings;
  const int32_t n = m.functionCount < 0                          ? 0
                    : m.functionCount > kMeasFunctionRecordCount ? kMeasFunctionRecordCount
                                                                 : m.functionCount;
  for (int32_t i = 0; i < n; ++i)
    if (m.functions[i].kind == kind) return &m.functions[i];
  return nullptr;
}
