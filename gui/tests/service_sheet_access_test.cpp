// The lookups through which the self-test code reaches the open "Service Menus" sheet: the
// service page's controls only while it is on top, the selection always, the log names, and
// nothing at all while the sheet is closed.
#include "gui/service_sheet_access.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/scope_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "gui/user_test_dlg.h"

namespace service_sheet_access_test {

// Distinct objects standing for the service page's controls (the lookups only hand them on).
struct sControlTags {
  char title, bar, diagnostics, text, extra;
};

// The sheet as a dialog of id 131 with two pages and what each page would answer.
class FakeServiceSheet final : public CScopeDlg, public cServiceSheetAccess {
 public:
  FakeServiceSheet() : CScopeDlg(kServiceSheetDialogId, HWND()) {
    ui::DialogTemplate t;
    t.cx = 120;
    t.cy = 60;
    t.caption = "Service Menus";
    SetTemplate(t);
  }
  int32_t ActivePageIndex() const override { return active; }
  CDlgInterface* PageAt(int32_t index) override { return index == 0 ? &servicePage : &logPage; }
  sServicePageControls ServicePageControls() override {
    return {reinterpret_cast<CScopeTitle*>(&tags.title), reinterpret_cast<CScopeProgress*>(&tags.bar),
            reinterpret_cast<CScopeRichTextWindow*>(&tags.diagnostics),
            reinterpret_cast<CScopeTextWindow*>(&tags.text), reinterpret_cast<CScopeTextWindow*>(&tags.extra)};
  }
  int32_t* ServiceTestSelection() override { return &selection; }
  std::string ChosenLogName() const override { return chosenLog; }
  void ReloadPageLogView(int32_t index) override { reloads.push_back(index); }

  int32_t active = 0;
  int32_t selection = 7;
  std::string chosenLog;
  std::vector<int32_t> reloads;
  sControlTags tags{};
  CScopeDlg servicePage{132, HWND()};
  CScopeDlg logPage{133, HWND()};
};

class ServiceSheetAccess : public dialog_test::DialogTest {
 protected:
  // A manager without the application's dialogs: each test registers the sheet it opens.
  void SetUp() override {
    DialogTest::SetUp();
    delete g_pDlgMgr;
    g_pDlgMgr = new cDlgMgr();
  }
  void OpenSheet() {
    auto sheet = std::make_unique<FakeServiceSheet>();
    sheet_ = sheet.get();
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(sheet)));
    ASSERT_EQ(g_pDlgMgr->OpenDialog(kServiceSheetDialogId, 0, cDlgMgr::kModeless, -1, 0), 1);
    Pump();
  }
  FakeServiceSheet* sheet_ = nullptr;
};

TEST_F(ServiceSheetAccess, EachPageOnTopGivesItsOwnAnswers) {
  OpenSheet();
  const struct {
    int32_t page;
    bool controls;
    const char* chosenLog;
    int32_t logResult;
    const char* logName;  // what the buffer holds after the lookup ("keep": untouched)
    CDlgInterface* activePage;
  } cases[] = {
      {0, true, "", 1, "SerTestLog", &sheet_->servicePage},
      {1, false, "", 0, "", &sheet_->logPage},
      {1, false, "Log3", 1, "Log3", &sheet_->logPage},
      {2, false, "Log3", 0, "keep", nullptr},
      {-1, false, "", 0, "keep", nullptr},
  };
  for (const auto& c : cases) {
    sheet_->active = c.page;
    sheet_->chosenLog = c.chosenLog;
    const sControlTags& t = sheet_->tags;
    EXPECT_EQ(sheet_->GetProgressTitle() != nullptr, c.controls) << c.page;
    EXPECT_EQ(sheet_->GetProgressBar() != nullptr, c.controls) << c.page;
    EXPECT_EQ(sheet_->GetDiagnosticsView() != nullptr, c.controls) << c.page;
    EXPECT_EQ(static_cast<void*>(sheet_->GetTextWindow()), c.controls ? static_cast<const void*>(&t.text) : nullptr) << c.page;
    EXPECT_EQ(static_cast<void*>(sheet_->GetExtraTextWindow()), c.controls ? static_cast<const void*>(&t.extra) : nullptr)
        << c.page;
    EXPECT_EQ(sheet_->GetTestSelection(), &sheet_->selection) << c.page;
    EXPECT_EQ(sheet_->GetActivePage(), c.activePage) << c.page;
    EXPECT_EQ(GetOpenServiceSheetPage(), c.activePage) << c.page;
    EXPECT_EQ(GetOpenServiceSheetIndex(), c.page) << c.page;
    std::string name = "keep";
    EXPECT_EQ(GetOpenServiceLogName(&name), c.logResult) << c.page;
    EXPECT_EQ(name, c.logName) << c.page;
  }
}

