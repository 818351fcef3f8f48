/*
 * Keeps one holder for the application's hooks; installing moves ownership into it, and callers
 * get the implementation by reference.
 */
#include "families/velmar/velmar_neighbours.h"

#include "core/contract.h"

namespace Velmar {

namespace {
cContract<cVelmarNeighbours> g_neighbours;
}  // namespace

cVelmarNeighbours& VelmarNeighbours() { return g_neighbours.Get(); }

void InstallVelmarNeighbours(std::unique_ptr<cVelmarNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

}  // namespace Velmar
