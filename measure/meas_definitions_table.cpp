// The constant records of the 194 measurement types and the build of the run-time table.
//
// Columns: prerequisites (alias targets for the alias types), name (0xB4 is the instrument font's
// delta sign; 0xBF 0x9D n 0xC6 reads "+-n sigma"), compute, prepare, setup, release, operator-kind
// set, anchor, anchor direction, alternate anchor direction, further edges {offset, kind}, unit
// rule, readout format, digits adjust, source mode, marker kind, parameter record, all-edges
// capability, flags, order key, parameter mask. Types 93 and 94 have no record of their own.
#include <cstring>

#include "measure/avg_area.h"
#include "measure/binary_readout.h"
#include "measure/clock_recovery.h"
#include "measure/clock_tie.h"
#include "measure/code_census.h"
#include "measure/cycle_jitter.h"
#include "measure/data_tie.h"
#include "measure/db_profiles.h"
#include "measure/db_top_base.h"
#include "measure/decode_8b10b.h"
#include "measure/deemphasis.h"
#include "measure/delta_phase.h"
#include "measure/edge_lists.h"
#include "measure/eff_bits.h"
#include "measure/eye_measurements.h"
#include "measure/eye_peak.h"
#include "measure/fft_peaks.h"
#include "measure/hist_measurements.h"
#include "measure/mask_test_counts.h"
#include "measure/meas_algorithm_hooks.h"
#include "measure/meas_definitions.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/overshoot.h"
#include "measure/period_edges.h"
#include "measure/period_plus.h"
#include "measure/pulse_widths.h"
#include "measure/rise_fall.h"
#include "measure/serial_bus_parts.h"
#include "measure/setup_hold.h"
#include "measure/statistic_kernels.h"
#include "measure/top_base.h"
#include "signals/constant_sets.h"

