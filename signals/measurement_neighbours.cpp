/*
 * Keeps the engine's answers in one file-local holder; installing moves ownership in, and the
 * accessor returns a reference.
 */
#include "signals/measurement_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cMeasurementNeighbours> g_measurementNeighbours;
}  // namespace

cMeasurementNeighbours& MeasurementNeighbours() { return g_measurementNeighbours.Get(); }

void InstallMeasurementNeighbours(std::unique_ptr<cMeasurementNeighbours> impl) {
  g_measurementNeighbours.Install(std::move(impl));
}
