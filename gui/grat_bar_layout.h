// What the graticule bars share: the column of their placement tables for the interface mode
// (front panel, graphical, graphical with the measurement toolbar), the move of a table's
// controls to their x in that column, and the bars' frame.
#pragma once
#include <cstdint>

#include "platform/ui/paint.h"
#include "platform/ui/windef.h"

class CDlgInterface;
class CScopeCtrl;

constexpr int32_t kBarColumnFrontPanel = 0;
constexpr int32_t kBarColumnGraphical = 1;
constexpr int32_t kBarColumnMeasBar = 2;
constexpr int32_t kBarColumns = 3;
// An x that parks a control outside its bar.
constexpr int32_t kBarParked = -50;

// One row of a horizontal placement table: the control and its x in each column.
struct sBarPlacement {
  CScopeCtrl* control = nullptr;
  int32_t x[kBarColumns] = {};
};

// The column for the main window's interface mode (front panel when there is no main window).
int32_t BarLayoutColumn();
// Every control of the rows whose window exists moves to its x of the column, keeping its y.
void PlaceBarRows(const sBarPlacement* rows, int32_t count, int32_t column);

// The frame of a bar: a raised one-pixel edge around the bar's rectangle, light on the left and
// top, dark on the right and bottom. `topInset` pixels of the top line are left out at each end
// (1 on the top bar, 2 on the middle bar); a bottom line accent (a palette colour index, -1: none)
// takes the two pixels before the last two of the bottom line, where the bottom bar's tab row
// continues.
struct sBarFrame {
  int32_t topInset = 1;
  int32_t bottomAccent = -1;
};
// The pop-up bars have no non-client area on this platform: the frame is drawn on the outer
// pixels of the bar's client area, over its background, when the background is erased.
void DrawBarFrame(HDC dc, HWND bar, const sBarFrame& frame);
// The bar's background erased (WM_ERASEBKGND) in the dialog's colours and its frame drawn over
// it; true when the message was answered.
bool EraseBarBackground(CDlgInterface& bar, HDC dc, const sBarFrame& frame, LRESULT* result);
// A right click (WM_RBUTTONUP at a client point) shows the bar's context menu at that point;
// true when it was answered.
bool ShowBarContextMenu(HWND bar, LPARAM clientPoint, int32_t menu, LRESULT* result);
