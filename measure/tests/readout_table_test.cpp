// The readout table's cells and the readout text of a value, a status and a text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/units.h"
#include "measure/readout_table.h"
#include "measure/readout_writers.h"

namespace readout_table_test {

// The cases sit mostly at the ends of each block of ids. Ids 0 to 149 fill rows of five: row 1 +
// id / 5, column 10 + 16 * (id % 5), so 34 lands in row 7, column 74. The mark column ends after
// row 7, which is why 34 and 35 differ. Ids 158 and 159 share one cell.
TEST(ReadoutTable, CellsOfTheLayout) {
  struct Case {
    int32_t id;
    const char* panel;
    int32_t row, column, width, mark;
  } cases[] = {
      {0, kPanelMeasurements, 1, 10, 15, 1},   {4, kPanelMeasurements, 1, 74, 15, 1},
      {5, kPanelMeasurements, 2, 10, 15, 1},   {34, kPanelMeasurements, 7, 74, 15, 1},
      {35, kPanelMeasurements, 8, 10, 15, 0},  {149, kPanelMeasurements, 30, 74, 15, 0},
      {150, kPanelMarkers, 1, 32, 14, 0},      {154, kPanelMarkers, 5, 32, 14, 0},
      {155, kPanelMarkers, 1, 12, 19, 0},      {158, kPanelMarkers, 4, 12, 19, 0},
      {159, kPanelMarkers, 4, 12, 19, 0},      {160, kPanelMarkerMeas, 1, 10, 15, 1},
      {166, kPanelMarkerMeas, 7, 10, 15, 1},   {167, kPanelMarkerMeas, 8, 10, 15, 0},
      {189, kPanelMarkerMeas, 30, 10, 15, 0},  {190, kPanelLimitTest, 1, 1, 15, 0},
      {199, kPanelLimitTest, 5, 15, 15, 0},    {204, kPanelLimitTest, 5, 28, 15, 0},
      {205, kPanelHistogram, 0, 13, 15, 0},    {209, kPanelHistogram, 4, 12, 15, 0},
      {214, kPanelHistogram, 4, 38, 15, 0},    {218, kPanelHistogram, 3, 61, 15, 0},
      {221, kPanelHistogram, 1, 81, 12, 0},    {225, kPanelMaskTest, 1, 18, 15, 0},
      {244, kPanelMaskTest, 5, 48, 15, 0},     {245, kPanelLogic, 0, 16, 15, 0},
      {246, kPanelLogic, 1, 8, 6, 0},          {247, kPanelLogic, 1, 16, 23, 0},
      {252, kPanelLogic, 4, 8, 6, 0},          {253, kPanelLogic, 4, 16, 23, 0},
      {254, kPanelLogic, 0, 51, 15, 0},        {261, kPanelLogic, 4, 43, 6, 0},
      {262, kPanelLogic, 4, 51, 23, 0},
  };
  for (const Case& c : cases) {
    const sReadoutCell* cell = ReadoutCell(c.id);
    // Stops the test here, since the checks below dereference the cell.
    ASSERT_NE(cell, nullptr) << c.id;
    EXPECT_STREQ(cell->panel, c.panel) << c.id;
    EXPECT_EQ(cell->row, c.row) << c.id;
    EXPECT_EQ(cell->column, c.column) << c.id;
    EXPECT_EQ(cell->width, c.width) << c.id;
    EXPECT_EQ(cell->markColumn, c.mark) << c.id;
  }
}

TEST(ReadoutTable, UnassignedAndOutOfRangeIdsHaveNoCell) {
  // 219 and 222 to 224 are gaps between ids that do have cells, and 263 follows the last one, 262.
  // Callers must therefore check for null even inside the range.
  for (int32_t id : {-1, 219, 222, 223, 224, 263, 1000}) EXPECT_EQ(ReadoutCell(id), nullptr) << id;
}

TEST(ReadoutTable, StatisticCellsOfASlotFollowTheRule) {
  for (int32_t slot = 0; slot < 5; ++slot)
    for (int32_t row = 0; row < kStatisticRows; ++row) {
      const sReadoutCell* cell = ReadoutCell(SlotStatisticId(slot, row));
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->row, row + 1);
      // Slot 4 gives 10 + 64 = 74, the column of id 4 in the layout test.
      EXPECT_EQ(cell->column, 10 + 16 * slot);
    }
}

