// The real-time eye's neighbours as the application fills them: the folding follows the mask
// test's switch, and the clock view hands over the recovered clock's edges with the level its
// crossings were taken at.
#include "app/mask_wiring.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_neighbours.h"
#include "core/analysis_requests.h"
#include "analysis/masks/mask_settings_ids.h"
#include "display/mask_folding.h"
#include "measure/meas_definitions.h"
#include "measure/meas_instances.h"
#include "measure/meas_result_fields.h"
#include "measure/serial_results.h"
#include "remote/commands/mask_test_link.h"
#include "settings/mask_group.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "signals/signal_mgr.h"
#include "trigger/model/trig_locked_acquisition.h"

namespace mask_wiring_test {

class MaskWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    EnsureSignalMgr(sSignalMgrConfig());
    InitMeasInstances();
    InstallMaskContracts();
  }
  // The mask plane's picture neighbour stays (its header's Cursor meets X11's in this unit); it
  // only hands over the mask's picture, empty here.
  void TearDown() override {
    RemoveAllOfType(kMeasTypeClockRecovery);
    ClearSerialResults();
    InstallMaskNeighbours(nullptr);
    InstallMaskGroupNeighbours(nullptr);
    InstallMaskTestNeighbours(nullptr);
    InstallTrigLockedAcqNeighbours(nullptr);
    InstallMaskFoldingNeighbours(nullptr);
    DeleteSignalMgr();
  }
};

TEST_F(MaskWiring, TheFoldingFollowsTheMaskTestsSwitch) {
  cMaskFoldingNeighbours& n = MaskFoldingNeighbours();
  for (const int32_t on : {1, 0, 1}) {
    SetControlNumber(kMaskGroup, kMaskFoldingId, on);
    EXPECT_EQ(n.MaskFoldingOn(), on != 0) << on;
  }
}

// With the eye on, the PCI Express bits chosen for it pick the unit intervals that fold: the
// de-emphasis bits are those without a transition; with the eye off the analysis is not running
// and every interval folds.
TEST_F(MaskWiring, TheEyesBitsPickTheUnitIntervalsThatFold) {
  cMaskFoldingNeighbours& n = MaskFoldingNeighbours();
  struct Case {
    int32_t folding, bits, state, selection;
  };
  const Case cases[] = {
      {1, kEyeBitsBoth, kJitterStateRunning, kFoldAll},
      {1, kEyeBitsDeemphasis, kJitterStateRunning, kFoldNoTransition},
      {1, kEyeBitsTransition, kJitterStateRunning, kFoldTransition},
      {0, kEyeBitsTransition, 0, kFoldTransition},
  };
  const int32_t kept = MaskEngineState().eyeBits;
  for (const Case& c : cases) {
    SetControlNumber(kMaskGroup, kMaskFoldingId, c.folding);
    MaskEngineState().eyeBits = c.bits;
    EXPECT_EQ(n.JitterAnalysisState(), c.state) << c.folding << " " << c.bits;
    EXPECT_EQ(n.JitterEdgeSelection(), c.selection) << c.bits;
  }
  MaskEngineState().eyeBits = kept;
  SetControlNumber(kMaskGroup, kMaskFoldingId, 0);
}

// A signal folded on another signal's recovered clock is analysed together with that signal; ids
// outside the signals are left out.
TEST_F(MaskWiring, ARedrawOnAnotherSignalsClockAsksForTheAnalysisOfBoth) {
  constexpr int32_t kFolded = 0, kClockSource = 2, kNoSignal = -1;
  ResetAnalysisRequests();
  MaskFoldingNeighbours().RequestRedraw(kFolded, kClockSource);
  MaskFoldingNeighbours().RequestRedraw(kNoSignal, kClockSource);
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(kFolded));
  EXPECT_TRUE(g_AnalysisRequests.changedData.Contains(kClockSource));
  EXPECT_EQ(g_AnalysisRequests.changedData.Count(), 2);
  ResetAnalysisRequests();
}

TEST_F(MaskWiring, TheClockViewCarriesTheRecoveredEdgesAndTheirLevel) {
  constexpr int32_t kSource = 1;
  constexpr double kLevel = 0.125;
  cMaskFoldingNeighbours& n = MaskFoldingNeighbours();
  sClockRecoveryView view;
  EXPECT_FALSE(n.FindClockRecovery(kSource, &view)) << "no clock recovery";
  sMeasInstance* clock = AddMeasurementInstance(kSource, 0, kMeasTypeClockRecovery, 0);
  ASSERT_NE(clock, nullptr);
  ASSERT_NE(clock->params, nullptr);
  EXPECT_FALSE(n.FindClockRecovery(kSource, &view)) << "a clock recovery that found no edges";
  const std::vector<double> edges = {1e-9, 2e-9, 3e-9};
  WritableSerialResults(clock)->edges = edges;
  SetAuxValue2(*clock->params, kLevel);
  ASSERT_TRUE(n.FindClockRecovery(kSource, &view));
  EXPECT_EQ(view.signal, kSource);
  EXPECT_DOUBLE_EQ(view.level, kLevel);
  ASSERT_EQ(view.count, 3);
  EXPECT_EQ(std::vector<double>(view.times, view.times + view.count), edges);
}

}  // namespace mask_wiring_test
