// The tab help button without a bottom bar, the help language dialog over (18, 19) and the
// dialogs' Help button, with the help viewers recorded.
#include "gui/tab_help_dlg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/help_launcher.h"
#include "gui/main_frame.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/uxtend_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "settings/control_db.h"
#include "settings/control_values.h"
#include "settings/tests/control_test_kit.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace tab_help_dlg_test {

class cRecordingViewers final : public cHelpViewers {
 public:
  explicit cRecordingViewers(std::vector<std::string>* log) : log_(log) {}
  int32_t WinHelp(HWND, const std::string& file, UINT command, DWORD data) override {
    log_->push_back(file + " " + std::to_string(command) + " " + std::to_string(data));
    return 1;
  }

 private:
  std::vector<std::string>* log_;
};

class cHelpRecorder final : public cFrameNeighbours {
 public:
  explicit cHelpRecorder(std::vector<std::string>* log) : log_(log) {}
  void WinHelp(DWORD data, UINT command) override {
    log_->push_back("help " + std::to_string(data) + " " + std::to_string(command));
  }

 private:
  std::vector<std::string>* log_;
};

class TabHelp : public DialogTest {
 protected:
  void SetUp() override {
    settings_test::StartDatabase();
    DialogTest::SetUp();
    InstallHelpViewers(std::make_unique<cRecordingViewers>(&seen_));
    InstallFrameNeighbours(std::make_unique<cHelpRecorder>(&seen_));
  }
  void TearDown() override {
    InstallHelpViewers(nullptr);
    InstallFrameNeighbours(nullptr);
    DialogTest::TearDown();
  }
  CDlgInterface* Open(std::unique_ptr<CDlgInterface> dialog) {
    const int32_t id = dialog->DialogId();
    g_pDlgMgr->RegisterDialog(std::move(dialog));
    EXPECT_EQ(g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, 0, 0), 1);
    Pump();
    return g_pDlgMgr->GetOpenDialog(id);
  }
  void Click(CDlgInterface* dialog, int32_t item) {
    ui::SendMessage(ui::GetDlgItem(dialog->Hwnd(), item), BM_CLICK, 0, 0);
    Pump();
  }
  vantor::testing::TempRoot root_;
  std::vector<std::string> seen_;
};

TEST_F(TabHelp, TheTopicsOfTheTabs) {
  const int32_t topics[] = {0, 103, 104, 110, 105, 106, 107, 108, 109, 869, 0};
  for (int32_t tab = 0; tab <= 10; ++tab) EXPECT_EQ(TabHelpTopic(tab), topics[tab]) << tab;
  EXPECT_EQ(TabHelpTopic(-1), 0);
}

TEST_F(TabHelp, WithoutABottomBarTheButtonAsksForTopicZero) {
  CDlgInterface* help = Open(std::make_unique<CTabHelpDlg>());
  ASSERT_NE(help, nullptr);
  EXPECT_FALSE(help->GetFollowTransparency());
  EXPECT_EQ(help->DefaultPosition(), (POINT{617, 416}));
  EXPECT_EQ(help->ToolTipText(CTabHelpDlg::kButtonId), "Tab Help");
  Click(help, CTabHelpDlg::kButtonId);
  EXPECT_EQ(seen_, std::vector<std::string>{"c:\\scope\\bin\\corvane7123x.hlp 8 131072"});
}

TEST_F(TabHelp, TheLanguageListIsTheHelpLanguageSetting) {
  CDlgInterface* dialog = Open(std::make_unique<CHelpLanguageDlg>());
  ASSERT_NE(dialog, nullptr);
  const HWND list = ui::GetDlgItem(dialog->Hwnd(), CHelpLanguageDlg::kLanguageId);
  ASSERT_TRUE(list);
  EXPECT_EQ(ui::SendMessage(list, CB_GETCOUNT, 0, 0), 10);
  char text[64] = {};
  ui::SendMessage(list, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "German");
  // Help shows the help of the dialog's template.
  Click(dialog, kHelpButtonId);
  EXPECT_EQ(seen_, std::vector<std::string>{"help " + std::to_string(0x20000 + 827) + " 1"});
}

TEST_F(TabHelp, EveryDialogsHelpButtonShowsItsTemplatesHelp) {
  CDlgInterface* dialog = Open(std::make_unique<cUxtendDlg>());
  ASSERT_NE(dialog, nullptr);
  Click(dialog, kHelpButtonId);
  EXPECT_EQ(seen_, std::vector<std::string>{"help " + std::to_string(0x20000 + kUxtendDialogId) + " 1"});
}

}  // namespace tab_help_dlg_test
}  // namespace dialog_test
