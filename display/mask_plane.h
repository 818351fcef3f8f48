// The three drawings of the mask test on the mask plane: a digit of a region's number, the whole
// plane cleared, and the regions of the mask's region map.
#pragma once
#include <cstdint>

#include "display/scope_graphics.h"

// The mask draws on the grid plane, whose plain entry takes the mask colour while mask test is
// on; the grid is drawn again over it.
constexpr int32_t kMaskPlaneKind = kPlaneGrid;
constexpr int32_t kMaskDigitErase = 1;

// Digit 0-9 (7 x 9) with its bottom row on yBottom (rows above the frame drawn at row 0); mode 1
// erases, any other draws.
void DrawMaskDigit(int32_t mode, int32_t digit, int32_t x, int32_t yBottom);
void ClearMaskPlane();
// The grid area of the signal's current context, row by row: a region word whose chosen byte
// (the high byte with `highByte`) is set lights its pixel; any other non-zero word is drawn as a
// checkerboard.
void DrawMaskRegions(int32_t signal, int32_t highByte);
// The regions of the picture the mask test made last, over the whole frame (after the grid plane
// was cleared: the grids are drawn over them next).
void RedrawMaskPicture();
