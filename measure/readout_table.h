// The readout table: every readout the measurement engine shows (the five measurement slots with
// their statistics and settings rows, the selected slot, the marker readouts, the limit test, the
// histogram, the mask test and the binary readout of logic signals) has a readout id 0..262, and
// the table gives each id its cell: a text panel (by the title it carries), a row, a column and a
// width. Code that posts a readout names the id only; the readout writers look the cell up here.
//
// The table is laid out once during static initialisation and never changes afterwards.
#pragma once
#include <cstdint>

constexpr int32_t kReadoutIdCount = 263;

// The text panels that hold readout cells.
inline constexpr const char* kPanelMeasurements = "Measurements";
inline constexpr const char* kPanelMarkerMeas = "Marker Meas";
inline constexpr const char* kPanelMarkers = "Markers";
inline constexpr const char* kPanelLimitTest = "Limit test";
inline constexpr const char* kPanelHistogram = "Histogram";
inline constexpr const char* kPanelMaskTest = "Mask Test";
inline constexpr const char* kPanelLogic = "Logic";

// Slot columns: slot s's cells start at this column plus 16 x s, 15 characters wide.
constexpr int32_t kSlotFirstColumn = 10;
constexpr int32_t kSlotColumnPitch = 16;
constexpr int32_t kSlotCellWidth = 15;
// Statistic rows of a slot (1..7) and its settings rows (8..30).
constexpr int32_t kStatisticRows = 7;
constexpr int32_t kFirstSettingsRow = 8;
constexpr int32_t kLastSettingsRow = 30;
// The selected slot's cells in "Marker Meas": statistic rows 160.., settings rows 167...
constexpr int32_t kSelectedStatisticsBase = 160;
constexpr int32_t kSelectedSettingsBase = 167;

struct sReadoutCell {
  int32_t row = 0;                // text row of the panel, 0 at the top
  int32_t column = 0;             // character column of the cell's first character
  const char* panel = nullptr;    // title of the text panel that holds the cell
  int32_t width = 0;              // characters; a value is cut or padded to exactly this
  int32_t markColumn = 0;         // 1: the first character is kept for a status mark
};

// The cell of a readout id; null for an id outside 0..262 or one the table does not assign.
const sReadoutCell* ReadoutCell(int32_t id);
// Lays out every cell (runs once before main; calling it again lays out the same table).
void InitReadoutTable();

// The readout id of slot s's statistic row r (0 value .. 6 count) and of its settings row j.
constexpr int32_t SlotStatisticId(int32_t slot, int32_t row) { return 5 * row + slot; }
constexpr int32_t SlotSettingsId(int32_t slot, int32_t row) { return 35 + 5 * row + slot; }
