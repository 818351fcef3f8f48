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
#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_definitions.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/setup_file.h"
#include "settings/tests/control_test_kit.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

using namespace settings_test;

namespace {

constexpr int32_t kVelmarModel = 21;

class cShownMessages : public cUserMessageNeighbours {
 public:
  explicit cShownMessages(std::vector<int32_t>* shown) : shown_(shown) {}
  void ReportShownMessage(int32_t n) override { shown_->push_back(n); }

 private:
  std::vector<int32_t>* shown_;
};

class FunctionControls : public ::testing::Test {
 protected:
  void SetUp() override {
    InitUserMessages();
    InstallUserMessageNeighbours(std::make_unique<cShownMessages>(&shown_));
    StartDatabase();
    // A known model: its operators are offered to the user functions.
    g_InstrumentInfo.SetForcedModelId(kVelmarModel);
    g_InstrumentInfo.SelectModel();
    EnsureSignalMgr(sSignalMgrConfig());
    for (int32_t ch : {0, 1}) g_pSignalMgr->Signal(ch)->SetValidFlag(1);
    ResetDerivedDefinitions();
    InitFunctionControls();
    InstallFunctionSettingsNeighbours(MakeFunctionSectionAnswers());
    g_FunctionDisplay = sFunctionDisplayState();
  }
  void TearDown() override {
    InstallUserMessageNeighbours(nullptr);
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    ResetDerivedDefinitions();
    InstallFunctionSettingsNeighbours(nullptr);
    DeleteSignalMgr();
  }
  static const sFunctionSection& Section() {
    return *reinterpret_cast<const sFunctionSection*>(
        GetGroupSettingsBlock(FunctionGroup(0)).current);
  }
  static sFunctionSection& Pending() {
    return *reinterpret_cast<sFunctionSection*>(GetGroupSettingsBlock(FunctionGroup(0)).shadow);
  }
  static uint16_t SetFloat(int32_t group, int32_t id, float value) {
    sControlRequest r{};
    r.value.f = value;
    return SetControl(FindControl(group, id), &r);
  }
  static uint16_t Step(int32_t group, int32_t id, int32_t clicks) {
    sControlRequest r{};
    r.flags = kReqStep;
    r.value.i = clicks;
    return SetControl(FindControl(group, id), &r);
  }
  static std::vector<int32_t> OperandEntries(int32_t n) {
    const sOneOfNValue& v = FindControl(FunctionGroup(n), kFnCtlOperand1)->value->oneofn;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < v.count; ++i) ids.push_back(v.entries[i].value);
    return ids;
  }
  // Function 1 = ch1 + ch2 through its controls.
  static void MakeSum(int32_t n) {
    const int32_t g = FunctionGroup(n);
    SetControlIntById(g, kFnCtlOperator, kKindAdd);
    SetControlIntById(g, kFnCtlOperand1, 0);
    SetControlIntById(g, kFnCtlOperand1 + 1, 1);
  }
  std::vector<int32_t> shown_;
};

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
  auto at = std::search(image.begin(), image.end(), record, record + sizeof(sFuncSettings));
  ASSERT_NE(at, image.end());
  sFuncSettings bad;
  std::memcpy(&bad, &*at, sizeof bad);
  bad.operatorKind = 40;
  bad.sources[1] = 99;
  std::memcpy(&*at, &bad, sizeof bad);
  bool polygons = false;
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
    if (!c.step || c.result != kResultChanged) EXPECT_EQ(r, c.result) << c.id << " " << c.value;
  }
}

TEST_F(FunctionControls, TheHorizontalScaleIsTheFunctionsOwnOnlyWhereItsAxisIs) {
  struct sCase {
    int32_t n;
    int32_t op;
    bool accepted;
  };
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
      EXPECT_EQ(shown_, (std::vector<int32_t>{kMsgFunctionNotPossible,
                                              kMsgFunctionNotPossible}))
          << c.n;
    }
  }
}

TEST_F(FunctionControls, RiseTimeAndBandwidthFollowEachOther) {
  const int32_t g = FunctionGroup(6);
  SetFloat(g, kFnCtlRiseTime, 2e-9f);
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
  SetControlDoubleById(g, kFnCtlConstant2, 2.5);
  EXPECT_DOUBLE_EQ(Section().functions[4].constant2, 2.5);
  SetControlIntById(g, kFnCtlDisplay, 1);
  ASSERT_TRUE(IsDerivedDefined(4));
  EXPECT_EQ(FindDerived(4)->operandMode, kModeSignalConstant);
  EXPECT_DOUBLE_EQ(FindDerived(4)->constant1, 2.5);  // signal op constant: its one constant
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
  SetControlIntById(FunctionGroup(4), kFnCtlOperator, kKindFftPhase);
  EXPECT_EQ(OperandEntries(4), plain);
  SetControlIntById(FunctionGroup(4), kFnCtlOperator, kKindAdd);
  EXPECT_EQ(OperandEntries(4).back(), kConstantEntry);
  // Function 3 offers the functions below it.
  SetControlIntById(FunctionGroup(6), kFnCtlOperator, kKindFftPhase);
  EXPECT_EQ(OperandEntries(6), (std::vector<int32_t>{0, 1, 2, 3, 48, 49, 40, 41, 42, 43}));
  // Internal function 4 with "FFT magnitude" offers the lower internal and every user function.
  EXPECT_EQ(OperandEntries(3), (std::vector<int32_t>{0, 1, 2, 3, 44, 45, 46, 48, 49, 50, 51, 40,
                                                     41, 42, 43, 55}));
  SetControlIntById(FunctionGroup(3), kFnCtlOperator, kKindClockRecovery);
  EXPECT_EQ(OperandEntries(3).back(), 43);
  // An operand outside the list is not stored.
  SetControlIntById(FunctionGroup(4), kFnCtlOperand1, 2);
  SetControlIntById(FunctionGroup(4), kFnCtlOperand1, 49);
  EXPECT_NE(Section().functions[4].sources[0], 49);
}

