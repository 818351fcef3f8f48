#include "signals/measurement_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cMeasurementNeighbours> g_neighbours;
}  // namespace

cMeasurementNeighbours& MeasurementNeighbours() { return g_neighbours.Get(); }

void InstallMeasurementNeighbours(std::unique_ptr<cMeasurementNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}
