/*
 * Answers, by kind number, which sources and operand modes an operator takes and which routines
 * compute, validate and release it. Small constexpr helpers build the member sets first, because
 * the table rows store the addresses of these sets and several rows share one. A row's position is
 * its kind number, so rows must stay in the order of the kind constants. The query functions reach
 * a row through OperatorKind and turn its null for an unknown kind into false or an empty keyword.
 * A static initialiser then copies the rows' flags into a separate array for the signal model.
 */
#include "math/operator_kinds.h"

#include <initializer_list>

#include "math/function_routines.h"
#include "signals/operator_kinds.h"

namespace {

constexpr int32_t kKindSetSize = kOperatorKindCount;
constexpr int32_t kModeSetSize = kOperandModeCount;

// Built at compile time, so the sets are ready before any initialiser runs. An empty list still
// yields a real set, one that contains nothing.
constexpr sSignalSet Kinds(std::initializer_list<int32_t> members) {
  sSignalSet s(kKindSetSize);
  for (int32_t m : members) s.Add(m);
  return s;
}
// Takes the base set by value, so the named constant it starts from stays unchanged. Additions
// come before removals, so a member in both lists ends up outside the set.
constexpr sSignalSet With(sSignalSet s, std::initializer_list<int32_t> add,
                          std::initializer_list<int32_t> remove = {}) {
  for (int32_t m : add) s.Add(m);
  for (int32_t m : remove) s.Remove(m);
  return s;
}
constexpr sSignalSet Modes(std::initializer_list<int32_t> members) {
  sSignalSet s(kModeSetSize);
  for (int32_t m : members) s.Add(m);
  return s;
}

// Rows without sources point here and not to null, because KindAcceptsSource dereferences the
// pointer untested.
constexpr sSignalSet kNone = Kinds({});
// The common base of most sets below. It leaves out the digital, bus, database and histogram kinds
// (2-7), versus (14), digital markers (24) and clock recovery (26); sets that want 14 or 26 add
// them back.
constexpr sSignalSet kArithmetic = Kinds(
    {0, 1, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 27, 28, 29, 30, 31, 32});
constexpr sSignalSet kWide = With(kArithmetic, {14, 26});
// The base set without 0, 1, 17, 18 and 20: plain channel data, peak detect, min, max and the
// average function.
constexpr sSignalSet kAveragingAcq =
    Kinds({8, 9, 10, 11, 12, 13, 15, 16, 19, 21, 22, 23, 25, 27, 28, 29, 30, 31, 32});
constexpr sSignalSet kDigitalSet = Kinds({2});
constexpr sSignalSet kDatabaseSet = Kinds({4});
constexpr sSignalSet kVersusSet = With(kArithmetic, {}, {1});
// Shared by integrate and differentiate: clock recovery is accepted, peak detect and measurement
// trends are not.
constexpr sSignalSet kIntegrateSet = With(kArithmetic, {26}, {1, 22});
// Min and max share this set, so neither accepts its own output or the other's; peak detect data
// stays allowed.
constexpr sSignalSet kMinMaxSet = With(kArithmetic, {26}, {17, 18});
// Removing both 19 and 21 keeps either FFT kind from taking a spectrum as its source.
constexpr sSignalSet kFftSet = With(kArithmetic, {26}, {1, 19, 21});
constexpr sSignalSet kAverageSet = With(kArithmetic, {26}, {1, 20});
constexpr sSignalSet kSmoothingSet = With(kArithmetic, {}, {1, 23});
// Kinds 27 and 28 are members, so a filter may follow another filter, while spectra, measurement
// trends, smoothing and peak detect are refused.
constexpr sSignalSet kFilterSet =
    Kinds({0, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 20, 25, 27, 28, 29, 30, 31, 32});
// Starts from the full range and takes out the database, the histograms and the markers' own kind,
// which leaves digital (2) and bus (3) as sources.
constexpr sSignalSet kMarkersSet = With(sSignalSet(kKindSetSize, 0, 32), {}, {4, 5, 6, 7, 24});

constexpr sSignalSet kNoModes = Modes({});
constexpr sSignalSet kMode4 = Modes({4});
constexpr sSignalSet kMode6 = Modes({6});
constexpr sSignalSet kMode7 = Modes({7});
constexpr sSignalSet kMode0 = Modes({0});
constexpr sSignalSet kModes45 = Modes({4, 5});
// Two operands in every mix of signal and constant. Common mode uses kMode0 instead, since its row
// has a routine for two signals only.
constexpr sSignalSet kModes0123 = Modes({0, 1, 2, 3});

// Both macros serve the table alone and are undefined after it, as a one-letter macro would
// replace that token in later code. R takes exactly eight arguments in mode order, so a row that
// misses a slot fails to compile, where a shorter plain initialiser would leave null pointers.
// RecoverClock, for example, is the fifth argument and so serves mode 4.
#define E EmptyDerivedRoutine
// Routines by mode, with the empty routine where a mode holds none.
#define R(m0, m1, m2, m3, m4, m5, m6, m7) \
  { m0, m1, m2, m3, m4, m5, m6, m7 }

}  // namespace

