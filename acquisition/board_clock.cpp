/*
 * Holds the object through which board waits pass; its default LeaveAlone blocks the calling
 * thread for the whole time asked.
 */
#include "acquisition/board_clock.h"

#include "core/contract.h"
#include "platform/os/clock.h"

namespace {
cContract<cBoardClockNeighbours> g_boardClock;
}

void cBoardClockNeighbours::LeaveAlone(uint32_t ms) { plat::Sleep(ms); }

cBoardClockNeighbours& BoardClockNeighbours() { return g_boardClock.Get(); }

void InstallBoardClockNeighbours(std::unique_ptr<cBoardClockNeighbours> impl) {
  g_boardClock.Install(std::move(impl));
}
