// The "Debug" dialog: its buttons open the debug dialogs the instrument has and stay greyed for
// the ones it lacks; "Calibration" is the way to "Cal Debug".
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/cal_debug_dlg.h"
#include "gui/debug_dlg.h"
#include "gui/display_debug_dlg.h"
#include "gui/general_debug_dlg.h"
#include "gui/peek_poke_dlg.h"
#include "gui/velmar_acq_debug_dlg.h"
#include "gui/velmar_trig_debug_dlgs.h"
#include "gui/scope_view.h"
#include "gui/small_setting_dlgs.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace debug_dlg_test {

// A button and the dialog it opens.
struct Case {
  int32_t button, dialog;
};

class DebugDlg : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  CDebugDlg* Open() {
    g_pDlgMgr->OpenDialog(kDebugDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CDebugDlg*>(g_pDlgMgr->GetDialog(kDebugDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  // Each button is enabled and a press opens its dialog (closed again after).
  static void ExpectTheButtonsOpenTheirDialogs(CDebugDlg* dlg, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      EXPECT_TRUE(dlg->ButtonEnabled(c.button)) << c.button;
      ui::SendMessage(dlg->Hwnd(), WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED),
                      HwndToLParam(ui::GetDlgItem(dlg->Hwnd(), c.button)));
      Pump();
      EXPECT_NE(g_pDlgMgr->GetOpenDialog(c.dialog), nullptr) << c.dialog;
      g_pDlgMgr->CloseDialog(c.dialog, IDCANCEL);
      Pump();
    }
  }
};

TEST_F(DebugDlg, TheCalibrationButtonOpensCalDebugAndTheFamilysOwnButtonsStayGreyed) {
  CDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->ButtonEnabled(CDebugDlg::kCalibrationId));
  for (int32_t id : {CDebugDlg::kTriggerId, CDebugDlg::kAcquisitionId, CDebugDlg::kSarrowId})
    EXPECT_FALSE(dlg->ButtonEnabled(id)) << id;
  ui::SendMessage(dlg->Hwnd(), WM_COMMAND, MAKEWPARAM(CDebugDlg::kCalibrationId, BN_CLICKED),
                  HwndToLParam(ui::GetDlgItem(dlg->Hwnd(), CDebugDlg::kCalibrationId)));
  Pump();
  EXPECT_NE(g_pDlgMgr->GetOpenDialog(kCalDebugDialogId), nullptr);
}

TEST_F(DebugDlg, TheServiceButtonsOpenTheirDialogs) {
  CDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  ExpectTheButtonsOpenTheirDialogs(dlg, {{CDebugDlg::kPeekPokeId, CPeekPokeDebugDlg::kDialogId},
                                         {CDebugDlg::kDisplayId, CDisplayDebugDlg::kDialogId},
                                         {CDebugDlg::kGeneralId, CGeneralDebugDlg::kDialogId},
                                         {CDebugDlg::kAnalyzerId, kAnalyzerDebugDialogId}});
}

// A board family that names its trigger and acquisition debug dialogs (the Velmar board's) and no
// converter dialog.
class cFamilyDialogs : public cViewNeighbours {
 public:
  int32_t FamilyDialogId(int32_t kind) override {
    return kind == 0 ? CVelmarTrigDebugDlg::kDialogId
                     : kind == 1 ? CVelmarAcqDebugDlg::kDialogId : 0;
  }
};

TEST_F(DebugDlg, TheFamilysButtonsOpenTheDialogsTheFamilyNames) {
  InstallViewNeighbours(std::make_unique<cFamilyDialogs>());
  CDebugDlg* dlg = Open();
  if (dlg) {
    EXPECT_FALSE(dlg->ButtonEnabled(CDebugDlg::kSarrowId));  // the family names none
    ExpectTheButtonsOpenTheirDialogs(
        dlg, {{CDebugDlg::kTriggerId, CVelmarTrigDebugDlg::kDialogId},
              {CDebugDlg::kAcquisitionId, CVelmarAcqDebugDlg::kDialogId}});
  }
  InstallViewNeighbours(nullptr);
  EXPECT_NE(dlg, nullptr);
}

}  // namespace debug_dlg_test
}  // namespace dialog_test
