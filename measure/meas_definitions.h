// The measurement definitions: one record per measurement type (0..193) saying which types must be
// computed before it on the same source, which routines compute and set it up, on which operator
// kinds of signal it may run, how many sources it takes, which edges it needs, how its result is
// unitised and in which order a signal's instances are evaluated. The engine is driven by these
// records and tests type numbers only in the few places that name them.
//
// The run-time table is built once by BuildMeasDefTable (InitAnalysis, acquisition thread) and
// only read afterwards, without a lock.
#pragma once
#include <cstdint>

#include "core/signal_set.h"

struct sMeasInstance;
struct sMeasEdgeSettings;

constexpr int32_t kMeasTypeCount = 194;
constexpr int32_t kMeasSourceNone = 55;  // "no source" (also the serial trigger's id)

// Measurement types the engine names.
constexpr int32_t kMeasTypeUndefined = 0;
constexpr int32_t kMeasTypeCompletion = 19;  // "MeasCompl"
constexpr int32_t kMeasTypeEnsemble = 20;    // "MeasEnsCnt"
constexpr int32_t kMeasTypeCensus = 21;      // "MeasHist"
constexpr int32_t kMeasTypeMinMax = 22;      // "MeasMinMax"
constexpr int32_t kMeasTypeThreshold = 24;   // resolves to 25 (percent) or 26 (absolute)
constexpr int32_t kMeasTypeThresholdPercent = 25;
constexpr int32_t kMeasTypeThresholdAbsolute = 26;
constexpr int32_t kMeasTypeRms = 46;
constexpr int32_t kMeasTypeAcRms = 57;
constexpr int32_t kMeasTypeExtinctionRatio = 95;
constexpr int32_t kMeasTypeFindEdges = 115;
constexpr int32_t kMeasTypeLevelCompare = 123;  // "is <"
constexpr int32_t kMeasTypeDataTie = 154;
constexpr int32_t kMeasTypeDataTiePair = 170;
constexpr int32_t kMeasTypeDataTieSingle = 171;
constexpr int32_t kMeasTypeBinaryReadout = 164;
constexpr int32_t kMeasTypeClockRecovery = 193;

// Flags of a definition.
constexpr uint32_t kMeasFlagAlwaysCompute = 0x00001;
constexpr uint32_t kMeasFlagShared = 0x00002;
constexpr uint32_t kMeasFlagAliasByArea = 0x00004;
constexpr uint32_t kMeasFlagFrequencyDomain = 0x00008;
constexpr uint32_t kMeasFlagFrequencyDifference = 0x00010;
constexpr uint32_t kMeasFlagPermanent0 = 0x00020;
constexpr uint32_t kMeasFlagPermanent1 = 0x00040;
constexpr uint32_t kMeasFlagDifference = 0x00080;
constexpr uint32_t kMeasFlagPerDivision = 0x00100;
constexpr uint32_t kMeasFlagEveryEdge = 0x00200;
constexpr uint32_t kMeasFlagAccumulates = 0x00400;
constexpr uint32_t kMeasFlagAliasByJitterMode = 0x00800;
constexpr uint32_t kMeasFlagAliasByClass = 0x01000;
constexpr uint32_t kMeasFlagMainView = 0x02000;
constexpr uint32_t kMeasFlagJitterUnits = 0x04000;
constexpr uint32_t kMeasFlagReSetupOnAdd = 0x08000;
constexpr uint32_t kMeasFlagMarkersFollowEdges = 0x10000;
// The measurement gives one value per edge or cycle, so a measurement trend can plot it.
constexpr uint32_t kMeasFlagTrend = 0x20000;

// Source modes.
constexpr int32_t kMeasSourceOne = 0;
constexpr int32_t kMeasSourcePairParent = 1;
constexpr int32_t kMeasSourcePairFirst = 2;
constexpr int32_t kMeasSourcePairSecond = 3;
constexpr int32_t kMeasSourceChainHead = 4;

// Edge directions and further-edge kinds.
constexpr int32_t kEdgeEither = 1;
constexpr int32_t kEdgeRising = 2;
constexpr int32_t kEdgeFalling = 3;
constexpr int32_t kFurtherEdgeAlternating = 1;

// compute(instance, status out, value out, new-data flags) -> changed word.
using MeasComputeFn = int32_t (*)(sMeasInstance*, int32_t* status, double* value, uint32_t newData);
// prepare(load, source cells ..., type, edge settings of source 1 and 2): fills the two edge
// settings (and possibly the sources) of a measurement slot from the saved defaults of the hook
// (load 1), or keeps them as the new defaults (load 0). The hooks write only the cells of source
// 1 (`source1`), source 2 (`source2`) and a third source (`source3`); the other cells are the
// caller's. Returns 1 when the clock recovery's edge setting was taken (the clock-recovery
// type), else 0.
using MeasPrepareFn = int32_t (*)(int32_t load, int32_t* source1, int32_t* cellA,
                                  int32_t* source2, int32_t* cellB, int32_t* source3,
                                  int32_t* cellC, int32_t* cellD, int32_t* cellE, int32_t type,
                                  sMeasEdgeSettings* edges1, sMeasEdgeSettings* edges2);
