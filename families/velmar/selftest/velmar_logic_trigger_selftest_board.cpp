// The logic trigger test's board on the instrument: the logic trigger chip through the family's
// interface, which reads the status registers too and pulses the test counter.
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_tree.h"
#include "families/velmar/selftest/velmar_logic_trigger_selftest.h"
#include "families/velmar/velmar_trigger.h"
#include "trigger/drivers/logic_trig.h"

namespace Velmar {

namespace velmar_logic_trigger_selftest_board {

class cHardwareLogicBoard final : public cVelmarLogicTestBoard {
 public:
  void WriteReg(int32_t reg, uint32_t value) override {
    LogicTrigger().GetIF()->WriteReg(reg, value);
  }
  uint32_t ReadReg(int32_t reg) override {
    cVelmarLogicTrigIF* chip = Chip();
    return chip ? static_cast<uint32_t>(chip->ReadLogicReg(reg)) : 0;
  }
  uint32_t Cached(int32_t reg) override { return LogicTrigger().GetIF()->GetCached(reg); }
  void SetTestFlag() override {
    if (cVelmarLogicTrigIF* chip = Chip()) chip->SetTestFlag();
  }
  void StepProgress() override {
    if (cSelfTestMgr* m = CurrentSelfTestMgr()) m->StepProgress();
  }
  bool Stopped() override { return cSelfTestMgr::StopRequested(); }

 private:
  // The cast gives null when the interface in use is not a cVelmarLogicTrigIF: ReadReg then
  // answers 0 and SetTestFlag does nothing, while WriteReg and Cached go through the base
  // interface and need no cast. It runs on each call, so no chip pointer is held between calls.
  static cVelmarLogicTrigIF* Chip() {
    return dynamic_cast<cVelmarLogicTrigIF*>(LogicTrigger().GetIF());
  }
};

// Not owned: whoever installs a board must keep it alive until another one, or null, is installed.
cVelmarLogicTestBoard* g_installed = nullptr;

}  // namespace velmar_logic_trigger_selftest_board

cVelmarLogicTestBoard& VelmarLogicTestBoard() {
  // One hardware board serves the whole process; it stays in place while another is installed and
  // takes over again once g_installed is null.
  static velmar_logic_trigger_selftest_board::cHardwareLogicBoard hardware;
  return velmar_logic_trigger_selftest_board::g_installed
             ? *velmar_logic_trigger_selftest_board::g_installed
             : hardware;
}
void SetVelmarLogicTestBoard(cVelmarLogicTestBoard* board) {
  velmar_logic_trigger_selftest_board::g_installed = board;
}

}  // namespace Velmar
