// The math functions' controls over the real control database, with the function settings
// section bound and the messages shown recorded: the fixture of the function control tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/instrument_info.h"
#include "core/user_messages.h"
#include "math/derived_defs.h"
#include "math/function_definitions.h"
#include "math/function_settings.h"
#include "math/operator_kinds.h"
#include "settings/control_db.h"
#include "settings/control_groups.h"
#include "settings/control_kinds.h"
#include "settings/control_values.h"
#include "settings/function_controls.h"
#include "settings/tests/control_test_kit.h"
#include "signals/scope_signal.h"
#include "signals/signal_mgr.h"

namespace settings_test {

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
    // The functions' record (operators, operands, display switches) goes back as the test found
    // it: a function left shown is a line of the next test's setup summary.
    section_.emplace(GetGroupSettingsBlock(FunctionGroup(0)));
  }
  void TearDown() override {
    section_.reset();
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
  std::optional<SettingsBlockKeeper> section_;
};

}  // namespace settings_test
