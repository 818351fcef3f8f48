// The parameter rows as the slots fill them: a placed measurement lists its parameters, a deleted
// one takes them away, a recorded result writes each parameter's value into the slot's column,
// and the parameter block a slot hands the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "measure/meas_definitions.h"
#include "measure/meas_evaluation.h"
#include "measure/meas_instances.h"
#include "measure/meas_parameters.h"
#include "measure/meas_result_fields.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/readout_table.h"
#include "measure/settings_echo.h"
#include "measure/tests/slot_fixture.h"

namespace meas_parameter_rows_test {

constexpr int32_t kRise = 28, kVpp = 34, kDeltaTime = 43, kClockTie = 153;
constexpr int32_t kChannel1 = 0, kChannel2 = 1;

class ParameterRows : public ::testing::Test {
 protected:
  void SetUp() override {
    world.fake->displayed.Add(kChannel1).Add(kChannel2);
    g_SettingsEcho = sSettingsEcho{};
    g_ClockRecoveryWords = sClockRecoveryWords{};
  }
  void TearDown() override {
    ClearAllMeasurements(1);
    g_SettingsEcho = sSettingsEcho{};
    g_ClockRecoveryWords = sClockRecoveryWords{};
  }
  std::string Names() {
    std::string s;
    for (int32_t r = 0; r < ParameterRowCount(); ++r)
      s += std::string(MeasParameterName(ParameterRow(r).parameter)) + "|";
    return s;
  }
  // The text of slot k's cell of a listed parameter in the "Measurements" panel.
  std::string Cell(int32_t parameter, int32_t slot) {
    const sReadoutCell* c = ReadoutCell(ParameterCell(parameter, slot));
    if (c == nullptr) return "<no cell>";
    return world.fake->Text(c->panel, c->row, c->column, kParameterTextWidth);
  }
  cSlotWorld world;
};

TEST_F(ParameterRows, PlacedMeasurementsListTheirParametersAndDeletedOnesTakeThemAway) {
  world.Place(kRise, kChannel1);
  EXPECT_EQ(Names(), " Edge Dir|");
  EXPECT_EQ(ParameterRow(0).base, 35);
  world.Place(kDeltaTime, kChannel1, kChannel2);
  EXPECT_EQ(Names(),
            " Edge Dir| From Num| From Dir| From Lvl|   To Num|   To Dir|   To Lvl|");
  EXPECT_EQ(ParameterRow(6).base, 65);
  // The names stand in both panels under the eight result rows.
  EXPECT_EQ(world.fake->Text(kPanelMeasurements, 9, 0, 9), " From Num");
  EXPECT_EQ(world.fake->Text(kPanelMarkerMeas, 14, 0, 9), "   To Lvl");
  // A second rise time is one more user of its row; a measurement without parameters adds none.
  world.Place(kVpp, kChannel1);
  world.Place(kRise, kChannel2);
  EXPECT_EQ(ParameterRow(0).users, 2);
  // Slots now: rise(2), vpp, delta time, rise(1). Deleting the delta time leaves the edge row.
  DeleteMeasurementSlot(2);
  EXPECT_EQ(Names(), " Edge Dir|");
  DeleteMeasurementSlot(0);
  EXPECT_EQ(Names(), " Edge Dir|");
  ClearAllMeasurements(1);
  EXPECT_EQ(ParameterRowCount(), 0);
}

TEST_F(ParameterRows, ReplacingAndRebuildingKeepTheCountsTrue) {
  world.Place(kRise, kChannel1);
  world.Place(kDeltaTime, kChannel1, kChannel2);
  RebuildMeasurementSlots();
  EXPECT_EQ(ParameterRowCount(), 7);
  EXPECT_EQ(ParameterRow(0).users, 1);
  UninstallMeasurements(kAllSignals);
  EXPECT_EQ(ParameterRowCount(), 0);
  ReinstallMeasurements(kAllSignals);
  EXPECT_EQ(ParameterRowCount(), 7);
  // A slot replaced in place gives its uses back before it takes them again.
  cSlotWorld::SetCurrent(kRise, kChannel1);
  AddMeasurementSlot(1);
  ASSERT_EQ(MeasurementSlotCount(), 2);
  EXPECT_EQ(ParameterRow(0).users, 1);
}

TEST_F(ParameterRows, ARecordedDeltaTimeShowsItsEdgesInItsColumn) {
  world.Place(kVpp, kChannel1);
  world.Place(kDeltaTime, kChannel1, kChannel2);
  sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr);
  ASSERT_NE(i, nullptr);
  ASSERT_NE(i->params, nullptr);
  ASSERT_NE(i->params->partner, nullptr);
  // The first half (source 1) and the second half (source 2) of the pair.
  sMeasInstance* first = GetMeasDef(i->type).sourceMode == kMeasSourcePairFirst ? i : i->params->partner;
  sMeasInstance* second = first->params->partner;
  first->params->edgeNumber = 2;
  first->params->edgeDirection = 3;
  first->params->level = 4;
  second->params->edgeNumber = 5;
  second->params->edgeDirection = 2;
  second->params->level = 2;
  RecordMeasurementResult(second, 1, 0, 0, 1e-3);
  struct Case {
    int32_t parameter;
    const char* text;
  } cases[] = {
      {kParamFromNum, "  2            "}, {kParamFromDir, "  Falling      "},
      {kParamFromLevel, "  Upper        "}, {kParamToNum, "  5            "},
      {kParamToDir, "  Rising       "},  {kParamToLevel, "  Lower        "},
  };
  for (const Case& c : cases) EXPECT_EQ(Cell(c.parameter, 0), c.text) << c.parameter;
  // The other slot's column is untouched; a result without a value shows dashes.
  EXPECT_EQ(Cell(kParamFromNum, 1).find_first_not_of(' '), std::string::npos);
  RecordMeasurementResult(first, 1, 0, 4, 0.0);
  for (const Case& c : cases) EXPECT_EQ(Cell(c.parameter, 0), std::string(15, '-'));
}

