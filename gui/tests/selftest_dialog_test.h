// A dialog test over a self-test manager of the test's choice, its log and the self-test
// neighbours the test hands in; Open brings a registered dialog up modeless.
#pragma once
#include <memory>

#include "calibration/selftest/selftest_log.h"
#include "calibration/selftest/selftest_mgr.h"
#include "calibration/selftest/selftest_neighbours.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/vfs.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {

template <typename Mgr>
class SelfTestDialogTest : public DialogTest {
 protected:
  void StartSelfTest(std::unique_ptr<cSelfTestNeighbours> neighbours) {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    InstallSelfTestNeighbours(std::move(neighbours));
    mgr = std::make_unique<Mgr>();
    SetCurrentSelfTestMgr(mgr.get());
    plat::vfs::CreateDirectories(cSelfTestLog::kFolder);
    log = std::make_unique<cSelfTestLog>();
    SetCurrentSelfTestLog(log.get());
  }
  void TearDown() override {
    DialogTest::TearDown();
    SetCurrentSelfTestLog(nullptr);
    SetCurrentSelfTestMgr(nullptr);
    log.reset();
    mgr.reset();
    InstallSelfTestNeighbours(nullptr);
  }
  template <typename Dlg>
  Dlg* Open(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(id));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  vantor::testing::TempRoot root;
  std::unique_ptr<Mgr> mgr;
  std::unique_ptr<cSelfTestLog> log;
};

}  // namespace dialog_test
