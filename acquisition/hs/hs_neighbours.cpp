/*
 * Keeps one shared neighbours object, which one function hands out and the other replaces.
 */
#include "acquisition/hs/hs_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cHSNeighbours> g_neighbours;
}  // namespace

cHSNeighbours& HSNeighbours() { return g_neighbours.Get(); }
void InstallHSNeighbours(std::unique_ptr<cHSNeighbours> impl) { g_neighbours.Install(std::move(impl)); }
