// The serial data settings of group 35: cycle limits, clock-recovery rates and methods, the
// decode installations and their display flags, the real-time eye, jitter mode, and the trigger
// set-up of the low-speed decode.
#include "settings/serial_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "display/display_manager.h"
#include "measure/crossing_times.h"
#include "measure/meas_instances.h"
#include "measure/meas_prepare_hooks.h"
#include "measure/meas_slot_neighbours.h"
#include "measure/measurement_slots.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/measure_setup.h"
#include "settings/tests/control_test_kit.h"

namespace serial_settings_test {

using namespace serial_id;
using settings_test::StartDatabase;

// Changes the serial data controls of the measure-setup group and checks what follows from them
// elsewhere: other controls' limits, the words new measurements are prepared with, installed
// measurement instances, display flags and trigger controls. Requests go in through Set or a
// button press, and many results are read after an UpdateControls pass. Some tests write a
// control's cell directly and call its notify by hand, which reaches states that a normal request
// would refuse. A raised g_ReapplyFlag stands for a recall, during which side effects are held
// back. Much of this state is process-wide, so the fixture and several tests put it back.
int32_t Iv(int32_t group, int32_t id) { return GetControlInt(group, id); }
int32_t Iv(int32_t id) { return GetControlInt(kGroupMeasureSetup, id); }
double Dv(int32_t id) { return GetControlDouble(kGroupMeasureSetup, id); }
// Hands back the request's result so that a test can insist on kResultChanged; requests that are
// expected to be refused pass kReqNoMessage.
uint16_t Set(int32_t id, int32_t v, uint16_t flags = 0) {
  return SetControlIntById(kGroupMeasureSetup, id, v, flags);
}

// Every signal 0-54 is shown in the main window.
void ShowAll(bool on) {
  for (int32_t s = 0; s < 55; ++s) SetDisplayFlags(s, 0, on ? kShownInWindow : 0);
  // Index 1 is set to 0 whether the signals are shown or hidden, so the argument matters for index
  // 0 alone.
  for (int32_t s = 0; s < 55; ++s) SetDisplayFlags(s, 1, 0);
}

class SerialSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model and the shown signals are set before the database starts, and the update pass
    // comes last so that the tests begin with settled controls.
    g_InstrumentInfo.SetForcedModelId(25);
    ShowAll(true);
    StartDatabase();
    UpdateControls(0, 44);
  }
  void TearDown() override {
    // Instances would otherwise stay installed after the test, and later tests expect
    // FindInstanceOfType to return null for some of these types.
    for (int32_t type : {172, 183, 184, 185, 187, 188, 190, 191, 176, 177, 178})
      RemoveAllOfType(type);
    ShowAll(false);
    // The flag is raised and lowered as a counter, so 0 ends a recall whatever the test left in
    // it.
    g_ReapplyFlag = 0;
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
  }
};

TEST_F(SerialSettings, StartCycleFollowsTheCycleCount) {
  struct Case {
    int32_t cycles, min, max;
  } cases[] = {{1, 0, 0}, {1000, 1, 999}, {5, 1, 4}};
  // The highest start cycle is one below the count, and the lowest is 1 unless that leaves no
  // room: 5 cycles give 1 to 4, 1 cycle gives 0 to 0. Going from 1 to 1000 cycles, the start held
  // at 0 drops below the new minimum and has to move up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycles);
    ASSERT_EQ(Set(kNCycles, c.cycles), kResultChanged);
    sControl* start = FindControl(kGroupMeasureSetup, kStartCycle);
    const auto* limits = static_cast<const sLimitsInt*>(start->value->continuous.limits);
    EXPECT_EQ(limits->min, c.min);
    EXPECT_EQ(limits->max, c.max);
    EXPECT_GE(Iv(kStartCycle), c.min);
    EXPECT_LE(Iv(kStartCycle), c.max);
  }
}

