// The settings' reach to the screen on the started instrument over the simulated Velmar board,
// through the application's own owners: the Display Colors dialog follows the edited colour (its
// fields and the default-colour button's caption), a colour change waits while the main window
// is minimised, and a channel switched off takes the knob box off its offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/started_app.h"
#include "gui/adjust_dialog.h"
#include "gui/colours_dlg.h"
#include "gui/dlg_interface.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_view.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "platform/ui/window.h"
#include "platform/ui/winuser.h"
#include "settings/channel_groups.h"
#include "settings/colour_schemes.h"
#include "settings/control.h"
#include "settings/control_values.h"
#include "settings/display_settings.h"

namespace settings_screen_wiring_test {

// Edited colours: channel 1's trace and the grid (palette indices).
constexpr int32_t kChannel1Colour = 21;
constexpr int32_t kGridColour = 31;
constexpr int32_t kFollowTimeout = -1;  // the user's time-out

class SettingsScreenWiring : public vantor::testing::StartedAppTest {
 protected:
  static std::string ItemText(int32_t dialogId, int32_t itemId) {
    CDlgInterface* dialog = g_pDlgMgr->GetOpenDialog(dialogId);
    if (!dialog) return "<closed>";
    return ui::GetWindowTextString(ui::GetDlgItem(dialog->Hwnd(), itemId));
  }
  static void OpenColours() {
    ASSERT_EQ(ViewNeighbours().OpenDialog(kColoursDialogId, cDlgMgr::kModeless), 1);
    ui::testkit::PumpUntilIdle();
  }
  static void CloseColours() {
    g_pDlgMgr->CloseDialog(kColoursDialogId, 0);
    ui::testkit::PumpUntilIdle();
  }
  static void SetAndUpdate(int32_t group, int32_t id, int32_t value) {
    SetControlIntById(group, id, value);
    UpdateControls(0, 44);
    ui::testkit::PumpUntilIdle();
  }
};

TEST_F(SettingsScreenWiring, TheColourDialogFollowsTheEditedColourAndChangesWaitWhileMinimised) {
  Start();
  ui::testkit::PumpUntilIdle();
  OpenColours();
  std::vector<std::string> captions;
  for (const int32_t colour : {kGridColour, kChannel1Colour}) {
    SCOPED_TRACE(colour);
    SetAndUpdate(kGroupDisplay, display_item::kEditColour, colour);
    ASSERT_EQ(GetControlInt(kGroupDisplay, display_item::kEditColour), colour);
    const std::string caption = ItemText(kColoursDialogId, CColorsDlg::kDefaultColourId);
    EXPECT_EQ(caption, DefaultColourCaption());
    captions.push_back(caption);
    const std::string shown[] = {ItemText(kColoursDialogId, CColorsDlg::kHueId),
                                 ItemText(kColoursDialogId, CColorsDlg::kSaturationId),
                                 ItemText(kColoursDialogId, CColorsDlg::kLuminosityId)};
    // A dialog opened afresh shows the edited colour: the open one showed the same.
    CloseColours();
    OpenColours();
    EXPECT_EQ(ItemText(kColoursDialogId, CColorsDlg::kDefaultColourId), caption);
    EXPECT_EQ(ItemText(kColoursDialogId, CColorsDlg::kHueId), shown[0]);
    EXPECT_EQ(ItemText(kColoursDialogId, CColorsDlg::kSaturationId), shown[1]);
    EXPECT_EQ(ItemText(kColoursDialogId, CColorsDlg::kLuminosityId), shown[2]);
  }
  EXPECT_NE(captions[0], captions[1]);
  CloseColours();

  // Minimised, the change waits; maximised again, it reaches the screen.
  const HWND frame = app->GetMainWindow();
  ui::SendMessage(frame, WM_SIZE, SIZE_MINIMIZED, 0);
  ApplyColorChanges();
  EXPECT_TRUE(ColorChangesPending());
  ui::SendMessage(frame, WM_SIZE, SIZE_MAXIMIZED, 0);
  EXPECT_FALSE(ColorChangesPending());
  Close();
}

// The knob box on a channel's offset closes when that channel is switched off, and stays when
// another channel is.
TEST_F(SettingsScreenWiring, AChannelSwitchedOffClosesTheKnobBoxOnItsOffset) {
  Start();
  ui::testkit::PumpUntilIdle();
  struct Case {
    int32_t knobChannel;
    int32_t switchedOff;
    bool stays;
  } cases[] = {{1, 1, false}, {1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switchedOff);
    SetAndUpdate(ChannelGroup(0), kChDisplay, 1);
    SetAndUpdate(ChannelGroup(1), kChDisplay, 1);
    OpenAdjustDlg(FindControl(ChannelGroup(c.knobChannel), kChOffset), kFollowTimeout, nullptr,
                  nullptr, "offset");
    ui::testkit::PumpUntilIdle();
    ASSERT_TRUE(g_pDlgMgr->IsDialogOpen(kAdjustDialogId));
    SetAndUpdate(ChannelGroup(c.switchedOff), kChDisplay, 0);
    EXPECT_EQ(g_pDlgMgr->IsDialogOpen(kAdjustDialogId), c.stays);
    CloseAttachedAdjustDlg(nullptr);
    ui::testkit::PumpUntilIdle();
  }
  Close();
}

}  // namespace settings_screen_wiring_test
