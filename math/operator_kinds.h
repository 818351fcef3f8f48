// The operator kinds: one constant table of 33 records that says, for every kind of data a signal
// can hold and every operator a derived signal can be computed by, its names, the operand modes
// it allows with the routine of each, the source data kinds it accepts, when it is evaluated,
// where it is offered, and how its derived signal is prepared and released.
//
// Kind numbers serve both as the operator of a derived definition and as the data kind of any
// signal (0 normal or averaged channel, 1 peak detect, 2 digital, 3 bus, 4 database, 5-7
// histograms; a derived signal carries the kind of its operator).
#pragma once
#include <cstdint>

#include "core/signal_set.h"
#include "signals/constant_sets.h"  // kOperatorKindCount

struct sDerivedDef;

constexpr int32_t kOperandModeCount = 8;

// Operand modes.
constexpr int32_t kModeSignalSignal = 0;
constexpr int32_t kModeSignalConstant = 1;
constexpr int32_t kModeConstantSignal = 2;
constexpr int32_t kModeConstantConstant = 3;
constexpr int32_t kModeOneSignal = 4;
constexpr int32_t kModeOneConstant = 5;
constexpr int32_t kModeNSignals = 6;
constexpr int32_t kModeMeasurementSlot = 7;

// Kinds named in code.
constexpr int32_t kKindAverageData = 0;
constexpr int32_t kKindPeakDetect = 1;
constexpr int32_t kKindDigital = 2;
constexpr int32_t kKindBus = 3;
constexpr int32_t kKindDatabase = 4;
constexpr int32_t kKindVertHist = 5;
constexpr int32_t kKindHorzHist = 6;
constexpr int32_t kKindMeasHist = 7;
constexpr int32_t kKindMagnify = 8;
constexpr int32_t kKindInvert = 9;
constexpr int32_t kKindAdd = 10;
constexpr int32_t kKindSubtract = 11;
constexpr int32_t kKindMultiply = 12;
constexpr int32_t kKindDivide = 13;
constexpr int32_t kKindVersus = 14;
constexpr int32_t kKindIntegrate = 15;
constexpr int32_t kKindDifferentiate = 16;
constexpr int32_t kKindMin = 17;
constexpr int32_t kKindMax = 18;
constexpr int32_t kKindFftMagnitude = 19;
constexpr int32_t kKindAverage = 20;
constexpr int32_t kKindFftPhase = 21;
constexpr int32_t kKindMeasurement = 22;
constexpr int32_t kKindSmoothing = 23;
constexpr int32_t kKindDigitalMarkers = 24;
constexpr int32_t kKindCommonMode = 25;
constexpr int32_t kKindClockRecovery = 26;
constexpr int32_t kKindLowPass = 27;
constexpr int32_t kKindHighPass = 28;
constexpr int32_t kKindAbsolute = 29;
constexpr int32_t kKindPathA = 30;
constexpr int32_t kKindPathB = 31;
constexpr int32_t kKindSlice = 32;

// Kind flags.
constexpr uint32_t kKindFlagAveraging = 0x01;        // refuses memory-only sources
constexpr uint32_t kKindFlagOwnHorizontal = 0x02;    // keeps its own horizontal scale and position
constexpr uint32_t kKindFlagFrequencyAxis = 0x04;    // zoom acts on the function's own axis
constexpr uint32_t kKindFlagManualScale = 0x08;      // a user function of this kind scales manually
constexpr uint32_t kKindFlagRunningSumRange = 0x10;  // automatic range from a running sum
constexpr uint32_t kKindFlagSpectral = 0x20;         // kept in the table; read by nobody
constexpr uint32_t kKindFlagVersus = 0x40;           // X against Y, no time axis
constexpr uint32_t kKindFlagPointByPoint = 0x80;     // each output point from the same position

// Availability mask bits.
constexpr uint32_t kAvailAllModels = 0x01;
constexpr uint32_t kAvailAlways = 0x10;
constexpr uint32_t kAvailInternalOnly = 0x40;

// Every routine of the table takes the definition; an operator routine returns non-zero when it
// rescaled its output, a validate routine 0 to refuse the evaluation, a release routine 1.
using tDerivedRoutine = int32_t (*)(sDerivedDef&);

struct sOperatorKind {
  char name[17];
  char label[7];
  char keyword[16];
  uint32_t reserved;
  uint32_t flags;
  tDerivedRoutine routines[kOperandModeCount];
  const sSignalSet* sourceKinds;  // highest member 32
  const sSignalSet* modes;        // highest member 7
  uint32_t preferredWindow;
  uint32_t availability;
  tDerivedRoutine validate;
  tDerivedRoutine release;
};

// The table, indexed by kind; constant.
extern const sOperatorKind g_OperatorKinds[kOperatorKindCount];

// The record of a kind; null outside 0-32.
const sOperatorKind* OperatorKind(int32_t kind);
// The remote keyword of a kind ("" outside 0-32).
const char* OperatorKeyword(int32_t kind);
// Whether kind `kind` accepts a source holding data kind `dataKind` (false for either outside
// 0-32).
bool KindAcceptsSource(int32_t kind, int32_t dataKind);
// Whether kind `kind` allows operand mode `mode` (false outside the ranges).
bool KindAllowsMode(int32_t kind, int32_t mode);
bool KindHasFlag(int32_t kind, uint32_t flag);

// The routine that does nothing: accepts as validate, never runs as operator (its mode is not
// allowed), has nothing to release.
int32_t EmptyDerivedRoutine(sDerivedDef& d);

// Copies the kinds' flags into the signal model's flag table (start-up; also done before main).
void PublishOperatorKindFlags();
