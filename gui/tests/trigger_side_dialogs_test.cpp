// The dialogs beside the trigger setup: the trigger action dialog and the external trigger dialog,
// over the instrument's own records.
#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "core/options.h"
#include "gui/email_dlgs.h"
#include "gui/external_trig_dlg.h"
#include "gui/fleetmeas_dlg.h"
#include "gui/probe_setup_dlg.h"
#include "gui/scope_prop_sheet.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/trigger_action_dlg.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace trigger_side_dialogs_test {

// Each record is named by its group and then its id, the order in which FindControl, GetControlInt
// and UiSetControlById take them.
constexpr int32_t kExternalGroup = 12, kCoupling = 14;
constexpr int32_t kUtilities = 37, kMailOnTrigger = 22, kMeasOnTrigger = 23, kMaxActions = 25;

// A click on a dialog's item, as the window sends it.
void Click(CDlgInterface* dlg, int32_t item) {
  // The low word of wParam carries the item, the high word BN_CLICKED, and lParam the control's
  // handle. SendMessage returns once the handler has run; the pump then works off whatever the
  // handler posted.
  ui::SendMessage(dlg->Hwnd(), WM_COMMAND, MAKEWPARAM(item, BN_CLICKED),
                  HwndToLParam(ui::GetDlgItem(dlg->Hwnd(), item)));
  ui::testkit::PumpUntilIdle();
}

// One null result stands for three failures: no dialog under this id, a dialog of another type, or
// one that did not open. A single ASSERT_NE at the caller therefore covers them all.
template <class T>
T* OpenAs(int32_t id) {
  // Modeless, so that the call returns with the dialog still up and the test can go on to drive
  // it.
  g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, -1, 0);
  ui::testkit::PumpUntilIdle();
  auto* dlg = dynamic_cast<T*>(g_pDlgMgr->GetDialog(id));
  return dlg && dlg->IsOpen() ? dlg : nullptr;
}

class TriggerActionDialog : public DialogTest {
 protected:
  void SetUp() override {
    // These tests look the records up by group and id instead of making their own, so the database
    // must be running before a dialog is opened.
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
};

TEST_F(TriggerActionDialog, TheSetupButtonsOpenTheirDialogsAndChangeNoSetting) {
  auto* dlg = OpenAs<CTriggerActionDlg>(CTriggerActionDlg::kDialogId);
  ASSERT_NE(dlg, nullptr);
  // Pointers are compared, not values: the control has to be bound to the very record the settings
  // hold, and an equal value in another record would not do.
  EXPECT_EQ(dlg->MailOnTrigger().GetControlRecord(), FindControl(kUtilities, kMailOnTrigger));
  EXPECT_EQ(dlg->MeasOnTrigger().GetControlRecord(), FindControl(kUtilities, kMeasOnTrigger));
  EXPECT_EQ(dlg->MaxActions().GetControlRecord(), FindControl(kUtilities, kMaxActions));
  // Taken once the dialog is up, so the comparison at the end covers the two button presses and
  // not the opening.
  const int32_t before[] = {GetControlInt(kUtilities, kMailOnTrigger), GetControlInt(kUtilities, kMeasOnTrigger),
                            GetControlInt(kUtilities, kMaxActions)};
  struct Case {
    int32_t button;
    int32_t opens;
  };
  for (const Case c : {Case{CTriggerActionDlg::kMailSetupId, kEMailSetupDialogId},
                       Case{CTriggerActionDlg::kMeasSetupId, kFleetmeasDialogId}}) {
    Click(dlg, c.button);
    EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(c.opens)) << c.opens;
    // Cancelled before the next case, so that the second button is pressed with the first setup
    // dialog out of the way and nothing entered there is accepted.
    g_pDlgMgr->CloseDialog(c.opens, IDCANCEL);
    ui::testkit::PumpUntilIdle();
  }
  EXPECT_EQ(GetControlInt(kUtilities, kMailOnTrigger), before[0]);
  EXPECT_EQ(GetControlInt(kUtilities, kMeasOnTrigger), before[1]);
  EXPECT_EQ(GetControlInt(kUtilities, kMaxActions), before[2]);
}

