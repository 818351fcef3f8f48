#include "signals/math_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cMathNeighbours> g_neighbours;
}  // namespace

cMathNeighbours& MathNeighbours() { return g_neighbours.Get(); }

void InstallMathNeighbours(std::unique_ptr<cMathNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}