TEST_F(SerialSettings, TheJitterPrepareHooksTakeTheSettings) {
  ASSERT_EQ(Set(kNCycles, 7), kResultChanged);
  Set(kStartCycle, 3);
  Set(kUnits, 31);
  Set(kIdealClockMode, 1);
  Set(kFixedClock, 0);
  SetControlDoubleById(kGroupMeasureSetup, kIdealFrequency, 1.25e9);
  // The controls' values must already be in the prepare words before a measurement is made, as the
  // hooks called below are given no settings themselves.
  EXPECT_EQ(g_PrepareDefaults.nCycleWords[0], 7);
  EXPECT_EQ(g_PrepareDefaults.nCycleWords[1], 3);
  EXPECT_EQ(g_PrepareDefaults.tieWord, 31);
  EXPECT_EQ(g_ClockRecoveryWords.methodWord, 1);
  EXPECT_EQ(g_ClockRecoveryWords.flagWord, 0);
  EXPECT_EQ(g_ClockRecoveryWords.clockFrequency, 1.25e9);
  // A new N-cycle measurement and a clock TIE take them.
  sMeasEdgeSettings a, b;
  int32_t cells[8] = {};
  // The N-cycle hook leaves the count and the start cycle in the second settings argument, whereas
  // the TIE hook further down fills the first one with the units, the clock mode and the
  // frequency.
  PrepareNCycleJitter(1, &cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5],
                      &cells[6], &cells[7], 145, &a, &b);
  EXPECT_EQ(b.auxWord1, 7);
  EXPECT_EQ(b.auxMode, 3);
  PrepareTie(1, &cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5], &cells[6],
             &cells[7], 153, &a, &b);
  EXPECT_EQ(a.auxWord1, 31);
  EXPECT_EQ(a.auxMode, 1);
  EXPECT_EQ(a.auxValue1, 1.25e9);
  // TearDown does not touch these two globals, so the test returns them to their initial values
  // itself.
  g_PrepareDefaults = sPrepareDefaults{};
  g_ClockRecoveryWords = sClockRecoveryWords{};
}

TEST_F(SerialSettings, SetToDataRateOver1667) {
  SetControlDoubleById(kGroupMeasureSetup, kIdealDataRate, 2.5e9);
  ASSERT_DOUBLE_EQ(Dv(kIdealDataRate), 2.5e9);
  PressControlById(kGroupMeasureSetup, kSetToRate);
  // 2.5e9 / 1667 = 1499700.06.
  EXPECT_DOUBLE_EQ(Dv(kLoopBandwidth), 1499700.0599880023);
  // The ideal frequency shares the data rate's cell.
  SetControlDoubleById(kGroupMeasureSetup, kIdealFrequency, 1.25e9);
  EXPECT_DOUBLE_EQ(Dv(kIdealDataRate), 1.25e9);
}

TEST_F(SerialSettings, StandardMethodsPushTheirRateAndBandwidthButNotInARecall) {
  struct Case {
    int32_t fcRate;
    double rate, bandwidth;
  } cases[] = {{0, 1.063e9, 638272.3455308938},
               {2, 4.25e9, 2549490.101979604},
               {1, 2.125e9, 1274745.050989802}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fcRate);
    // Leaving Fibre Channel first makes the later request a real change, so the rate and bandwidth
    // are pushed anew for the rate choice of this row. Choice 2, for instance, brings 4.25e9 and
    // 4.25e9 / 1667 = 2549490.1.
    Set(kMethod, kMethodConstant);
    Set(kFcRate, c.fcRate);
    ASSERT_EQ(Set(kMethod, kMethodFibreChannel), kResultChanged);
    EXPECT_DOUBLE_EQ(Dv(kIdealDataRate), c.rate);
    EXPECT_DOUBLE_EQ(Dv(kLoopBandwidth), c.bandwidth);
  }
  Set(kMethod, kMethodPciExpress);
  EXPECT_DOUBLE_EQ(Dv(kIdealDataRate), 2.5e9);
  EXPECT_DOUBLE_EQ(Dv(kLoopBandwidth), 1499700.0599880023);
  // Methods without a standard rate keep the user's values.
  SetControlDoubleById(kGroupMeasureSetup, kIdealDataRate, 3e9);
  Set(kMethod, kMethodSecondOrderPll);
  // The rate is still the 3e9 entered just before and not the 2.5e9 that PCI Express had pushed.
  EXPECT_DOUBLE_EQ(Dv(kIdealDataRate), 3e9);
  // A recall sets the method and keeps the recalled rate and bandwidth.
  SetControlDoubleById(kGroupMeasureSetup, kLoopBandwidth, 5e5);
  // While the flag is raised, the same two requests that pushed a rate and a bandwidth above
  // change nothing but their own controls.
  ++g_ReapplyFlag;
  Set(kFcRate, 0);
  Set(kMethod, kMethodFibreChannel);
  --g_ReapplyFlag;
  EXPECT_EQ(Iv(kMethod), kMethodFibreChannel);
  EXPECT_DOUBLE_EQ(Dv(kIdealDataRate), 3e9);
  EXPECT_DOUBLE_EQ(Dv(kLoopBandwidth), 5e5);
  double rate = 0, bandwidth = 0;
  // Asked for directly, because the method control does not offer Serial ATA. Its bandwidth is the
  // rate divided by 1000, not by 1667.
  GetStandardClockParameters(kMethodSata, 0, &rate, &bandwidth);
  EXPECT_DOUBLE_EQ(rate, 1.5e9);
  EXPECT_DOUBLE_EQ(bandwidth, 1.5e6);
}

