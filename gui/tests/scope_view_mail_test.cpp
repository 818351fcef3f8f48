// The view's "send e-mail" command and timer: the command arms the timer, the timer sends the
// requested mail from the GUI thread.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/user_messages.h"
#include "gui/scope_view.h"
#include "platform/os/config.h"
#include "platform/ui/winuser.h"
#include "services/email_service.h"
#include "testing/temp_root.h"

namespace {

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

}  // namespace
