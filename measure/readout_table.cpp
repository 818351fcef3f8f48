#include "measure/readout_table.h"

namespace {

sReadoutCell g_readoutTableTable[kReadoutIdCount];

void Put(int32_t id, const char* panel, int32_t row, int32_t column, int32_t width,
         int32_t mark = 0) {
  g_readoutTableTable[id] = sReadoutCell{row, column, panel, width, mark};
}

// Ids first..first+count-1 on consecutive rows from `row`, all in one column.
void Column(int32_t first, int32_t count, const char* panel, int32_t row, int32_t column,
            int32_t width, int32_t mark = 0) {
  for (int32_t k = 0; k < count; ++k) Put(first + k, panel, row + k, column, width, mark);
}

// Ids first, first+2, ... on consecutive rows (the interleaved short and long texts of "Logic").
void EveryOther(int32_t first, int32_t count, const char* panel, int32_t row, int32_t column,
                int32_t width) {
  for (int32_t k = 0; k < count; ++k) Put(first + 2 * k, panel, row + k, column, width);
}

bool EnsureLaidOut() {
  static const bool done = (InitReadoutTable(), true);
  return done;
}
// Runs before main, so that every readout posted at any time finds its cell.
const bool g_laidOut = EnsureLaidOut();

}  // namespace

void InitReadoutTable() {
  for (sReadoutCell& c : g_readoutTableTable) c = sReadoutCell{};
  // The five slots: statistic rows 1-7 (with a mark column) and settings rows 8-30.
  for (int32_t id = 0; id < 150; ++id) {
    const int32_t slot = id % 5, row = 1 + id / 5;
    Put(id, kPanelMeasurements, row, kSlotFirstColumn + kSlotColumnPitch * slot, kSlotCellWidth,
        row <= kStatisticRows ? 1 : 0);
  }
  Column(150, 5, kPanelMarkers, 1, 32, 14);
  Column(155, 4, kPanelMarkers, 1, 12, 19);
  Put(159, kPanelMarkers, 4, 12, 19);  // shares the cell of 158
  Column(kSelectedStatisticsBase, kStatisticRows, kPanelMarkerMeas, 1, kSlotFirstColumn,
         kSlotCellWidth, 1);
  Column(kSelectedSettingsBase, 23, kPanelMarkerMeas, kFirstSettingsRow, kSlotFirstColumn,
         kSlotCellWidth);
  Column(190, 5, kPanelLimitTest, 1, 1, 15);
  Column(195, 5, kPanelLimitTest, 1, 15, 15);
  Column(200, 5, kPanelLimitTest, 1, 28, 15);
  Put(205, kPanelHistogram, 0, 13, 15);
  Column(206, 4, kPanelHistogram, 1, 12, 15);
  Column(210, 5, kPanelHistogram, 0, 38, 15);
  Column(215, 4, kPanelHistogram, 0, 61, 15);  // 219 is not assigned
  Column(220, 2, kPanelHistogram, 0, 81, 12);  // 222-224 are not assigned
  Column(225, 5, kPanelMaskTest, 1, 18, 15);
  Column(230, 5, kPanelMaskTest, 1, 40, 15);
  Column(235, 5, kPanelMaskTest, 1, 66, 15);
  Column(240, 5, kPanelMaskTest, 1, 48, 15);
  Put(245, kPanelLogic, 0, 16, 15);
  EveryOther(246, 4, kPanelLogic, 1, 8, 6);
  EveryOther(247, 4, kPanelLogic, 1, 16, 23);
  Put(254, kPanelLogic, 0, 51, 15);
  EveryOther(255, 4, kPanelLogic, 1, 43, 6);
  EveryOther(256, 4, kPanelLogic, 1, 51, 23);
}

const sReadoutCell* ReadoutCell(int32_t id) {
  (void)g_laidOut;
  EnsureLaidOut();
  if (id < 0 || id >= kReadoutIdCount || g_readoutTableTable[id].panel == nullptr) return nullptr;
  return &g_readoutTableTable[id];
}