TEST_F(SerialSettings, AKandorModelOffersFourMethodsAndResetsToConstantFrequency) {
  g_InstrumentInfo.SetForcedModelId(5);
  g_InstrumentInfo.SelectModel();
  ASSERT_TRUE(g_InstrumentInfo.IsKandorModel());
  sControl* method = FindControl(kGroupMeasureSetup, kMethod);
  sControlRequest r{};
  // Brings the allowed set up to date for the model just selected; without this step the loop
  // could read the set of the model before.
  PreNotifyControl(method, &r);
  std::vector<int32_t> allowed;
  for (int32_t m = 0; m < 7; ++m)
    if (method->value->oneofn.allowed->Contains(m)) allowed.push_back(m);
  EXPECT_EQ(allowed, (std::vector<int32_t>{0, 2, 5, 6}));
  // Refused: the method falls back to one that is offered.
  Set(kMethod, kMethodSecondOrderPll);
  Set(kMethod, kMethodFibreChannel, kReqNoMessage);
  // Which method is taken instead is left open; only the refused one must not be stored.
  EXPECT_NE(Iv(kMethod), kMethodFibreChannel);
  ResetGroup(kGroupMeasureSetup, 1);
  EXPECT_EQ(Iv(kMethod), kMethodConstant);
  // Serial ATA is never offered.
  g_InstrumentInfo.SetForcedModelId(25);
  g_InstrumentInfo.SelectModel();
  Set(kMethod, kMethodSata, kReqNoMessage);
  EXPECT_NE(Iv(kMethod), kMethodSata);
}

TEST_F(SerialSettings, ExplicitClockWithoutASourceSwitchesTheClockFunctionOff) {
  // The function is switched on beforehand so that its later 0 can only come from the clock
  // display finding no source.
  SetControlIntById(kGroupFirstFunction, 0, 1);
  Set(kMethod, kMethodExplicitClock);
  // Explicit clock source unset.
  sControl* source = FindControl(kGroupMeasureSetup, kExplicitClock);
  *source->value->oneofn.current = kUnsetSource;
  // The source was unset by writing its cell, since a request with a value outside the signal list
  // is refused.
  Set(kDisplayClock, 1);
  EXPECT_EQ(Iv(kGroupFirstFunction, 0), 0);
  EXPECT_EQ(FindInstanceOfType(kTypeClockRec), nullptr);
  // With a source the clock recovery is installed on it.
  Set(kDisplayClock, 0);
  *source->value->oneofn.current = 1;
  // The clock display was switched off in between, so this request is a change again and the
  // installation runs with the new source.
  Set(kDisplayClock, 1);
  EXPECT_EQ(Iv(kGroupFirstFunction, 0), 1);
  // Either of the signal's two places will do for the clock recovery.
  EXPECT_TRUE(IsTypeOnSignal(1, 0, kTypeClockRec) || IsTypeOnSignal(1, 1, kTypeClockRec));
  Set(kDisplayClock, 0);
  EXPECT_EQ(FindInstanceOfType(kTypeClockRec), nullptr);
}

struct DecodeCase {
  const char* name;
  // The signals for data, clock and chip select are given by number; kNoChipSelect stands for
  // none.
  int32_t standard, data, clock, select;
  std::vector<int32_t> typesOnData;  // the bit-list part on the data source
  std::vector<int32_t> typesAbsent;
};