TEST_F(FunctionControls, ChoosingAnOperatorSetsTheScaleModes) {
  const int32_t g = FunctionGroup(5);
  SetControlIntById(g, kFnCtlVerticalMode, 1);
  SetControlIntById(g, kFnCtlHorizontalMode, 1);
  SetControlIntById(g, kFnCtlOperator, kKindAdd);
  // No kind asks for manual scales: a new operator makes both automatic, with rescale requests.
  EXPECT_EQ(Section().functions[5].verticalMode, 0u);
  EXPECT_EQ(Section().functions[5].horizontalMode, 0u);
  EXPECT_EQ(Section().functions[5].scaleFlags & 0xFu, 0xFu);
}

TEST_F(FunctionControls, AMeasurementOperatorTakesASlotOperand) {
  // "measurement" is offered to the internal functions only.
  SetControlIntById(FunctionGroup(1), kFnCtlOperator, kKindMeasurement);
  EXPECT_EQ(Section().functions[1].operatorKind, kKindMeasurement);
  EXPECT_EQ(Section().functions[1].operand1Kind, kOperandMeasurement);
  EXPECT_EQ(FunctionOperandMode(Section().functions[1]), kModeMeasurementSlot);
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
  SetControlIntById(FunctionGroup(0), kFnCtlScaling, 0);
  ASSERT_EQ(Section().scaling, 0u);
  ASSERT_TRUE(IsDerivedDefined(4));
  ResetGroup(FunctionGroup(0), 1);
  EXPECT_EQ(Section().scaling, 1u);
  ResetGroup(g, 1);
  EXPECT_EQ(Section().functions[4].operatorKind, kKindMagnify);
  EXPECT_EQ(Section().functions[4].display, 0u);
  EXPECT_EQ(Section().smoothPoints[4], 5);
  EXPECT_FALSE(IsDerivedDefined(4));
}

TEST_F(FunctionControls, ARecalledSectionDefinesTheShownFunctions) {
  const int32_t g = FunctionGroup(4);
  MakeSum(4);
  SetControlIntById(g, kFnCtlDisplay, 1);
  ASSERT_TRUE(IsDerivedDefined(4));
  std::vector<uint8_t> image(kSetupImageSize);
  BuildSetupImage(image.data(), image.size(), 0, false);
  // Another setup in between: Function 1 off, "magnify" of channel 3.
  SetControlIntById(g, kFnCtlDisplay, 0);
  SetControlIntById(g, kFnCtlOperator, kKindMagnify);
  SetControlIntById(g, kFnCtlOperand1, 2);
  ASSERT_FALSE(IsDerivedDefined(4));
  bool polygons = false;
  ASSERT_EQ(InstallSetupImage(image.data(), image.size(), &polygons), 0);
  ++g_ReapplyFlag;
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
  ValidateFunctionSettings();
  EXPECT_EQ(Section().functions[4].display, 1u);
  EXPECT_TRUE(IsDerivedDefined(4));
  // A recalled record names Function 2 as Function 1's operand: not in Function 1's list.
  sFunctionSection& cur =
      *reinterpret_cast<sFunctionSection*>(GetGroupSettingsBlock(FunctionGroup(0)).current);
  cur.functions[4].sources[1] = 49;
  ValidateFunctionSettings();
  EXPECT_EQ(Section().functions[4].display, 0u);
  EXPECT_FALSE(IsDerivedDefined(4));
}

TEST_F(FunctionControls, TheSystemActionsPressTheirControls) {
  FunctionGroupAfterInit(FunctionGroup(0));
  EXPECT_EQ(GetKeyBinding(kActionApplyAutoScales).control,
            FindControl(FunctionGroup(0), kFnCtlApplyAutoScales));
  EXPECT_EQ(GetKeyBinding(kActionRunLimitReached).control,
            FindControl(FunctionGroup(0), kFnCtlRunLimitReached));
  g_DerivedEval.autoScaleReports.Add(4);
  PressControlById(FunctionGroup(0), kFnCtlApplyAutoScales);
  EXPECT_TRUE(g_DerivedEval.autoScaleReports.IsEmpty());
}

}  // namespace
