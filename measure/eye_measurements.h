// The eye measurements on the colour-grade database: the search for the eye crossings, their
// spread (jitter) at the crossing level, the eye period, and eye height, Q-factor, extinction
// ratio, crossing percentage, eye width and eye jitter. They pass results on through the records
// of measure/eye_state.h in the order of their prerequisites (crossing search, eye top-base,
// then the user types).
//
// Statuses: 1 questionable (fewer crossings, a crossing near the band, corrected extinction ratio
// at its limit), 2/3 crossing row at the band's edge (dependants make it 1), 15/16 custom top or
// base outside the waveform (Q-factor also 15 for zero deviations), 30 no eye or no crossing,
// 31 not defined for the eye type, 32 dark calibration invalid or levels on both sides of the
// dark level, 33 the database has not exactly one channel.
#pragma once
#include <cstdint>

#include "measure/statistic_kernels.h"

// "crossing" (type 109): the crossing search, into g_CrossingRecord. No value (status -3).
int32_t ComputeEyeCrossings(const sMeasKernelInstance&, int32_t*, double*, int32_t);
// Appends up to k crossings after the last stored one (nothing when none is stored).
void AddCrossings(int32_t source, int32_t k);
// "eye jitter" (type 107): the spread of the hits about the first crossing, in time.
int32_t ComputeCrossingSpread(const sMeasKernelInstance&, int32_t*, double*, int32_t);
// The period from the first to the last wanted crossing ("eye period", type 117, and the period of
// a database with an eye type).
int32_t EyePeriod(const sMeasKernelInstance&, int32_t*, double*, int32_t);

// "ne jitter" (type 106): the crossing of the source's first edge at the middle threshold, its
// row and the spread of its hits, into g_CrossingRecord. No value (status -3; 4 without hits).
int32_t ComputeSingleEdgeCrossing(const sMeasKernelInstance&, int32_t*, double*, int32_t);
// "DutCyc dist" (type 118): the time between the middle crossings of the first rising and falling
// edge that overlap, or its share of the eye period (the duty-cycle-distortion form).
int32_t EyeDutyCycleDistortion(const sMeasKernelInstance&, int32_t*, double*, int32_t);

int32_t EyeExtinctionRatio(const sMeasKernelInstance&, int32_t*, double*, int32_t);  // 95
int32_t EyeHeight(const sMeasKernelInstance&, int32_t*, double*, int32_t);           // 96
int32_t EyeCrossingPercent(const sMeasKernelInstance&, int32_t*, double*, int32_t);  // 97
int32_t EyeQFactor(const sMeasKernelInstance&, int32_t*, double*, int32_t);          // 98
int32_t EyeWidth(const sMeasKernelInstance&, int32_t*, double*, int32_t);            // 99
int32_t EyeJitter(const sMeasKernelInstance&, int32_t*, double*, int32_t);           // 100

// The board temperature recorded when an extinction-ratio measurement was added: the reference
// of its dark-calibration check (a cell of its own).
inline float g_ExtinctionReferenceTemperature = 0.0f;
// Records the board temperature now as that reference.
void NoteExtinctionReferenceTemperature();

// The option hooks of the extinction ratio (95), eye jitter (100) and duty-cycle distortion
// (118), in the prepare-hook form of the measurement slots: load 0 takes the slot's option (the
// first cell) as the option setting; otherwise the option setting is published (the unit rule of
// 95 and 118 follows it; every active slot of 95 takes it, and the extinction ratio notes the
// board temperature as its reference) and written back into both cells.
// Each raises the measurement-settings-changed flag.
struct sMeasEdgeSettings;
#define VANTOR_EYE_OPTION_HOOK(name)                                                             \
  int32_t name(int32_t load, int32_t* source1, int32_t* cellA, int32_t* source2, int32_t* cellB, \
               int32_t* source3, int32_t* cellC, int32_t* cellD, int32_t* cellE, int32_t type,   \
               sMeasEdgeSettings* edges1, sMeasEdgeSettings* edges2)
VANTOR_EYE_OPTION_HOOK(PrepareExtinctionRatioOption);
VANTOR_EYE_OPTION_HOOK(PrepareEyeJitterOption);
VANTOR_EYE_OPTION_HOOK(PrepareDutyCycleDistortionOption);
#undef VANTOR_EYE_OPTION_HOOK

// Unit rules of the option forms: extinction ratio 0 ratio (12), 1 decibel (7), 2 percent (8);
// duty-cycle distortion 0 time (1), 1 percent (8).
int32_t ExtinctionRatioUnitRule(int32_t form);
int32_t DutyCycleDistortionUnitRule(int32_t form);
