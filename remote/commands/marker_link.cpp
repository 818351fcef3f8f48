/*
 * Owns the one connection through which the marker commands reach the markers, replaced when an
 * implementation is installed, and answers by default whether a displayed signal can carry markers
 * by asking the measurement setup about each candidate.
 */
#include "remote/commands/marker_link.h"

#include "core/contract.h"
#include "settings/measure_setup.h"

namespace {
cContract<cMarkerCommandNeighbours> g_markerLinkNeighbours;
// The analog channels, then the memories, the internal and user functions and the other derived
// signals.
constexpr int32_t kMarkerLinkChannelCount = 4;
constexpr int32_t kMarkerLinkFirstMemorySignal = 40, kLastDerived = 54;
}  // namespace

bool cMarkerCommandNeighbours::AnyMarkerCapableSignal() {
  cMeasureSetupNeighbours& n = MeasureSetupNeighbours();
  for (int32_t s = 0; s < kMarkerLinkChannelCount; ++s)
    if (n.IsSignalDisplayed(s)) return true;
  // Both ends are included, so signals 40 to 54 are asked about; ids 4 to 39 are not.
  for (int32_t s = kMarkerLinkFirstMemorySignal; s <= kLastDerived; ++s)
    if (n.IsSignalDisplayed(s)) return true;
  return false;
}

cMarkerCommandNeighbours& MarkerCommandNeighbours() { return g_markerLinkNeighbours.Get(); }
void InstallMarkerCommandNeighbours(std::unique_ptr<cMarkerCommandNeighbours> impl) {
  g_markerLinkNeighbours.Install(std::move(impl));
}
