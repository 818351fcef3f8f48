// The parameter rows under the slot readouts: their order, users and readout bases, the names
// both panels show, the cells a slot writes, and the value texts.
#include "measure/meas_parameters.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "measure/meas_slot_neighbours.h"

namespace meas_parameters_test {

// The tests rely on how many rows each of these types brings: one for rise time, six for delta
// time and two for the clock type.
constexpr int32_t kRiseTime = 28, kDeltaTime = 44, kClockTie = 153;

// The panels as text: (panel, row) -> the text printed at column 0, and each panel's row count.
class cPanels : public cMeasSlotNeighbours {
 public:
  // Only the last print to a panel row survives, because the key leaves the column out. A test
  // that reads a name back therefore needs it to be the latest text on that row, and a test that
  // counts prints clears the map first.
  void PrintPanelText(const char* panel, int32_t row, int32_t column, const char* text,
                      int32_t) override {
    printed[{panel, row}] = {column, text};
  }
  void SetPanelRows(const char* panel, int32_t n) override { rows[panel] = n; }
  std::map<std::pair<std::string, int32_t>, std::pair<int32_t, std::string>> printed;
  std::map<std::string, int32_t> rows;
};

// The installed neighbours own the panels, so the raw pointer is taken before the move and is
// valid only until TearDown installs nullptr. The parameter list is global and is reset at both
// ends, so no test sees another's rows.
class MeasParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = std::make_unique<cPanels>();
    panels = p.get();
    InstallMeasSlotNeighbours(std::move(p));
    ResetParameterList();
  }
  void TearDown() override {
    ResetParameterList();
    InstallMeasSlotNeighbours(nullptr);
  }
  static std::vector<std::pair<std::string, int32_t>> Rows() {
    std::vector<std::pair<std::string, int32_t>> v;
    for (int32_t r = 0; r < ParameterRowCount(); ++r)
      v.push_back({MeasParameterName(ParameterRow(r).parameter), ParameterRow(r).base});
    return v;
  }
  cPanels* panels = nullptr;
};

// A row's base is 35 plus five times its index, which leaves one cell for each of the five slots.
// The seventh row thus starts at 35 + 6 * 5 = 65.
TEST_F(MeasParameters, RowsAreInsertedInOrderWithTheirBases) {
  using Rows_ = std::vector<std::pair<std::string, int32_t>>;
  AddParameterUse(kRiseTime);
  EXPECT_EQ(Rows(), (Rows_{{" Edge Dir", 35}}));
  AddParameterUse(kDeltaTime);
  EXPECT_EQ(Rows(), (Rows_{{" Edge Dir", 35},
                           {" From Num", 40},
                           {" From Dir", 45},
                           {" From Lvl", 50},
                           {"   To Num", 55},
                           {"   To Dir", 60},
                           {"   To Lvl", 65}}));
  // Both panels hold the rows under their eight and show the names at column 0.
  for (const char* panel : {"Measurements", "Marker Meas"}) {
    // Row r of the list stands on panel row 8 + r, so the seventh name is looked for on row 14.
    EXPECT_EQ(panels->rows[panel], 7 + 8);
    EXPECT_EQ((panels->printed[{panel, 8}]), std::make_pair(0, std::string(" Edge Dir")));
    EXPECT_EQ((panels->printed[{panel, 14}]), std::make_pair(0, std::string("   To Lvl")));
  }
  // A type placed before the others moves them down.
  AddParameterUse(kClockTie);
  // The position comes from a fixed order and not from the order of arrival. The two clock rows go
  // in after the edge row, and " From Num" moves from base 40 to 50.
  EXPECT_EQ(Rows().at(1), std::make_pair(std::string("Clock Dir"), 40));
  EXPECT_EQ(Rows().at(2), std::make_pair(std::string(" Clk Freq"), 45));
  EXPECT_EQ(Rows().at(3), std::make_pair(std::string(" From Num"), 50));
}

TEST_F(MeasParameters, ASecondUserKeepsTheRowAndTheLastTakesItAway) {
  AddParameterUse(kRiseTime);
  AddParameterUse(kDeltaTime);
  AddParameterUse(kRiseTime);
  EXPECT_EQ(ParameterRow(0).users, 2);
  EXPECT_EQ(ParameterRowCount(), 7);
  // The count drops from 2 to 1 here, so the row stays. Only the next removal takes it away.
  RemoveParameterUse(kRiseTime);
  EXPECT_EQ(ParameterRowCount(), 7);
  RemoveParameterUse(kRiseTime);
  ASSERT_EQ(ParameterRowCount(), 6);
  // The bases close up after a removal: " From Num" inherits 35 from the row that left.
  EXPECT_EQ(Rows().front(), std::make_pair(std::string(" From Num"), 35));
  EXPECT_EQ(panels->rows["Measurements"], 6 + 8);
  // Removing what is not listed, or a type outside the table, changes nothing.
  RemoveParameterUse(kRiseTime);
  AddParameterUse(-1);
  AddParameterUse(100000);
  EXPECT_EQ(ParameterRowCount(), 6);
}

