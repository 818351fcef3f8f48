/*
 * Builds the dispatch table from two layers: a fixed image of the kernels named here, and routines
 * that other subsystems supply at run time. Installing copies the image into the live table and
 * then lays the supplied routines over it. Supplying a routine records it and also updates the
 * live slot at once, so it works before or after an install. The table is written without locking,
 * so both calls belong before other threads start reading it.
 */
#include "measure/meas_kernel_table.h"

#include <algorithm>
#include <array>

#include "measure/code_census.h"
#include "measure/marker_tracks.h"
#include "measure/meas_iterators.h"
#include "measure/statistic_kernels.h"
#include "measure/top_base.h"
#include "measure/wide_sum_kernels.h"

tIterRoutine IterFactoryTable[kIterFactorySlotCount] = {};

namespace {

using tImage = std::array<tIterRoutine, kIterFactorySlotCount>;

// The constant image. The 8-bit column is empty everywhere; a block whose variants are not written
// yet stays empty until its owner adds them here.
const tImage& Image() {
  static const tImage image = [] {
    tImage t{};
    // The cast drops the argument list, so the compiler cannot check a routine against its block;
    // callers must ask IterSlot for exactly the type stored here.
    auto put = [&t](int32_t slot, auto fn) { t[slot] = AsIterRoutine(fn); };
    constexpr int32_t k16 = kSampleFormat16, k32 = kSampleFormat32;
    put(kSlotMinMaxCensus + k16, MinMaxCensus16);
    put(kSlotMinMaxCensus + k32, MinMaxCensus32);
    put(kSlotCensusFill + k16, CensusFill16);
    put(kSlotCodeCensus + k16, CodeCensus16);
    put(kSlotCodeCensus + k32, CodeCensus32);
    put(kSlotRunCensus + k16, RunCensus16);
    put(kSlotGapCensus + k16, GapCensus16);
    put(kSlotEnsembleCount + k16, HoleTest16);
    // Kind 4 gets no entry, so slot 3 + 4 = 7 stays empty and a versus completion does nothing.
    for (int32_t kind : {0, 1, 2, 3, 8}) put(kSlotCompletion + kind, RecordCompletion);
    for (int32_t kind : {5, 6, 7}) put(kSlotCompletion + kind, HistogramCompletion);
    put(kSlotPointSearchThree + k16, PointSearchThree);
    put(kSlotPointSearchRange + k16, PointSearchRange);
    put(kSlotTMax + k16, TMax16);
    put(kSlotTMax + k32, TMax32);
    put(kSlotTMin + k16, TMin16);
    put(kSlotTMin + k32, TMin32);
    put(kSlotDCVrms + k16, DCVrms16);
    put(kSlotDCVrmsCycle + k16, DCVrmsCycle16);
    put(kSlotVAvg + k16, VAvg16);
    put(kSlotVAvg + k32, VAvg32);
    put(kSlotVAvgCycle + k16, VAvgCycle16);
    put(kSlotACVrms + k16, ACVrms16);
    put(kSlotACVrms + k32, ACVrms32);
    put(kSlotACVrmsCycle + k16, ACVrmsCycle16);
    put(kSlotRawMin + k16, RawMin16);
    put(kSlotRawMin + k32, RawMin32);
    put(kSlotRawMax + k16, RawMax16);
    put(kSlotRawMax + k32, RawMax32);
    put(kSlotArea + k16, Area16);
    put(kSlotArea + k32, Area32);
    put(kSlotAreaCycle + k16, AreaCycle16);
    // The marker hooks: 16-bit waveforms and versus signals, 32-bit histograms.
    put(FormatKindSlot(kSlotMarkerHook, k16, MarkerHookKind(0)), UpdateWaveformMarker);
    // Slot 72 + 9 * 1 + 4 = 85; the histogram hook below lands on 72 + 9 * 2 + 5 = 95.
    put(FormatKindSlot(kSlotMarkerHook, k16, MarkerHookKind(4)), UpdateVersusMarker);
    put(FormatKindSlot(kSlotMarkerHook, k32, MarkerHookKind(5)), UpdateWaveformMarker);
    put(kSlotTopBase + kTopBaseStandard, TopBaseStandard);
    put(kSlotTopBase + kTopBaseCustom, TopBaseCustom);
    put(kSlotTopBase + kTopBaseHistogramOnly, TopBaseHistogramOnly);
    put(kSlotTopBase + kTopBaseMinMax, TopBaseMinMax);
    return t;
  }();
  return image;
}

// Routines the subsystems beside the engine supply for their slots (the math functions'
// builders), laid over the image at every install.
std::array<tIterRoutine, kIterFactorySlotCount>& Supplied() {
  // Built on first use, so a routine can be supplied even during static initialisation.
  static std::array<tIterRoutine, kIterFactorySlotCount> supplied{};
  return supplied;
}

}  // namespace

void InstallIterFactoryTable() {
  std::copy(Image().begin(), Image().end(), IterFactoryTable);
  // Runs after the copy, which would otherwise overwrite the supplied routines; null entries leave
  // the image's routine in place.
  for (int32_t slot = 0; slot < kIterFactorySlotCount; ++slot)
    if (tIterRoutine r = Supplied()[static_cast<size_t>(slot)]) IterFactoryTable[slot] = r;
}

void SupplyIterFactoryRoutine(int32_t slot, tIterRoutine routine) {
  // Also drops the -1 that the index rules give for a bad format or kind.
  if (slot < 0 || slot >= kIterFactorySlotCount) return;
  Supplied()[static_cast<size_t>(slot)] = routine;
  // Null for slot 137, which the image leaves empty, empties it again.
  IterFactoryTable[slot] = routine ? routine : Image()[static_cast<size_t>(slot)];
}
