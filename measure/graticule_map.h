// Which graticule grid (0-3) every signal is drawn in, per display context (0 main window, 1 zoom
// window), with the pixel box of that grid. The assignment is fixed: the zoom window is grid 1 for
// every signal; in the main window channels 2-4 take grids 1-3, the memories 1, 0, 3, 2, the
// functions 1, 0, 3, 2 twice over, every other signal grid 0. The boxes are the screen's grids
// (MarkerObjectNeighbours().GridBox).
#pragma once
#include <cstdint>

#include "core/signal_set.h"
#include "signals/screen_rect.h"

constexpr int32_t kGraticuleCount = 4;

// Fills the map (analysis start-up; again at any time).
void BuildGraticuleMap();
// The grid of (signal, context); 0 for a signal or context out of range.
int32_t GraticuleIndex(int32_t signal, int32_t context);
// The signals drawn in grid k (empty out of range).
const sSignalSet& GraticuleSignals(int32_t grid);
// The pixel box of the grid of (signal, context).
sScreenRect GraticuleBox(int32_t signal, int32_t context);
