// Running a mask test: the run accumulates the source's waveforms in the database (definition 9,
// the colour-grade database kind), which counts the waveforms, the hits per polygon and the
// failed waveforms, and stops at a run limit or, with stop on failure, at the first failure.
// Starting and stopping a run, the database definition with its sources and run limits, and
// the choice of sources.
#pragma once
#include <cstdint>
#include <functional>

#include "math/derived_defs.h"
#include "core/signal_set.h"

// The database definition the mask test runs on.
constexpr int32_t kMaskDatabaseDefinition = 9;
constexpr int32_t kMaskDatabaseSignal = 53;
// Run-until bits beyond the run-limit flags: 1 forever.
constexpr uint32_t kMaskRunForever = 0x01;

// The run limits the mask's run-until bits select, from its limit settings (`minutes` of the
// time limit; seconds are rounded and held within 32 bits).
sRunLimits MaskRunLimits(uint32_t bits, int32_t failuresA, int32_t failuresB, int32_t waveforms,
                         int32_t samples, double minutes);
// The same from the settings of group 23.
sRunLimits MaskRunLimitsFromSettings(uint32_t* bits);

// What the source choice needs to know of a signal.
struct sMaskSourceInfo {
  bool shown = false;
  bool bus = false;
  int32_t kind = 0;           // display kind; 2 and 5 never take part
  bool function = false;
  int32_t operandMode = 0;    // a function's operand mode
  int32_t operands[2] = {-1, -1};
  bool noSourceCheck = false; // the function's kind takes any source
};
using MaskSourceLookup = std::function<sMaskSourceInfo(int32_t)>;

// Whether `id` may feed the mask test's database: a shown signal (any, with `forced`) in `set`;
// never a bus or a signal of kind 2 or 5; a function only when its operands are (by its operand
// mode: 0, 1 and 4 its first, 0 and 2 also its second; 3 and 5 always, 6 and 7 never), unless its
// kind takes any source.
bool IsMaskSourceEligible(const sSignalSet& set, int32_t id, bool forced,
                          const MaskSourceLookup& lookup);
// The same over the live signals and definitions.
bool IsMaskSourceEligible(const sSignalSet& set, int32_t id, bool forced);

// The counts of the run in progress (the database definition's counters).
constexpr int32_t kMaskCountedPolygons = 8;
struct sMaskRunCounts {
  uint32_t waveforms = 0;
  uint32_t failed = 0;
  uint32_t hits = 0;
  uint32_t polygonHits[kMaskCountedPolygons] = {};  // hits in polygons 1-8
};
sMaskRunCounts ReadMaskRunCounts();
// The acquisition is stopped (the counter readout then rests).
bool IsAcquisitionStoppedForMask();

// Actions (23, 68) and (23, 69).
void StartMaskTest();
void StopMaskTest();
// Clear Display: the mask test's totals start again from nothing, as the database they are
// counted in does; the counter and the results panel show it.
void ClearMaskRunCounts();
// Defines (running) or removes the database for the mask test.
void DefineMaskDatabase(bool running);
// Folding (the real-time eye) switched: on, it takes the timebase's view and the serial decode
// off and, outside a recall or a mask file's setup, puts the timebase position at the trigger.
void OnFoldingChanged();
// The bits the real-time eye shows switched (23, 82): the mask display takes them, every shown
// signal is drawn again and the mask test state is applied again without asking anything.
void OnMaskTestSourceListChanged();
// The run limits of the mask and the histogram applied to the database.
void ApplyMaskTestSources();
