// The Velmar self-test tree and its manager: the interactive tests group and the whole scope
// self test with its seven groups, each leaf bound to its routine; the front-panel hooks the
// test dialogs call; and the creation and deletion of every Velmar self-test object.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_tree.h"

namespace Velmar {

class cVelmarSelfTestGroup : public cSelfTestGroup {
 public:
  explicit cVelmarSelfTestGroup(std::unique_ptr<sSelfTestNodeDesc> desc);

 private:
  void BuildChildren();
};

class cVelmarSelfTestMgr : public cSelfTestMgr {
 public:
  cVelmarSelfTestMgr();
  // 0 without a run; else the key goes to the running interactive test's handler, 1.
  int32_t ForwardPanelKey(int32_t key) { return OnKeyCode(key); }
  sSelfTestPath& ResetKeyTestSelection() override;
  sSelfTestPath& ResetLedTestSelection() override;
  sSelfTestPath& ResetDefaultSelection() override;
  // The front-panel test dialogs' hooks, from the front-panel test object.
  std::vector<sKeyTestEntry> ShowKeyTestPanel() override;
  std::vector<sKeyTestEntry> ShowLedTestPanel() override;
  int32_t KeyIndexOf(int32_t led) const override;
  int32_t LedCodeOf(int32_t led) const override;
  // LEDs 2, 1, 0 are lit through the calibration signal's modes 0, 1, 2.
  int32_t CalSignalModeOf(int32_t led) const override;
  bool PanelTestSawInvalidCode() const override;

 private:
  void BuildRootGroups(sSelfTestRootDesc& root);
};

std::unique_ptr<sSelfTestRootDesc> BuildVelmarSelfTestTree();

// All Velmar self-test objects, in order: manager, log, the display board's test objects, the
// front-panel test object. Deleted in the same order.
void CreateVelmarSelfTestObjects();
void DeleteVelmarSelfTestObjects();

}  // namespace Velmar
