// Display look-up tables: one per signal and waveform window, mapping every 16-bit sample code to
// its screen row with two reads (signals/display_lookup.h). The codes of the visible range get
// their rows in the fine table, at a resolution that keeps 2048 entries enough for the range;
// the blocks outside it point at the shared clip tables of the signal's grid (the grid's bottom
// or top row), and the reserved codes at theirs.
#pragma once
#include <cstdint>
#include <memory>

#include "signals/display_lookup.h"

class cScopeSignal;

class cDispLkThruTable {
 public:
  cDispLkThruTable() = default;
  explicit cDispLkThruTable(cScopeSignal* signal) : signal_(signal) {}
  virtual ~cDispLkThruTable() = default;
  cDispLkThruTable(const cDispLkThruTable&) = delete;
  cDispLkThruTable& operator=(const cDispLkThruTable&) = delete;

  // Recomputes the table from the signal and its window state of the signal's current window.
  virtual void Build();
  // Never built: its first block pointer is null.
  bool IsBuilt() const { return table_.blocks[0] != nullptr; }
  const sDisplayLookupTable& Table() const { return table_; }
  int16_t CodeToY(int16_t code) const { return ::CodeToY(table_, code); }
  uint8_t Shift() const { return table_.shift; }
  // The straight line the table follows inside the window: row = code x gain + offset, with the
  // rows of the signal's grid from yA (top) to yB (bottom), from the same settings a Build reads.
  // False, and nothing changed, when the signal or its window state is missing or its value per
  // pixel gives no row.
  bool CodeScale(double* gain, double* offset, double* yA, double* yB) const;

 protected:
  // The fine table's entries (kLookUpEntries), made by the first Build that needs them: most
  // signals are never shown in most windows.
  static int16_t* FineEntries(std::unique_ptr<int16_t[]>& entries);

  cScopeSignal* signal_ = nullptr;
  sDisplayLookupTable table_;
  std::unique_ptr<int16_t[]> fine_;
};

// The table of an XY signal: the rows of its y codes as above, and the columns of its x-source
// codes. Built like the rows, from the window's x-source code range; codes left of it go to
// the left inset column, codes right of it to the right inset column (I = 2 x (width / 10)),
// the no-sample code to a column right of the area.
class cDispVsLkThruTable final : public cDispLkThruTable {
 public:
  using cDispLkThruTable::cDispLkThruTable;
  void Build() override;
  // The row of a y code and the column of an x-source code.
  int16_t LookUpY(int16_t code) const { return ::CodeToY(table_, code); }
  int16_t LookUpX(int16_t code) const { return ::CodeToY(xTable_, code); }
  const sDisplayLookupTable& XTable() const { return xTable_; }

 private:
  sDisplayLookupTable xTable_;
  std::unique_ptr<int16_t[]> xFine_;
};

// The resolution shift for a visible span of codes (0 below 1024 codes, up to 5 from 16384).
uint8_t LookUpShift(int32_t span);
// A code adjusted to the middle of its entry at that shift.
int16_t AdjustLookUpCode(int32_t code, uint8_t shift);

// Recomputes the clip tables from the grid layouts (after every layout change and resize).
void BuildClipTables();
// The clip tables of a grid for an active grid count (1, 2 or 4); bottom or top rows.
const int16_t* BottomClipTable(int32_t grid, int32_t count);
const int16_t* TopClipTable(int32_t grid, int32_t count);
const int16_t* HoleClipTable();
// The column tables of the XY display: left inset, right inset, and no sample.
const int16_t* LeftClipTable();
const int16_t* RightClipTable();
const int16_t* XHoleClipTable();
