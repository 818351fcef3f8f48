#include "acquisition/board_clock.h"

#include "core/contract.h"

namespace {
cContract<cBoardClockNeighbours> g_boardClock;
}

cBoardClockNeighbours& BoardClockNeighbours() { return g_boardClock.Get(); }

void InstallBoardClockNeighbours(std::unique_ptr<cBoardClockNeighbours> impl) {
  g_boardClock.Install(std::move(impl));
}
