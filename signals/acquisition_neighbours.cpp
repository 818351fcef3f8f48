/*
 * Routes the signals' requests to the installed acquisition object; the base class's null strategy
 * makes callers cope without a board family.
 */
#include "signals/acquisition_neighbours.h"

#include "core/contract.h"
#include "signals/data_strategy.h"

namespace {
cContract<cAcquisitionNeighbours> g_neighbours;
}  // namespace

std::unique_ptr<cDataStrategy> cAcquisitionNeighbours::CreateDataStrategy(int32_t) {
  return nullptr;
}

cAcquisitionNeighbours& AcquisitionNeighbours() { return g_neighbours.Get(); }

void InstallAcquisitionNeighbours(std::unique_ptr<cAcquisitionNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}
