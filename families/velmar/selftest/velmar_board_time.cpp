/*
 * Holds the replaceable clock that self-test waits go through: callers reach it by
 * VelmarBoardTime, and the default implementation passes the wait in seconds to the scope timer
 * table.
 */
#include "families/velmar/selftest/velmar_board_time.h"

#include "acquisition/scope_timer.h"
#include "core/contract.h"

namespace Velmar {

namespace velmar_board_time {
cContract<cVelmarBoardTime> g_time;
}  // namespace velmar_board_time

void cVelmarBoardTime::LetPass(double seconds) { g_ScopeTimerTable.Delay(seconds); }

cVelmarBoardTime& VelmarBoardTime() { return velmar_board_time::g_time.Get(); }
void InstallVelmarBoardTime(std::unique_ptr<cVelmarBoardTime> impl) {
  velmar_board_time::g_time.Install(std::move(impl));
}

}  // namespace Velmar
