// What the graticule bars share: the column of their placement tables for the interface mode
// (front panel, graphical, graphical with the measurement toolbar) and the move of a table's
// controls to their x in that column.
#pragma once
#include <cstdint>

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