TEST_F(SerialSettings, LowSpeedDecodeInstallsItsMeasurementAndFlagsTheDataSource) {
  const DecodeCase cases[] = {
      {"SPI without chip select", kLowSpeedSpi, 1, 0, kNoChipSelect, {188}, {184, 191}},
      {"SPI with chip select", kLowSpeedSpi, 1, 0, 2, {184}, {188, 191}},
      {"I2C", kLowSpeedI2c, 3, 2, kNoChipSelect, {191}, {184, 188}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Switched off before the sources change, so each row installs from nothing and leftovers of
    // the row before cannot satisfy its checks.
    Set(kLowSpeedDecode, 0);
    Set(kStandard, c.standard);
    Set(kDataSource, c.data);
    Set(kClockSource, c.clock);
    Set(kChipSelect, c.select);
    ASSERT_EQ(Set(kLowSpeedDecode, 1), kResultChanged);
    // SPI puts type 188 on the data source without a chip select and type 184 with one, in which
    // case type 185 also goes on the select signal. I2C uses type 191.
    for (int32_t t : c.typesOnData) EXPECT_TRUE(IsTypeOnSignal(c.data, 0, t)) << t;
    for (int32_t t : c.typesAbsent) EXPECT_EQ(FindInstanceOfType(t), nullptr) << t;
    if (c.select != kNoChipSelect) {
      EXPECT_TRUE(IsTypeOnSignal(c.select, 0, 185));
    }
    // All 55 signals are looked at, so a flag that strays to the clock or the chip select is
    // caught as well.
    for (int32_t s = 0; s < 55; ++s)
      EXPECT_EQ((DisplayFlags(s, 0) & kProtocolDecodeFlag) != 0, s == c.data) << s;
    // Switching off has to undo both effects, the flag on the data source and the installed
    // instance.
    Set(kLowSpeedDecode, 0);
    EXPECT_EQ(DisplayFlags(c.data, 0) & kProtocolDecodeFlag, 0u);
    EXPECT_EQ(FindInstanceOfType(c.typesOnData[0]), nullptr);
  }
}

TEST_F(SerialSettings, DecodeWithoutBothSourcesStaysOff) {
  Set(kStandard, kLowSpeedSpi);
  Set(kDataSource, 1);
  Set(kClockSource, 0);
  sControl* clock = FindControl(kGroupMeasureSetup, kClockSource);
  *clock->value->oneofn.current = kUnsetSource;
  // Refused by the allowed set, and a forced store is turned off again at once.
  Set(kLowSpeedDecode, 1, kReqNoMessage);
  EXPECT_EQ(Iv(kLowSpeedDecode), 0);
  sControl* decode = FindControl(kGroupMeasureSetup, kLowSpeedDecode);
  *decode->value->oneofn.current = 1;
  // With the cell forced to 1 the notify runs as if the request had been accepted. It must find
  // the clock source missing, put the control back to 0 and install nothing.
  decode->notify(decode, 0);
  EXPECT_EQ(Iv(kLowSpeedDecode), 0);
  EXPECT_EQ(FindInstanceOfType(188), nullptr);
}

TEST_F(SerialSettings, HighSpeedDecodeMarksShownChannelsForSymbols) {
  ASSERT_EQ(Set(kHighSpeedDecode, 1), kResultChanged);
  EXPECT_NE(DisplayFlags(0, 0) & kSymbolDisplayFlag, 0u);
  // Memories are marked like the analog channels; the digital channel below is shown too but stays
  // unmarked.
  EXPECT_NE(DisplayFlags(kFirstMemory, 0) & kSymbolDisplayFlag, 0u);
  // A digital channel carries no symbols.
  EXPECT_EQ(DisplayFlags(kFirstDigitalChannel, 0) & kSymbolDisplayFlag, 0u);
  EXPECT_TRUE(IsSerialAnalysisActive());
  Set(kHighSpeedDecode, 0);
  EXPECT_EQ(DisplayFlags(0, 0) & kSymbolDisplayFlag, 0u);
  EXPECT_FALSE(IsSerialAnalysisActive());
}

TEST_F(SerialSettings, SymbolsOrTheClockTurnTheRealTimeEyeOffExceptInABatch) {
  for (int32_t id : {kHighSpeedDecode, kDisplayClock}) {
    SCOPED_TRACE(id);
    Set(id, 0);
    SetControlIntById(kGroupMaskTest, 81, 1);
    ASSERT_EQ(Iv(kGroupMaskTest, 81), 1);
    // While the eye runs the symbol display is not offered; the clock display is.
    if (id == kHighSpeedDecode) {
      // Control 81 of the mask test group is the real-time eye. While it is 1 the symbol display
      // refuses to go on, so the eye is switched off for a normal on and off, then on again.
      Set(id, 1, kReqNoMessage);
      EXPECT_EQ(Iv(id), 0);
      SetControlIntById(kGroupMaskTest, 81, 0);
      Set(id, 1);
      Set(id, 0);
      SetControlIntById(kGroupMaskTest, 81, 1);
      sControl* c = FindControl(kGroupMeasureSetup, id);
      *c->value->oneofn.current = 1;
      // The cell was forced to 1 because a request would be refused; the notify alone has to
      // switch the eye off.
      c->notify(c, 0);
    } else {
      Set(id, 1);
    }
    EXPECT_EQ(Iv(kGroupMaskTest, 81), 0);
    Set(id, 0);
    SetControlIntById(kGroupMaskTest, 81, 1);
    // The same forced change is repeated with the flag raised, and this time the eye must stay at
    // 1.
    ++g_ReapplyFlag;
    sControl* c = FindControl(kGroupMeasureSetup, id);
    *c->value->oneofn.current = 1;
    c->notify(c, 0);
    --g_ReapplyFlag;
    EXPECT_EQ(Iv(kGroupMaskTest, 81), 1);
    // Both switches are left at 0 so that the second control starts under the same conditions.
    SetControlIntById(kGroupMaskTest, 81, 0);
    Set(id, 0);
  }
}

TEST_F(SerialSettings, JitterModeOffSwitchesTheJitterFunctionsOffAndOnLeavesThemOff) {
  Set(kJitterSlot, 0);
  Set(kJitterMode, 1);
  UpdateControls(0, 44);
  ASSERT_EQ(Iv(kJitterMode), 1);
  for (int32_t id : {kMeasHistogram, kMeasTrend, kJitterSpectrum}) {
    sControl* c = FindControl(kGroupMeasureSetup, id);
    *c->value->oneofn.current = 1;
  }
  // The three functions were forced on through their cells, so the zeros that follow are the work
  // of this switch.
  Set(kJitterMode, 0);
  UpdateControls(0, 44);
  for (int32_t id : {kMeasHistogram, kMeasTrend, kJitterSpectrum}) EXPECT_EQ(Iv(id), 0) << id;
  // Switching the mode on again must not bring back what the switch-off cleared.
  Set(kJitterMode, 1);
  UpdateControls(0, 44);
  for (int32_t id : {kMeasHistogram, kMeasTrend, kJitterSpectrum}) EXPECT_EQ(Iv(id), 0) << id;
}

TEST_F(SerialSettings, JitterModeIsTheEnginesMeasureAllEdgesSwitch) {
  for (int32_t on : {1, 0, 1}) {
    Set(kJitterMode, on);
    UpdateControls(0, 44);
    // Two separate words mirror the switch, one in the analysis flags and one in the measurement
    // settings; both have to follow in each direction.
    EXPECT_EQ(g_MeasAnalysisFlags.measureAllEdges, on);
    EXPECT_EQ(g_MeasurementSettings.markersWithMeasurements, on);
  }
  Set(kJitterMode, 0);
  UpdateControls(0, 44);
}

// The edge-crossing switch is the measurements' jitter interpolation: on from the start, and
// every change of the switch reaches the copy the crossing refinement reads.
TEST_F(SerialSettings, TheEdgeSwitchIsTheMeasurementsJitterInterpolation) {
  // Checked before any request, so the control's default and the copy must agree from the start.
  EXPECT_EQ(Iv(kEdgeSwitch), 1);
  EXPECT_EQ(g_JitterInterpolation, 1);
  for (int32_t on : {0, 1, 0}) {
    Set(kEdgeSwitch, on);
    UpdateControls(0, 44);
    EXPECT_EQ(g_JitterInterpolation, on);
  }
  // The loop ends with the switch off, so it is set back to its default for the tests that follow.
  Set(kEdgeSwitch, 1);
  UpdateControls(0, 44);
  EXPECT_EQ(g_JitterInterpolation, 1);
}

// A slot placed before jitter mode changes measures in the new mode: its instance is made anew,
// every edge of a period with jitter mode on and one edge again with it off.
struct JitterSlotSourcesShown : cMeasSlotNeighbours {
  // Makes every source count as displayed, whatever the real display state is.
  bool IsSignalDisplayed(int32_t) override { return true; }
};

TEST_F(SerialSettings, JitterModeRemakesThePlacedSlotsInstancesInTheNewMode) {
  constexpr int32_t kPeriodType = 30;
  InstallMeasSlotNeighbours(std::make_unique<JitterSlotSourcesShown>());
  Set(kJitterMode, 0);
  UpdateControls(0, 44);
  sMeasurementWords& w = g_MeasurementSettings.current;
  // The new slot takes its measurement from these words, so they are filled in before
  // AddMeasurementSlot.
  w.kind = kPeriodType;
  w.source1 = w.source2 = 0;
  AddMeasurementSlot(-1);
  ASSERT_EQ(MeasurementSlotCount(), 1);
  ASSERT_NE(FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr), nullptr);
  for (int32_t on : {1, 0, 1}) {
    SCOPED_TRACE(on);
    Set(kJitterMode, on);
    UpdateControls(0, 44);
    // Looked up again in each round, because the mode change makes the instance anew and an
    // earlier pointer would no longer be good.
    const sMeasInstance* i = FindMeasurementInstance(kMeasOwnedBySlot, 0, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->allEdgesMode, on);
  }
  // The slot goes before the mode is switched off and the neighbour is removed, so no instance has
  // to be remade for it.
  ClearAllMeasurements(1);
  Set(kJitterMode, 0);
  UpdateControls(0, 44);
  InstallMeasSlotNeighbours(nullptr);
}

