// The math functions' controls over the real control database: their cells are the function
// settings section, and switching a function on or changing its operands makes or removes its
// derived definitions.
#include "settings/function_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/analysis_requests.h"
#include "core/instrument_info.h"
#include "core/key_bindings.h"
#include "core/source_names.h"
#include "core/user_messages.h"
#include "display/display_manager.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_definitions.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "measure/meas_definitions.h"
#include "measure/measurement_settings.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/function_measurement.h"
#include "settings/serial_settings.h"
#include "settings/setup_file.h"
#include "settings/tests/control_test_kit.h"
#include "settings/tests/function_controls_fixture.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

using namespace settings_test;

namespace function_controls_test {

// Groups 0 to 3 are the internal functions and 4 to 7 the user's Functions 1 to 4. The two counts
// hold for the model that the fixture forces, so another model there would need other numbers.
TEST_F(FunctionControls, TheOperatorListsFollowTheModel) {
  const sControl* user = FindControl(FunctionGroup(4), kFnCtlOperator);
  const sControl* internal = FindControl(FunctionGroup(0), kFnCtlOperator);
  ASSERT_NE(user, nullptr);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(user->value->oneofn.count, 18);
  EXPECT_EQ(internal->value->oneofn.count, 25);
  EXPECT_EQ(internal->value->oneofn.entries[0].value, kKindAbsolute);
}

TEST_F(FunctionControls, TheControlsStoreIntoTheSection) {
  // Factory values.
  EXPECT_EQ(GetControlInt(FunctionGroup(4), kFnCtlOperator), kKindMagnify);
  EXPECT_EQ(GetControlInt(FunctionGroup(3), kFnCtlOperator), kKindFftMagnitude);
  EXPECT_EQ(Section().functions[4].operatorKind, kKindMagnify);
  EXPECT_EQ(Section().fft[3].logarithmic, 0u);
  // The second operand's control id follows the first's directly, so adding 1 reaches it; it is
  // stored as source 1 of the record.
  SetControlIntById(FunctionGroup(5), kFnCtlOperand1 + 1, 3);
  EXPECT_EQ(Section().functions[5].sources[1], 3);
  SetControlIntById(FunctionGroup(5), kFnCtlSmoothPoints, 9);
  EXPECT_EQ(Section().smoothPoints[5], 9);
}

TEST_F(FunctionControls, Function1IsDefinedWhileItIsShown) {
  const int32_t g = FunctionGroup(4);
  SetControlIntById(g, kFnCtlOperator, kKindAdd);
  SetControlIntById(g, kFnCtlOperand1, 0);
  SetControlIntById(g, kFnCtlOperand1 + 1, 1);
  // Operator and operands alone define nothing. The definition appears when the display is
  // switched on and goes when it is switched off.
  EXPECT_FALSE(IsDerivedDefined(4));
  SetControlIntById(g, kFnCtlDisplay, 1);
  ASSERT_TRUE(IsDerivedDefined(4));
  EXPECT_EQ(FindDerived(4)->operatorKind, kKindAdd);
  EXPECT_EQ(FindDerived(4)->sources[1], 1);
  // A new operator while shown replaces the definition.
  SetControlIntById(g, kFnCtlOperator, kKindSubtract);
  ASSERT_TRUE(IsDerivedDefined(4));
  EXPECT_EQ(FindDerived(4)->operatorKind, kKindSubtract);
  // The constant entry as second operand makes it signal op constant.
  SetControlIntById(g, kFnCtlOperand1 + 1, kConstantEntry);
  ASSERT_TRUE(IsDerivedDefined(4));
  // With the constant entry (55) chosen, the definition keeps one signal and one number instead of
  // two signals.
  EXPECT_EQ(FindDerived(4)->operandMode, kModeSignalConstant);
  SetControlIntById(g, kFnCtlDisplay, 0);
  EXPECT_FALSE(IsDerivedDefined(4));
}

TEST_F(FunctionControls, ARecalledFunctionSectionIsCheckedBeforeUse) {
  std::vector<uint8_t> image(kSetupImageSize);
  BuildSetupImage(image.data(), image.size(), 0, false);
  const size_t length = image.size();
  // Find the function section in the image by the factory record of Function 1.
  const sFunctionSection& live = Section();
  const auto* record = reinterpret_cast<const uint8_t*>(&live.functions[4]);
  // The record's place in the image is not known here, so it is found by its bytes. This relies on
  // the function still holding the same values as when the image was built.
  auto at = std::search(image.begin(), image.end(), record, record + sizeof(sFuncSettings));
  ASSERT_NE(at, image.end());
  sFuncSettings bad;
  // The record is changed in a copy and written back, since its place in the byte image need not
  // be aligned.
  std::memcpy(&bad, &*at, sizeof bad);
  bad.operatorKind = 40;
  bad.sources[1] = 99;
  std::memcpy(&*at, &bad, sizeof bad);
  bool polygons = false;
  // The image is accepted as a whole, with result 0. The operator and the source that are not on
  // offer are replaced in the pending copy by magnify and channel 0.
  ASSERT_EQ(InstallSetupImage(image.data(), length, &polygons), 0);
  const sFunctionSection& pending =
      *reinterpret_cast<const sFunctionSection*>(GetGroupSettingsBlock(FunctionGroup(0)).shadow);
  EXPECT_EQ(pending.functions[4].operatorKind, kKindMagnify);
  EXPECT_EQ(pending.functions[4].sources[1], 0);
}

TEST_F(FunctionControls, SmoothPointsAndAveragesKeepTheirRules) {
  const int32_t g = FunctionGroup(4);
  struct sCase {
    int32_t id;
    bool step;
    int32_t value;
    int32_t stored;
    uint16_t result;
  };
  // The cases form one sequence, each starting from the value the one before left, so they cannot
  // be reordered. Smoothing keeps to odd counts: 10 is stored as 9, a step of 1 takes 5 to 7, and
  // a step of -3 takes 7 to 3. Averages accept a typed 100, but a step up from there lands on 256.
  const sCase cases[] = {
      {kFnCtlSmoothPoints, false, 10, 9, kResultChanged},
      {kFnCtlSmoothPoints, false, 5, 5, kResultChanged},
      {kFnCtlSmoothPoints, true, 1, 7, kResultChanged},   // a step of one moves by two
      {kFnCtlSmoothPoints, true, -3, 3, kResultChanged},  // -3 becomes -4
      {kFnCtlSmoothPoints, true, -1, 3, kResultSetToMin},
      {kFnCtlSmoothPoints, false, 200000, kMaxSmoothPoints, kResultSetToMax},
      {kFnCtlAverages, false, 100, 100, kResultChanged},
      {kFnCtlAverages, true, 1, 256, kResultChanged},
      {kFnCtlAverages, false, 4096, 4096, kResultChanged},
      {kFnCtlAverages, true, 1, 4096, kResultSetToMax},
      {kFnCtlAverages, false, 2, 2, kResultChanged},
      {kFnCtlAverages, true, -1, 2, kResultSetToMin},
  };
  for (const sCase& c : cases) {
    const uint16_t r =
        c.step ? Step(g, c.id, c.value) : SetControlIntById(g, c.id, c.value);
    const int32_t stored =
        c.id == kFnCtlSmoothPoints ? Section().smoothPoints[4] : Section().averages[4];
    EXPECT_EQ(stored, c.stored) << c.id << " " << c.value;
    // A step that moved the value has only its stored number checked; the result code is compared
    // for typed values and for steps stopped at a limit.
    if (!c.step || c.result != kResultChanged) {
      EXPECT_EQ(r, c.result) << c.id << " " << c.value;
    }
  }
}

TEST_F(FunctionControls, TheHorizontalScaleIsTheFunctionsOwnOnlyWhereItsAxisIs) {
  struct sCase {
    int32_t n;
    int32_t op;
    bool accepted;
  };
  // A user function with magnify or FFT magnitude takes its own horizontal scale and position. A
  // sum does not, and neither do the internal functions 1 and 2 even with magnify.
  const sCase cases[] = {
      {4, kKindMagnify, true},
      {4, kKindAdd, false},
      {5, kKindFftMagnitude, true},
      {1, kKindMagnify, false},
      {2, kKindMagnify, false},
  };
  for (const sCase& c : cases) {
    const int32_t g = FunctionGroup(c.n);
    if (c.op == kKindAdd) {
      MakeSum(c.n);
    } else {
      SetControlIntById(g, kFnCtlOperator, c.op);
    }
    shown_.clear();
    // The old values are read after the operator is chosen, because choosing an operator may
    // itself change the scales.
    const float before = Section().functions[c.n].horizontalScale;
    const double position = Section().functions[c.n].position;
    SetFloat(g, kFnCtlHorizontalScale, 2.0f);
    SetControlDoubleById(g, kFnCtlPosition, 1.5);
    if (c.accepted) {
      EXPECT_FLOAT_EQ(Section().functions[c.n].horizontalScale, 2.0f) << c.n << " " << c.op;
      EXPECT_DOUBLE_EQ(Section().functions[c.n].position, 1.5) << c.n;
      EXPECT_TRUE(shown_.empty()) << c.n;
    } else {
      EXPECT_FLOAT_EQ(Section().functions[c.n].horizontalScale, before) << c.n << " " << c.op;
      EXPECT_DOUBLE_EQ(Section().functions[c.n].position, position) << c.n;
      // Scale and position are refused one by one, so the message appears twice.
      EXPECT_EQ(shown_, (std::vector<int32_t>{kMsgFunctionNotPossible,
                                              kMsgFunctionNotPossible}))
          << c.n;
    }
  }
}

TEST_F(FunctionControls, RiseTimeAndBandwidthFollowEachOther) {
  const int32_t g = FunctionGroup(6);
  SetFloat(g, kFnCtlRiseTime, 2e-9f);
  // The two values keep a product of 0.35: 1e-9 s gives 0.35 / 1e-9 = 3.5e8 Hz, and 7e8 Hz gives
  // 5e-10 s. Writing 2e-9 first makes sure that 1e-9 is a change.
  SetFloat(g, kFnCtlRiseTime, 1e-9f);
  EXPECT_FLOAT_EQ(Section().functions[6].bandwidth, 3.5e8f);
  SetFloat(g, kFnCtlBandwidth, 7e8f);
  EXPECT_NEAR(Section().functions[6].riseTime, 5e-10, 1e-13);
}

TEST_F(FunctionControls, TheConstantsReachTheDefinition) {
  const int32_t g = FunctionGroup(4);  // its constants lie on 4-byte boundaries of the section
  SetControlIntById(g, kFnCtlOperator, kKindAdd);
  SetControlIntById(g, kFnCtlOperand1, 0);
  SetControlIntById(g, kFnCtlOperand1 + 1, kConstantEntry);
  // The constant belongs to the second operand, so it is stored as constant 2 of the record. The
  // definition has a single constant in this mode and holds it as constant 1.
  SetControlDoubleById(g, kFnCtlConstant2, 2.5);
  EXPECT_DOUBLE_EQ(Section().functions[4].constant2, 2.5);
  SetControlIntById(g, kFnCtlDisplay, 1);
  ASSERT_TRUE(IsDerivedDefined(4));
  EXPECT_EQ(FindDerived(4)->operandMode, kModeSignalConstant);
  EXPECT_DOUBLE_EQ(FindDerived(4)->constant1, 2.5);  // signal op constant: its one constant
  // A new constant while the function is shown must reach the definition at once, without
  // switching the display off and on.
  SetControlDoubleById(g, kFnCtlConstant2, -1.25);
  ASSERT_TRUE(IsDerivedDefined(4));
  EXPECT_DOUBLE_EQ(FindDerived(4)->constant1, -1.25);
  double shown = 0;
  ASSERT_TRUE(GetContinuousAsDouble(FindControl(g, kFnCtlConstant2), &shown));
  EXPECT_DOUBLE_EQ(shown, -1.25);
  // Outside the limits it stops at them.
  SetControlDoubleById(g, kFnCtlConstant1, -5e6);
  EXPECT_DOUBLE_EQ(Section().functions[4].constant1, -1e6);
}

TEST_F(FunctionControls, TheOperandListsFollowTheOperator) {
  // Function 1 offers the channels and the memories; an operator with a constant operand adds
  // the constant entry at the end.
  const std::vector<int32_t> plain = {0, 1, 2, 3, 40, 41, 42, 43};
  EXPECT_EQ(OperandEntries(4), (std::vector<int32_t>{0, 1, 2, 3, 40, 41, 42, 43, 55}));
  // FFT phase takes no constant, so the list loses its last entry, 55; choosing add brings it
  // back.
  SetControlIntById(FunctionGroup(4), kFnCtlOperator, kKindFftPhase);
  EXPECT_EQ(OperandEntries(4), plain);
  SetControlIntById(FunctionGroup(4), kFnCtlOperator, kKindAdd);
  EXPECT_EQ(OperandEntries(4).back(), kConstantEntry);
  // Function 3 offers the functions below it.
  SetControlIntById(FunctionGroup(6), kFnCtlOperator, kKindFftPhase);
  // A function's signal number is 44 plus its index, so 48 and 49 are Functions 1 and 2. Offering
  // just the functions below keeps a function from ending up as its own source.
  EXPECT_EQ(OperandEntries(6), (std::vector<int32_t>{0, 1, 2, 3, 48, 49, 40, 41, 42, 43}));
  // Internal function 4 with "FFT magnitude" offers the lower internal and every user function.
  EXPECT_EQ(OperandEntries(3), (std::vector<int32_t>{0, 1, 2, 3, 44, 45, 46, 48, 49, 50, 51, 40,
                                                     41, 42, 43, 55}));
  SetControlIntById(FunctionGroup(3), kFnCtlOperator, kKindClockRecovery);
  EXPECT_EQ(OperandEntries(3).back(), 43);
  // An operand outside the list is not stored.
  SetControlIntById(FunctionGroup(4), kFnCtlOperand1, 2);
  // Signal 49 is Function 2, which Function 1 is not offered. The valid 2 is stored first, so the
  // refused request meets a known operand.
  SetControlIntById(FunctionGroup(4), kFnCtlOperand1, 49);
  EXPECT_NE(Section().functions[4].sources[0], 49);
}

TEST_F(FunctionControls, ChoosingAnOperatorSetsTheScaleModes) {
  const int32_t g = FunctionGroup(5);
  // Both modes start as manual (1), so the zeros below must come from choosing the operator.
  SetControlIntById(g, kFnCtlVerticalMode, 1);
  SetControlIntById(g, kFnCtlHorizontalMode, 1);
  SetControlIntById(g, kFnCtlOperator, kKindAdd);
  // No kind asks for manual scales: a new operator makes both automatic, with rescale requests.
  EXPECT_EQ(Section().functions[5].verticalMode, 0u);
  EXPECT_EQ(Section().functions[5].horizontalMode, 0u);
  // All four low bits are expected, the requests for new scales that go with the change to
  // automatic.
  EXPECT_EQ(Section().functions[5].scaleFlags & 0xFu, 0xFu);
}

TEST_F(FunctionControls, AMeasurementOperatorTakesASlotOperand) {
  // "measurement" is offered to the internal functions only.
  SetControlIntById(FunctionGroup(1), kFnCtlOperator, kKindMeasurement);
  EXPECT_EQ(Section().functions[1].operatorKind, kKindMeasurement);
  // Choosing the measurement operator also changes what the first operand is: a measurement slot
  // instead of a signal. The operand mode is derived from that record.
  EXPECT_EQ(Section().functions[1].operand1Kind, kOperandMeasurement);
  EXPECT_EQ(FunctionOperandMode(Section().functions[1]), kModeMeasurementSlot);
  // A user function is not offered this operator, so the request leaves the earlier one in place.
  SetControlIntById(FunctionGroup(4), kFnCtlOperator, kKindMeasurement);
  EXPECT_NE(Section().functions[4].operatorKind, kKindMeasurement);
  // Back to a signal operator, the first operand is a signal again.
  SetControlIntById(FunctionGroup(1), kFnCtlOperator, kKindMagnify);
  EXPECT_EQ(Section().functions[1].operand1Kind, kOperandSignal);
}

TEST_F(FunctionControls, ResetRestoresTheDefaultsAndScaling) {
  const int32_t g = FunctionGroup(4);
  MakeSum(4);
  SetControlIntById(g, kFnCtlDisplay, 1);
  SetControlIntById(g, kFnCtlSmoothPoints, 21);
  // The scaling switch sits in the group of function 0 but serves the whole section. It therefore
  // takes a reset of that group to restore it, apart from the reset of Function 1 below.
  SetControlIntById(FunctionGroup(0), kFnCtlScaling, 0);
  ASSERT_EQ(Section().scaling, 0u);
  ASSERT_TRUE(IsDerivedDefined(4));
  ResetGroup(FunctionGroup(0), 1);
  EXPECT_EQ(Section().scaling, 1u);
  ResetGroup(g, 1);
  EXPECT_EQ(Section().functions[4].operatorKind, kKindMagnify);
  EXPECT_EQ(Section().functions[4].display, 0u);
  EXPECT_EQ(Section().smoothPoints[4], 5);
  // The reset switches the display off, and the definition must go with it.
  EXPECT_FALSE(IsDerivedDefined(4));
}

TEST_F(FunctionControls, ARecalledSectionDefinesTheShownFunctions) {
  const int32_t g = FunctionGroup(4);
  MakeSum(4);
  SetControlIntById(g, kFnCtlDisplay, 1);
  ASSERT_TRUE(IsDerivedDefined(4));
  std::vector<uint8_t> image(kSetupImageSize);
  // The image is taken while Function 1 is shown, so it carries the display switch as well as
  // operator and operands.
  BuildSetupImage(image.data(), image.size(), 0, false);
  // Another setup in between: Function 1 off, "magnify" of channel 3.
  SetControlIntById(g, kFnCtlDisplay, 0);
  SetControlIntById(g, kFnCtlOperator, kKindMagnify);
  SetControlIntById(g, kFnCtlOperand1, 2);
  ASSERT_FALSE(IsDerivedDefined(4));
  bool polygons = false;
  ASSERT_EQ(InstallSetupImage(image.data(), image.size(), &polygons), 0);
  // The raised flag tells the callbacks that stored values are being recalled. It is counted up
  // and down rather than set, so the two changes must stay paired around the whole recall, update
  // pass included.
  ++g_ReapplyFlag;
  // Installing the image fills the pending copies; reapplying each function's group and then
  // running the pass brings them into use and makes the definition again.
  for (int32_t n = 0; n < kMathFunctionCount; ++n) ReapplyGroup(FunctionGroup(n), 0, 1);
  UpdateControls(1, kControlGroupCount);
  --g_ReapplyFlag;
  EXPECT_EQ(Section().functions[4].operatorKind, kKindAdd);
  EXPECT_EQ(Section().functions[4].sources[0], 0);
  EXPECT_EQ(Section().functions[4].display, 1u);
  ASSERT_TRUE(IsDerivedDefined(4));
  EXPECT_EQ(FindDerived(4)->operatorKind, kKindAdd);
  EXPECT_EQ(FindDerived(4)->sources[1], 1);
}

TEST_F(FunctionControls, SwitchingAllUserFunctionsOffRemovesTheirDefinitions) {
  for (int32_t n : {4, 5}) {
    MakeSum(n);
    SetControlIntById(FunctionGroup(n), kFnCtlDisplay, 1);
    ASSERT_TRUE(IsDerivedDefined(n));
  }
  // One press on the control in function 0's group has to reach every user function that is shown,
  // here Functions 1 and 2.
  PressControlById(FunctionGroup(0), kFnCtlSwitchAllOff);
  for (int32_t n : {4, 5}) {
    EXPECT_EQ(Section().functions[n].display, 0u) << n;
    EXPECT_FALSE(IsDerivedDefined(n)) << n;
  }
}

TEST_F(FunctionControls, AnOperandNoLongerOfferedSwitchesTheFunctionOff) {
  const int32_t g = FunctionGroup(4);
  MakeSum(4);
  SetControlIntById(g, kFnCtlDisplay, 1);
  ASSERT_TRUE(IsDerivedDefined(4));
  // A first validation with good operands must change nothing; otherwise the switch-off below
  // would prove little.
  ValidateFunctionSettings();
  EXPECT_EQ(Section().functions[4].display, 1u);
  EXPECT_TRUE(IsDerivedDefined(4));
  // A recalled record names Function 2 as Function 1's operand: not in Function 1's list.
  sFunctionSection& cur =
      *reinterpret_cast<sFunctionSection*>(GetGroupSettingsBlock(FunctionGroup(0)).current);
  // Written straight into the record, since the control itself would refuse 49. Validation then
  // finds the operand missing from the list and switches the function off, which also removes its
  // definition.
  cur.functions[4].sources[1] = 49;
  ValidateFunctionSettings();
  EXPECT_EQ(Section().functions[4].display, 0u);
  EXPECT_FALSE(IsDerivedDefined(4));
}

TEST_F(FunctionControls, TheSystemActionsPressTheirControls) {
  // This step binds the system actions to their controls, so it comes before the bindings are
  // read.
  FunctionGroupAfterInit(FunctionGroup(0));
  EXPECT_EQ(GetKeyBinding(kActionApplyAutoScales).control,
            FindControl(FunctionGroup(0), kFnCtlApplyAutoScales));
  EXPECT_EQ(GetKeyBinding(kActionRunLimitReached).control,
            FindControl(FunctionGroup(0), kFnCtlRunLimitReached));
  // A waiting report is planted first, so the empty set afterwards shows that the press did its
  // work.
  g_DerivedEval.autoScaleReports.Add(4);
  PressControlById(FunctionGroup(0), kFnCtlApplyAutoScales);
  EXPECT_TRUE(g_DerivedEval.autoScaleReports.IsEmpty());
}

// ---- measurement functions, labels and the analyses that follow the operands

constexpr int32_t kRiseTime = 28, kVRms = 46, kPhase = 142;

// Adds five measurement slots to the function fixture. The entries, the allowed slots and the
// trends are all worked out from this table, so a change to one slot here affects several tests.
class FunctionMeasurementSlots : public FunctionControls {
 protected:
  void SetUp() override {
    FunctionControls::SetUp();
    BuildMeasDefTable();
    RebuildChannelLabels();
    // The whole measurement settings are kept, not just the slots, because replacing them also
    // resets the thresholds.
    saved_ = g_MeasurementSettings;
    g_MeasurementSettings = sMeasurementSettings{};
    // Rise time of ch1, rms of ch1 (one value per record), phase of ch1 against ch2, rise time
    // of the histogram, and an empty slot.
    Place(0, kRiseTime, 0, 0);
    Place(1, kVRms, 0, 0);
    Place(2, kPhase, 0, 1);
    Place(3, kRiseTime, kHistogramSignal, kHistogramSignal);
    // Four slots are placed, so slot 4 is the first unused one and stands for the empty case.
    g_MeasurementSettings.active.count = 4;
  }
  void TearDown() override {
    g_MeasurementSettings = saved_;  // the thresholds the later tests start from
    FunctionControls::TearDown();
  }
  // Fills the slot directly, without its controls, so nothing is told of the change; a test that
  // needs the entries afresh rebuilds them itself.
  static void Place(int32_t slot, int32_t type, int32_t s1, int32_t s2) {
    sMeasurementSlot& m = g_MeasurementSettings.active.slots[slot];
    m.inUse = 1;
    m.w.kind = type;
    m.w.source1 = s1;
    m.w.source2 = s2;
  }
  static const sOneOfNValue& MeasurementValue(int32_t n) {
    return FindControl(FunctionGroup(n), kFnCtlMeasurement)->value->oneofn;
  }
  // Internal function n as a trend of the measurement in `slot`.
  static void MakeTrend(int32_t n, int32_t slot) {
    SetControlIntById(FunctionGroup(n), kFnCtlOperator, kKindMeasurement);
    SetControlIntById(FunctionGroup(n), kFnCtlMeasurement, slot);
  }
  sMeasurementSettings saved_{};
};

TEST_F(FunctionMeasurementSlots, TheEntriesNameTheSlotsATrendCanTake) {
  RebuildMeasurementEntries();
  const sOneOfNValue& v = MeasurementValue(1);
  // Each slot has an entry, usable or not, so that the entry's position equals its slot number.
  // The unusable ones have an empty text and are missing from the allowed set.
  ASSERT_EQ(v.count, 5);
  struct sCase {
    int32_t slot;
    const char* text;
    bool allowed;
  } const cases[] = {
      {0, "Rise time(1)", true},
      {1, "", false},  // one value per record: nothing to plot
      {2, "Phase(1-2)", true},
      {3, "", false},  // measures the histogram
      {4, "", false},  // not in use
  };
  for (const sCase& c : cases) {
    EXPECT_EQ(v.entries[c.slot].value, c.slot);
    ASSERT_NE(v.entries[c.slot].name, nullptr);
    EXPECT_STREQ(*v.entries[c.slot].name, c.text) << c.slot;
    EXPECT_EQ(v.allowed->Contains(c.slot), c.allowed) << c.slot;
  }
  // Two sources show the two-source code, one source its colour.
  EXPECT_EQ(v.entries[2].word, 35);
  EXPECT_EQ(v.entries[0].word, GetSignalColorIndex(0));
  // Every function's control offers the same entries.
  EXPECT_EQ(MeasurementValue(6).entries, v.entries);
}

TEST_F(FunctionMeasurementSlots, ASlotIsUsableOnlyOnChannelsAndMemories) {
  // Function 1 = ch1 + memory 1 rests on channels; Function 2 = Function 1 + ch2 does not.
  sFunctionSection& cur =
      *reinterpret_cast<sFunctionSection*>(GetGroupSettingsBlock(FunctionGroup(0)).current);
  cur.functions[4].operatorKind = kKindAdd;
  cur.functions[4].sources[0] = 0;
  cur.functions[4].sources[1] = 40;
  cur.functions[5].operatorKind = kKindAdd;
  cur.functions[5].sources[0] = 48;
  cur.functions[5].sources[1] = 1;
  struct sCase {
    int32_t s1, s2;
    bool usable;
  } const cases[] = {
      {0, 1, true},   {40, 0, true},  {48, 0, true},  {0, 48, true},
      {49, 0, false}, {0, 49, false}, {52, 0, false}, {0, 53, false},
  };
  // Signal 48 is Function 1, made of a channel and a memory, and is accepted as either source.
  // Signal 49 is Function 2, which uses Function 1, and makes the slot unusable whichever source
  // it is.
  for (const sCase& c : cases) {
    Place(2, kPhase, c.s1, c.s2);
    EXPECT_EQ(MeasurementSlotUsable(2), c.usable) << c.s1 << " " << c.s2;
  }
  // A one-source measurement looks at its first source only.
  Place(0, kRiseTime, 0, 49);
  EXPECT_TRUE(MeasurementSlotUsable(0));
  EXPECT_FALSE(MeasurementSlotUsable(4));
  sSignalSet allowed;
  // Add has no measurement operand, so no slot is allowed for it whatever the table holds.
  AllowedMeasurementSlots(kKindAdd, &allowed);
  EXPECT_TRUE(allowed.IsEmpty());
}

TEST_F(FunctionMeasurementSlots, AMeasurementFunctionMeasuresItsSlotsSources) {
  // Slot 2 is the phase of channel 1 against channel 2, so the definition must take both sources
  // from the slot and not from the function's own operands.
  MakeTrend(1, 2);
  EXPECT_EQ(Section().functions[1].measurementSlot, 2);
  EXPECT_EQ(Section().functions[1].operand1Kind, kOperandMeasurement);
  SetControlIntById(FunctionGroup(1), kFnCtlDisplay, 1);
  ASSERT_TRUE(IsDerivedDefined(1));
  const sDerivedDef* d = FindDerived(1);
  EXPECT_EQ(d->operandMode, kModeMeasurementSlot);
  EXPECT_EQ(d->measurementSlot, 2);
  EXPECT_EQ(d->sourceCount, 2);
  EXPECT_EQ(d->sources[0], 0);
  EXPECT_EQ(d->sources[1], 1);
  sSignalSet slots, users;
  MeasurementSlotsInUse(&slots);
  // The reverse question to the one before: which functions use slot 2. The set holds function
  // indexes, so internal function 2 appears as 1.
  FunctionsUsingSlot(2, &users);
  EXPECT_TRUE(slots.Contains(2));
  EXPECT_EQ(slots.Count(), 1);
  EXPECT_TRUE(users.Contains(1));
  EXPECT_EQ(users.Count(), 1);
  // Another slot: the definition follows, on one source.
  SetControlIntById(FunctionGroup(1), kFnCtlMeasurement, 0);
  ASSERT_TRUE(IsDerivedDefined(1));
  EXPECT_EQ(FindDerived(1)->measurementSlot, 0);
  EXPECT_EQ(FindDerived(1)->sourceCount, 1);
  EXPECT_EQ(FindDerived(1)->sources[0], 0);
}

TEST_F(FunctionMeasurementSlots, ASlotWithoutPerEdgeValuesIsNotTaken) {
  MakeTrend(1, 0);
  // The rms slot is not offered: the control keeps to an allowed slot, without a message.
  shown_.clear();
  SetControlIntById(FunctionGroup(1), kFnCtlMeasurement, 1);
  EXPECT_NE(Section().functions[1].measurementSlot, 1);
  EXPECT_TRUE(shown_.empty());
  // A recalled record naming it is refused when the function is shown.
  sFunctionSection& cur =
      *reinterpret_cast<sFunctionSection*>(GetGroupSettingsBlock(FunctionGroup(0)).current);
  // Goes round the control, which would not take slot 1, and leaves the refusal to the moment the
  // function is shown.
  cur.functions[1].measurementSlot = 1;
  SetControlIntById(FunctionGroup(1), kFnCtlDisplay, 1);
  EXPECT_FALSE(IsDerivedDefined(1));
  // Signal 45 is the same function, 44 plus index 1. Its tree is refused because of the slot it
  // names.
  EXPECT_EQ(FunctionTreeAcceptable(45), false);
}

TEST_F(FunctionMeasurementSlots, ChoosingASlotAsksForNewScales) {
  MakeTrend(2, 0);
  sFunctionSection& cur =
      *reinterpret_cast<sFunctionSection*>(GetGroupSettingsBlock(FunctionGroup(0)).current);
  // The flags are emptied first, since choosing the operator for the trend may already have set
  // them.
  cur.functions[2].scaleFlags = 0;
  SetControlIntById(FunctionGroup(2), kFnCtlMeasurement, 2);
  EXPECT_EQ(Section().functions[2].scaleFlags & 0x3u, 0x3u);
  // A quiet request changes the slot only.
  cur.functions[2].scaleFlags = 0;
  // The quiet flag stores the new slot without asking for new scales, so the two low bits stay 0.
  SetControlIntById(FunctionGroup(2), kFnCtlMeasurement, 0, kReqQuiet);
  EXPECT_EQ(Section().functions[2].measurementSlot, 0);
  EXPECT_EQ(Section().functions[2].scaleFlags & 0x3u, 0u);
}

TEST_F(FunctionControls, AStoredLabelWithoutItsTerminatorIsCutToTheLabelLength) {
  // The last function's label ends the section: a recalled setup can fill all seven bytes.
  constexpr int32_t kLast = kMathFunctionCount - 1;
  struct sCase {
    const char* what;
    uint32_t flags;
  } const cases[] = {{"applied", kReqUseStored}, {"applied quietly", kReqUseStored | kReqQuiet}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The label has seven bytes and the copy takes exactly those, leaving out the literal's
    // terminator. The pending and the current label are both filled, so neither can supply a
    // proper end to the other.
    std::memcpy(Pending().labels[kLast], "abcdefg", sizeof Pending().labels[kLast]);
    auto& current = const_cast<sFunctionSection&>(Section());
    std::memcpy(current.labels[kLast], "abcdefg", sizeof current.labels[kLast]);
    sControlRequest r{};
    r.flags = c.flags;
    SetControl(FindControl(FunctionGroup(kLast), kFnCtlLabel), &r);
    // Six letters and the terminator fill the seven bytes. Without the cut, reading the last
    // function's label would run past the end of the section.
    EXPECT_STREQ(Section().labels[kLast], "abcdef");
  }
}

TEST_F(FunctionControls, TheLabelIsTheFunctionSignalsLabel) {
  struct sCase {
    const char* typed;
    const char* stored;
  } const cases[] = {
      {"sum", "sum"}, {"ab  ", "ab"},         {"   ", "?"},
      {"", "?"},      {"abcdefgh", "abcdef"},  // seven bytes with the terminator
  };
  const int32_t g = FunctionGroup(4);
  // Trailing blanks are cut, a label with nothing left becomes "?", and eight letters are
  // shortened to six. Each result must appear in the section and on signal 48, which is 44 plus
  // index 4.
  for (const sCase& c : cases) {
    sControlRequest r{};
    r.value.text = c.typed;
    SetControl(FindControl(g, kFnCtlLabel), &r);
    EXPECT_STREQ(Section().labels[4], c.stored) << c.typed;
    EXPECT_STREQ(g_pSignalMgr->Signal(48)->GetLabel(kContextWindow1), c.stored) << c.typed;
  }
  // A reset to defaults keeps the label; a recalled setup brings its own to the signal.
  SetControlPointerById(g, kFnCtlLabel, "sum");
  std::vector<uint8_t> image(kSetupImageSize);
  BuildSetupImage(image.data(), image.size(), 0, false);
  SetControlPointerById(g, kFnCtlLabel, "other");
  ResetGroup(g, 1);
  EXPECT_STREQ(Section().labels[4], "other");
  bool polygons = false;
  ASSERT_EQ(InstallSetupImage(image.data(), image.size(), &polygons), 0);
  ++g_ReapplyFlag;
  ReapplyGroup(g, 0, 1);
  UpdateControls(1, kControlGroupCount);
  --g_ReapplyFlag;
  EXPECT_STREQ(Section().labels[4], "sum");
  EXPECT_STREQ(g_pSignalMgr->Signal(48)->GetLabel(kContextWindow1), "sum");
  // The names of the label controls.
  EXPECT_STREQ(*FindControl(FunctionGroup(0), kFnCtlLabel)->name, "Int Function 1 Label");
  EXPECT_STREQ(*FindControl(FunctionGroup(7), kFnCtlLabel)->name, "Function 4 Label");
  EXPECT_STREQ(Section().labels[5], "f2");
}

// The values a switch is set to, through its notify.
std::vector<int32_t>& SwitchValues() {
  static std::vector<int32_t> v;
  return v;
}
// Takes the place of a switch's own notify and notes the value the switch holds at that moment, so
// switching off and on again reads as 0, 1.
void RecordSwitch(sControl* c, uint32_t) { SwitchValues().push_back(*c->value->oneofn.current); }

class FunctionOperandFollowers : public FunctionControls {
 protected:
  void SetUp() override {
    FunctionControls::SetUp();
    SwitchValues().clear();
  }
  void TearDown() override {
    // The hooked controls belong to the database and not to this fixture. Their own notify
    // functions are put back before the base fixture takes its parts down.
    for (auto& [c, notify] : hooked_) c->notify = notify;
    FunctionControls::TearDown();
  }
  // Keeps the old notify for TearDown. While hooked, the control runs the recorder instead of its
  // own notify, so the actual decode or mask test is not started.
  void Hook(int32_t group, int32_t id) {
    sControl* c = FindControl(group, id);
    ASSERT_NE(c, nullptr);
    hooked_.emplace_back(c, c->notify);
    c->notify = RecordSwitch;
  }
  std::vector<std::pair<sControl*, ControlNotifyFn>> hooked_;
};

TEST_F(FunctionOperandFollowers, TheDisplayClockStaysOnWhenTheRecoveredClocksSourceChanges) {
  SetControlIntById(kGroupMeasureSetup, 120, 1);
  sControlRequest r{};
  // The request is forced so that the operand's callback runs even if the operand already holds 1.
  r.flags = kReqForce;
  r.value.i = 1;
  SetControl(FindControl(FunctionGroup(0), kFnCtlOperand1), &r);
  EXPECT_EQ(GetControlInt(kGroupMeasureSetup, 120), 1);
}

TEST_F(FunctionOperandFollowers, TheDecodeAndTheMaskTestAreSwitchedOffAndOn) {
  struct sCase {
    int32_t group, id;
    int32_t smooth;
  } const cases[] = {{kGroupMeasureSetup, 134, 7}, {kGroupMaskTest, 81, 9}};
  // The smoothing count differs between the rows, 7 and then 9, because function 5 keeps its
  // settings from one round to the next and a repeated value would be no change.
  for (const sCase& c : cases) {
    SetControlIntById(c.group, c.id, 1);
    Hook(c.group, c.id);
    SwitchValues().clear();
    // Any operand control of any function.
    SetControlIntById(FunctionGroup(5), kFnCtlOperand1 + 1, 2);
    SetControlIntById(FunctionGroup(5), kFnCtlSmoothPoints, c.smooth);
    // Two changes, of the operand and of the smoothing, each switch the follower off and on, which
    // gives 0, 1, 0, 1. It ends up on, as it was before.
    EXPECT_EQ(SwitchValues(), (std::vector<int32_t>{0, 1, 0, 1})) << c.id;
    EXPECT_EQ(GetControlInt(c.group, c.id), 1);
    // Off, nothing happens.
    SetControlIntById(c.group, c.id, 0);
    SwitchValues().clear();
    // A switch that was off must stay off: restarting it after an operand change would turn on
    // something the user had not chosen.
    SetControlIntById(FunctionGroup(5), kFnCtlOperand1 + 1, 3);
    EXPECT_TRUE(SwitchValues().empty()) << c.id;
  }
}

// Shows channel 1 and refuses to show one signal.
class cRefusingDisplay : public cFunctionDisplayNeighbours {
 public:
  // Takes the number of the signal that cannot be shown; every other signal is accepted.
  explicit cRefusingDisplay(int32_t refused) : refused_(refused) {}
  bool DisplaySignalOn(int32_t signal) override { return signal != refused_; }
  bool IsSignalDisplayed(int32_t signal) override { return signal == 0; }

