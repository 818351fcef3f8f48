// The "General" service dialog: its items bind group 40's trace switch, test function and
// Execute Test, and a click on Execute Test runs the chosen test.
#include "gui/general_debug_dlg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/acq_if.h"
#include "gui/scope_ctrl.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/service_debug_controls.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace general_debug_dlg_test {

constexpr int32_t kServiceGroup = 40;

struct RecordingAcqIF : cAcqIF {
  // Joins the four arguments in call order, so a whole write compares as one string.
  void TriggerDebugWrite(int32_t first, int32_t select, int32_t pattern, int32_t fourth) override {
    calls.push_back(std::to_string(first) + "," + std::to_string(select) + "," +
                    std::to_string(pattern) + "," + std::to_string(fourth));
  }
  std::vector<std::string> calls;
};

class GeneralDebugDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    g_pAcqIF = &board_;
  }
  void TearDown() override {
    // Cleared first, because board_ is a member and dies with the fixture.
    g_pAcqIF = nullptr;
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(CGeneralDebugDlg::kDialogId, IDCANCEL);
    Pump();
    DialogTest::TearDown();
  }
  CGeneralDebugDlg* Open() {
    g_pDlgMgr->OpenDialog(CGeneralDebugDlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CGeneralDebugDlg*>(g_pDlgMgr->GetDialog(CGeneralDebugDlg::kDialogId));
    // Null unless the dialog exists, has the expected class and is open, so callers assert on the
    // result.
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  RecordingAcqIF board_;
};

TEST_F(GeneralDebugDialog, ItemsBindTheTraceSwitchTheTestFunctionAndExecuteTest) {
  CGeneralDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  for (int32_t id : {27, kTestFunctionControl, kExecuteTestControl}) {
    const int32_t item = BoundItemId(kServiceGroup, id);
    // Control 27, for instance, is item 55027.
    EXPECT_EQ(item, 55000 + id);
    ASSERT_NE(dlg->Item(item), nullptr) << item;
    ASSERT_NE(FindControl(kServiceGroup, id), nullptr) << id;
    // Compares addresses: the item must use the database's own record.
    EXPECT_EQ(dlg->Item(item)->GetControlRecord(), FindControl(kServiceGroup, id)) << item;
  }
}

TEST_F(GeneralDebugDialog, ExecuteTestRunsTheChosenTrigDebugWrite) {
  CGeneralDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  struct Case {
    int32_t function;
    const char* call;
  } cases[] = {{kTrigDebugPattern, "0,0,63,8192"}, {kTrigDebugSelect, "0,1,0,8192"}};
  for (const Case& c : cases) {
    board_.calls.clear();
    SetControlIntById(kServiceGroup, kTestFunctionControl, c.function);
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), CGeneralDebugDlg::kExecuteTestId), BM_CLICK, 0, 0);
    Pump();
    // Exactly one write per click; a repeated or additional one fails too.
    EXPECT_EQ(board_.calls, std::vector<std::string>{c.call}) << c.function;
  }
}

}  // namespace general_debug_dlg_test
}  // namespace dialog_test