namespace {

// A kernel's compute routine reached from a definition: the kernel sees the instance's source and
// whether markers follow it.
template <int32_t (*Kernel)(const sMeasKernelInstance&, int32_t*, double*, int32_t)>
int32_t OnKernel(sMeasInstance* instance, int32_t* status, double* value, uint32_t newData) {
  // The adapter gives a kernel the MeasComputeFn signature, so one table column can hold kernels
  // and plain compute routines alike. The kernel is a template argument, which makes every
  // OnKernel<...> entry a function of its own with no state and no pointer to test at run time.
  // The record k lives on the stack for this one call, so a kernel must not keep its address after
  // it returns.
  sMeasKernelInstance k;
  // Source and marker link are read afresh on every call, so a change to the instance reaches the
  // kernel at the next compute. Nothing is copied back from k afterwards. A kernel delivers its
  // results through status, value and its return code.
  k.source = instance->source;
  k.markersLinked = instance->markerLink;
  // The owner pointer is the kernel's way back to the full instance, for whatever the two copied
  // fields do not carry. It is borrowed: the adapter neither creates nor frees the instance, and
  // it reads through the pointer without a null test, so the caller has to pass a live instance.
  k.owner = instance;
  // Definitions take newData as unsigned and kernels take it as signed, hence the cast; small
  // values such as 0 and 1 pass unchanged. Status, value and the return code go straight through,
  // so a kernel's failure report reaches the caller exactly as the kernel gave it.
  return Kernel(k, status, value, static_cast<int32_t>(newData));
}

// One row of the constant table, filled by position. The order of the fields here is therefore the
// order of the columns in kRecords: a field inserted in the middle shifts the values behind it in
// the rows, and where the types happen to fit, the compiler will not object. A new field also
// needs its own copy line in BuildMeasDefTable, or it never reaches the run-time table.
struct sMeasDefRecord {
  // Type numbers, with 0 in unused slots. They form chains: 34 lists 32 and 33, both of these list
  // 22, and 22 lists 21. In the rows whose flags contain 0x1000 the slots are alternatives
  // instead. There the third is a type of the digital kind set, and the second either repeats the
  // first or names a type of the database kind set: 30 lists 116, 114 and 125, while 31 lists 127,
  // 127 and 128.
  int32_t prerequisites[4];
  // Names are not unique: "Period" stands at 30, 116 and 125, so the type number is the identity
  // and the name is just for display. Special characters are written as separate literal pieces
  // because a hex escape takes in every hex digit that follows. In one piece, the delta sign
  // before "freq" would swallow the f, and the sign before the 1 of the one-sigma name would
  // swallow the digit.
  const char* name;  // null: the type copies record 0
  // Null where a type has no routine of its own, as in the alias row 30, whose value comes from
  // one of its targets. Several types may share a routine: ComputeFrequency serves 127 and 128,
  // which differ in their prerequisites, 30 and 125. The signature passes no type number, so a
  // shared routine has to find out through the instance which case it is serving.
  MeasComputeFn compute;
  // Often set on the type a user picks and left null on the types behind it: 49 has PrepareWidth,
  // while its targets 129 and 130 have none. When a type is split or a target added, check which
  // of the rows is meant to carry the preparation.
  MeasPrepareFn prepare;
  // Setup and release come in pairs: every row with SetupAlgorithmState also has
  // ReleaseAlgorithmState, and the other rows have null in both. Phase, advanced delta, setup time
  // and hold time carry the pair on the first half alone, for example on 143 and not on 144. The
  // three-source serial decode carries it on each of its parts, 183, 184 and 185.
  MeasInstanceFn setup;
  // Counterpart of setup. A row given one without the other would leave algorithm state behind or
  // release state that was never set up, so the two columns have to be edited together.
  MeasInstanceFn release;
  // A selector, not the set itself. The builder turns it into a signal set with
  // MeasurementSourceKinds, which keeps this table plain constant data. Rows 0 to 18 and 173 use
  // kMeasKindsNone and have no compute routine either.
  int32_t kindSet;
  // Rows with anchor 0 also have 0 in both directions. The direction numbers can be read off
  // neighbouring rows: rise time has 2 and fall time 3; positive width starts at 2 and has further
  // edges of kind 3, and negative width is the mirror image. The two directions may differ, as in
  // row 116, which has 1 and the alternate 2.
  int32_t anchor, anchorDirection, alternateAnchorDirection;
  // An unused slot is {0, 0}, and it is the kind that tells it from a used one, since offset 0 is
  // legitimate: the positive width begins its list with {0, 3}. Offsets are signed. Preshoot uses
  // {-1, 1} to reach back before the anchor, where overshoot uses {1, 1} and {2, 1} to look ahead.
  sFurtherEdge furtherEdges[3];
  // Source mode ties split types together: row 43 has 1 and its halves 44 and 45 have 2 and 3,
  // while the three-source row 182 has 4 and its parts 184, 183 and 185 have 5, 6 and 7. The last
  // field, allEdges, is a number and not a yes or no, because the rows hold 0, 1 and 2; a test
  // against 1 treats 2 differently from a test for non-zero.
  int32_t unitRule, readoutFormat, digitsAdjust, sourceMode, markerKind, paramRecord, allEdges;
  // Starting value of the flag word. The run-time word can hold more than is written here, because
  // the builder adds kMeasFlagTrend for the types in kTrendTypes, so look at both places when a
  // flag seems to come from nowhere.
  uint32_t flags;
  // Along a plain chain the key rises from the prerequisite to the type that needs it: 21 has 100,
  // 22 has 500, 32 and 33 have 550 and 600, and 34 has 650. The gaps leave room to slip a type in
  // between, as 842 to 848 were placed between the mask counts at 840 and 850. The table itself is
  // indexed by type number and is not sorted by this key.
  int32_t order;
  // A bit mask, copied row by row. The builder does not pass it on from an alias to its targets,
  // which is why 0x3F0 stands in row 44 and again in its targets 135 and 136. A parameter bit
  // added to one of them does not appear in the others by itself.
  uint32_t paramMask;
};

// clang-format off
const sMeasDefRecord kRecords[kMeasTypeCount] = {
    {{0, 0, 0, 0}, "Undefined", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 0
    {{0, 0, 0, 0}, "StatMin", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 15, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 1
    {{0, 0, 0, 0}, "StatMax", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 15, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 2
    {{0, 0, 0, 0}, "StatAvg", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 15, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 3
    {{0, 0, 0, 0}, "StatStDv", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 15, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 4
    {{0, 0, 0, 0}, "StatN", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 5, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 5
    {{0, 0, 0, 0}, "Cursor X", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 6
    {{0, 0, 0, 0}, "Cursor dX", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 1, 0, 0, 0, 0x80, 0, 0x0},  // 7
    {{0, 0, 0, 0}, "Cursor 1/X", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 5, 15, 0, 1, 0, 0, 0, 0x10080, 0, 0x0},  // 8
    {{0, 0, 0, 0}, "Cursor Y", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 9
    {{0, 0, 0, 0}, "Cursor dY", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 1, 0, 0, 0, 0x80, 0, 0x0},  // 10
    {{0, 0, 0, 0}, "Cursor X", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 3, 15, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 11
    {{0, 0, 0, 0}, "Cursor dX", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 3, 15, 0, 1, 0, 0, 0, 0x80, 0, 0x0},  // 12
    {{0, 0, 0, 0}, "Cursor 1/X", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 3, 15, 0, 1, 0, 0, 0, 0x80, 0, 0x0},  // 13
    {{0, 0, 0, 0}, "Cursor Y", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 4, 6, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 14
    {{0, 0, 0, 0}, "Cursor dY", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 4, 6, 0, 1, 0, 0, 0, 0x80, 0, 0x0},  // 15
    {{0, 0, 0, 0}, "LTestFail", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 10, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 16
    {{0, 0, 0, 0}, "LTestTotal", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 10, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 17
    {{0, 0, 0, 0}, "LTestStat", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 15, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 18
    {{0, 0, 0, 0}, "MeasCompl", ComputeMeasCompl, nullptr, nullptr, nullptr, kMeasKindsEnsemble, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 8, 3, -2, 0, 0, 0, 0, 0x63, 120, 0x0},  // 19
    {{0, 0, 0, 0}, "MeasEnsCnt", ComputeMeasEnsCnt, nullptr, nullptr, nullptr, kMeasKindsMinMax, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 5, 0, 0, 0, 0, 0, 0x3, 140, 0x0},  // 20
    {{0, 0, 0, 0}, "MeasHist", ComputeMeasHist, nullptr, nullptr, nullptr, kMeasKindsComplete, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x1, 100, 0x0},  // 21
    {{21, 0, 0, 0}, "MeasMinMax", OnKernel<ComputeMeasMinMax>, nullptr, nullptr, nullptr, kMeasKindsTopBase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 500, 0x0},  // 22
    {{22, 0, 0, 0}, "MeasTopBas", OnKernel<ComputeTopBase>, nullptr, nullptr, nullptr, kMeasKindsThreshold, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 1000, 0x0},  // 23
    {{0, 0, 0, 0}, "MeasThresh", nullptr, nullptr, nullptr, nullptr, kMeasKindsThreshold, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 24
    {{23, 0, 0, 0}, "MeasThrshP", OnKernel<ComputeThresholdsPercent>, nullptr, nullptr, nullptr, kMeasKindsThreshold, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 1300, 0x0},  // 25
    {{23, 0, 0, 0}, "MeasThrshV", OnKernel<ComputeThresholdsVolts>, nullptr, nullptr, nullptr, kMeasKindsThreshold, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 1250, 0x0},  // 26
    {{115, 110, 126, 0}, "FindEdges", nullptr, nullptr, nullptr, nullptr, kMeasKindsThreshold, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x1000, 0, 0x0},  // 27
    {{27, 0, 0, 0}, "Rise time", ComputeRiseTime, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 2, 2, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 2, 3, 1, 0x10080, 1600, 0x1},  // 28
    {{27, 0, 0, 0}, "Fall time", ComputeFallTime, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 3, 3, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 2, 3, 1, 0x10080, 1650, 0x1},  // 29
    {{116, 114, 125, 0}, "Period", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsWithDigital, 1, 1, 2, {{1, 1}, {2, 1}, {3, 1}}, 1, 0, 0, 0, 2, 4, 1, 0x11000, 2010, 0x0},  // 30
    {{127, 127, 128, 0}, "Frequency", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsWithDigital, 1, 1, 2, {{1, 1}, {2, 1}, {3, 1}}, 5, 15, 0, 0, 2, 4, 1, 0x11080, 2050, 0x1},  // 31
    {{22, 0, 0, 0}, "V min", OnKernel<ComputeVMin>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTopBase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x0, 550, 0x0},  // 32
    {{22, 0, 0, 0}, "V max", OnKernel<ComputeVMax>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTopBase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x0, 600, 0x0},  // 33
    {{32, 33, 0, 0}, "V p-p", OnKernel<ComputeVpp>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTopBase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x80, 650, 0x0},  // 34
    {{34, 0, 0, 0}, "T max", OnKernel<ComputeTMax>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTimeMin, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x0, 750, 0x0},  // 35
    {{34, 0, 0, 0}, "T min", OnKernel<ComputeTMin>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTimeMin, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x0, 700, 0x0},  // 36
    {{23, 0, 0, 0}, "V top", OnKernel<MeasVTop>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsThreshold, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x0, 1050, 0x0},  // 37
    {{23, 0, 0, 0}, "V base", OnKernel<MeasVBase>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsThreshold, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x0, 1100, 0x0},  // 38
    {{23, 0, 0, 0}, "V amptd", OnKernel<MeasVAmplitude>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x80, 1150, 0x0},  // 39
    {{21, 0, 0, 0}, "V time", LevelAtTime, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTimeAtLevel, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 0, 2, 0, 0x0, 170, 0x0},  // 40
    {{22, 0, 0, 0}, "T Volt", MeasTimeAtVoltage, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsEdgeTime, 1, 1, 1, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 3, 0, 0x0, 800, 0xC0001},  // 41
    {{27, 0, 0, 0}, "T Edge", TimeOfEdge, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsWithDigital, 1, 1, 1, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 3, 0, 0x0, 1950, 0x0},  // 42
    {{44, 45, 0, 0}, "\xB4" "Time", nullptr, PrepareDeltaTime, nullptr, nullptr, kMeasKindsDeltaFirst, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 1, 2, 0, 0, 0x80, 0, 0x0},  // 43
    {{135, 135, 136, 0}, "\xB4" "Time", nullptr, nullptr, nullptr, nullptr, kMeasKindsDeltaFirst, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 3, 0, 0x1080, 1700, 0x3F0},  // 44
    {{137, 137, 138, 0}, "\xB4" "Time", nullptr, nullptr, nullptr, nullptr, kMeasKindsDeltaFirst, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 3, 0, 0x1080, 1750, 0x3F0},  // 45
    {{47, 48, 0, 0}, "V rms", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDeltaFirst, 1, 1, 1, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 2, 0, 0, 0x84, 0, 0x0},  // 46
    {{30, 0, 0, 0}, "DCVrms cyc", OnKernel<ComputeDCVrmsCycle>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}}, 2, 6, -3, 0, 2, 4, 0, 0x80, 2100, 0x1},  // 47
    {{22, 0, 0, 0}, "DCVrms", OnKernel<ComputeDCVrms>, nullptr, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, -3, 0, 1, 0, 0, 0x80, 540, 0x0},  // 48
    {{129, 129, 130, 0}, "+ width", nullptr, PrepareWidth, nullptr, nullptr, kMeasKindsWithDigital, 1, 2, 2, {{0, 3}, {1, 3}, {0, 0}}, 1, 15, 0, 0, 2, 4, 1, 0x11080, 2250, 0x0},  // 49
    {{131, 131, 132, 0}, "- width", ComputeNegativeWidth, PrepareWidth, nullptr, nullptr, kMeasKindsWithDigital, 1, 3, 3, {{0, 2}, {1, 2}, {0, 0}}, 1, 15, 0, 0, 2, 4, 1, 0x11080, 1800, 0x0},  // 50
    {{27, 34, 0, 0}, "Overshoot", OnKernel<Overshoot>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 2, {{1, 1}, {2, 1}, {0, 0}}, 8, 3, -2, 0, 2, 4, 0, 0x80, 1850, 0x1},  // 51
    {{27, 34, 0, 0}, "Preshoot", OnKernel<Preshoot>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 2, {{-1, 1}, {0, 0}, {0, 0}}, 8, 3, -2, 0, 2, 4, 0, 0x80, 1900, 0x1},  // 52
    {{133, 133, 134, 0}, "Duty cycle", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsWithDigital, 1, 1, 2, {{1, 1}, {2, 1}, {3, 1}}, 8, 3, -2, 0, 2, 4, 1, 0x11080, 2300, 0x1},  // 53
    {{55, 56, 0, 0}, "V avg", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 1, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 2, 0, 0, 0x84, 0, 0x0},  // 54
    {{30, 0, 0, 0}, "Vavg cycle", OnKernel<CycleAverage>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}}, 2, 6, -3, 0, 2, 4, 0, 0x80, 2150, 0x1},  // 55
    {{22, 0, 0, 0}, "V avg", OnKernel<RecordAverage>, nullptr, nullptr, nullptr, kMeasKindsAcRms, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, -3, 0, 1, 0, 0, 0x80, 510, 0x0},  // 56
    {{58, 59, 0, 0}, "AC V rms", OnKernel<ComputeACVrms>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsAcRms, 1, 1, 1, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 2, 0, 0, 0x84, 0, 0x0},  // 57
    {{30, 0, 0, 0}, "ACVrms cyc", OnKernel<ComputeACVrmsCycle>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}}, 2, 6, -3, 0, 2, 4, 0, 0x80, 2200, 0x1},  // 58
    {{22, 0, 0, 0}, "ACVrms", OnKernel<ComputeACVrms>, nullptr, nullptr, nullptr, kMeasKindsAcRms, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, -3, 0, 1, 0, 0, 0x80, 520, 0x0},  // 59
    {{24, 0, 0, 0}, "V upper", OnKernel<MeasVUpper>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x0, 1350, 0x0},  // 60
    {{24, 0, 0, 0}, "V middle", OnKernel<MeasVMiddle>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x0, 1400, 0x0},  // 61
    {{24, 0, 0, 0}, "V lower", OnKernel<MeasVLower>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 0, 0, 0x0, 1450, 0x0},  // 62
    {{24, 34, 0, 0}, "Period++", MeasPeriodPlus, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsEdgeTime, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}}, 1, 15, 0, 0, 0, 2, 0, 0x80, 1500, 0x0},  // 63
    {{21, 0, 0, 0}, "FFT freq", ComputeFftFrequency, PrepareFftPeaks, nullptr, nullptr, kMeasKindsFft, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 1, 2, 0, 0x8, 240, 0x1800},  // 64
    {{21, 0, 0, 0}, "FFT mag", ComputeFftMagnitude, PrepareFftPeaks, nullptr, nullptr, kMeasKindsFft, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 2, 0, 0x8, 260, 0x1800},  // 65
    {{21, 0, 0, 0}, "FFT " "\xB4" "freq", ComputeFftDeltaFrequency, PrepareFftPeaks, nullptr, nullptr, kMeasKindsFft, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 1, 2, 0, 0x10, 280, 0x3800},  // 66
    {{21, 0, 0, 0}, "FFT " "\xB4" "mag", ComputeFftDeltaMagnitude, PrepareFftPeaks, nullptr, nullptr, kMeasKindsFft, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 1, 2, 0, 0x90, 300, 0x3800},  // 67
    {{21, 0, 0, 0}, "scale", OnKernel<HistScaleLinear>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 0, 0, 0, 0x180, 470, 0x0},  // 68
    {{21, 0, 0, 0}, "scale", OnKernel<HistScaleLog>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 7, 6, -1, 0, 0, 0, 0, 0x180, 460, 0x0},  // 69
    {{21, 0, 0, 0}, "offset", OnKernel<HistOffsetLinear>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 0, 0, 0, 0x0, 490, 0x0},  // 70
    {{21, 0, 0, 0}, "offset", OnKernel<HistOffsetLog>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 7, 6, -1, 0, 0, 0, 0, 0x80, 480, 0x0},  // 71
    {{166, 167, 0, 0}, "p-p", OnKernel<HistPeakToPeak>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x80, 330, 0x0},  // 72
    {{21, 79, 0, 0}, "Median", OnKernel<HistMedian>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, -3, 0, 0, 0, 0, 0x0, 380, 0x0},  // 73
    {{21, 79, 0, 0}, "Mean", OnKernel<HistMean>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, -3, 0, 0, 0, 0, 0x0, 400, 0x0},  // 74
    {{74, 79, 0, 0}, "Std Dev", OnKernel<HistStdDev>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 6, -3, 0, 0, 0, 0, 0x80, 420, 0x0},  // 75
    {{75, 79, 0, 0}, "\xBF" "\x9D" "1" "\xC6", OnKernel<HistShare1>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 8, 3, -2, 0, 0, 0, 0, 0x80, 430, 0x0},  // 76
    {{75, 79, 0, 0}, "\xBF" "\x9D" "2" "\xC6", OnKernel<HistShare2>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 8, 3, -2, 0, 0, 0, 0, 0x80, 440, 0x0},  // 77
    {{75, 79, 0, 0}, "\xBF" "\x9D" "3" "\xC6", OnKernel<HistShare3>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 8, 3, -2, 0, 0, 0, 0, 0x80, 450, 0x0},  // 78
    {{21, 0, 0, 0}, "Hits", OnKernel<HistHits>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 10, 0, 0, 0, 0, 0, 0x0, 350, 0x0},  // 79
    {{21, 0, 0, 0}, "Peak", OnKernel<HistPeak>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 10, 0, 0, 0, 0, 0, 0x0, 340, 0x0},  // 80
    {{19, 0, 0, 0}, "wfms", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 810, 0x0},  // 81
    {{19, 0, 0, 0}, "wfms", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 820, 0x0},  // 82
    {{19, 0, 0, 0}, "samples", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 830, 0x0},  // 83
    {{19, 0, 0, 0}, "samples", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 840, 0x0},  // 84
    {{19, 0, 0, 0}, "Polygon1", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 850, 0x0},  // 85
    {{19, 0, 0, 0}, "Polygon2", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 860, 0x0},  // 86
    {{19, 0, 0, 0}, "Polygon3", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 870, 0x0},  // 87
    {{19, 0, 0, 0}, "Polygon4", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 880, 0x0},  // 88
    {{19, 0, 0, 0}, "Polygon5", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 890, 0x0},  // 89
    {{19, 0, 0, 0}, "Polygon6", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 900, 0x0},  // 90
    {{19, 0, 0, 0}, "Polygon7", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 910, 0x0},  // 91
    {{19, 0, 0, 0}, "Polygon8", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 920, 0x0},  // 92
    {},  // 93: a copy of record 0
    {},  // 94: a copy of record 0
    {{113, 0, 0, 0}, "Ext. ratio", OnKernel<EyeExtinctionRatio>, PrepareExtinctionRatioOption, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, -2, 0, 0, 2, 0, 0x480, 1180, 0x0},  // 95
    {{113, 0, 0, 0}, "Eye height", OnKernel<EyeHeight>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 0, 0, 0, 0x400, 1190, 0xC000},  // 96
    {{113, 0, 0, 0}, "Crossing %", OnKernel<EyeCrossingPercent>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 8, 3, -2, 0, 0, 0, 0, 0x400, 1200, 0x0},  // 97
    {{113, 0, 0, 0}, "Q-factor", OnKernel<EyeQFactor>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, -2, 0, 0, 0, 0, 0x400, 1210, 0x0},  // 98
    {{107, 0, 0, 0}, "Eye width", OnKernel<EyeWidth>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x0, 1220, 0x0},  // 99
    {{105, 0, 0, 0}, "Eye jitr", OnKernel<EyeJitter>, PrepareEyeJitterOption, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 0, 0x0, 1980, 0x0},  // 100
    {{19, 0, 0, 0}, "percent", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 8, 3, 0, 0, 0, 0, 0, 0x0, 842, 0x0},  // 101
    {{19, 0, 0, 0}, "thits", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 844, 0x0},  // 102
    {{19, 0, 0, 0}, "percent", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 846, 0x0},  // 103
    {{19, 0, 0, 0}, "percent", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 848, 0x0},  // 104
    {{106, 107, 0, 0}, "db jitter", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x800, 1970, 0x0},  // 105
    {{112, 0, 0, 0}, "ne jitter", OnKernel<ComputeSingleEdgeCrossing>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 1975, 0x0},  // 106
    {{109, 0, 0, 0}, "eye jitter", OnKernel<ComputeCrossingSpread>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 1170, 0x0},  // 107
    {{112, 109, 0, 0}, "crossings", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x800, 1490, 0x0},  // 108
    {{23, 0, 0, 0}, "crossing", OnKernel<ComputeEyeCrossings>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 1010, 0x0},  // 109
    {{112, 111, 0, 0}, "db edges", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x800, 1480, 0x0},  // 110
    {{109, 24, 0, 0}, "eye edges", OnKernel<FindEdges>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 0, 0, 0x0, 1470, 0x0},  // 111
    {{24, 0, 0, 0}, "edges", OnKernel<FindEdges>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 0, 0, 0, 0, 0, 0, 0x0, 1460, 0x0},  // 112
    {{109, 0, 0, 0}, "eyetopbase", OnKernel<ComputeEyeTopBase>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 2, 0, 0x400, 1020, 0x0},  // 113
    {{116, 117, 0, 0}, "db period", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 1, 1, 1, {{1, 1}, {2, 1}, {0, 0}}, 0, 0, 0, 0, 2, 4, 0, 0x800, 1960, 0x0},  // 114
    {{24, 0, 0, 0}, "FindEdges", OnKernel<FindEdges>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 1, 0, 0x0, 1540, 0x0},  // 115
    {{27, 0, 0, 0}, "Period", ComputePeriod, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 2, {{1, 1}, {2, 1}, {3, 1}}, 1, 15, 0, 0, 2, 4, 1, 0x10080, 2000, 0x1},  // 116
    {{109, 0, 0, 0}, "eye period", ComputePeriod, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDutyDistribution, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x80, 1160, 0x0},  // 117
    {{111, 117, 0, 0}, "DutCyc dist", OnKernel<EyeDutyCycleDistortion>, PrepareDutyCycleDistortionOption, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 0, 0x0, 1810, 0x0},  // 118
    {{19, 0, 0, 0}, "db peak", ComputeDatabasePeak, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 10, 0, 0, 0, 0, 0, 0x0, 190, 0x0},  // 119
    {{121, 122, 0, 0}, "Area", nullptr, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 1, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 2, 0, 0, 0x84, 0, 0x0},  // 120
    {{30, 0, 0, 0}, "Area cycle", OnKernel<CycleArea>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}}, 11, 6, -3, 0, 2, 4, 0, 0x80, 2180, 0x1},  // 121
    {{22, 0, 0, 0}, "Area", OnKernel<RecordArea>, nullptr, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 11, 6, -3, 0, 1, 0, 0, 0x80, 530, 0x0},  // 122
    {{0, 0, 0, 0}, "is <", ComputeLevelCompare, nullptr, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 6, 0, 0, 0, 0, 0, 0x80, 1230, 0x0},  // 123
    {{108, 0, 0, 0}, "eye peak", OnKernel<ComputeEyePeak>, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 0, 0, 0, 0, 0, 0, 0x0, 1240, 0x0},  // 124
    {{126, 0, 0, 0}, "Period", DigitalPeriodOfCycle, nullptr, nullptr, nullptr, kMeasKindsDigital, 1, 1, 1, {{1, 1}, {2, 1}, {0, 0}}, 1, 15, 0, 0, 2, 4, 0, 0x80, 2220, 0x0},  // 125
    {{21, 0, 0, 0}, "FindEdgesDig", OnKernel<FindEdges>, nullptr, nullptr, nullptr, kMeasKindsDigital, 1, 2, 2, {{0, 0}, {0, 0}, {0, 0}}, 0, 0, 0, 0, 0, 1, 0, 0x0, 1550, 0x0},  // 126
    {{30, 0, 0, 0}, "Frequency", ComputeFrequency, nullptr, nullptr, nullptr, kMeasKindsTiming, 1, 1, 2, {{1, 1}, {2, 1}, {3, 1}}, 5, 15, 0, 0, 2, 4, 1, 0x10080, 2052, 0x1},  // 127
    {{125, 0, 0, 0}, "Frequency", ComputeFrequency, nullptr, nullptr, nullptr, kMeasKindsDigital, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}}, 5, 15, 0, 0, 2, 4, 0, 0x80, 2054, 0x1},  // 128
    {{27, 0, 0, 0}, "+ width", ComputePositiveWidth, nullptr, nullptr, nullptr, kMeasKindsTiming, 1, 2, 2, {{0, 3}, {1, 3}, {0, 0}}, 1, 15, 0, 0, 2, 4, 1, 0x10080, 2252, 0x0},  // 129
    {{126, 0, 0, 0}, "+ width", OnKernel<DigitalPositiveWidth>, nullptr, nullptr, nullptr, kMeasKindsDigital, 1, 2, 2, {{0, 3}, {1, 3}, {0, 0}}, 1, 15, 0, 0, 2, 4, 0, 0x80, 2254, 0x0},  // 130
    {{27, 0, 0, 0}, "- width", ComputeNegativeWidth, nullptr, nullptr, nullptr, kMeasKindsTiming, 1, 3, 3, {{0, 2}, {1, 2}, {0, 0}}, 1, 15, 0, 0, 2, 4, 1, 0x10080, 1802, 0x0},  // 131
    {{126, 0, 0, 0}, "- width", OnKernel<DigitalNegativeWidth>, nullptr, nullptr, nullptr, kMeasKindsDigital, 1, 3, 3, {{0, 2}, {1, 2}, {0, 0}}, 1, 15, 0, 0, 2, 4, 0, 0x80, 1804, 0x0},  // 132
    {{30, 49, 0, 0}, "Duty cycle", ComputeDutyCycle, nullptr, nullptr, nullptr, kMeasKindsTiming, 1, 1, 2, {{1, 1}, {2, 1}, {3, 1}}, 9, 3, -2, 0, 2, 4, 1, 0x10080, 2310, 0x1},  // 133
    {{125, 130, 0, 0}, "Duty cycle", DigitalDutyCycle, nullptr, nullptr, nullptr, kMeasKindsDigital, 1, 1, 1, {{1, 1}, {2, 1}, {3, 1}}, 9, 3, -2, 0, 2, 4, 0, 0x80, 2320, 0x1},  // 134
    {{27, 0, 0, 0}, "\xB4" "Time", DeltaTimeFirst, nullptr, nullptr, nullptr, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 4, 0, 0x80, 1710, 0x3F0},  // 135
    {{126, 0, 0, 0}, "\xB4" "Time", DeltaTimeFirstDigital, nullptr, nullptr, nullptr, kMeasKindsDigital, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 4, 0, 0x80, 1720, 0x3F0},  // 136
    {{27, 0, 0, 0}, "\xB4" "Time", DeltaTimeSecond, nullptr, nullptr, nullptr, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 4, 0, 0x80, 1760, 0x3F0},  // 137
    {{126, 0, 0, 0}, "\xB4" "Time", DeltaTimeSecondDigital, nullptr, nullptr, nullptr, kMeasKindsDigital, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 4, 0, 0x80, 1770, 0x3F0},  // 138
    {{63, 0, 0, 0}, "EffBits", ComputeEffBits, nullptr, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 3, -3, 0, 1, 0, 0, 0x0, 1520, 0x0},  // 139
    {{63, 0, 0, 0}, "EffBitsPhase", ComputeEffBitsPhase, nullptr, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 13, 4, -3, 0, 1, 0, 0, 0x0, 1530, 0x0},  // 140
    {{27, 0, 0, 0}, "Cyc-cyc jitr", ComputeCycleJitter, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 1, 0x10280, 3000, 0x1},  // 141
    {{143, 144, 0, 0}, "Phase", nullptr, PreparePhase, nullptr, nullptr, kMeasKindsDeltaLater, 1, 1, 2, {{0, 0}, {0, 0}, {0, 0}}, 1, 0, 0, 1, 2, 0, 1, 0x10080, 0, 0x0},  // 142
    {{27, 0, 0, 0}, "Phase", ComputePhaseFirst, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsDeltaLater, 1, 1, 2, {{1, 1}, {2, 1}, {3, 1}}, 13, 15, -2, 2, 0, 4, 1, 0x80, 1780, 0x1},  // 143
    {{27, 0, 0, 0}, "Phase", ComputePhaseSecond, nullptr, nullptr, nullptr, kMeasKindsDeltaLater, 1, 1, 2, {{1, 1}, {2, 1}, {3, 1}}, 13, 15, -2, 3, 0, 4, 1, 0x80, 1790, 0x1},  // 144
    {{27, 0, 0, 0}, "NCycle Jitr", ComputeNCycleJitter, PrepareNCycleJitter, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 1, 0x10280, 3010, 0x7},  // 145
    {{27, 0, 0, 0}, "Data rate", ComputeDataRate, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 15, 15, 0, 0, 0, 2, 1, 0x10280, 3020, 0x0},  // 146
    {{27, 0, 0, 0}, "Unit Int", ComputeUnitInterval, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 1, 0x10280, 3030, 0x0},  // 147
    {{21, 0, 0, 0}, "x scale", OnKernel<HistXScale>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 6, 0, 0, 0, 0, 0, 0x180, 475, 0x0},  // 148
    {{21, 0, 0, 0}, "x position", OnKernel<HistXPosition>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x0, 495, 0x0},  // 149
    {{27, 0, 0, 0}, "Cyc-Cyc Duty", ComputeCycleDuty, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 9, 3, -6, 0, 0, 2, 1, 0x10280, 3040, 0x1},  // 150
    {{27, 0, 0, 0}, "Cy-Cy +Width", ComputeCyclePositiveWidth, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 1, 0x10280, 3050, 0x0},  // 151
    {{27, 0, 0, 0}, "Cy-Cy -Width", ComputeCycleNegativeWidth, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 1, 0x10280, 3060, 0x0},  // 152
    {{27, 0, 0, 0}, "Clock TIE", ComputeClockTie, PrepareTie, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 1, 0x14280, 3400, 0x20008},  // 153
    {{171, 171, 170, 0}, "Data TIE", nullptr, PrepareTie, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 1, 0x14280, 3410, 0x0},  // 154
    {{156, 157, 0, 0}, "Advanced", nullptr, PrepareSetupHold, nullptr, nullptr, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 1, 0, 0, 1, 0x2280, 0, 0x0},  // 155
    {{27, 0, 0, 0}, "Advanced", ComputeAdvancedFirst, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 2, 1, 0x280, 3200, 0x430},  // 156
    {{27, 0, 0, 0}, "Advanced", ComputeAdvancedSecond, nullptr, nullptr, nullptr, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 2, 1, 0x280, 3210, 0x430},  // 157
    {{159, 160, 0, 0}, "Setup time", nullptr, PrepareSetupHold, nullptr, nullptr, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 0, 0, 1, 0, 0, 1, 0x10280, 0, 0x0},  // 158
    {{27, 0, 0, 0}, "Setup time", ComputeSetupFirst, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 2, 1, 0x10280, 3220, 0x30000},  // 159
    {{27, 0, 0, 0}, "Setup time", ComputeSetupSecond, nullptr, nullptr, nullptr, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 2, 1, 0x10280, 3230, 0x30000},  // 160
    {{162, 163, 0, 0}, "Hold time", nullptr, PrepareSetupHold, nullptr, nullptr, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 0, 0, 1, 0, 0, 1, 0x10280, 0, 0x0},  // 161
    {{27, 0, 0, 0}, "Hold time", ComputeHoldFirst, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 2, 1, 0x10280, 3240, 0x30000},  // 162
    {{27, 0, 0, 0}, "Hold time", ComputeHoldSecond, nullptr, nullptr, nullptr, kMeasKindsDeltaLater, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 2, 1, 0x10280, 3250, 0x30000},  // 163
    {{0, 0, 0, 0}, "Binary RdOut", ComputeBinaryReadout, nullptr, nullptr, nullptr, kMeasKindsDigitalMarkers, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 8, 0, 0, 0, 0, 0, 0x1, 110, 0x0},  // 164
    {{0, 0, 0, 0}, "Binary RdOut", ComputeBinaryReadout, nullptr, nullptr, nullptr, kMeasKindsDigitalMarkers, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 2, 8, 0, 0, 0, 0, 0, 0x1, 115, 0x0},  // 165
    {{21, 0, 0, 0}, "Min", OnKernel<HistMin>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x0, 310, 0x0},  // 166
    {{21, 0, 0, 0}, "Max", OnKernel<HistMax>, nullptr, nullptr, nullptr, kMeasKindsHistogram, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 0, 0, 0x0, 320, 0x0},  // 167
    {{19, 0, 0, 0}, "pulses", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 825, 0x0},  // 168
    {{19, 0, 0, 0}, "fail pulses", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDatabase, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 12, 6, 0, 0, 0, 0, 0, 0x0, 828, 0x0},  // 169
    {{175, 174, 0, 0}, "Data TIE", nullptr, PrepareTie, nullptr, nullptr, kMeasKindsDataTie, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 1, 0, 2, 1, 0x14280, 3430, 0xB00000},  // 170
    {{27, 0, 0, 0}, "Data TIE", ComputeDataTie, PrepareTie, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 2, 2, 0x14280, 3420, 0x900000},  // 171
    {{193, 0, 0, 0}, "Clock Rec", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 1, 2, 0x8200, 3310, 0x0},  // 172
    {{0, 0, 0, 0}, "StatRange", nullptr, nullptr, nullptr, nullptr, kMeasKindsNone, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 0, 15, 0, 0, 0, 0, 0, 0x0, 0, 0x0},  // 173
    {{193, 0, 0, 0}, "Data TIE", ComputeDataTieClockPart, nullptr, nullptr, nullptr, kMeasKindsDataTie, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 2, 1, 0x14280, 3440, 0xB00000},  // 174
    {{27, 0, 0, 0}, "Data TIE", ComputeDataTieDataPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsDataTie, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 2, 1, 0x14280, 3450, 0xB00000},  // 175
    {{178, 177, 0, 0}, "SerialDecode", nullptr, PrepareSerialClock, nullptr, nullptr, kMeasKindsSerialBus, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 1, 0, 0, 1, 0x280, 3350, 0x0},  // 176
    {{193, 0, 0, 0}, "SerialDecode", Decode8b10bPart, nullptr, nullptr, nullptr, kMeasKindsSerialBus, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 2, 2, 0x280, 3360, 0x0},  // 177
    {{27, 0, 0, 0}, "SerialDecode", Decode8b10bPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsSerialBus, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 2, 2, 0x280, 3370, 0x0},  // 178
    {{181, 180, 0, 0}, "MaskFolding", nullptr, PrepareSerialClock, nullptr, nullptr, kMeasKindsDataTie, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 1, 0, 0, 1, 0x280, 3320, 0x0},  // 179
    {{193, 0, 0, 0}, "MaskFolding", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDataTie, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 2, 2, 0x280, 3330, 0x0},  // 180
    {{0, 0, 0, 0}, "MaskFolding", ComputeMaskTestCount, nullptr, nullptr, nullptr, kMeasKindsDataTie, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 2, 2, 0x280, 3340, 0x0},  // 181
    {{184, 183, 185, 0}, "SerialDecode", nullptr, PrepareSerialThreeSources, nullptr, nullptr, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 4, 0, 0, 2, 0x280, 4000, 0x0},  // 182
    {{27, 0, 0, 0}, "SerialDecode", DecodeSpiPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 6, 0, 2, 2, 0x280, 4010, 0x0},  // 183
    {{27, 0, 0, 0}, "SerialDecode", DecodeSpiPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 5, 0, 2, 2, 0x280, 4020, 0x0},  // 184
    {{27, 0, 0, 0}, "SerialDecode", DecodeSpiPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 7, 0, 2, 2, 0x280, 4030, 0x0},  // 185
    {{188, 187, 0, 0}, "SerialDecode", nullptr, PrepareSerialThreeSources, nullptr, nullptr, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 1, 0, 0, 2, 0x280, 4040, 0x0},  // 186
    {{27, 0, 0, 0}, "SerialDecode", DecodeSpiPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 2, 2, 0x280, 4050, 0x0},  // 187
    {{27, 0, 0, 0}, "SerialDecode", DecodeSpiPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 2, 2, 0x280, 4060, 0x0},  // 188
    {{191, 190, 0, 0}, "SerialDecode", nullptr, PrepareSerialTwoSources, nullptr, nullptr, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 1, 0, 0, 2, 0x280, 4070, 0x0},  // 189
    {{27, 0, 0, 0}, "SerialDecode", DecodeI2cPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 3, 0, 2, 2, 0x280, 4080, 0x0},  // 190
    {{27, 0, 0, 0}, "SerialDecode", DecodeI2cPart, nullptr, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsSerialChain, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 2, 0, 2, 2, 0x280, 4090, 0x0},  // 191
    {{193, 0, 0, 0}, "Deemphasis", ComputeDeemphasis, PrepareEdgeSpecs, nullptr, nullptr, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 7, 15, -2, 0, 0, 2, 2, 0x10280, 3380, 0xB00000},  // 192
    {{27, 0, 0, 0}, "ClockRecDep", ComputeClockRecovery, PrepareClockRecoveryDependent, SetupAlgorithmState, ReleaseAlgorithmState, kMeasKindsTiming, 0, 0, 0, {{0, 0}, {0, 0}, {0, 0}}, 1, 15, 0, 0, 0, 1, 2, 0x8200, 3300, 0x0},  // 193
};
// clang-format on

sMeasDef g_table[kMeasTypeCount];
// Storage behind the kinds pointers of g_table, one slot per type even where two types use the
// same selector. The array has a fixed size and static lifetime, so the addresses handed out stay
// good for the whole run. Replacing it with a container that can move its elements would leave
// those pointers dangling.
sSignalSet g_kindSets[kMeasTypeCount];
// Starts false and is set at the end of a build; nothing here sets it back. GetMeasDef and
// SetMeasUnitRule test it and build on first use, so callers need no explicit start-up call,
// although calling BuildMeasDefTable early is allowed and moves the cost to a chosen moment.
bool g_built = false;

}  // namespace

// The types a measurement trend can plot: the timing measurements that walk every edge or cycle
// and leave one value per edge (rise and fall time, period, frequency, widths and duty cycle,
// the cycle-to-cycle and N-cycle jitter, data rate and unit interval, phase, the advanced
// delta, setup and hold time and the time interval errors). The halves of the two-source types, the
// serial decode, the mask folding and the clock recovery are the engine's own and plot nothing.
constexpr int32_t kTrendTypes[] = {28,  29,  30,  31,  49,  50,  53,  116, 127,
                                   129, 131, 133, 141, 142, 145, 146, 147, 150,
                                   151, 152, 153, 154, 155, 158, 161, 170, 171};

// Expands the constant records into g_table in two passes: first each slot is cleared and filled
// from its record, then the trend flag is added to the listed types. A call always rebuilds,
// whatever g_built says. The slots are overwritten in place, so references from GetMeasDef stay
// valid, but unit rules set with SetMeasUnitRule fall back to the values in the records.
void BuildMeasDefTable() {
  // The loop index is the type number and the row position at once, so a row's place in kRecords
  // is its identity. A row removed or inserted in the middle would renumber the types after it and
  // break the numbers in the prerequisite columns and in kTrendTypes.
  for (int32_t t = 0; t < kMeasTypeCount; ++t) {
    // An empty row {} is zero-initialized, so its name is null and record 0 is taken instead. For
    // t = 93 the test fails and r refers to kRecords[0], which gives slot 93 the name "Undefined",
    // no compute routine and order 0. The same applies to any further empty row, since the test
    // looks at the name and not at the number. Record 0 itself must keep a name, because the
    // string copy below does not accept null.
    const sMeasDefRecord& r = kRecords[t].name != nullptr ? kRecords[t] : kRecords[0];
    // A reference into the table, so the assignments below write the slot directly and no copy
    // back is needed. Slots that borrow record 0 are still separate objects; a later change to
    // slot 93 does not touch slot 0.
    sMeasDef& d = g_table[t];
    // Clearing first matters twice. It puts zeros into the name buffer, which the bounded copy
    // below relies on for its terminator, and it wipes what an earlier build or a unit rule change
    // left behind, including any field of sMeasDef that has no assignment here.
    d = sMeasDef{};
    // The count 4 is the length of prerequisites in the record. Unused slots are copied as 0 along
    // with the rest, so a reader of the run-time table sees the same 0 filling as in the rows.
    for (int32_t i = 0; i < 4; ++i) d.prerequisites[i] = r.prerequisites[i];
    // At most one byte less than the buffer is copied. The last byte therefore keeps the zero from
    // the clearing above, and a name that is too long is cut off but still terminated. A shorter
    // name is padded with zeros by strncpy. The longest names in the rows, such as "Binary RdOut"
    // and "SerialDecode", have 12 characters and need 13 bytes with the terminator.
    std::strncpy(d.name, r.name, sizeof d.name - 1);
    // A null routine is copied as null and not replaced by a target's routine, so whoever calls
    // through the definition has to test it first. Type 30 stays without a compute routine here
    // even though its target 116 has one.
    d.compute = r.compute;
    d.prepare = r.prepare;
    // Both hooks are copied as they stand, null included, and neither is called during the build.
    // Building the table therefore sets up no algorithm state, and building it again releases
    // none.
    d.setup = r.setup;
    d.release = r.release;
    // The selector is resolved once per build and the resulting set is stored in the slot for this
    // type. An empty row arrives here with the selector of record 0, kMeasKindsNone.
    // MeasurementSourceKinds runs while g_built is still false on a first build, so it must not
    // come back through GetMeasDef, which would start a second build inside this one.
    g_kindSets[t] = MeasurementSourceKinds(r.kindSet);
    // The definition points at the set and does not own it. A copied sMeasDef shares the set with
    // the table entry, and a rebuild changes the set under both, because it assigns into the same
    // slot.
    d.kinds = &g_kindSets[t];
    // Anchor and directions belong together and are carried over unchanged. For type 116 the slot
    // receives 1, 1 and 2; for type 34, which works on the whole record, it receives three zeros.
    d.anchor = r.anchor;
    d.anchorDirection = r.anchorDirection;
    d.alternateAnchorDirection = r.alternateAnchorDirection;
    // The count 3 matches the array in the record, and each entry is copied as a pair. The list is
    // not compacted and carries no length, so a reader has to go by the kind of each entry: type
    // 52 ends up with {-1, 1} followed by two {0, 0} entries.
    for (int32_t i = 0; i < 3; ++i) d.furtherEdges[i] = r.furtherEdges[i];
    // The one field this code also changes after the build, through SetMeasUnitRule. The value
    // from the record is thus just a default, and GetMeasDef may later return something else.
    d.unitRule = r.unitRule;
    // The run-time field is a single signed byte, and the explicit cast marks the narrowing as
    // intended. The rows use values from 0 to 15, well inside -128 to 127; a format number above
    // 127 would not survive the cast.
    d.readoutFormat = static_cast<int8_t>(r.readoutFormat);
    // The sign has to be kept, since the rows hold 0 or negative numbers, down to -6 for the
    // cycle-to-cycle duty type 150. Stored in an unsigned byte, that -6 would read back as 250.
    d.digitsAdjust = static_cast<int8_t>(r.digitsAdjust);
    // Copied for each type on its own. Nothing here checks that a parent and its halves agree, so
    // the 1, 2 and 3 of a split type such as 142, 143 and 144 have to be kept consistent by hand
    // in the rows.
    d.sourceMode = r.sourceMode;
    d.markerKind = r.markerKind;
    // A small number from 0 to 4 in the rows, independent of paramMask: type 30 has record 4 with
    // an empty mask, while type 116 has record 4 with mask 0x1. Changing one of the two does not
    // adjust the other.
    d.paramRecord = r.paramRecord;
    // Kept as a number because three values occur. Type 170 has 1 and its alias partner 171 has 2,
    // so converting the field to bool would merge two cases that the rows keep apart.
    d.allEdges = r.allEdges;
    // A plain assignment, which drops whatever the slot held before, the trend flag of an earlier
    // build included. That is why the trend flags are added in a separate pass after this loop.
    d.flags = r.flags;
    // Carried over for users of the table; the build does not sort by it. The slots stay in type
    // order, which lets GetMeasDef find an entry by indexing instead of searching.
    d.order = r.order;
    d.paramMask = r.paramMask;
  }
  // Has to follow the main loop, whose assignment to flags would otherwise wipe the bit again. The
  // OR keeps the bits from the record, so type 28 still has 0x10080 afterwards, and a number
  // listed twice does no harm. The numbers index g_table directly without a range test, so each
  // entry of kTrendTypes must lie between 0 and 193.
  for (int32_t t : kTrendTypes) g_table[t].flags |= kMeasFlagTrend;
  // Set last, after both passes, so a true flag means that the slots, the kind sets and the trend
  // bits are all in place. Setting it earlier would let a lookup made during the build return a
  // slot that is not filled yet.
  g_built = true;
}

// A pure query: unlike GetMeasDef it does not trigger the build, so it can be asked early without
// side effects. Once it has returned true it goes on doing so, because the flag is not cleared
// again.
bool IsMeasDefTableBuilt() { return g_built; }

// Checks the range alone: 0 to 193 pass, -1 and 194 do not. A number that passes need not be a
// usable measurement, since 0 is "Undefined" and the empty rows 93 and 94 pass as well. Callers
// that need a working type have to look at the definition too.
bool IsValidMeasType(int32_t type) { return type >= 0 && type < kMeasTypeCount; }

// Looks up a type and always returns a reference to a real entry, so callers need no null test.
// The reference points into the live table: it remains valid for the whole run and shows later
// changes of the unit rule. A caller that needs the values as they are now should take a copy.
const sMeasDef& GetMeasDef(int32_t type) {
  // Building on first use also covers calls made before any explicit start-up step. Without this
  // line such a call would return a zeroed slot with an empty name and a null kinds pointer, since
  // g_table has static storage.
  if (!g_built) BuildMeasDefTable();
  // Out-of-range numbers fall back to entry 0: both -1 and 200 return "Undefined" with a null
  // compute routine. The result does not show that a fallback took place, so a caller that must
  // tell a bad number from type 0 should ask IsValidMeasType first.
  return g_table[IsValidMeasType(type) ? type : 0];
}

// Overrides the unit rule of one type at run time; the constant record stays as it is and comes
// back with the next BuildMeasDefTable. The new rule is stored without a check of its value.
// Aliases are not followed: a rule set for type 30 leaves its targets 116, 114 and 125 unchanged,
// so each type that should show the new unit needs its own call.
void SetMeasUnitRule(int32_t type, int32_t unitRule) {
  // The build has to come before the write. Otherwise the first later GetMeasDef would find
  // g_built false, build the table and overwrite the new rule with the default from the record.
  if (!g_built) BuildMeasDefTable();
  // A bad number is ignored here and not redirected to entry 0 as in GetMeasDef. With the same
  // fallback, a call for type 200 would change the unit of "Undefined", which is what lookups of
  // bad numbers return.
  if (IsValidMeasType(type)) g_table[type].unitRule = unitRule;
}
