// Derived-signal definitions: which operator kind computes a derived signal, in which operand
// mode, from which sources and constants, with its scale requests, run limits and per-source
// bookkeeping. Definitions live in one list in id order (at most 14 at a time, ids 0-14); every
// source signal keeps a dependents row of the definitions its new data must re-evaluate.
//
// Ids: 0-3 internal functions (signals 44-47), 4-7 Function 1-4 (48-51), 8 histogram (52),
// 9 database (53), 10 digital markers (54), 11-14 buses 1-4 (36-39).
//
// Definitions change only on the settings threads inside the pause-commit bracket, and are read
// and changed by the analyzer thread during evaluation, which never overlaps a change: no lock.
#pragma once
#include <cstdint>

#include "core/signal_set.h"
#include "math/function_params.h"

constexpr int32_t kDerivedIdCount = 15;
constexpr int32_t kDerivedListCapacity = 14;
constexpr int32_t kDependentsRowCapacity = 14;
constexpr int32_t kNoSource = 55;  // placeholder of the source lists
constexpr int32_t kSourceSlots = 56;
constexpr int32_t kFirstFunctionDefinition = 4;  // Function 1

// Run limits, in the order of their counters.
struct sRunLimits {
  int32_t waveforms = 0;       // flag 0x02
  int32_t secondFailures = 0;  // flag 0x10
  int32_t failures = 0;        // flag 0x08
  int32_t samples = 0;         // flag 0x04
  int32_t hits = 0;            // flag 0x40
  int32_t seconds = 0;         // flag 0x20, compared unsigned
};
constexpr uint32_t kRunLimitWaveforms = 0x02;
constexpr uint32_t kRunLimitSamples = 0x04;
constexpr uint32_t kRunLimitFailures = 0x08;
constexpr uint32_t kRunLimitSecondFailures = 0x10;
constexpr uint32_t kRunLimitTime = 0x20;
constexpr uint32_t kRunLimitHits = 0x40;
constexpr uint32_t kRunLimitAccumulateOnly = 0x80;

// Scale flags.
constexpr uint32_t kScaleHorizontalRequest = 0x1;
constexpr uint32_t kScaleVerticalRequest = 0x2;
constexpr uint32_t kScaleHorizontalAuto = 0x4;
constexpr uint32_t kScaleVerticalAuto = 0x8;

// Arrival states of a source.
constexpr int32_t kNotArrived = 0;
constexpr int32_t kArrived = 1;
constexpr int32_t kAlwaysArrived = 2;

struct sDerivedDef;
using tSampleTransform = void (*)(int32_t source, const int16_t* in, int16_t* out, int32_t count,
                                  const sArithParams& params);

struct sDerivedDef {
  int32_t id = 0;
  int32_t operatorKind = 0;
  int32_t operandMode = 0;
  int32_t isNew = 0;
  uint32_t scaleFlags = 0;
  int32_t newDataOnly = 0;
  uint32_t accumulate = 0;
  int32_t restartTime = 0;
  uint32_t runLimitFlags = 0;
  int32_t sourceCount = 0;
  int32_t changed[kSourceSlots] = {};
  uint32_t horizontalChange[kSourceSlots] = {};
  uint32_t verticalChange[kSourceSlots] = {};
  int32_t arrival[kSourceSlots] = {};
  int32_t sources[kSourceSlots] = {};
  int32_t isStatic[kSourceSlots] = {};
  int32_t removeMark[kSourceSlots] = {};
  int32_t newData[kSourceSlots] = {};
  int32_t hadData[kSourceSlots] = {};
  sSignalSet extraSources;
  double constant1 = 0.0;
  double constant2 = 0.0;
  int32_t measurementSlot = -1;
  int32_t updateInterval = 0;
  sArithParams arith;
  sRunLimits runLimits;
  int32_t runCounters[6] = {};
  tSampleTransform transform = nullptr;
  // Run by magnify after its copy (the path and slice kinds thin the record with it); cleared
  // whenever an arithmetic kind recomputes the vertical scale.
  int32_t (*postProcessHook)(sDerivedDef&) = nullptr;
  // The filter kinds' kernel length (0: no filtering) and the low pass's decimation.
  int32_t filterLength = 0;
  float decimation = 1.0f;
  // The average holds one reference of its ensemble-count measurement.
  int32_t ensembleCounted = 0;
  // Flags a remote program keeps on the definition (valid, its sources changed, its data
  // changed); the evaluation does not read them.
  int32_t remoteValid = 0;
  int32_t remoteSourceChanged = 0;
  int32_t remoteDataChanged = 0;
};