TEST_F(SerialSettings, SettingsTravelInTheSecondSetupBlock) {
  Set(kWordSize, 12);
  SetControlDoubleById(kGroupMeasureSetup, kLoopBandwidth, 2e6);
  const sSettingsBlock slots = GetMeasureSetupSlotsBlock();
  // The serial cells start 1156 bytes into the slots block, and the defaults use the same offset.
  // A change in the size of what lies before them would shift these settings within a stored
  // setup.
  const auto* cells = reinterpret_cast<const sSerialSettingsCells*>(slots.current + 1156);
  EXPECT_EQ(cells->wordSize, 12);
  EXPECT_DOUBLE_EQ(LoadDoubleCell(cells->loopBandwidth), 2e6);
  const auto* factory = reinterpret_cast<const sSerialSettingsCells*>(slots.defaults + 1156);
  // The default word size is still 8 although the current one is now 12: a request changes the
  // current half of the block alone.
  EXPECT_EQ(factory->wordSize, 8);
  EXPECT_EQ(factory->method, kMethodConstant);
}

// ---- Trigger set-up of the low-speed decode

struct TriggerCase {
  const char* name;
  int32_t standard;
  bool start;
  int32_t clock, data, select, selectState, idle;
  // Holds just the controls a row cares about; others may change without failing the test.
  std::vector<std::pair<std::pair<int32_t, int32_t>, int32_t>> expected;  // ((group, id), value)
};

