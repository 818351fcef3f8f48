/*
 * Holds the board's single chip set and keeps the pointer the inner loops use in step with it.
 */
#include "acquisition/hs/hs_chip.h"

#include "acquisition/hs/hs_inner_loop.h"
#include "core/contract.h"

namespace {
cContract<cHSChipSet> g_chipSet;
}  // namespace

cHSChipSet& HSChipSet() { return g_chipSet.Get(); }

void InstallHSChipSet(std::unique_ptr<cHSChipSet> impl) {
  g_chipSet.Install(std::move(impl));
  g_HSLoopBoard.chips = g_chipSet.IsInstalled() ? &g_chipSet.Get() : nullptr;
}