// What DefineDerived takes besides the id, kind and mode.
struct sDerivedRequest {
  uint32_t scaleFlags = 0;
  uint32_t runLimitFlags = 0;
  int32_t newDataOnly = 0;
  const int32_t* staticFlags = nullptr;  // two, or one per source in mode 6 (null: all 0)
  sSignalSet extraSources;
  const int32_t* sources = nullptr;
  int32_t sourceCount = 0;
  int32_t updateInterval = 0;
  double constant1 = 0.0;
  double constant2 = 0.0;
  float horizontalSpan = 0.0f;
  double horizontalCentre = 0.0;
  float verticalRange = 0.0f;
  float verticalCentre = 0.0f;
  sRunLimits runLimits;
  int32_t measurementSlot = -1;
};

// Makes or replaces definition `id`. Non-zero when it is in place; 0 after user message 13 (list
// or a row full), and 0 with nothing changed for an id outside 0-14, a kind outside 8-32, a mode
// the kind does not allow or a source outside 0-54. Modes 3 and 5 return the result of their
// one evaluation.
int32_t DefineDerived(int32_t id, int32_t kind, int32_t mode, const sDerivedRequest& request);
void AddDerivedSource(int32_t id, int32_t signal);
void RemoveDerivedDefinition(int32_t id);
// Takes definition `id` out of the dependents row of `signal`; false when it was not there.
bool UnlinkDerivedSource(int32_t id, int32_t signal);
bool IsDerivedDefined(int32_t id);
// The definition or null (read access for the evaluation and the tests).
sDerivedDef* FindDerived(int32_t id);
sDerivedDef* TouchDerivedDefinition(int32_t id);
void SetDerivedScaleFlags(int32_t id, uint32_t flags);
void AddDerivedScaleFlags(int32_t id, uint32_t flags);
void ClearDerivedScaleFlags(int32_t id, uint32_t flags);
void MarkDerivedSourceForRemoval(int32_t id, int32_t signal);
void SetDerivedUpdateInterval(int32_t id, int32_t seconds);
void SetDerivedRunLimits(int32_t id, uint32_t flags, const sRunLimits& limits);
void MergeRunLimits(uint32_t flagsA, uint32_t flagsB, uint32_t* outFlags, const sRunLimits& a,
                    const sRunLimits& b, sRunLimits* out);
bool HasMagnifyDependent(int32_t signal);
// A function's FFT window and vertical scale selections, kept in its signal's analysis record
// (function numbers 0-7; others are ignored).
void SetDerivedFftWindow(int32_t function, int32_t value);
void SetDerivedFftScale(int32_t function, int32_t value);
// 55 for N-source kinds, 2 for kinds with a two-operand mode, 1 without the measurement-slot
// mode; measurement kinds: 0 for slot -1, else 1 (two-source measurements are the engine's).
int32_t GetOperatorSourceCount(int32_t kind, int32_t slot);

// The measurement-slot definitions of slot `from` follow its instances to slot `to` (the
// measurement moved between slots; the instance references they hold moved with the instances).
// Slots outside 0-4 change nothing.
void MoveDerivedMeasurementSlot(int32_t from, int32_t to);

// The dependents row of a source: the definition ids in ascending order (count returned).
int32_t DependentsOf(int32_t signal, int32_t* ids, int32_t capacity);
// The definitions in id order (null at the end).
sDerivedDef* DerivedAt(int32_t position);
// Removes every definition and row entry (start-up of the analysis tables; the tests).
void ResetDerivedDefinitions();

// The derived signal of a definition id (-1 outside 0-14).
int32_t DerivedSignalId(int32_t id);
