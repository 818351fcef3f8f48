// The math functions' controls over the real control database: their cells are the function
// settings section, and switching a function on or changing its operands makes or removes its
// derived definitions.
#include "settings/function_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/instrument_info.h"
#include "math/derived_defs.h"
#include "math/derived_eval.h"
#include "math/function_definitions.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_values.h"
#include "settings/setup_file.h"
#include "settings/tests/control_test_kit.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

using namespace settings_test;

namespace {

constexpr int32_t kVelmarModel = 21;

class FunctionControls : public ::testing::Test {
 protected:
  void SetUp() override {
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

}  // namespace
