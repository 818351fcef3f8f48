// The "Calibration" dialog over the real calibration controls and a small calibration manager:
// the status part follows the manager's results, the cells the run's reports, and the level
// field the output mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calibration/tests/cal_fixtures.h"
#include "gui/cal_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "settings/cal_controls.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace cal_dlg_test {

// A family of one main and one channel step over the dummy block.
class cTwoStepMgr : public caltest::cDummyMgr {
 public:
  cTwoStepMgr() {
    AddMainCal(&main, kCalFlagMain);
    AddChannelCal(&vertical, kCalFlagVertical, 0, 0);
  }
  caltest::cScriptedStep main{"Init Main Cal"}, vertical{"Gain"};
};

class CalDlg : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    held = g_pCalMgr;
    g_pCalMgr = &mgr;
  }
  void TearDown() override {
    g_pCalMgr = held;
    DialogTest::TearDown();
  }
  CCalDlg* Open() {
    g_pDlgMgr->OpenDialog(kCalDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* dlg = dynamic_cast<CCalDlg*>(g_pDlgMgr->GetDialog(kCalDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  cTwoStepMgr mgr;
  cCalMgr* held = nullptr;
};

TEST_F(CalDlg, ANeverCalibratedInstrumentShowsDefaultWithoutADate) {
  mgr.Header()->date = kNeverCalibratedDate;
  CCalDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->ItemText(CCalDlg::kStatusTextId), "Default");
  EXPECT_EQ(dlg->ItemText(CCalDlg::kDateId), "");
  EXPECT_EQ(dlg->ItemText(CCalDlg::kTempDiffId), "");
  EXPECT_FALSE(dlg->ItemShown(CCalDlg::kProgressId));
}

// The cells and the status follow the stored results; the details name the failed steps.
TEST_F(CalDlg, TheStatusPartFollowsTheResults) {
  mgr.Header()->date = {0, 1, 13, 10, 30, 4, 37, 3};
  for (int32_t c = 0; c < 4; ++c) mgr.vertical.StoreResult(c, 0, c == 1 ? kCalFailed : kCalPassed);
  mgr.main.StoreResult(0, 1, kCalPassed);
  SetControlValueById(kGroupCalibration, kCalDetails, 1);
  CCalDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->ItemText(CCalDlg::kStatusTextId), "Uncalibrated");
  EXPECT_EQ(dlg->ItemText(CCalDlg::kDateId), "30 APR 1997 10:13:01");
  EXPECT_EQ(dlg->ItemText(CCalDlg::kMainCellId), "Passed");
  const char* const vertical[] = {"Passed", "Failed", "Passed", "Passed"};
  for (int32_t c = 0; c < 4; ++c)
    EXPECT_EQ(dlg->ItemText(CCalDlg::kVerticalCellIds[c]), vertical[c]) << "channel " << c + 1;
  EXPECT_TRUE(dlg->ItemShown(CCalDlg::kDetailsTextId));
  EXPECT_EQ(dlg->ItemText(CCalDlg::kDetailsTextId), "Chan 2 Vertical errors\n  Gain\n");
  SetControlValueById(kGroupCalibration, kCalDetails, 0);
  Pump();
  EXPECT_FALSE(dlg->ItemShown(CCalDlg::kDetailsTextId));
  mgr.vertical.StoreResult(1, 0, kCalPassed);
  dlg->RefreshStatus();
  EXPECT_EQ(dlg->ItemText(CCalDlg::kStatusTextId), "Calibrated");
  // A failed main step heads the details under its own title.
  mgr.main.StoreResult(0, 1, kCalFailed);
  SetControlValueById(kGroupCalibration, kCalDetails, 1);
  Pump();
  dlg->RefreshStatus();
  EXPECT_EQ(dlg->ItemText(CCalDlg::kDetailsTextId), "Main errors\n  Init Main Cal\n");
}

TEST_F(CalDlg, ARunsReportsReachOneCellOrAllOfThem) {
  CCalDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  dlg->ShowCell(eCalCell::kVertical, -1, eCalCellState::kClear);
  dlg->ShowCell(eCalCell::kVertical, 2, eCalCellState::kCalibrating);
  dlg->ShowCell(eCalCell::kExternal, -1, eCalCellState::kFailed);
  EXPECT_EQ(dlg->ItemText(CCalDlg::kVerticalCellIds[2]), "Calibrating");
  EXPECT_EQ(dlg->ItemText(CCalDlg::kVerticalCellIds[0]), CCalDlg::kEmptyCell);
  EXPECT_EQ(dlg->ItemText(CCalDlg::kSecondaryCellId), "Failed");
  dlg->ShowProgress(true, 40);
  EXPECT_TRUE(dlg->ItemShown(CCalDlg::kProgressId));
  dlg->ShowProgress(false, 0);
  EXPECT_FALSE(dlg->ItemShown(CCalDlg::kProgressId));
}

// "output" is deferred: its choice takes effect with the update pass.
TEST_F(CalDlg, TheLevelShowsOnlyForTheDcOutput) {
  auto choose = [](int32_t output) {
    SetControlValueById(kGroupCalibration, kCalOutput, output);
    UpdateControls(0, kGroupCalibration + 1);
    Pump();
  };
  choose(kCalOutputDc);
  CCalDlg* dlg = Open();
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->ItemShown(CCalDlg::kLevelId));
  choose(1);
  EXPECT_FALSE(dlg->ItemShown(CCalDlg::kLevelId));
  EXPECT_FALSE(dlg->ItemShown(CCalDlg::kLevelTitleId));
  choose(kCalOutputDc);
  EXPECT_TRUE(dlg->ItemShown(CCalDlg::kLevelId));
}

}  // namespace cal_dlg_test
}  // namespace dialog_test
