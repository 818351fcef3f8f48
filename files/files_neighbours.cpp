/*
 * Keeps the one contract object through which file code reaches its neighbours, passing ownership
 * on installation.
 */
#include "files/files_neighbours.h"

#include "core/contract.h"

namespace {
cContract<cFilesNeighbours> g_neighbours;
}  // namespace

cFilesNeighbours& FilesNeighbours() { return g_neighbours.Get(); }
void InstallFilesNeighbours(std::unique_ptr<cFilesNeighbours> impl) { g_neighbours.Install(std::move(impl)); }