TEST_F(SerialSettings, TriggerSetUpProgramsTheTrigger) {
  const double timeout = 1e-05;
  // With a chip select, (3, 7) is the select signal and (11, 16) depends on both its state and the
  // button: start gives 0 for state 3 and 1 for state 2, and stop turns this round, giving 1 for
  // state 3. Without one, (3, 8) is the clock signal and (3, 117) is the opposite of the idle
  // level.
  const TriggerCase cases[] = {
      {"SPI start, no chip select",
       kLowSpeedSpi,
       true,
       0,
       1,
       kNoChipSelect,
       3,
       0,
       {{{3, 0}, 0},
        {{3, 2}, 2},
        {{3, 115}, 3},
        {{3, 91}, 3},
        {{3, 89}, 1},
        {{3, 8}, 0},
        {{3, 117}, 1}}},
      {"SPI start, no chip select, idle high",
       kLowSpeedSpi,
       true,
       2,
       1,
       kNoChipSelect,
       3,
       1,
       {{{3, 2}, 2}, {{3, 8}, 2}, {{3, 117}, 0}}},
      {"SPI start, chip select on channel 3 low",
       kLowSpeedSpi,
       true,
       0,
       1,
       2,
       3,
       0,
       {{{3, 0}, 0}, {{3, 2}, 0}, {{3, 7}, 2}, {{11, 16}, 0}}},
      {"SPI start, chip select high",
       kLowSpeedSpi,
       true,
       0,
       1,
       2,
       2,
       0,
       {{{3, 2}, 0}, {{3, 7}, 2}, {{11, 16}, 1}}},
      {"SPI stop, chip select low",
       kLowSpeedSpi,
       false,
       0,
       1,
       2,
       3,
       0,
       {{{3, 2}, 0}, {{3, 7}, 2}, {{11, 16}, 1}}},
      {"SPI stop, no chip select: the clock trigger",
       kLowSpeedSpi,
       false,
       0,
       1,
       kNoChipSelect,
       3,
       0,
       {{{3, 2}, 2}, {{3, 115}, 3}, {{3, 91}, 3}, {{3, 89}, 1}, {{3, 8}, 0}, {{3, 117}, 1}}},
      {"I2C start",
       kLowSpeedI2c,
       true,
       0,
       1,
       kNoChipSelect,
       3,
       0,
       // (3, 115) is written 1 (state); the trigger model's own rules may move it to pattern.
       {{{3, 0}, 0}, {{3, 2}, 2}, {{3, 64}, 1}, {{3, 14}, 0}, {{3, 15}, 4}}},
      {"I2C stop",
       kLowSpeedI2c,
       false,
       0,
       1,
       kNoChipSelect,
       3,
       0,
       {{{3, 2}, 2}, {{3, 14}, 0}, {{3, 15}, 3}}},
  };
  for (const TriggerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // None of the rows expects these starting values, so a match later proves that the button
    // wrote the control.
    SetControlIntById(kGroupTrigger, 0, 2);
    SetControlIntById(kGroupTrigger, 7, 3);
    SetControlIntById(kGroupTrigger, 8, 3);
    Set(kStandard, c.standard);
    Set(kDataSource, c.data);
    Set(kClockSource, c.clock);
    Set(kChipSelect, c.select);
    Set(kChipSelectState, c.selectState);
    Set(kClockIdle, c.idle);
    // One pass settles the new sources before the press, and another after it lets the trigger
    // controls settle before they are read.
    UpdateControls(0, 44);
    PressControlById(kGroupMeasureSetup, c.start ? kSetupStart : kSetupStop);
    UpdateControls(0, 44);
    for (const auto& [control, value] : c.expected) {
      ASSERT_NE(FindControl(control.first, control.second), nullptr);
      EXPECT_EQ(Iv(control.first, control.second), value)
          << "(" << control.first << ", " << control.second << ")";
    }
    // The timeout matters only where the trigger works from the clock alone, that is, for SPI
    // without a chip select.
    if (c.standard == kLowSpeedSpi && c.select == kNoChipSelect) {
      EXPECT_DOUBLE_EQ(GetControlDouble(3, 10), timeout);
    }
    // Never "no chip select" as the trigger source.
    EXPECT_NE(Iv(3, 7), kNoChipSelect);
  }
}

