// "User Preferences": "Mouse Properties..." starts the mouse settings through the program map.
#include "gui/user_preference_dlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "gui/tests/dialog_test_kit.h"
#include "platform/os/process.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace user_preference_dlg_test {

class UserPreferences : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Registers the dialog only if the manager has none under this id, so an existing one is used
    // as it is.
    if (!g_pDlgMgr->GetDialog(kUserPreferencesDialogId))
      g_pDlgMgr->RegisterDialog(std::make_unique<CUserPreferenceDlg>());
  }
  HWND Open() {
    // An EXPECT, because ASSERT needs a function returning void and this one returns the window.
    EXPECT_EQ(g_pDlgMgr->OpenDialog(kUserPreferencesDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
    Pump();
    return g_pDlgMgr->GetDialog(kUserPreferencesDialogId)->Hwnd();
  }
  vantor::testing::TempRoot root_;
};

TEST_F(UserPreferences, TheMouseButtonStartsTheMouseSettings) {
  // Shared between test and handler, since a promise cannot be copied into the handler and may be
  // needed after an early exit of the test.
  auto ran = std::make_shared<std::promise<std::vector<std::string>>>();
  plat::process::RegisterBuiltin("control.exe", [ran](const std::vector<std::string>& argv,
                                                      const std::atomic<bool>&) -> DWORD {
    ran->set_value(argv);
    return 0;
  });
  // Fetched before the click, so that the result is waiting here however soon the program runs.
  std::future<std::vector<std::string>> args = ran->get_future();
  const HWND dlg = Open();
  ui::SendMessage(ui::GetDlgItem(dlg, CUserPreferenceDlg::kMouseId), BM_CLICK, 0, 0);
  Pump();
  ASSERT_EQ(args.wait_for(std::chrono::seconds(20)), std::future_status::ready);  // watchdog
  // The first argument is the program's name as it was registered, and "mouse" must be the sole
  // parameter after it.
  EXPECT_EQ(args.get(), (std::vector<std::string>{"control.exe", "mouse"}));
  // Starting the mouse settings must leave the preferences open.
  EXPECT_TRUE(g_pDlgMgr->IsDialogOpen(kUserPreferencesDialogId));
  plat::process::UnregisterBuiltin("control.exe");
  g_pDlgMgr->CloseDialog(kUserPreferencesDialogId, IDOK);
}

}  // namespace user_preference_dlg_test
}  // namespace dialog_test