TEST_F(ParameterRows, ValuesOfTheClockAndTheEchoedEdges) {
  world.Place(kClockTie, kChannel1);
  EXPECT_EQ(Names(), "Clock Dir| Clk Freq|");
  sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr);
  ASSERT_NE(i, nullptr);
  g_SettingsEcho.slope = 3;
  g_SettingsEcho.clockRate = 2.5e6;
  EXPECT_EQ(ParameterValueText(kParamClockDir, kClockTie, i), "  Falling      ");
  const std::string f = ParameterValueText(kParamClockFreq, kClockTie, i);
  EXPECT_EQ(f.size(), 15u);
  EXPECT_NE(f.find("MHz"), std::string::npos) << f;
  EXPECT_NE(f.find("2.5"), std::string::npos) << f;
  struct Case {
    int32_t mode;
    bool loopShown, dampingShown;
  } cases[] = {{0, true, false}, {1, false, false}, {2, false, false},
               {3, false, false}, {4, true, false},  {5, true, true}};
  for (const Case& c : cases) {
    g_ClockRecoveryWords.method = c.mode;
    EXPECT_EQ(ParameterValueText(kParamLoopBw, kClockTie, i) != kParameterNotApplicable,
              c.loopShown)
        << c.mode;
    EXPECT_EQ(ParameterValueText(kParamDamping, kClockTie, i) != kParameterNotApplicable,
              c.dampingShown)
        << c.mode;
  }
}

TEST_F(ParameterRows, TheParameterBlockOfASlotsEdgeSettings) {
  sMeasCallerParams b;
  BuildParamBlock(kRise, nullptr, &b);
  EXPECT_EQ(b.edgeNumber, 0);
  EXPECT_EQ(b.edgeDirection, 1);
  EXPECT_EQ(b.level, 3);
  EXPECT_EQ(b.time, 0.0);
  EXPECT_EQ(b.allEdges, 0);

  struct Case {
    int32_t directionSource, direction;
    double time;
    int32_t want;
  } cases[] = {
      {1, 3, kNoEdgeTime, 3},               // explicit: as given
      {1, 1, 2e-6, 1},
      {2, 1, 2e-6, 2},                      // automatic with a time: rising or falling only
      {2, 3, 2e-6, 3},
      {2, 3, kNoEdgeTime, kOwnEdgeDirection},  // automatic without a time: the type's own
      {0, 3, 2e-6, kOwnEdgeDirection},
      {7, 3, 2e-6, kOwnEdgeDirection},
  };
  for (const Case& c : cases) {
    sMeasEdgeSettings s;
    s.slopeMode = c.directionSource;
    s.slope = c.direction;
    s.timeKey = c.time;
    BuildParamBlock(kRise, &s, &b);
    EXPECT_EQ(b.edgeDirection, c.want) << c.directionSource << " " << c.direction;
  }
  // A type measured over every edge keeps the automatic direction as given.
  sMeasEdgeSettings s;
  s.slopeMode = 2;
  s.slope = 1;
  BuildParamBlock(142, &s, &b);
  EXPECT_EQ(b.edgeDirection, 1);

  // The rest of the settings land where the measurement routines read them.
  s = sMeasEdgeSettings{};
  s.edgeNumber = 4;
  s.level = 5;
  s.timeKey = 1e-3;
  s.fromReference = 1;
  s.auxWord1 = 7;
  s.auxMode = 9;
  s.auxValue1 = -40.0;
  s.auxValue2 = 2.0;
  BuildParamBlock(kRise, &s, &b);
  EXPECT_EQ(b.edgeNumber, 4);
  EXPECT_EQ(b.level, 5);
  EXPECT_EQ(b.time, 1e-3);
  EXPECT_EQ(b.words[1], 1);
  EXPECT_EQ(b.words[2], 7);
  EXPECT_EQ(b.words[3], 9);
  sMeasParams p;
  std::copy(std::begin(b.words), std::end(b.words), std::begin(p.words));
  EXPECT_EQ(AuxValue1(p), -40.0);
  EXPECT_EQ(AuxValue2(p), 2.0);
}

}  // namespace meas_parameter_rows_test