TEST_F(SerialSettings, DecodeStaysOnAcrossTheTriggerSetUp) {
  Set(kStandard, kLowSpeedI2c);
  Set(kDataSource, 1);
  Set(kClockSource, 0);
  ASSERT_EQ(Set(kLowSpeedDecode, 1), kResultChanged);
  PressControlById(kGroupMeasureSetup, kSetupStart);
  EXPECT_EQ(Iv(kLowSpeedDecode), 1);
  // The instance must still sit on the data source: setting up the trigger may not remove the
  // decode.
  EXPECT_TRUE(IsTypeOnSignal(1, 0, 191));
}

TEST_F(SerialSettings, SourcesOutsideTheListAreRefused) {
  for (int32_t id : {kClockSource, kDataSource, kSearchSource, kExplicitClock}) {
    SCOPED_TRACE(id);
    // Valid signals run from 0 to 54, so 55 is the first number past the end.
    for (int32_t bad : {-2, 55, 56, 1000}) {
      Set(id, bad, kReqNoMessage);
      // The test asks only for a stored value within the list, not for a particular one.
      EXPECT_GE(Iv(id), 0) << bad;
      EXPECT_LT(Iv(id), 55) << bad;
    }
  }
  // A chip select of 55 is "none"; 56 and -1 are nothing.
  Set(kChipSelect, kNoChipSelect);
  EXPECT_EQ(Iv(kChipSelect), kNoChipSelect);
  for (int32_t bad : {56, -1}) {
    // A valid signal is stored first, so the refused request has a proper value to leave in place.
    Set(kChipSelect, 2);
    Set(kChipSelect, bad, kReqNoMessage);
    EXPECT_NE(Iv(kChipSelect), bad);
  }
}



// No other control of the group takes an id of these settings.
TEST_F(SerialSettings, EveryRecordIsTheOneTheGroupHolds) {
  sControl* const* list = SerialDataControls(nullptr, nullptr, nullptr);
  int32_t count = 0;
  // The list ends with a null pointer. Comparing addresses and not just ids shows a second control
  // that took one of these ids, because the lookup would then return that one.
  for (sControl* const* c = list; *c; ++c, ++count)
    EXPECT_EQ(FindControl(kGroupMeasureSetup, (*c)->id), *c) << (*c)->id;
  EXPECT_EQ(count, 42);
}


// A slot loaded for editing has the next update pass visit every serial data setting again, and
// only those of the group.
TEST_F(SerialSettings, ASlotLoadedForEditingRefreshesTheSerialSettings) {
  // Works off pending refreshes first, so the marks seen later come from RefreshSerialMeasurement.
  UpdateControls(0, 44);
  int32_t count = 0;
  const sControlSlot* slots = GetGroupSlots(kGroupMeasureSetup, &count);
  ASSERT_NE(slots, nullptr);
  std::vector<uint8_t> before;
  // Empty slots are copied as well, which keeps the indexes of both lists the same.
  for (int32_t i = 0; i < count; ++i) before.push_back(slots[i].refresh);
  RefreshSerialMeasurement();
  sControl* const* list = SerialDataControls(nullptr, nullptr, nullptr);
  const auto serial = [list](const sControl* c) {
    for (sControl* const* it = list; *it; ++it)
      if (*it == c) return true;
    return false;
  };
  int32_t marked = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!slots[i].control) continue;
    if (serial(slots[i].control)) {
      EXPECT_EQ(slots[i].refresh, 1) << slots[i].control->id;
      ++marked;
    } else {
      // Controls of the group outside the serial list must keep the mark they had, set or not.
      EXPECT_EQ(slots[i].refresh, before[i]) << slots[i].control->id;
    }
  }
  EXPECT_EQ(marked, 42);
  // The group must be marked too, not just its slots, for the update pass to look at them.
  EXPECT_TRUE(GetDirtyGroups().Test(kGroupMeasureSetup));
  UpdateControls(0, 44);
}