 private:
  int32_t refused_;
};

TEST_F(FunctionControls, TheRecoveredClockStaysOnForTheMaskTest) {
  struct sCase {
    int32_t n;
    int32_t maskTest;
    // The display refuses the function in all three cases. Internal function 1 stays on if the
    // mask test is on, as the mask test needs its clock. With the mask test off, or for internal
    // function 2, the function goes off again, loses its definition and one message is shown.
    bool stays;
  } const cases[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}};
  for (const sCase& c : cases) {
    InstallFunctionDisplayNeighbours(std::make_unique<cRefusingDisplay>(kFirstFunction + c.n));
    SetControlIntById(kGroupMaskTest, 81, c.maskTest);
    SetControlIntById(FunctionGroup(c.n), kFnCtlOperator, kKindMagnify);
    shown_.clear();
    SetControlIntById(FunctionGroup(c.n), kFnCtlDisplay, 1);
    EXPECT_EQ(Section().functions[c.n].display, c.stays ? 1u : 0u) << c.n << c.maskTest;
    EXPECT_EQ(IsDerivedDefined(c.n), c.stays) << c.n << c.maskTest;
    EXPECT_EQ(std::count(shown_.begin(), shown_.end(), kMsgFunctionNotPossible), c.stays ? 0 : 1);
    // Switched off after each case, so that the next one starts with a real switch-on.
    SetControlIntById(FunctionGroup(c.n), kFnCtlDisplay, 0);
  }
  // The display neighbours and the mask test switch are not covered by the fixture's TearDown, so
  // the test puts them back itself.
  InstallFunctionDisplayNeighbours(nullptr);
  SetControlIntById(kGroupMaskTest, 81, 0);
}

}  // namespace function_controls_test
