/*
 * Routes installation and lookup through one file-local holder, so callers share the same math
 * answers.
 */
#include "signals/math_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cMathNeighbours> g_mathNeighbours;
}  // namespace

cMathNeighbours& MathNeighbours() { return g_mathNeighbours.Get(); }

void InstallMathNeighbours(std::unique_ptr<cMathNeighbours> impl) {
  g_mathNeighbours.Install(std::move(impl));
}