using MeasInstanceFn = void (*)(sMeasInstance*);

struct sFurtherEdge {
  int32_t offset = 0;
  int32_t kind = 0;  // 0 none, 1 alternating, 2 rising, 3 falling
};

struct sMeasDef {
  int32_t prerequisites[4] = {0, 0, 0, 0};  // ended by 0; alias targets for the alias types
  char name[16] = {};
  MeasComputeFn compute = nullptr;  // null: the empty routine
  MeasPrepareFn prepare = nullptr;  // null: the empty routine
  MeasInstanceFn setup = nullptr;
  MeasInstanceFn release = nullptr;
  const sSignalSet* kinds = nullptr;  // operator kinds 0..32 the type may run on
  int32_t anchor = 0;
  int32_t anchorDirection = 0;
  int32_t alternateAnchorDirection = 0;
  sFurtherEdge furtherEdges[3];
  int32_t unitRule = 0;
  int8_t readoutFormat = 0;
  int8_t digitsAdjust = 0;
  int32_t sourceMode = 0;
  int32_t markerKind = 0;
  int32_t paramRecord = 0;  // 0 none; 1..4 (3 and 4 also register edges)
  int32_t allEdges = 0;     // 0 never, 1 with the "measure all edges" setting, 2 always
  uint32_t flags = 0;
  int32_t menuBits = 0;
  int32_t availability = 0;
  int32_t order = 0;
  int32_t menuId = 0;
  int32_t markerBits = 0;
  uint32_t paramMask = 0;
};

// The edge direction a type measures at when no caller names one: its anchor's, else either.
inline int32_t OwnEdgeDirection(const sMeasDef& d) {
  return d.anchorDirection > 0 ? d.anchorDirection : kEdgeEither;
}

// The analysis-wide switches the definitions and instances read (settings model writes them).
struct sMeasAnalysisFlags {
  int32_t databaseMode = 0;       // jitter (database) mode on
  int32_t alternateEdgeMode = 0;  // the slot layer's alternate edge mode
  int32_t measureAllEdges = 0;    // "measure all edges"
  int32_t measureFullRecord = 0;  // "measure on the full record"
  int32_t editingPending = 0;     // the slot layer edits a pending measurement
  int32_t oneShotRun = 0;         // a one-shot measurement acquires until the record is complete
};
inline sMeasAnalysisFlags g_MeasAnalysisFlags{};

// Fills the run-time table from the constant records (types 93 and 94 copy record 0).
void BuildMeasDefTable();
// True once BuildMeasDefTable ran and until the table is marked for a rebuild.
bool IsMeasDefTableBuilt();

bool IsValidMeasType(int32_t type);
// The record of a type; a type outside 0..193 reads record 0 ("Undefined", never measured).
const sMeasDef& GetMeasDef(int32_t type);

// The unit rule of a type, as an option hook publishes it (the extinction ratio's and the
// duty-cycle distortion's follow their forms); nothing for a type outside the table.
void SetMeasUnitRule(int32_t type, int32_t unitRule);

bool IsTwoSourceMeasurement(int32_t type);
// Whether the type's definition is marked usable for trends (kMeasFlagTrend).
bool IsTrendMeasurement(int32_t type);
bool IsChainMeasurement(int32_t type);
// The source mode, with type 154 taken as 170 (tieMode 2) or 171.
int32_t GetSourceMode(int32_t type, int32_t tieMode);

// Turns a requested type into the type(s) instantiated on the sources (source -1: not known,
// which skips the source-dependent rules). area: 0 cycle, 1 whole display; dcFlag 0 picks the
// AC rms; tieMode 2 picks the paired Data TIE. Internal callers pass 2, 2, 3.
void ResolveMeasurementType(int32_t type, int32_t source1, int32_t source2, int32_t* type1,
                            int32_t* type2, int32_t area, int32_t dcFlag, int32_t tieMode);
int32_t ResolveAliasByClass(int32_t type, int32_t source);
int32_t ResolveAliasByArea(int32_t type, int32_t area);
int32_t ResolveAliasByJitterMode(int32_t type);
int32_t MapRmsType(int32_t type, int32_t dcFlag);
int32_t MapThresholdType(int32_t type, int32_t source);

void ApplyEdgeNumberFloor(int32_t type, int32_t* edgeNumber);
// Further edge `index` (0..2) of the type, an alternating entry made concrete for a rising or
// falling anchor.
void GetFurtherEdge(int32_t type, int32_t index, int32_t anchorDirection, int32_t* edgeOffset,
                    int32_t* edgeKind);
// The switched-on signals the type may be measured on.
void GetTypeAllowedSources(int32_t type, sSignalSet* out);
// The types a measurement of `type` is computed from (its prerequisites, theirs and so on; every
// alias target counts), each once, into `out` ended by 0; at most capacity - 1 of them. A type
// outside 0..193 gives the empty list.
void GetMeasurementBaseTypes(int32_t type, int32_t* out, int32_t capacity);
