// "Uxtend": the editor opens on the entry file through the program map (a box when it cannot),
// and Reload reads the entries again and says so.
#include "gui/uxtend_dlg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "gui/scope_view.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/process.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace uxtend_dlg_test {

// Stands in for the view and writes both kinds of call into one list, so a test can check their
// order as well as their texts.
class cReloadRecorder final : public cViewNeighbours {
 public:
  explicit cReloadRecorder(std::vector<std::string>* seen) : seen_(seen) {}
  void ReloadUserMenus() override { seen_->push_back("reload"); }
  int32_t MessageBox(const std::string& text, const std::string&, UINT) override {
    // Only the text is kept; the caption and the type are dropped. The box is answered at once, so
    // nothing waits for a user.
    seen_->push_back(text);
    return IDOK;
  }

 private:
  // Not owned: it points at the fixture's list, which has to outlive the recorder.
  std::vector<std::string>* seen_;
};

class UxtendDialog : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    InstallViewNeighbours(std::make_unique<cReloadRecorder>(&seen_));
    if (!g_pDlgMgr->GetDialog(kUxtendDialogId)) g_pDlgMgr->RegisterDialog(std::make_unique<cUxtendDlg>());
  }
  void TearDown() override {
    // Closed while the recorder is still installed, so that anything the closing dialog asks of
    // the view is answered.
    if (g_pDlgMgr) g_pDlgMgr->CloseDialog(kUxtendDialogId, IDOK);
    // The recorder points into this fixture, so it is taken out before the fixture goes.
    InstallViewNeighbours(nullptr);
    DialogTest::TearDown();
  }
  // Opens the dialog only when it is closed, so a test can press twice without caring whether the
  // first press closed it.
  void Press(int32_t id) {
    if (!g_pDlgMgr->IsDialogOpen(kUxtendDialogId))
      ASSERT_EQ(g_pDlgMgr->OpenDialog(kUxtendDialogId, 0, cDlgMgr::kModeless, 0, 0), 1);
    const HWND dlg = g_pDlgMgr->GetDialog(kUxtendDialogId)->Hwnd();
    ui::SendMessage(ui::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
    Pump();
  }
  std::vector<std::string> seen_;
  vantor::testing::TempRoot root_;
};

TEST_F(UxtendDialog, ReloadReadsTheEntriesAgainAndSaysSo) {
  Press(cUxtendDlg::kReloadId);
  // The order counts: the message may come only after the entries were read again.
  EXPECT_EQ(seen_, (std::vector<std::string>{"reload", "Lumetra has reloaded the Uxtend information."}));
}

TEST_F(UxtendDialog, EditOpensTheEntryFileOrSaysItCannot) {
  Press(cUxtendDlg::kEditId);  // no editor in the program map
  EXPECT_EQ(seen_, std::vector<std::string>{"Lumetra failed to launch an editor window for the Uxtend file."});
  // Drops the failure text of the first press, so that the empty list at the end speaks for the
  // second press alone.
  seen_.clear();
  auto ran = std::make_shared<std::promise<std::vector<std::string>>>();
  // From here on the same button finds an editor; the missing map entry was what made the first
  // press fail.
  plat::process::RegisterBuiltin("notepad.exe", [ran](const std::vector<std::string>& argv,
                                                      const std::atomic<bool>&) -> DWORD {
    ran->set_value(argv);
    return 0;
  });
  std::future<std::vector<std::string>> args = ran->get_future();
  Press(cUxtendDlg::kEditId);
  ASSERT_EQ(args.wait_for(std::chrono::seconds(20)), std::future_status::ready);  // watchdog
  EXPECT_EQ(args.get(), (std::vector<std::string>{"notepad.exe", "C:\\scope\\config\\Uxtend.txt"}));
  // A successful start shows no box.
  EXPECT_TRUE(seen_.empty());
  plat::process::UnregisterBuiltin("notepad.exe");
}

}  // namespace uxtend_dlg_test
}  // namespace dialog_test
