// The measurement kernel dispatch table. Routines that walk a signal's samples exist once per
// sample format (8-, 16- and 32-bit codes) or once per signal kind; they sit side by side in one
// table of 148 routine slots, and a caller reaches the variant for its source by adding an index
// (format, kind, both, a pair of formats, or a top-base method) to the base slot of its block.
//
// A slot without a variant is empty: a call through it does nothing, so the caller's outputs keep
// the values it preset. No 8-bit variant exists anywhere.
//
// The table is filled once from its constant image by InstallIterFactoryTable (analysis start-up,
// before the first measurement) and only read afterwards, from any thread. The routines of a
// block share one argument list, which the block's caller and routines agree on; a slot holds the
// routine as a generic pointer and IterSlot hands it back as the block's type.
#pragma once
#include <cstdint>

constexpr int32_t kIterFactorySlotCount = 148;

// Base slots of the blocks (index rule in brackets).
constexpr int32_t kSlotMinMaxCensus = 0;            // [format] "MeasMinMax"
constexpr int32_t kSlotCompletion = 3;              // [kind, collapsed] "MeasCompl"
constexpr int32_t kSlotRunCensus = 12;              // [format]
constexpr int32_t kSlotGapCensus = 15;              // [format]
constexpr int32_t kSlotVersusGapCensus = 18;        // [format pair: signal, its x-source]
constexpr int32_t kSlotCensusFill = 27;             // [format] raw extremes and min/max code census
constexpr int32_t kSlotPointSearchThree = 30;       // [format]
constexpr int32_t kSlotPointSearchRange = 33;       // [format]
constexpr int32_t kSlotCodeCensus = 36;             // [format] "MeasHist"
constexpr int32_t kSlotEnsembleCount = 39;          // [format] "MeasEnsCnt"
constexpr int32_t kSlotTMax = 42;                   // [format]
constexpr int32_t kSlotTMin = 45;                   // [format]
constexpr int32_t kSlotDCVrms = 48;                 // [format]
constexpr int32_t kSlotDCVrmsCycle = 51;            // [format]
constexpr int32_t kSlotVAvg = 54;                   // [format]
constexpr int32_t kSlotVAvgCycle = 57;              // [format]
constexpr int32_t kSlotACVrms = 60;                 // [format] "AC V rms" and "ACVrms"
constexpr int32_t kSlotACVrmsCycle = 63;            // [format]
constexpr int32_t kSlotRawMin = 66;                 // [format] SignalRawMin, "V min"
constexpr int32_t kSlotRawMax = 69;                 // [format] SignalRawMax, "V max"
constexpr int32_t kSlotMarkerHook = 72;             // [format and kind, collapsed]
constexpr int32_t kSlotTopBase = 99;                // [method 0..3] "MeasTopBas"
constexpr int32_t kSlotVersusTwoSignals = 103;      // [format pair]
constexpr int32_t kSlotVersusSignalConstant = 112;  // [format]
constexpr int32_t kSlotVersusConstantSignal = 115;  // [format]
constexpr int32_t kSlotIntegrate = 118;             // [format]
constexpr int32_t kSlotDifferentiate = 121;         // [format]
constexpr int32_t kSlotMinMaxFunction = 124;        // [format]
constexpr int32_t kSlotAbsolute = 127;              // [format]
constexpr int32_t kSlotConstantArithmetic = 130;    // [format]
constexpr int32_t kSlotTwoSignalArithmetic = 133;   // [format pair]
constexpr int32_t kSlotArea = 142;                  // [format]
constexpr int32_t kSlotAreaCycle = 145;             // [format]

// Sample format codes of the index rules: the size class of the signal's data format.
constexpr int32_t kSampleFormat8 = 0;
constexpr int32_t kSampleFormat16 = 1;
constexpr int32_t kSampleFormat32 = 2;
constexpr int32_t kSampleFormatCount = 3;
constexpr int32_t kSignalKindCount = 9;
constexpr int32_t kTopBaseMethodCount = 4;

// The index rules. Each gives -1 (no slot) for a format, kind or method outside its range, so that
// a bad code never reaches a neighbouring block.
constexpr int32_t FormatSlot(int32_t base, int32_t format) {
  return format >= 0 && format < kSampleFormatCount ? base + format : -1;
}
constexpr int32_t KindSlot(int32_t base, int32_t kind) {
  return kind >= 0 && kind < kSignalKindCount ? base + kind : -1;
}
constexpr int32_t FormatKindSlot(int32_t base, int32_t format, int32_t kind) {
  return format >= 0 && format < kSampleFormatCount && kind >= 0 && kind < kSignalKindCount
             ? base + kSignalKindCount * format + kind
             : -1;
}
constexpr int32_t FormatPairSlot(int32_t base, int32_t first, int32_t second) {
  return first >= 0 && first < kSampleFormatCount && second >= 0 && second < kSampleFormatCount
             ? base + kSampleFormatCount * first + second
             : -1;
}
constexpr int32_t MethodSlot(int32_t base, int32_t method) {
  return method >= 0 && method < kTopBaseMethodCount ? base + method : -1;
}
// The completion block sees kinds 0 (ordinary records), 4 (versus) and 7 (histograms, databases).
constexpr int32_t CompletionKind(int32_t kind) {
  return kind == 4 ? 4 : (kind == 5 || kind == 6 || kind == 7) ? 7 : 0;
}
// The marker hook sees kinds 0, 4, 5 (histograms) and 7 (database).
constexpr int32_t MarkerHookKind(int32_t kind) {
  return kind == 4 ? 4 : (kind == 5 || kind == 6) ? 5 : kind == 7 ? 7 : 0;
}

// A routine of some block; null for an empty slot.
using tIterRoutine = void (*)();

// The table. Written by InstallIterFactoryTable only.
extern tIterRoutine IterFactoryTable[kIterFactorySlotCount];

// Copies the constant image into the table, with the supplied routines over it.
void InstallIterFactoryTable();
// A routine another subsystem supplies for a slot of the table (the application installs them at
// start-up; null takes the image's entry back). It stays over the image at every install.
void SupplyIterFactoryRoutine(int32_t slot, tIterRoutine routine);

// The math functions' builders: the one-source builder at 131 and the two-source builder at 137
// (16-bit codes).
constexpr int32_t kSlotOneSourceBuilder = kSlotConstantArithmetic + kSampleFormat16;
constexpr int32_t kSlotTwoSourceBuilder =
    kSlotTwoSignalArithmetic + kSampleFormatCount * kSampleFormat16 + kSampleFormat16;

// The routine in `slot` as the block's type `Fn`; null for an empty slot or a slot outside the
// table (the caller then keeps its preset outputs).
template <class Fn>
Fn IterSlot(int32_t slot) {
  if (slot < 0 || slot >= kIterFactorySlotCount) return nullptr;
  return reinterpret_cast<Fn>(IterFactoryTable[slot]);
}

// A routine stored as a slot entry.
template <class Fn>
tIterRoutine AsIterRoutine(Fn fn) {
  return reinterpret_cast<tIterRoutine>(fn);
}