TEST_F(TriggerActionDialog, TheCheckBoxesFollowTheirSettingsFromOutside) {
  auto* dlg = OpenAs<CTriggerActionDlg>(CTriggerActionDlg::kDialogId);
  ASSERT_NE(dlg, nullptr);
  struct Case {
    int32_t id;
    // Points into the dialog object itself, so it is good only as long as the manager keeps that
    // dialog.
    CScopeCheck* box;
  };
  for (const Case c : {Case{kMailOnTrigger, &dlg->MailOnTrigger()}, Case{kMeasOnTrigger, &dlg->MeasOnTrigger()}}) {
    // On comes first, so that the off step starts from a checked box whenever the setting accepted
    // the 1.
    for (int32_t v : {1, 0}) {
      // The change goes to the record and not to the box. The queue is emptied before the box is
      // read, so that an update still waiting there is not missed.
      UiSetControlById(kUtilities, c.id, v);
      ui::testkit::PumpUntilIdle();
      // The setting may refuse "on" (no mail server set up): the box shows what it holds.
      EXPECT_EQ(c.box->IsChecked(), GetControlInt(kUtilities, c.id) == 1) << c.id << " " << v;
    }
  }
}

class ExternalTriggerDialog : public DialogTest {
 protected:
  void SetUp() override {
    // The model is forced before the database and the dialogs start, so that whatever they read of
    // it is already the forced one.
    g_InstrumentInfo.SetForcedModelId(5);  // two channels and the external input as channel 4
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  void TearDown() override {
    // Put back here and not at the end of a test, because a failed ASSERT leaves the test body
    // early while TearDown still runs. The probe test's last round leaves this switch at 0, which
    // later tests in the process would otherwise inherit.
    g_CmdSwitches.probeDlg = 1;
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    DialogTest::TearDown();
  }
};

TEST_F(ExternalTriggerDialog, ACouplingChangeFromOutsideLightsTheOtherImage) {
  auto* dlg = OpenAs<CExternalTrigDlg>(CExternalTrigDlg::kDialogId);
  ASSERT_NE(dlg, nullptr);
  // The two GetPicture calls below index 0 and 1, so the count has to hold before they are made.
  ASSERT_EQ(dlg->Coupling().StateCount(), 2);
  ASSERT_EQ(dlg->Coupling().GetControlRecord(), FindControl(kExternalGroup, kCoupling));
  struct Case {
    int32_t value;
    int32_t dc, ac;  // the images the two pictures show
  };
  // Both pictures change with the value: 1 expects 403 and 406, 0 expects 404 and 405. A picture
  // left over from the round before therefore fails in the second round.
  for (const Case c : {Case{1, 403, 406}, Case{0, 404, 405}}) {
    UiSetControlById(kExternalGroup, kCoupling, c.value);
    ui::testkit::PumpUntilIdle();
    if (GetControlInt(kExternalGroup, kCoupling) != c.value) continue;  // the input refused it
    EXPECT_EQ(dlg->Coupling().GetPicture(0)->GetBitmapId(), c.dc) << c.value;
    EXPECT_EQ(dlg->Coupling().GetPicture(1)->GetBitmapId(), c.ac) << c.value;
  }
}

TEST_F(ExternalTriggerDialog, ProbeOpensTheSheetOnTheFourthPageWithTheNoticeOnlyWhenDisabled) {
  // Each round sets the switch before opening the external trigger dialog and closes everything at
  // its end, so the two rounds differ in nothing but the switch.
  for (const int32_t enabled : {1, 0}) {
    g_CmdSwitches.probeDlg = enabled;
    // Belongs to one round and is made before the click, so that it is in place when the notice
    // comes up.
    ui::testkit::BoxScript boxes;
    auto* dlg = OpenAs<CExternalTrigDlg>(CExternalTrigDlg::kDialogId);
    ASSERT_NE(dlg, nullptr);
    Click(dlg, CExternalTrigDlg::kProbeId);
    auto* sheet = dynamic_cast<CProbeSetupDlg*>(g_pDlgMgr->GetDialog(CExternalTrigDlg::kProbeSetupDialogId));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->IsOpen()) << enabled;
    // Pages count from zero: 3 is the fourth page, which agrees with the external input being
    // channel 4 on the forced model.
    EXPECT_EQ(sheet->GetChannelPageInput(), 3) << enabled;
    const auto shown = boxes.Shown();
    if (enabled) {
      EXPECT_TRUE(shown.empty());
    } else {
      // An ASSERT, because shown[0] is read right after it and must exist.
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, CExternalTrigDlg::kProbeNotice);
      // The type holds buttons and icon in one number, so it is masked and not compared as a
      // whole.
      EXPECT_NE(shown[0].type & MB_ICONEXCLAMATION, 0u);
    }
    // The sheet goes before the dialog that opened it, and both are cancelled, so the next round
    // opens them anew.
    g_pDlgMgr->CloseDialog(CExternalTrigDlg::kProbeSetupDialogId, IDCANCEL);
    g_pDlgMgr->CloseDialog(CExternalTrigDlg::kDialogId, IDCANCEL);
    ui::testkit::PumpUntilIdle();
  }
}

}  // namespace trigger_side_dialogs_test
}  // namespace dialog_test
