// The application's answers to the signals' contracts: the signals read the control database,
// get their displays from the waveform display and reach the acquisition's family objects.
#include "app/signals_wiring.h"

#include <gtest/gtest.h>

#include "acquisition/acq_if.h"
#include "analysis/masks/mask_engine.h"
#include "analysis/masks/mask_settings_ids.h"
#include "display/signal_display.h"
#include "math/derived_eval.h"
#include "math/function_builders.h"
#include "measure/analysis_tables.h"
#include "measure/meas_instances.h"
#include "measure/meas_kernel_table.h"
#include "quaver/quaver.h"
#include "settings/control.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "signals/acquisition_neighbours.h"
#include "signals/hw_data_strategy.h"
#include "signals/scope_signal.h"
#include "signals/signal_display.h"
#include "signals/signal_mgr.h"
#include "signals/signal_settings_neighbours.h"
#include "testing/acq_status_fake.h"

using namespace settings_test;

namespace signals_wiring_test {

// Each test runs against the real contracts over a freshly started database, with a signal manager
// in place. What a test adds to global state beyond that and the two acquisition pointers, it has
// to put back itself.
class SignalsWiring : public ::testing::Test {
 protected:
  // The contracts go in before the signal manager is made, so the display factory is already there
  // when the manager's signals ask for a display.
  void SetUp() override {
    StartDatabase();
    UpdateControls(0, 44);
    InstallSignalContracts();
    EnsureSignalMgr(sSignalMgrConfig());
  }
  // This also runs after a failed ASSERT has left the test body early, so the next test never
  // starts with this one's manager or contracts. The manager goes first, while the contracts are
  // still installed.
  void TearDown() override {
    DeleteSignalMgr();
    InstallSignalDisplayFactory(nullptr);
    InstallAcquisitionNeighbours(nullptr);
    InstallSignalSettingsNeighbours(nullptr);
    // A test may have set these to objects on its own stack, which are gone once its body returns.
    g_pAcqIF = nullptr;
    g_pAcqStatus = nullptr;
  }
};

TEST_F(SignalsWiring, TheSignalsReadTheControlDatabase) {
  // A channel's horizontal readout: the timebase's scale and its units.
  const sControl* scale = FindControl(kGroupTimebase, 5);
  ASSERT_NE(scale, nullptr);
  // The kind is settled before the continuous part of the value is read below.
  ASSERT_EQ(scale->kind, kControlContinuous);
  ASSERT_NE(scale->value->continuous.units, nullptr);
  // Both start at values the readout has to overwrite.
  sUnits units = kUnknownUnits;
  double value = 0;
  g_pSignalMgr->Signal(0)->GetHorizontalReadoutValues(1, &units, &value);
  EXPECT_DOUBLE_EQ(value, GetControlDouble(kGroupTimebase, 5));
  EXPECT_EQ(units.firstUnit, scale->value->continuous.units->firstUnit);
  // Without this check, a database entry with unknown units would match a readout that was never
  // filled in.
  EXPECT_NE(units.firstUnit, kUnknownUnits.firstUnit);
  // A control the database does not have reads unavailable, with unknown units.
  cSignalSettingsNeighbours& settings = SignalSettingsNeighbours();
  EXPECT_EQ(settings.ControlValue(kGroupTimebase, 9999), kUnavailableValue);
  EXPECT_EQ(settings.ControlUnits(kGroupTimebase, 9999).firstUnit, kUnknownUnits.firstUnit);
}

TEST_F(SignalsWiring, DisplaysComeFromTheWaveformDisplayAndStrategiesFromTheFamily) {
  cScopeSignal* s = g_pSignalMgr->Signal(0);
  ASSERT_NE(s->GetDisplay(), nullptr);
  EXPECT_NE(dynamic_cast<cWaveformSignalDisplay*>(s->GetDisplay()), nullptr);

  // This has to come before g_pAcqIF is set: with no acquisition object the answer is an empty
  // strategy, not a failure.
  EXPECT_EQ(AcquisitionNeighbours().CreateDataStrategy(1), nullptr) << "no family yet";
  cAcqIF acq;
  fake::MemoryAcqStatus status;
  g_pAcqIF = &acq;
  g_pAcqStatus = &status;
  // The strategy lives only to the end of this expression, so the cast pointer is compared and not
  // kept.
  EXPECT_NE(dynamic_cast<cHwDataStrategy*>(AcquisitionNeighbours().CreateDataStrategy(1).get()),
            nullptr);
  AcquisitionNeighbours().RequestStop();
  EXPECT_EQ(status.GetStopRequest(), 1);
}

TEST_F(SignalsWiring, TheFunctionBuildersTakeTheirKernelSlots) {
  InstallIterFactoryTable();
  EXPECT_EQ(IterFactoryTable[kSlotOneSourceBuilder], AsIterRoutine(BuildOneSourceFunction));
  EXPECT_EQ(IterFactoryTable[kSlotTwoSourceBuilder], AsIterRoutine(BuildTwoSourceFunction));
  // The routine table outlives the fixture and TearDown does not touch it, so both slots are
  // emptied here.
  SupplyIterFactoryRoutine(kSlotOneSourceBuilder, nullptr);
  SupplyIterFactoryRoutine(kSlotTwoSourceBuilder, nullptr);
}

TEST_F(SignalsWiring, AMeasurementFunctionKeepsItsSlotsMeasurementFeedingTheTrend) {
  InitAnalysis();
  const int32_t sources[4] = {0, 0, 55, 55};
  constexpr int32_t kRiseTime = 28, kSlot = 2;
  AddMeasurement(sources, 0, kRiseTime, 1, kMeasOwnedBySlot, 1, kSlot, -1, 2, 2, 3, nullptr,
                 nullptr, nullptr, nullptr);
  // The pointer is kept across the calls below, so the user count is read from the same instance:
  // 0, then 1 after the reference, then 0 after its release.
  const sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, kSlot, nullptr);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->functionUsers, 0);
  DerivedEvalNeighbours().RefMeasurementInstance(kSlot, true);
  EXPECT_EQ(i->functionUsers, 1);
  DerivedEvalNeighbours().RefMeasurementInstance(kSlot, false);
  EXPECT_EQ(i->functionUsers, 0);
  // A slot without a measurement is left alone.
  DerivedEvalNeighbours().RefMeasurementInstance(4, true);
  // Referencing the empty slot must not create an instance there either.
  EXPECT_EQ(FindMeasurementInstance(kMeasOwnedBySlot, 4, nullptr), nullptr);
}

// The real-time eye's PCI Express bits, as the mask display holds them, pick the compliance eye's
// components the database draws.
TEST_F(SignalsWiring, TheComplianceEyeDrawsTheBitsTheMaskDisplayShows) {
  const struct {
    int32_t bits;
    uint32_t components;
  } cases[] = {{kEyeBitsBoth, sEyeLibrarySettings().componentMask},
               {kEyeBitsDeemphasis, 1u << kQuaverRepeatedBits},
               {kEyeBitsTransition, 1u << kQuaverTransitionBits}};
  // Only the mask engine's state changes between rounds, so the eye settings must be worked out
  // from it at each call. Showing both kinds of bits gives the default component mask, while one
  // kind gives a mask with a single bit set.
  for (const auto& c : cases) {
    MaskEngineState().eyeBits = c.bits;
    EXPECT_EQ(DerivedEvalNeighbours().EyeLibrarySettings().componentMask, c.components) << c.bits;
  }
  // The mask engine's state is global and the fixture does not reset it.
  MaskEngineState().eyeBits = kEyeBitsBoth;
}

}  // namespace signals_wiring_test
