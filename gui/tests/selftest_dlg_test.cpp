// The "Self Test" dialog and its instruction dialog over a small self-test manager: the log
// window shows the customer's log without its style marks, the instructions name what to free,
// and the progress bar never runs past its range.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "calibration/selftest/tests/selftest_fixtures.h"
#include "gui/dev_test_dlg.h"
#include "gui/main_frame.h"
#include "gui/selftest_dlg.h"
#include "gui/tests/dialog_picture.h"
#include "gui/tests/selftest_dialog_test.h"

namespace dialog_test {
namespace selftest_dlg_test {

// The self-test log's window lines reach the open user dialog, as the application wires them.
class cDialogNeighbours : public cSelfTestNeighbours {
 public:
  void ClearWindow(int32_t dialog) override {
    if (CSelfTestDlg* d = Dialog(dialog)) d->ClearLog();
  }
  void AppendToWindow(int32_t dialog, const std::string& line) override {
    if (CSelfTestDlg* d = Dialog(dialog)) d->AppendLog(line);
  }

 private:
  static CSelfTestDlg* Dialog(int32_t dialog) {
    auto* dlg = dialog == kSelfTestDialogId && g_pDlgMgr
                    ? dynamic_cast<CSelfTestDlg*>(g_pDlgMgr->GetDialog(dialog))
                    : nullptr;
    return dlg && dlg->IsOpen() ? dlg : nullptr;
  }
};

class SelfTestDlg : public SelfTestDialogTest<sttest::cTestMgr> {
 protected:
  void SetUp() override { StartSelfTest(std::make_unique<cDialogNeighbours>()); }
};

// The customer's log shows all its lines but the last (the run's closing blank line), marks out;
// the manager's selection is the whole scope test ("SelfTest Select" at its default).
TEST_F(SelfTestDlg, OpensOnTheCustomersLogWithTheScopeTestSelected) {
  root.WriteFile("drives/c/scope/selftest/SelfTestLog.txt",
                        "** Test Run **   Whole\r\nTest: &B&UFirst&E&B -- PASSED&E\r\n\r\n");
  mgr->SetSelection(nullptr);
  CSelfTestDlg* dlg = Open<CSelfTestDlg>(kSelfTestDialogId);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->ItemText(CSelfTestDlg::kLogId), "** Test Run **   Whole\r\nTest: First -- PASSED\r\n");
  EXPECT_EQ(mgr->GetSelection(), &mgr->GetDefaultSelection());
  EXPECT_EQ(mgr->GetOwnerMode(), kOwnerUserDialog);
  EXPECT_FALSE(dlg->ItemShown(CSelfTestDlg::kProgressId));
  EXPECT_FALSE(dlg->ItemShown(CSelfTestDlg::kStatusId));
}

TEST_F(SelfTestDlg, TheInstructionsAskForTheInputsToBeFreed) {
  CSTInstructDlg* dlg = Open<CSTInstructDlg>(kSelfTestInstructionDialogId);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->Text(),
            "Please disconnect all probes, cables and ESD caps\r\n"
            "from front panel BNC inputs and then press 'OK'.\r\n");
}

TEST_F(SelfTestDlg, TheProgressBarStopsAtItsRange) {
  CSelfTestDlg* dlg = Open<CSelfTestDlg>(kSelfTestDialogId);
  ASSERT_NE(dlg, nullptr);
  dlg->StartProgressBar(10);
  EXPECT_TRUE(dlg->ItemShown(CSelfTestDlg::kProgressId));
  EXPECT_TRUE(dlg->ItemShown(CSelfTestDlg::kOverallId));
  dlg->AdvanceProgressBar(7);
  dlg->AdvanceProgressBar(4);  // past the end: not taken
  EXPECT_EQ(dlg->ProgressCount(), 7);
  dlg->AdvanceProgressBar(3);
  EXPECT_EQ(dlg->ProgressCount(), 10);
  dlg->HideProgressBar();
  EXPECT_FALSE(dlg->ItemShown(CSelfTestDlg::kProgressId));
}

// Help shows the dialog's topic while the dialog owns the runs, and the topic of the service page
// that owns them while one does.
class cHelpRecorder final : public cFrameNeighbours {
 public:
  explicit cHelpRecorder(std::vector<DWORD>* topics) : topics_(topics) {}
  void WinHelp(DWORD data, UINT) override { topics_->push_back(data); }

 private:
  std::vector<DWORD>* topics_;
};

TEST_F(SelfTestDlg, HelpShowsTheTopicOfWhatOwnsTheRuns) {
  std::vector<DWORD> topics;
  InstallFrameNeighbours(std::make_unique<cHelpRecorder>(&topics));
  CSelfTestDlg* dlg = Open<CSelfTestDlg>(kSelfTestDialogId);
  ASSERT_NE(dlg, nullptr);
  for (const auto& [owner, topic] : {std::pair{kOwnerUserDialog, 212}, std::pair{kOwnerServicePage, 132},
                                    std::pair{kOwnerLogPage, 133}}) {
    topics.clear();
    mgr->SetOwnerMode(owner);
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), kHelpButtonId), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(topics, std::vector<DWORD>{kDialogHelpBase + topic}) << owner;
  }
  InstallFrameNeighbours(nullptr);
}

// The developer's test dialog: its Run button asks first; OK walks the progress bar through its
// range a line at a time, Cancel leaves everything as it was.
TEST_F(SelfTestDlg, TheTestDialogRunsItsStepsOnlyWhenTheQuestionIsAnsweredOk) {
  g_pDlgMgr->RegisterDialog(std::make_unique<CTestDlg>());
  CTestDlg* dlg = Open<CTestDlg>(kDevTestDialogId);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->PictureBitmap(), CTestDlg::kPictureBitmap);
  ui::testkit::BoxScript boxes;
  for (const auto& [answer, steps] : {std::pair{IDCANCEL, 0}, std::pair{IDOK, 10}}) {
    boxes.Answer(answer);
    ui::SendMessage(ui::GetDlgItem(dlg->Hwnd(), CTestDlg::kRunButtonId), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(dlg->ProgressCount(), steps * 10) << answer;
    std::string lines;
    for (int32_t i = 0; i < steps; ++i) lines += "A line.\r\n";
    EXPECT_EQ(dlg->Text(), lines) << answer;
  }
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "Please spin around in your chair\n3 times and say 'Corvane Scopes Rule!'");
}

// The dialog over a customer's log of one run.
TEST_F(SelfTestDlg, TheDialogIsGolden) {
  root.WriteFile("drives/c/scope/selftest/SelfTestLog.txt",
                 "** Test Run **   Whole\r\n  Testing: First\r\nTest: &B&UFirst&E&B -- PASSED&E\r\n\r\n");
  CSelfTestDlg* dlg = Open<CSelfTestDlg>(kSelfTestDialogId);
  ASSERT_NE(dlg, nullptr);
  const auto [size, crc] = DialogPicture(*dlg, "selftest");
  constexpr size_t kGoldenSize = 3924;
  constexpr uLong kGoldenCrc = 3176184840u;
  EXPECT_EQ(size, kGoldenSize);
  EXPECT_EQ(crc, kGoldenCrc);
}

}  // namespace selftest_dlg_test
}  // namespace dialog_test