// The result must be non-zero, because 0 from a validate slot refuses the evaluation. Row 0 allows
// mode 4 and holds this routine there, so a lookup by mode still finds a callable function.
int32_t EmptyDerivedRoutine(sDerivedDef&) { return 1; }

// clang-format off
const sOperatorKind g_OperatorKinds[kOperatorKindCount] = {
  {"average", "avg", "AVERage", 0, 0x01, R(E, E, E, E, E, E, E, E), &kAveragingAcq, &kMode4, 0, 0x01, E, E},
  {"peak detect", "peak d", "PDETect", 0, 0x00, R(E, E, E, E, E, E, E, E), &kNone, &kNoModes, 0, 0x01, E, E},
  {"digital", "dig", "DGTal", 0, 0x00, R(E, E, E, E, E, E, E, E), &kNone, &kNoModes, 0, 0x01, E, E},
  {"digital bus", "bus", "DBUS", 0, 0x80, R(E, E, E, E, E, E, BuildBusFromChannels, E), &kDigitalSet, &kMode6, 0, 0x01, E, E},
  {"database", "db", "CGRade", 0, 0x00, R(E, E, E, E, E, E, AccumulateDatabase, E), &kWide, &kMode6, 0, 0x01, E, E},
  {"vert hist", "vhist", "VHIStogram", 0, 0x00, R(E, E, E, E, AccumulateVertHistogram, E, E, E), &kDatabaseSet, &kMode4, 0, 0x01, E, E},
  {"horz hist", "hhist", "HHIStogram", 0, 0x00, R(E, E, E, E, AccumulateHorzHistogram, E, E, E), &kDatabaseSet, &kMode4, 0, 0x01, E, E},
  {"meas hist", "mhist", "MHIStogram", 0, 0x00, R(E, E, E, E, E, E, E, AccumulateMeasHistogram), &kNone, &kMode7, 1, 0x10, E, E},
  {"magnify", "mag", "MAGNify", 0, 0x82, R(E, E, E, E, MagnifySource, ConstantWaveform, E, E), &kWide, &kModes45, 0, 0x01, ReserveDerivedBuffers, ReleaseMagnifyBuffers},
  {"invert", "invert", "INVert", 0, 0x80, R(E, E, E, E, InvertByMultiply, InvertByMultiply, E, E), &kArithmetic, &kModes45, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"add", "+", "ADD", 0, 0x80, R(AddSubSources, AddSubConstant, AddSubConstant, AddSubConstants, E, E, E, E), &kArithmetic, &kModes0123, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"subtract", "-", "SUBTract", 0, 0x80, R(AddSubSources, AddSubConstant, SubtractFromConstant, AddSubConstants, E, E, E, E), &kArithmetic, &kModes0123, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"multiply", "*", "MULTiply", 0, 0x80, R(MulDivSources, MulDivConstant, MulDivConstant, MulDivConstants, E, E, E, E), &kArithmetic, &kModes0123, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"divide", "/", "DIVide", 0, 0x80, R(MulDivSources, MulDivConstant, DivideConstantBySource, MulDivConstants, E, E, E, E), &kArithmetic, &kModes0123, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"versus", "vs", "VERSus", 0, 0x42, R(VersusSources, VersusSourceConstant, VersusConstantSource, VersusConstants, E, E, E, E), &kVersusSet, &kModes0123, 0, 0x01, ReserveVersusBuffers, ReleaseVersusBuffers},
  {"integrate", "intg", "INTegrate", 0, 0x10, R(E, E, E, E, IntegrateSource, IntegrateConstant, E, E), &kIntegrateSet, &kModes45, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"differentiate", "diff", "DIFF", 0, 0x90, R(E, E, E, E, DifferentiateSource, DifferentiateConstant, E, E), &kIntegrateSet, &kModes45, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"min", "min", "MINimum", 0, 0x00, R(E, E, E, E, MinMaxSource, MinMaxConstant, E, E), &kMinMaxSet, &kModes45, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"max", "max", "MAXimum", 0, 0x00, R(E, E, E, E, MinMaxSource, MinMaxConstant, E, E), &kMinMaxSet, &kModes45, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"FFT magnitude", "FFTM", "FFTMagnitude", 0, 0x26, R(E, E, E, E, FftMagnitudeSource, FftConstant, E, E), &kFftSet, &kModes45, 0, 0x01, ReserveFftBuffers, ReleaseFftBuffers},
  {"average", "avg", "AVERage", 0, 0x03, R(E, E, E, E, AverageSource, ConstantWaveform, E, E), &kAverageSet, &kModes45, 0, 0x01, ReserveAverageBuffers, ReleaseAverageBuffers},
  {"FFT phase", "FFTP", "FFTPhase", 0, 0x26, R(E, E, E, E, FftPhaseSource, E, E, E), &kFftSet, &kMode4, 0, 0x01, ReserveFftBuffers, ReleaseFftBuffers},
  {"measurement", "meas", "MEASurement", 0, 0x00, R(E, E, E, E, E, E, E, MeasurementTrend), &kNone, &kMode7, 1, 0x00, ReserveMeasurementBuffers, ReleaseDerivedBuffers},
  {"smoothing", "smooth", "SMOth", 0, 0x82, R(E, E, E, E, SmoothSource, ConstantWaveform, E, E), &kSmoothingSet, &kModes45, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"digital markers", "DigY", "DigitalMarkers", 0, 0x80, R(E, E, E, E, E, E, BuildDigitalMarkers, E), &kMarkersSet, &kMode6, 0, 0x00, E, E},
  {"common mode", "c mode", "COMMonmode", 0, 0x80, R(AddSubSources, E, E, E, E, E, E, E), &kArithmetic, &kMode0, 0, 0x01, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"clock recovery", "clkrec", "CLOck", 0, 0x00, R(E, E, E, E, RecoverClock, E, E, E), &kArithmetic, &kMode4, 1, 0x00, ReserveClockRecoveryBuffers, ReleaseClockRecoveryBuffers},
  {"low pass filter", "low", "LOWPass", 0, 0x00, R(E, E, E, E, LowPassFilterSource, ConstantWaveform, E, E), &kFilterSet, &kMode4, 0, 0x01, ReserveDerivedBuffers, ReleaseFilterBuffers},
  {"high pass filter", "high", "HIGHpass", 0, 0x00, R(E, E, E, E, HighPassFilterSource, ConstantWaveform, E, E), &kFilterSet, &kMode4, 0, 0x01, ReserveDerivedBuffers, ReleaseFilterBuffers},
  {"absolute value", "abs", "ABSolute", 0, 0x80, R(E, E, E, E, AbsoluteValueSource, ConstantWaveform, E, E), &kArithmetic, &kModes45, 0, 0x00, ReserveDerivedBuffers, ReleaseDerivedBuffers},
  {"PathA", "PathA", "PATHA", 0, 0x02, R(E, E, E, E, PathTransform, E, E, E), &kWide, &kMode4, 0, 0x41, ReserveDerivedBuffers, ReleaseMagnifyBuffers},
  {"PathB", "PathB", "PATHB", 0, 0x02, R(E, E, E, E, PathTransform, E, E, E), &kWide, &kMode4, 0, 0x41, ReserveDerivedBuffers, ReleaseMagnifyBuffers},
  {"Slice", "Slice", "SLICE", 0, 0x02, R(E, E, E, E, SliceTransform, E, E, E), &kWide, &kMode4, 0, 0x41, ReserveDerivedBuffers, ReleaseMagnifyBuffers},
};
// clang-format on
#undef E
#undef R

