/*
 * Keeps the one installed board implementation in g_board, hands it out by reference, and supplies
 * the default stopwatch and calibration that work without a board.
 */
#include "hardware/memctl/quillon_board.h"

#include <cstdio>

#include <chrono>

#include "core/contract.h"

namespace {
cContract<cQuillonBoardNeighbours> g_board;
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void cQuillonBoardNeighbours::StartStopwatch() { stopwatchStart_ = NowNs(); }

// The 0 means not passed; a non-null text must have room for kInterpolatorTextBytes, the bound
// given to snprintf.
int32_t cQuillonBoardNeighbours::RunInterpolatorCal(char* text) {
  if (text) std::snprintf(text, kInterpolatorTextBytes, "%s", "Software Error");
  return 0;
}
double cQuillonBoardNeighbours::StopwatchSeconds() {
  return static_cast<double>(NowNs() - stopwatchStart_) * 1e-9;
}

cQuillonBoardNeighbours& QuillonBoardNeighbours() { return g_board.Get(); }
void InstallQuillonBoardNeighbours(std::unique_ptr<cQuillonBoardNeighbours> impl) {
  g_board.Install(std::move(impl));
}