// The jitter histogram, trend and spectrum are refused for a two-source Data TIE slot under PCI
// Express clock recovery.
TEST_F(SerialSettings, JitterChoicesFollowTheSlotAndTheMethod) {
  sMeasurementSlot& slot = g_MeasurementSettings.active.slots[0];
  // The slot is changed in place through a reference to global settings, so a copy is kept and
  // written back at the end.
  const sMeasurementSlot kept = slot;
  slot.inUse = 1;
  slot.w.kind = kTypeDataTie;
  slot.w.source1 = slot.w.source2 = 0;
  slot.w.option = 2;
  Set(kJitterSlot, 0);
  Set(kMethod, kMethodPciExpress);
  // It takes both option 2 and PCI Express to refuse: the constant method with option 2 passes,
  // and so does PCI Express with option 1.
  EXPECT_FALSE(IsSerialDecodeShown());
  Set(kMeasTrend, 1, kReqNoMessage);
  EXPECT_EQ(Iv(kMeasTrend), 0);
  Set(kMethod, kMethodConstant);
  EXPECT_TRUE(IsSerialDecodeShown());
  slot.w.option = 1;
  Set(kMethod, kMethodPciExpress);
  EXPECT_TRUE(IsSerialDecodeShown());
  slot = kept;
}



TEST_F(SerialSettings, TheIdleStateFollowsTheSerialSwitches) {
  UpdateSerialDecodeEnable();
  ASSERT_EQ(SerialAnalysisIdle(), 1);
  // Starts as an empty set with room for 55 signals, so the count of 55 below shows that each one
  // was added by the switch.
  g_AnalysisRequests.changedData = sSignalSet(55);
  Set(kDisplayClock, 1);
  EXPECT_EQ(SerialAnalysisIdle(), 0);
  // Every signal is analysed and drawn again.
  EXPECT_EQ(g_AnalysisRequests.changedData.Count(), 55);
  Set(kDisplayClock, 0);
  EXPECT_EQ(SerialAnalysisIdle(), 1);
}

// The acquisition modes' control (2, 13) counts the requests it takes.
constexpr int32_t kAcquisitionModes = 13;
// The record's own apply function is kept in a global, since a plain function pointer has no other
// way to carry it into CountModesSet.
ControlApplyFn g_modesApply = nullptr;
int32_t g_modesSets = 0;
uint16_t CountModesSet(sControl* c, sControlRequest* r) {
  ++g_modesSets;
  // Passes the request on, so the control still behaves as usual while it is counted; without an
  // apply function of its own the value is simply stored.
  return g_modesApply ? g_modesApply(c, r) : StoreOneOfNValue(c, r);
}

// The channels' acquisition modes are applied again once the serial analysis starts or stops,
// and not while it stays as it was.
TEST_F(SerialSettings, TheAcquisitionModesAreAppliedAgainWhenTheSerialAnalysisStartsOrStops) {
  sControl* modes = FindControl(kGroupAcquisition, kAcquisitionModes);
  ASSERT_NE(modes, nullptr);
  ASSERT_EQ(modes->kind, kControlOneOfN);
  UpdateSerialDecodeEnable();  // the modes as the state stands
  g_modesApply = modes->apply;
  // Put in place only after the update above, so the first counted request comes from the steps.
  modes->apply = CountModesSet;
  g_modesSets = 0;
  const struct {
    int32_t decode;
    // The count runs on over the steps: the first start makes it 1, the repeated 1 leaves it
    // there, the stop makes it 2 and the repeated 0 adds nothing.
    int32_t sets;  // requests (2, 13) took so far
  } steps[] = {{1, 1}, {1, 1}, {0, 2}, {0, 2}};
  for (const auto& step : steps) {
    Set(kHighSpeedDecode, step.decode);
    UpdateSerialDecodeEnable();
    EXPECT_EQ(g_modesSets, step.sets) << "decode " << step.decode;
  }
  // The record stays in use after this test, so it gets its own function back.
  modes->apply = g_modesApply;
}

}  // namespace serial_settings_test