// Kinds -1 and 33 both give null. The pointer refers to the constant table itself, so callers
// neither free it nor write through it.
const sOperatorKind* OperatorKind(int32_t kind) {
  return kind >= 0 && kind < kOperatorKindCount ? &g_OperatorKinds[kind] : nullptr;
}

const char* OperatorKeyword(int32_t kind) {
  const sOperatorKind* k = OperatorKind(kind);
  return k ? k->keyword : "";
}

// The data kind is range-checked before it reaches the set. Example: kind 19 with data kind 26 is
// true, as kFftSet adds 26, but with 21 it is false.
bool KindAcceptsSource(int32_t kind, int32_t dataKind) {
  const sOperatorKind* k = OperatorKind(kind);
  return k && dataKind >= 0 && dataKind < kOperatorKindCount && k->sourceKinds->Contains(dataKind);
}

// The mode set decides, not the routine slot: low pass holds ConstantWaveform in slot 5, yet its
// set is kMode4, so mode 5 is refused.
bool KindAllowsMode(int32_t kind, int32_t mode) {
  const sOperatorKind* k = OperatorKind(kind);
  return k && mode >= 0 && mode < kOperandModeCount && k->modes->Contains(mode);
}

// True when at least one bit of the argument is set, so a combined mask does not test for all its
// bits. Versus has 0x42: 0x40 and 0x02 each give true, 0x80 gives false.
bool KindHasFlag(int32_t kind, uint32_t flag) {
  const sOperatorKind* k = OperatorKind(kind);
  return k && (k->flags & flag) != 0;
}

// Repeating the call writes the same values again. The initialiser below runs it during this
// file's dynamic initialisation, so initialisers in other files may run earlier and must not count
// on the flags.
void PublishOperatorKindFlags() {
  // Ties the table's count to the signal model's, so a kind added to only one of them stops the
  // build.
  static_assert(kOperatorKindCount == kMathOperatorKindCount);
  for (int32_t k = 0; k < kOperatorKindCount; ++k)
    g_OperatorKindFlags[k] = g_OperatorKinds[k].flags;
}

namespace {
// The signal model sees the kinds' flags from before the program's main code on.
const bool g_flagsPublished = (PublishOperatorKindFlags(), true);
}  // namespace
