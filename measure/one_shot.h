// Measurements on demand: a calibration step or a remote query measures one type on one or two
// sources and waits for the result (MeasureOnce), the current settings are measured once on the
// one-shot source pair (MeasureSettingsOnce), and every placed slot is measured once
// (MeasureAllSlotsOnce). The results land in OneShotResult: one group of 11 records (value, then
// the statistics and limit-test cells) per slot; a one-shot measurement uses group 0.
//
// A request is a slot-shaped record (type, sources, source option, edge settings, mode words and
// limits); MakeOneShotRequest fills one from a type and its sources the way a new slot would be.
// Everything here runs on the thread that changes the settings (a remote session or the GUI),
// inside the settings bracket.
#pragma once
#include <cstdint>

#include "measure/measurement_settings.h"
#include "measure/result_units.h"

constexpr int32_t kOneShotGroups = 5;
constexpr int32_t kOneShotRecords = 11;
constexpr int32_t kOneShotNoTimeout = -1;  // wait as long as an acquisition takes

// Statuses of an on-demand measurement beside the measurement's own.
constexpr int32_t kMeasStatusNoResultYet = 17;
constexpr int32_t kMeasStatusRefused = 18;
constexpr int32_t kMeasStatusSourceOff = 19;
constexpr int32_t kMeasStatusAcqFailed = 26;
constexpr int32_t kMeasStatusDeviceClear = 27;

struct sOneShotGroup {
  sMeasResultCell records[kOneShotRecords];
  int32_t final[kOneShotRecords];  // 1: the record needs no further acquisition
};
struct sOneShotResult {
  sOneShotGroup groups[kOneShotGroups];
};
inline sOneShotResult OneShotResult{};
inline int32_t OneShotPending = 0;     // 1 while an on-demand measurement waits for acquisitions
inline int32_t OneShotGroupCount = 0;  // result groups in use

struct sOneShotOutcome {
  int32_t acquisition = 0;   // the last acquisition's result (0 when none ran)
  int32_t previousMode = 0;  // the engine's one-shot mode word before the measurement
};

// Fills a request for `type` on the sources (source2 is taken only by two-source types) with the
// type's prepare hook, the current mode words and default limits. False, and nothing filled,
// for a type above 193 or a source outside 0..54.
bool MakeOneShotRequest(int32_t type, int32_t source1, int32_t source2, sMeasurementSlot* request);
// Measures the request once and waits; the status and value are in record 0 of group 0.
// `timeout` in tenths of a second (kOneShotNoTimeout: as long as it takes). A source that is not
// displayed gives 19, a failed acquisition 26 and one a device clear ended 27.
sOneShotOutcome MeasureOnce(const sMeasurementSlot& request, int32_t timeout, int32_t reacquire);
// Runs one acquisition when the channels behind the sources have changes not yet acquired:
// 0, 26 or 27.
int32_t EnsureFreshAcquisition(int32_t source1, int32_t source2, int32_t timeout);
// Measures the current settings on the one-shot source pair.
void MeasureSettingsOnce();
// Measures every placed slot once into its group, with the slot's statistics and limit-test
// figures; returns the number of groups.
int32_t MeasureAllSlotsOnce();
// The statistics (minimum, maximum, mean, deviation, count) and limit-test figures (failures,
// total, result) of slot `slot` into records 1-5 and 8-10 of `records`; no value where the slot
// has none.
void PostSlotStatistics(int32_t slot, sMeasResultCell* records);
// A request for `type` on the sources measured at once: the status (also of bad input, 18) with
// the value and units in `out` (may be null).
int32_t MeasureTypeOnce(int32_t type, int32_t source1, int32_t source2, int32_t timeout,
                        sMeasResultCell* out);
