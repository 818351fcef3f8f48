// The serial dialogs over the instrument's own control database: the records they bind are the
// settings groups' real ones.
#include <gtest/gtest.h>

#include <memory>

#include "gui/display_clock_setup_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "settings/function_controls.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace {

class RealRecords : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();  // the dialogs hear the changes
  }
};

TEST_F(RealRecords, TheDisplayClockSourceIsTheFirstSourceOfFunctionOne) {
  g_pDlgMgr->OpenDialog(kDisplayClockSetupDialogId, 0, cDlgMgr::kModeless, -1, 0);
  auto* dlg = dynamic_cast<CDisplayClockSetupDlg*>(g_pDlgMgr->GetDialog(kDisplayClockSetupDialogId));
  ASSERT_TRUE(dlg && dlg->IsOpen());
  sControl* source = FindControl(FunctionGroup(0), kFnCtlOperand1);
  ASSERT_EQ(dlg->Source().GetControlRecord(), source);
  // Channels 1 and 2 are there to choose (the function settings allow what the instrument has).
  ASSERT_TRUE(IsOneOfN(source) && source->value->oneofn.allowed);
  source->value->oneofn.allowed->Add(0).Add(1);
  dlg->RefreshControls();
  const std::vector<int32_t> listed = dlg->Source().ListedValues();
  ASSERT_GE(listed.size(), 2u);
  const int32_t other = listed[0] == GetOneOfNValue(source) ? listed[1] : listed[0];
  ASSERT_TRUE(dlg->Source().Choose(other));
  EXPECT_EQ(GetOneOfNValue(source), other);
  EXPECT_EQ(dlg->Source().SelectedValue(), other);
}

}  // namespace
}  // namespace dialog_test
