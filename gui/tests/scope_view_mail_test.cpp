// The view's "send e-mail" command and timer: the command arms the timer, the timer sends the
// requested mail from the GUI thread; the trigger actions the acquisition thread hands over run
// when the view takes their message.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/user_messages.h"
#include "gui/scope_view.h"
#include "platform/os/config.h"
#include "platform/ui/winuser.h"
#include "services/email_service.h"
#include "services/utility_group_owner.h"
#include "settings/control_db.h"
#include "settings/control_kinds.h"
#include "settings/utility_controls.h"
#include "settings/utility_group.h"
#include "testing/temp_root.h"

namespace scope_view_mail_test {

class ScopeViewMail : public vantor::testing::TempRootTest {};

TEST_F(ScopeViewMail, SendCommandArmsTheTimerWhoseTurnSendsTheMail) {
  InitUserMessages();
  plat::config::Set("system.network_present", "0");  // the send then ends at once with 47
  CScopeView view;
  EXPECT_EQ(CScopeView::Dispatch(&view, HWND(), WM_COMMAND, CScopeView::kSendEmailCommand, 0), 0);
  auto active = ActiveUserMessages();
  EXPECT_EQ(std::count(active.begin(), active.end(), 47), 0) << "nothing is sent before the timer";
  EXPECT_EQ(CScopeView::Dispatch(&view, HWND(), WM_TIMER, CScopeView::kSendEmailTimer, 0), 0);
  active = ActiveUserMessages();
  EXPECT_EQ(std::count(active.begin(), active.end(), 47), 1);
}

TEST_F(ScopeViewMail, TriggerActionsMessageRunsThePendingActions) {
  InitUserMessages();
  InstallUtilityGroupNeighbours(MakeUtilityGroupOwner());
  InitControlDescriptors();
  BuildAllControlGroups();
  ASSERT_EQ(SetControlIntById(kGroupUtilities, kUtilQuickAction, 1), kResultChanged);
  ASSERT_TRUE(EmailService().QuickActionArmed());
  EmailService().NoteTrigger();
  CScopeView view;
  EXPECT_EQ(EmailService().TriggerActionsDone(), 0);
  EXPECT_EQ(CScopeView::Dispatch(&view, HWND(), WM_TRIGGER_ACTIONS, 0, 0), 0);
  EXPECT_EQ(EmailService().TriggerActionsDone(), 1);
  InstallUtilityGroupNeighbours(nullptr);
}

// The trigger actions' count reached: the mail service posts code 434, which the view runs as
// the utility group's key that switches both trigger actions off.
TEST_F(ScopeViewMail, TheTriggerActionsOffCodeSwitchesBothActionsOff) {
  InitUserMessages();
  InstallUtilityGroupNeighbours(MakeUtilityGroupOwner());
  InitControlDescriptors();
  BuildAllControlGroups();
  for (int32_t on : {0, 1}) SetControlIntById(kGroupUtilities, kUtilQuickAction, on);
  ASSERT_TRUE(EmailService().QuickActionArmed());
  CScopeView view;
  EXPECT_EQ(CScopeView::Dispatch(&view, HWND(), WM_SYSTEM_ACTION, kTriggerActionsOffCode, 0), 0);
  EXPECT_EQ(UtilityValue(kUtilQuickAction), 0);
  EXPECT_FALSE(EmailService().QuickActionArmed());
  InstallUtilityGroupNeighbours(nullptr);
}

}  // namespace