TEST_F(ServiceSheetAccess, TheLogViewsReloadServicePageFirstAndTheActiveOneAlone) {
  OpenSheet();
  sheet_->ReloadLogViews();
  EXPECT_EQ(sheet_->reloads, (std::vector<int32_t>{0, 1}));
  const struct {
    int32_t page;
    std::vector<int32_t> reloads;
  } cases[] = {{0, {0}}, {1, {1}}, {2, {}}};
  for (const auto& c : cases) {
    sheet_->reloads.clear();
    sheet_->active = c.page;
    sheet_->ReloadActiveLogView();
    EXPECT_EQ(sheet_->reloads, c.reloads) << c.page;
  }
}

TEST_F(ServiceSheetAccess, AClosedSheetAnswersNothingAndLeavesTheBufferAlone) {
  std::string name = "untouched";
  EXPECT_EQ(GetOpenServiceLogName(&name), -1);  // not even registered
  EXPECT_EQ(name, "untouched");
  OpenSheet();
  g_pDlgMgr->CloseDialog(kServiceSheetDialogId, 0);
  Pump();
  EXPECT_EQ(GetOpenServiceSheet(), nullptr);
  EXPECT_EQ(GetOpenServiceLogName(&name), -1);
  EXPECT_EQ(name, "untouched");
  EXPECT_EQ(GetOpenServiceSheetIndex(), -1);
  EXPECT_EQ(GetOpenServiceSheetPage(), nullptr);
}

// The sheet itself: the service page first, the log page second, each answering from its page
// while the sheet is open.
TEST_F(ServiceSheetAccess, TheServiceMenusSheetAnswersFromItsPages) {
  auto sheet = std::make_unique<CUserTestDlg>();
  CUserTestDlg* userTest = sheet.get();
  ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(sheet)));
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kServiceSheetDialogId, 0, cDlgMgr::kModeless, -1, 0), 1);
  Pump();
  ASSERT_EQ(GetOpenServiceSheet(), userTest);
  const struct {
    int32_t page;
    int32_t logResult;
    const char* logName;
    int32_t pageId;
  } cases[] = {{0, 1, "SerTestLog", kServiceTestPageId}, {1, 0, "", kTestLogPageId}};
  for (const auto& c : cases) {
    ASSERT_TRUE(userTest->ActivatePage(c.page));
    Pump();
    EXPECT_EQ(GetOpenServiceSheetIndex(), c.page);
    std::string name = "before";
    EXPECT_EQ(GetOpenServiceLogName(&name), c.logResult) << c.page;
    EXPECT_EQ(name, c.logName) << c.page;
    ASSERT_NE(GetOpenServiceSheetPage(), nullptr);
    EXPECT_EQ(GetOpenServiceSheetPage()->GetDialogId(0), c.pageId);
    // The service page hands out its progress bar; the log page has none.
    EXPECT_EQ(userTest->GetProgressBar() != nullptr, c.page == kServiceTestPage) << c.page;
  }
  g_pDlgMgr->CloseDialog(kServiceSheetDialogId, 0);
  Pump();
  EXPECT_EQ(GetOpenServiceSheetIndex(), -1);
}

// The sheet keeps its own look, opens at its default place, swallows the screen saver's system
// command while other system commands go on, and leaves no window behind when it closes.
TEST_F(ServiceSheetAccess, TheServiceMenusSheetStopsTheScreenSaverAndKeepsNoWindow) {
  auto sheet = std::make_unique<CUserTestDlg>();
  CUserTestDlg* userTest = sheet.get();
  ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(sheet)));
  EXPECT_FALSE(userTest->GetKeepWindow());
  EXPECT_EQ(userTest->DefaultPosition().x, -4);
  EXPECT_EQ(userTest->DefaultPosition().y, -4);
  ASSERT_EQ(g_pDlgMgr->OpenDialog(kServiceSheetDialogId, 0, cDlgMgr::kModeless, -1, 0), 1);
  Pump();
  EXPECT_FALSE(userTest->GetFollowTransparency());
  const HWND window = userTest->Hwnd();
  ASSERT_TRUE(window);
  EXPECT_EQ(ui::SendMessage(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  Pump();
  EXPECT_EQ(GetOpenServiceSheet(), userTest);
  EXPECT_TRUE(ui::IsWindow(window));
  // The close box's system command still closes it, and the window goes.
  ui::SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
  EXPECT_EQ(GetOpenServiceSheetIndex(), -1);
  EXPECT_FALSE(ui::IsWindow(window));
}

}  // namespace service_sheet_access_test
