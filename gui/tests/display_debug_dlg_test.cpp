// The "Debug Display" dialog over the control database.
#include "gui/display_debug_dlg.h"

#include <gtest/gtest.h>

#include "gui/scope_ctrl.h"
#include "gui/tests/dialog_test_kit.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace display_debug_dlg_test {

// Runs the dialog against a started control database. SetUp starts the database before the base
// class brings up the dialog manager, and TearDown closes the dialog before the base class takes
// the manager down.
class DisplayDebugDialog : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  void TearDown() override {
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(CDisplayDebugDlg::kDialogId, IDCANCEL);
    Pump();
    DialogTest::TearDown();
  }
  CDisplayDebugDlg* Open() {
    g_pDlgMgr->OpenDialog(CDisplayDebugDlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CDisplayDebugDlg*>(g_pDlgMgr->GetDialog(CDisplayDebugDlg::kDialogId));
    // A dialog that exists but did not open also gives nullptr, so one check in the test covers
    // both failures.
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
};

TEST_F(DisplayDebugDialog, ItemsBindTheDisplayStrategyControlsOfGroupForty) {
  CDisplayDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  constexpr int32_t kServiceGroup = 40;
  for (int32_t id : {22, 23, 24, 25, 26, 36}) {
    const int32_t item = BoundItemId(kServiceGroup, id);
    // The item id is 55000 plus the control id, so control 22 sits on item 55022.
    EXPECT_EQ(item, 55000 + id);
    CScopeCtrl* control = dlg->Item(item);
    ASSERT_NE(control, nullptr) << item;
    // Two null records would compare equal below, so the control has to exist first.
    ASSERT_NE(FindControl(kServiceGroup, id), nullptr) << id;
    EXPECT_EQ(control->GetControlRecord(), FindControl(kServiceGroup, id)) << item;
  }
  for (int32_t title : {25786, 25787, 25788, 25789, 25790}) {
    ASSERT_NE(dlg->Item(title), nullptr) << title;
    // A title is present but bound to no record.
    EXPECT_EQ(dlg->Item(title)->GetControlRecord(), nullptr) << title;
  }
}

}  // namespace display_debug_dlg_test
}  // namespace dialog_test
