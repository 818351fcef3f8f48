#include "settings/files_group.h"

#include "core/contract.h"

namespace {
cContract<cFilesGroupNeighbours> g_neighbours;
}  // namespace

cFilesGroupNeighbours& FilesGroupNeighbours() { return g_neighbours.Get(); }
void InstallFilesGroupNeighbours(std::unique_ptr<cFilesGroupNeighbours> impl) {
  g_neighbours.Install(std::move(impl));
}

void FilesGroupAfterInit(int32_t /*group*/) { FilesGroupNeighbours().LoadMemoryFiles(); }