TEST(ReadoutTable, LayingOutAgainGivesTheSameTable) {
  // A repeated call must overwrite the cells, not shift or append to them.
  InitReadoutTable();
  EXPECT_EQ(ReadoutCell(0)->column, 10);
  EXPECT_EQ(ReadoutCell(4)->column, 74);
}

constexpr sUnits kVolts{kUnitVolt, kUnitConstant, 1, 0};

TEST(ReadoutText, ValueStatusesAndFitting) {
  // digits is the power of ten of the last place shown, before the prefix: 0.0025 with -6 resolves
  // to 0.001 mV and reads 2.500 mV. With a mark column, the first character is kept for the status
  // mark and the next for the sign. Text that is too long loses decimals first, so the 8
  // characters of "  1.2 mV" still carry the prefix and unit.
  struct Case {
    const char* what;
    double value;
    int32_t digits, status, width;
    bool mark;
    const char* expected;
  } cases[] = {
      {"good value, mark column", 2.0, -3, 0, 15, true, "  2.000 V      "},
      {"good value, no mark column", 2.0, -3, 0, 15, false, " 2.000 V       "},
      {"negative takes the blank", -2.0, -3, 0, 15, true, " -2.000 V      "},
      {"questionable", 2.0, -3, 1, 15, true, "? 2.000 V      "},
      {"milli prefix", 0.0025, -6, 0, 15, true, "  2.500 mV     "},
      {"no value", 0.0, -3, 4, 15, true, "no value       "},
      {"source off", 0.0, -3, 19, 15, true, "source off     "},
      {"too long keeps prefix and unit", 0.00123456789, -12, 0, 8, true, "  1.2 mV"},
      {"too long without a prefix", 1.23456, -5, 0, 6, true, "  1. V"},
  };
  for (const Case& c : cases) {
    const std::string text = FormatReadoutValue(c.value, kVolts, c.digits, c.status, c.width, c.mark);
    EXPECT_EQ(text.size(), static_cast<size_t>(c.width)) << c.what;
    // Compares only as many characters as expected has; the size check above covers the full
    // width.
    EXPECT_EQ(text.substr(0, std::strlen(c.expected)), c.expected) << c.what << ": '" << text << "'";
  }
}

TEST(ReadoutText, ShortCycleAndWarningMarksComeFirst) {
  // The cast is needed where char is signed: the byte 0xD5 then reads as -43 and would never equal
  // the int 213.
  EXPECT_EQ(FormatReadoutValue(1.0, kVolts, -3, 2, 15, true)[0], static_cast<char>(0xD5));
  EXPECT_EQ(FormatReadoutValue(1.0, kVolts, -3, 3, 15, true)[0], static_cast<char>(0xD4));
}

TEST(ReadoutText, WaitingForThePartnerWritesNothing) {
  // The first -3 is digits, the second the status. The result is empty rather than a width of
  // blanks, so it can be told apart from a blank readout.
  EXPECT_TRUE(FormatReadoutValue(1.0, kVolts, -3, -3, 15, true).empty());
}

TEST(ReadoutText, TextsAreCutOrPaddedToTheWidth) {
  EXPECT_EQ(FitReadoutText("pass", 6), "pass  ");
  EXPECT_EQ(FitReadoutText("a long readout text", 6), "a long");
  // A null text counts as empty and still fills the width, so it blanks a cell.
  EXPECT_EQ(FitReadoutText(nullptr, 3), "   ");
}

}  // namespace