// A slot's cell is the row's base plus the slot key, so "To Lvl" for slot 2 is 65 + 2 = 67. Keys
// outside 0 to 4 and parameters that are not listed give -1.
TEST_F(MeasParameters, CellsOfTheSlotsAndOfTheSelectedSlot) {
  AddParameterUse(kRiseTime);
  AddParameterUse(kDeltaTime);
  struct Case {
    int32_t parameter, key, cell, extra;
  } cases[] = {
      {kParamEdgeDir, 0, 35, 167},  {kParamEdgeDir, 4, 39, 167}, {kParamToLevel, 2, 67, 173},
      {kParamEdgeDir, 5, -1, 167},  {kParamEdgeDir, -1, -1, 167}, {kParamClockFreq, 0, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParameterCell(c.parameter, c.key), c.cell) << c.parameter << " " << c.key;
    // The extra cell ignores the slot key. For 160 it is 160 + 7 plus the row index, which gives
    // 167 for the first row and 173 for the seventh.
    EXPECT_EQ(ParameterExtraCell(c.parameter, 160), c.extra) << c.parameter;
  }
  EXPECT_EQ(ParameterExtraCell(kParamEdgeDir, 110), -1);
}

// A value shows as it stands, cut or padded to 15 characters, in the slot's cell and the extra
// cell; a measurement without a value shows dashes (status 40 still has one).
TEST_F(MeasParameters, AValueWithoutAStatusShowsDashes) {
  AddParameterUse(kRiseTime);
  struct Case {
    int32_t status;
    std::string text, shown;
  } cases[] = {
      {0, "  Rising", "  Rising       "},
      {3, "  a text longer than a cell", "  a text longer"},
      {4, "  Rising", "---------------"},
      {19, "  Rising", "---------------"},
      {40, "  Rising", "  Rising       "},
  };
  for (const Case& c : cases) {
    // Without this the count below would include the names printed by AddParameterUse and the
    // cells of the previous case.
    panels->printed.clear();
    ShowParameterText(kParamEdgeDir, 1, 160, c.status, c.text);
    ASSERT_EQ(panels->printed.size(), 2u) << c.status;
    for (const auto& [where, what] : panels->printed) EXPECT_EQ(what.second, c.shown) << c.status;
  }
  panels->printed.clear();
  ClearSlotParameters(1);
  // Clearing blanks just the slot's own cell of the one listed row. The extra cell is not written,
  // hence one print instead of two.
  ASSERT_EQ(panels->printed.size(), 1u);
  EXPECT_EQ(panels->printed.begin()->second.second, std::string(15, ' '));
}

// Each text is two blanks and up to 13 characters, filled or cut to 15 in all, and a code outside
// its table gives 15 blanks. The clock text also depends on the type: method 0 reads "First Order"
// for 153 but "Constant Freq" for 171, and method 6 shows the source name for 174 and 178 but
// blanks for 153.
TEST_F(MeasParameters, ValueTexts) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {DirectionText(1), "  Both         "},
      {DirectionText(3), "  Falling      "},
      {DirectionText(9), std::string(15, ' ')},
      {LevelText(0), "  Min          "},
      {LevelText(7), "  Eye cross    "},
      {LevelText(8), std::string(15, ' ')},
      {LevelText(-1), std::string(15, ' ')},
      {SearchDirectionText(0), "  Next         "},
      {SearchDirectionText(1), "  Previous     "},
      {ClockRecoveryText(0, 153, nullptr), "  First Order  "},
      {ClockRecoveryText(3, 153, nullptr), "  Constant Freq"},
      {ClockRecoveryText(4, 153, nullptr), "  Fibre Channel"},
      {ClockRecoveryText(5, 153, nullptr), "  Second Order "},
      {ClockRecoveryText(0, 171, nullptr), "  Constant Freq"},
      {ClockRecoveryText(6, 174, "Channel 1"), "  Channel 1    "},
      {ClockRecoveryText(6, 178, "A source name far too long"), "  A source name"},
      {ClockRecoveryText(6, 153, "Channel 1"), std::string(15, ' ')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(c.got.size(), 15u) << c.want;
  }
  EXPECT_FALSE(LoopBandwidthApplies(1));
  EXPECT_TRUE(LoopBandwidthApplies(0));
  EXPECT_TRUE(DampingApplies(5));
  EXPECT_FALSE(DampingApplies(0));
  // This text is 15 characters long as well, so it fills a cell exactly like the value texts.
  EXPECT_STREQ(kParameterNotApplicable, " Not Applicable");
}

}  // namespace meas_parameters_test
