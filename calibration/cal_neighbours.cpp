#include "calibration/cal_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cCalNeighbours> g_neighbours;
}  // namespace

cCalNeighbours& CalNeighbours() { return g_neighbours.Get(); }

void InstallCalNeighbours(std::unique_ptr<cCalNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

int32_t CalProgress(int32_t n) { return CalNeighbours().CalProgress(n); }
