// The Velmar "Channel Setup" dialog over the instrument's own records: the Setup menu's channel
// choice, the channel buttons, the titles' colours and the ways to the probe and trigger dialogs.
#include <gtest/gtest.h>

#include "core/instrument_info.h"
#include "core/options.h"
#include "gui/probe_setup_dlg.h"
#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/trigger_dlg.h"
#include "gui/velmar_channel_dlg.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/settings_bracket.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace velmar_channel_dlg_test {

using Dlg = CVelmarChannelDlg;

void ClickItem(CDlgInterface* dlg, int32_t item) {
  ui::SendMessage(dlg->Hwnd(), WM_COMMAND, MAKEWPARAM(item, BN_CLICKED),
                  HwndToLParam(ui::GetDlgItem(dlg->Hwnd(), item)));
  ui::testkit::PumpUntilIdle();
}

class VelmarChannelDialog : public DialogTest {
 protected:
  void SetUp() override {
    g_InstrumentInfo.SetForcedModelId(21);  // a four-channel Velmar model
    settings_test::StartDatabase();
    DialogTest::SetUp();
  }
  void TearDown() override {
    g_CmdSwitches.probeDlg = 1;
    g_InstrumentInfo.SetForcedModelId(0);
    g_InstrumentInfo.SelectModel();
    DialogTest::TearDown();
  }
  // Opens the dialog as the Setup menu's "Channel n" does: the channel first, then the dialog.
  Dlg* OpenOnChannel(int32_t channel) {
    ViewNeighbours().SelectOnDialog(Dlg::kDialogId, channel);
    g_pDlgMgr->OpenDialog(Dlg::kDialogId, 0, cDlgMgr::kModeless, -1, 0);
    ui::testkit::PumpUntilIdle();
    auto* dlg = dynamic_cast<Dlg*>(g_pDlgMgr->GetDialog(Dlg::kDialogId));
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
  static void ExpectBoundTo(Dlg* dlg, int32_t channel) {
    const int32_t group = kGroupFirstChannel + channel;
    EXPECT_EQ(dlg->SelectedChannel(), channel);
    EXPECT_EQ(dlg->On().GetControlRecord(), FindControl(group, Dlg::kOnCtl)) << channel;
    EXPECT_EQ(dlg->Scale().GetControlRecord(), FindControl(group, Dlg::kScaleCtl)) << channel;
    EXPECT_EQ(dlg->Offset().GetControlRecord(), FindControl(group, Dlg::kOffsetCtl)) << channel;
    EXPECT_EQ(dlg->Skew().GetControlRecord(), FindControl(group, Dlg::kSkewCtl)) << channel;
    EXPECT_EQ(dlg->Label().GetControlRecord(), FindControl(group, Dlg::kLabelCtl)) << channel;
    EXPECT_EQ(dlg->ChannelTitle().GetText(), "Channel " + std::to_string(channel + 1));
    for (int32_t n = 0; n < Dlg::kChannels; ++n)
      EXPECT_EQ(dlg->ChannelButton(n).GetCheck(), n == channel ? 1 : 0) << n;
  }
};

// The channel buttons draw their own faces (the channel's picture, plain or selected): grouping
// them must not turn them into the system's push-like check boxes, which would draw blank frames.
TEST_F(VelmarChannelDialog, TheChannelButtonsStayOwnerDrawnWithTheirChannelFaces) {
  Dlg* dlg = OpenOnChannel(1);
  ASSERT_NE(dlg, nullptr);
  for (int32_t n = 0; n < Dlg::kChannels; ++n) {
    const HWND button = ui::GetDlgItem(dlg->Hwnd(), Dlg::kFirstChannelButtonId + n);
    ASSERT_TRUE(button) << n;
    EXPECT_EQ(ui::GetWindowLongPtr(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << n;
    EXPECT_EQ(dlg->ChannelButton(n).GetCheck(), n == 1 ? 1 : 0) << n;
  }
}

TEST_F(VelmarChannelDialog, TheSetupMenusChannelChoiceAndTheChannelButtonsBindThatChannel) {
  Dlg* dlg = OpenOnChannel(2);
  ASSERT_NE(dlg, nullptr);
  ExpectBoundTo(dlg, 2);
  // A button chooses its channel; the shown channel's button changes nothing.
  for (const int32_t channel : {0, 0, 3, 1}) {
    ClickItem(dlg, Dlg::kFirstChannelButtonId + channel);
    ExpectBoundTo(dlg, channel);
  }
  // The menu's choice while the dialog is open.
  ViewNeighbours().SelectOnDialog(Dlg::kDialogId, 3);
  ExpectBoundTo(dlg, 3);
}

TEST_F(VelmarChannelDialog, TheTitlesTakeTheChannelsColourWhileItIsOnAndTheLabelsWhileLabelsShow) {
  Dlg* dlg = OpenOnChannel(1);
  ASSERT_NE(dlg, nullptr);
  // The switches written in place (which channels may be switched on depends on the inputs the
  // process's earlier tests left installed), then the dialog's update of all its controls.
  int32_t* channelOn = FindControl(kGroupFirstChannel + 1, Dlg::kOnCtl)->value->oneofn.current;
  int32_t* labelsOn = FindControl(Dlg::kLabelsStateGroup, Dlg::kLabelsStateCtl)->value->oneofn.current;
  const int32_t saved[] = {*channelOn, *labelsOn};
  for (const int32_t on : {1, 0}) {
    *channelOn = *labelsOn = on;
    dlg->OnControlChanged(nullptr);
    const bool coloured = on != 0;
    EXPECT_EQ(dlg->ScaleTitle().GetTextColor() == Dlg::kFirstChannelColour + 1, coloured) << on;
    EXPECT_EQ(dlg->LabelsTitle().GetTextColor() == Dlg::kFirstChannelColour + 1, coloured) << on;
  }
  *channelOn = saved[0];
  *labelsOn = saved[1];
}

TEST_F(VelmarChannelDialog, ProbesOpensTheSheetOnTheChannelsPageWithTheNoticeOnlyWhenDisabled) {
  for (const int32_t enabled : {1, 0}) {
    g_CmdSwitches.probeDlg = enabled;
    ui::testkit::BoxScript boxes;
    Dlg* dlg = OpenOnChannel(2);
    ASSERT_NE(dlg, nullptr);
    ClickItem(dlg, Dlg::kProbesId);
    auto* sheet = dynamic_cast<CProbeSetupDlg*>(g_pDlgMgr->GetDialog(kProbeSetupDialogId));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->IsOpen()) << enabled;
    EXPECT_EQ(sheet->GetChannelPageInput(), 2) << enabled;
    const auto shown = boxes.Shown();
    if (enabled) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, Dlg::kProbeNotice);
      EXPECT_NE(shown[0].type & MB_ICONEXCLAMATION, 0u);
    }
    g_pDlgMgr->CloseDialog(kProbeSetupDialogId, IDCANCEL);
    g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDCANCEL);
    ui::testkit::PumpUntilIdle();
  }
}

TEST_F(VelmarChannelDialog, TriggerOpensTheTriggerSetupAndItsHiddenStateIsKeptForTheNextOpening) {
  Dlg* dlg = OpenOnChannel(0);
  ASSERT_NE(dlg, nullptr);
  ClickItem(dlg, Dlg::kTriggerId);
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kTriggerSetupDialogId));
  g_pDlgMgr->CloseDialog(kTriggerSetupDialogId, IDCANCEL);
  dlg->DisableTriggerEntry();
  EXPECT_FALSE(ui::IsWindowVisible(dlg->Trigger().Hwnd()));
  g_pDlgMgr->CloseDialog(Dlg::kDialogId, IDCANCEL);
  ui::testkit::PumpUntilIdle();
  dlg = OpenOnChannel(0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->TriggerState(), Dlg::kTriggerHidden);
  EXPECT_FALSE(ui::IsWindowVisible(dlg->Trigger().Hwnd()));
}

}  // namespace velmar_channel_dlg_test
}  // namespace dialog_test
