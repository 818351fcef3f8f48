// The "Cal Debug" dialog over the real calibration controls: its fields show the controls' values
// and follow their changes, its radio row the choice of what each run reports, and the level
// field the output mode.
#include <gtest/gtest.h>

#include <string>

#include "gui/cal_debug_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/ui/dialog.h"
#include "settings/cal_controls.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace cal_debug_dlg_test {

class CalDebugDlg : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  CCalDebugDlg* Open() {
    g_pDlgMgr->OpenDialog(kCalDebugDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CCalDebugDlg*>(g_pDlgMgr->GetDialog(kCalDebugDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  static void Choose(int32_t id, int32_t value) {
    SetControlValueById(kGroupCalibration, id, value);
    UpdateControls(0, kGroupCalibration + 1);
    Pump();
  }
};

// Each field shows its control's value when the dialog opens and follows a later change.
TEST_F(CalDebugDlg, TheFieldsFollowTheirControls) {
  SetControlValueById(kGroupCalibration, kCalCount, 25);
  CCalDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_NE(dlg->ItemText(CCalDebugDlg::kCountId).find("25"), std::string::npos)
      << dlg->ItemText(CCalDebugDlg::kCountId);
  EXPECT_EQ(dlg->ItemText(CCalDebugDlg::kCurrentId), "0");
  Choose(kCalCount, 7);
  EXPECT_NE(dlg->ItemText(CCalDebugDlg::kCountId).find('7'), std::string::npos)
      << dlg->ItemText(CCalDebugDlg::kCountId);
  dlg->ShowCurrentRun(3);
  EXPECT_EQ(dlg->ItemText(CCalDebugDlg::kCurrentId), "3");
}

// The radio row is "Indiv Results": the ticked button is the control's choice.
TEST_F(CalDebugDlg, TheResultsRowShowsTheChoice) {
  CCalDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  const struct {
    int32_t value;
    int32_t item;
  } cases[] = {{0, CCalDebugDlg::kResultsId},
               {1, CCalDebugDlg::kDebugStatsId},
               {2, CCalDebugDlg::kStatisticsId},
               {3, CCalDebugDlg::kPassFailId}};
  for (const auto& c : cases) {
    Choose(kCalIndivResults, c.value);
    for (const auto& other : cases)
      EXPECT_EQ(ui::IsDlgButtonChecked(dlg->Hwnd(), other.item) == BST_CHECKED, other.item == c.item)
          << "choice " << c.value << ", button " << other.item;
  }
}

// "output" is deferred: its choice takes effect with the update pass.
TEST_F(CalDebugDlg, TheLevelShowsOnlyForTheDcOutput) {
  Choose(kCalOutput, kCalOutputDc);
  CCalDebugDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->ItemShown(CCalDebugDlg::kLevelId));
  Choose(kCalOutput, 1);
  EXPECT_FALSE(dlg->ItemShown(CCalDebugDlg::kLevelId));
  Choose(kCalOutput, kCalOutputDc);
  EXPECT_TRUE(dlg->ItemShown(CCalDebugDlg::kLevelId));
}

}  // namespace cal_debug_dlg_test
}  // namespace dialog_test
