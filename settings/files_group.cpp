/*
 * Keeps the installed owner of the group in one contract object and passes the after-init call on
 * to its memory-file loader.
 */
#include "settings/files_group.h"

#include "core/contract.h"

namespace {
cContract<cFilesGroupNeighbours> g_filesGroupNeighbours;
}  // namespace

cFilesGroupNeighbours& FilesGroupNeighbours() { return g_filesGroupNeighbours.Get(); }
void InstallFilesGroupNeighbours(std::unique_ptr<cFilesGroupNeighbours> impl) {
  g_filesGroupNeighbours.Install(std::move(impl));
}

void FilesGroupAfterInit(int32_t /*group*/) { FilesGroupNeighbours().LoadMemoryFiles(); }
