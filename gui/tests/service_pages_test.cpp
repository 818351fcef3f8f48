// The "Service Menus" sheet's pages over a small self-test manager: the service page owns the runs
// while it is on top (a run's lines and progress reach it, not the user's dialog that stays open),
// its loop controls follow the chosen test and the loop mode, the service log shows without its
// last line, the log page lists each test's runs newest first with the older ones below, and
// "Clear All Log Files" asks before anything goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "calibration/selftest/tests/selftest_fixtures.h"
#include "core/options.h"
#include "gui/selftest_dlg.h"
#include "gui/service_test_page.h"
#include "gui/test_log_page.h"
#include "gui/tests/selftest_dialog_test.h"
#include "gui/user_test_dlg.h"
#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/message.h"
#include "platform/ui/testkit/ui_testkit.h"
#include "settings/selftest_controls.h"
#include "settings/settings_bracket.h"
#include "settings/selftest_group.h"
#include "settings/tests/control_test_kit.h"

namespace dialog_test {
namespace service_pages_test {

// The self-test log's windows and progress reach the open user dialog or the service page on
// top, as the application wires them.
class cPageNeighbours : public cSelfTestNeighbours {
 public:
  // The dialog number is tried against both windows through User and Page, which give null for
  // another number or a closed window. Lines for a window that isn't open are dropped without
  // error.
  void ClearWindow(int32_t dialog) override {
    if (CSelfTestDlg* d = User(dialog)) d->ClearLog();
    if (CServiceTestDlg* p = Page(dialog)) p->ClearLog();
  }
  void AppendToWindow(int32_t dialog, const std::string& line) override {
    if (CSelfTestDlg* d = User(dialog)) d->AppendLog(line);
    if (CServiceTestDlg* p = Page(dialog)) p->AppendLog(line);
  }
  void SetLoopStatus(int32_t dialog, const std::string& text) override {
    if (CServiceTestDlg* p = Page(dialog)) p->SetLoopStatus(text);
  }
  // Progress comes without a dialog number, so the target is chosen here. The service page is
  // asked first because the user's dialog may still be open underneath, and asking it first would
  // draw the bar there.
  void SetProgressRange(int32_t units) override {
    if (CServiceTestDlg* p = GetOpenServiceTestPage())
      p->StartProgressBar(units);
    else if (CSelfTestDlg* d = User(kSelfTestDialogId))
      d->StartProgressBar(units);
  }
  // Makes the same choice in the same order as SetProgressRange, so units land on the bar whose
  // range was set, as long as the page stays open throughout the run.
  void AdvanceProgress(int32_t units) override {
    if (CServiceTestDlg* p = GetOpenServiceTestPage())
      p->AdvanceProgressBar(units);
    else if (CSelfTestDlg* d = User(kSelfTestDialogId))
      d->AdvanceProgressBar(units);
  }
  // Reads the control values afresh on each call, so a loop mode set through UiSetControlById
  // counts from the next query. The values are matched to sSelfTestSettings by position; keep
  // their order.
  sSelfTestSettings Settings() override {
    const sSelfTestGroupRecord r = SelfTestControlValues();
    return {r.loopSelect, r.loopCount, r.loggingOff, r.showInstructions, r.channel};
  }

 private:
  // The manager can hand back a dialog that is registered but closed, hence the IsOpen check after
  // the cast.
  static CSelfTestDlg* User(int32_t dialog) {
    auto* d = dialog == kSelfTestDialogId ? dynamic_cast<CSelfTestDlg*>(g_pDlgMgr->GetDialog(dialog)) : nullptr;
    return d && d->IsOpen() ? d : nullptr;
  }
  static CServiceTestDlg* Page(int32_t dialog) {
    return dialog == kServiceTestPageDialog ? GetOpenServiceTestPage() : nullptr;
  }
};

// Remote commands as the group's owner sees them; the logs cleared are counted.
class cGroupNeighbours : public cSelfTestGroupNeighbours {
 public:
  // Counts the call even when there is no current log, then passes it on so that the files really
  // go; the clear test checks both the count and the file.
  void ClearAllLogs() override {
    ++clears;
    if (cSelfTestLog* log = CurrentSelfTestLog()) log->ClearAllLogs();
  }
  bool InRemoteCommand() override { return remote; }
  int32_t clears = 0;
  bool remote = false;
};

class ServicePages : public SelfTestDialogTest<sttest::cTestMgr> {
 protected:
  // The scripts outlive a single test, so each is reset to its default before the manager starts;
  // otherwise one test's script would steer the next.
  void SetUp() override {
    for (sttest::sScript& s : sttest::Scripts()) s = {};
    StartSelfTest(std::make_unique<cPageNeighbours>());
    auto group = std::make_unique<cGroupNeighbours>();
    // The plain pointer is taken before the move, because the unique_ptr is empty afterwards.
    groupNeighbours = group.get();
    InstallSelfTestGroupNeighbours(std::move(group));
  }
  // The base tears down first, while the group neighbours are still installed. The service mode
  // switch is global, so it is put back here for tests that never set it.
  void TearDown() override {
    SelfTestDialogTest::TearDown();
    g_CmdSwitches.serviceMode = 0;
    InstallSelfTestGroupNeighbours(nullptr);
  }
  // Gives null if the sheet did not open, so callers assert on the result before using it.
  CUserTestDlg* OpenSheet() {
    g_pDlgMgr->OpenDialog(kServiceSheetDialogId, 0, cDlgMgr::kModeless, -1, 0);
    Pump();
    auto* sheet = dynamic_cast<CUserTestDlg*>(g_pDlgMgr->GetDialog(kServiceSheetDialogId));
    return sheet && sheet->IsOpen() ? sheet : nullptr;
  }
  static CServiceTestDlg* ServicePage(CUserTestDlg* sheet) {
    return dynamic_cast<CServiceTestDlg*>(sheet->PageAt(kServiceTestPage));
  }
  static CTestLogDlg* LogPage(CUserTestDlg* sheet) { return dynamic_cast<CTestLogDlg*>(sheet->PageAt(kTestLogPage)); }
  static void ShowPage(CUserTestDlg* sheet, int32_t index) {
    static_cast<CScopePropSheet*>(sheet)->ActivatePage(index);
    Pump();
  }
  // The item of a tree whose text begins with `text`, depth first from `from` (null: the root).
  static HTREEITEM Find(HWND tree, const std::string& text, HTREEITEM from = nullptr) {
    // Without a start item the walk begins at the root items, otherwise at the first child, and
    // then goes along the siblings.
    for (HTREEITEM i = Next(tree, from ? TVGN_CHILD : TVGN_ROOT, from); i; i = Next(tree, TVGN_NEXT, i)) {
      // A parent is compared before its children, so a prefix shared by several runs of a test
      // finds the topmost one.
      if (Text(tree, i).rfind(text, 0) == 0) return i;
      if (HTREEITEM below = Find(tree, text, i)) return below;
    }
    return nullptr;
  }
  static HTREEITEM Next(HWND tree, WPARAM how, HTREEITEM from) {
    return reinterpret_cast<HTREEITEM>(ui::SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(from)));
  }
  static std::string Text(HWND tree, HTREEITEM item) {
    // Zeroed so that the result is an empty string if the tree writes nothing, for instance for a
    // null item.
    char buffer[260] = {};
    TVITEM it;
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer;
    it.cchTextMax = sizeof buffer;
    ui::SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
    return buffer;
  }
  // Moving the caret makes the tree notify its parent, which is how the page learns of the choice;
  // the pump then lets posted follow-up work finish.
  static void Select(HWND tree, HTREEITEM item) {
    ui::SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    Pump();
  }
  // Sends the dialog the command a pressed button would send. The button itself is bypassed, so
  // its being greyed or hidden does not stop the message.
  static void Click(CDlgInterface* dialog, int32_t id) {
    ui::SendMessage(dialog->Hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    HwndToLParam(ui::GetDlgItem(dialog->Hwnd(), id)));
    Pump();
  }
  // Not owned: valid from SetUp until TearDown installs null in its place.
  cGroupNeighbours* groupNeighbours = nullptr;
};

TEST_F(ServicePages, ARunWithTheServicePageOnTopReportsThereWhileTheUserDialogStaysOpen) {
  g_CmdSwitches.serviceMode = 1;
  g_pDlgMgr->OpenDialog(kSelfTestDialogId, 0, cDlgMgr::kModeless, -1, 0);
  Pump();
  auto* user = dynamic_cast<CSelfTestDlg*>(g_pDlgMgr->GetDialog(kSelfTestDialogId));
  ASSERT_TRUE(user && user->IsOpen());
  ASSERT_TRUE(user->ItemShown(CSelfTestDlg::kServiceMenusId));
  Click(user, CSelfTestDlg::kServiceMenusId);
  auto* sheet = dynamic_cast<CUserTestDlg*>(g_pDlgMgr->GetOpenDialog(kServiceSheetDialogId));
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(user->IsOpen());
  CServiceTestDlg* page = ServicePage(sheet);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(mgr->GetOwnerMode(), kOwnerServicePage);
  // The whole test is chosen on the tree as it opens; the user's dialog cannot start meanwhile.
  EXPECT_EQ(page->Tree().GetSelectedText(), "Whole");
  EXPECT_EQ(user->Start().ShowState(), kShowGreyed);
  // Taken after the sheet opens and before the run, so the later comparison shows that the run
  // added nothing to the user's log.
  const std::string userLog = user->ItemText(CSelfTestDlg::kLogId);

  mgr->RunAll();
  Pump();
  const std::string lines = page->ItemText(CServiceTestDlg::kDiagnosticsId);
  EXPECT_NE(lines.find("** Test Run **"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Whole"), std::string::npos) << lines;
  EXPECT_GT(page->ProgressCount(), 0);
  EXPECT_EQ(user->ItemText(CSelfTestDlg::kLogId), userLog);
  EXPECT_EQ(user->ProgressCount(), 0);

  // The log page on top owns no window; closing the sheet gives the runs back to the user.
  ShowPage(sheet, kTestLogPage);
  EXPECT_EQ(mgr->GetOwnerMode(), kOwnerLogPage);
  sheet->EndOk();
  Pump();
  EXPECT_EQ(mgr->GetOwnerMode(), kOwnerUserDialog);
  // Compared by address: the manager must point at its own default selection again, not at an
  // equal copy.
  EXPECT_EQ(mgr->GetSelection(), &mgr->GetDefaultSelection());
  EXPECT_EQ(user->Start().ShowState(), kShowLive);
}

TEST_F(ServicePages, TheLoopControlsFollowTheChosenTestAndTheLoopMode) {
  CUserTestDlg* sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  CServiceTestDlg* page = ServicePage(sheet);
  const HWND tree = page->Tree().Hwnd();
  const struct {
    const char* test;
    int32_t loopSelect;
    int32_t select, count, countTitle, status, channel;
    // True where the status text must have been replaced by kNoLoopStatus.
    bool naText;
  } cases[] = {
      // An interactive test loops not at all, whatever the loop mode says.
      {"Keys", kLoopNTimes, kShowGreyed, kShowHidden, kShowGreyed, kShowGreyed, kShowLive, true},
      {"C", kLoopOff, kShowLive, kShowHidden, kShowGreyed, kShowGreyed, kShowLive, true},
      {"C", kLoopNTimes, kShowLive, kShowLive, kShowLive, 2, kShowLive, false},
      // The whole test has no input to choose.
      {"Whole", kLoopStopOnFailure, kShowLive, kShowLive, kShowLive, 2, kShowHidden, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.test) + " loop " + std::to_string(c.loopSelect));
    // Put in before each case so that the placeholder cannot be left over from the case before:
    // where naText is true, the page must have replaced this text itself.
    page->SetLoopStatus("Passed = 1, Failed = 0, Completed = 1");
    // Set before the test is chosen. Between the two "C" rows the tree's selection does not move,
    // so there the count going from hidden to live comes from the loop mode alone.
    UiSetControlById(kGroupSelfTest, kSelfTestLoopSelect, c.loopSelect);
    const HTREEITEM item = Find(tree, c.test);
    ASSERT_NE(item, nullptr);
    Select(tree, item);
    EXPECT_EQ(page->LoopSelect().ShowState(), c.select);
    EXPECT_EQ(page->LoopCount().ShowState(), c.count);
    EXPECT_EQ(page->LoopCountTitle().ShowState(), c.countTitle);
    EXPECT_EQ(page->LoopStatus().ShowState(), c.status);
    EXPECT_EQ(page->ChannelSelect().ShowState(), c.channel);
    EXPECT_EQ(page->SourceAll().ShowState(), kShowHidden);
    EXPECT_EQ(page->ItemText(CServiceTestDlg::kLoopStatusId) == CServiceTestDlg::kNoLoopStatus, c.naText);
    EXPECT_EQ(page->ItemText(CServiceTestDlg::kStatusId), c.test);
    EXPECT_STREQ(mgr->CurrentName(), c.test);
  }
}

TEST_F(ServicePages, TheServiceLogShowsAllItsLinesButTheLast) {
  // Written before the sheet opens. The &B, &U and &E marks are absent from the expected text, so
  // "&B&UFirst&E&B -- PASSED&E" shows as "First -- PASSED", and the line "last" is dropped.
  root.WriteFile("drives/c/scope/selftest/SerTestLog.txt",
                 "** Test Run **   Whole\r\nTest: &B&UFirst&E&B -- PASSED&E\r\nlast\r\n");
  CUserTestDlg* sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(ServicePage(sheet)->ItemText(CServiceTestDlg::kDiagnosticsId),
            "** Test Run **   Whole\r\nTest: First -- PASSED\r\n");
}

TEST_F(ServicePages, TheLogTreeShowsEachTestsNewestRunAboveItsOlderOnes) {
  const std::string header = "** Test Run **   A  --  ";
  root.WriteFile("drives/c/scope/selftest/AST0.txt", header + "01 Dec 2026 10:00:00\r\nfirst\r\n");
  root.WriteFile("drives/c/scope/selftest/AST1.txt", header + "02 Dec 2026 10:00:00\r\nsecond\r\n");
  root.WriteFile("drives/c/scope/selftest/AST2.txt", header + "03 Dec 2026 10:00:00\r\nthird\r\n");
  // The header inside still names A, yet the item is looked up as "C -- " below: the test's name
  // in the tree does not come from the header line.
  root.WriteFile("drives/c/scope/selftest/CST0.txt", header + "04 Dec 2026 10:00:00\r\nonly\r\n");
  CUserTestDlg* sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  ShowPage(sheet, kTestLogPage);
  CTestLogDlg* page = LogPage(sheet);
  const HWND tree = page->Tree().Hwnd();
  ASSERT_TRUE(tree);

  const HTREEITEM first = Next(tree, TVGN_ROOT, nullptr);
  EXPECT_EQ(Text(tree, first).rfind("Service View text buffer -- ", 0), 0u);
  EXPECT_EQ(Text(tree, Next(tree, TVGN_NEXT, first)).rfind("Customer View text buffer -- ", 0), 0u);
  // The service log is chosen first and shown.
  EXPECT_EQ(page->ChosenLogName(), cSelfTestLog::kServiceLog);

  const HTREEITEM newest = Find(tree, "A -- ");
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(Text(tree, newest), "A -- 03 Dec 2026 10:00:00");
  // No parent means the newest run is itself a root item.
  EXPECT_EQ(Next(tree, TVGN_PARENT, newest), nullptr);
  const HTREEITEM older = Next(tree, TVGN_CHILD, newest);
  ASSERT_NE(older, nullptr);
  EXPECT_EQ(Text(tree, older), "A -- 02 Dec 2026 10:00:00");
  // The oldest run is a sibling of the second one, not its child, so the tree is two levels deep
  // however many runs there are: AST2 on top, with AST1 and AST0 side by side below.
  EXPECT_EQ(Text(tree, Next(tree, TVGN_NEXT, older)), "A -- 01 Dec 2026 10:00:00");
  const HTREEITEM single = Find(tree, "C -- ");
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(Next(tree, TVGN_CHILD, single), nullptr);

  // Choosing a run shows its name and its lines; the choice stays over a rebuild.
  Select(tree, older);
  EXPECT_EQ(page->ChosenLogName(), "AST1");
  EXPECT_EQ(page->ItemText(CTestLogDlg::kNameId), "A -- 02 Dec 2026 10:00:00");
  // The whole file is expected here, its last line included, unlike the service page's view.
  EXPECT_EQ(page->ItemText(CTestLogDlg::kLogId), header + "02 Dec 2026 10:00:00\r\nsecond\r\n");
  // The choice is checked by log name, since item handles such as `older` need not survive a
  // rebuild.
  page->RebuildLogTree();
  EXPECT_EQ(page->ChosenLogName(), "AST1");
}

TEST_F(ServicePages, ClearAllLogFilesAsksFirstExceptInsideARemoteCommand) {
  // In the remote row the answer is Cancel, yet one clear is expected: had a box been asked, the
  // files would have stayed.
  const struct {
    bool remote;
    int answer;
    int32_t boxes, clears;
  } cases[] = {
      {false, IDCANCEL, 1, 0},
      {false, IDOK, 1, 1},
      {true, IDCANCEL, 0, 1},
  };
  CUserTestDlg* sheet = OpenSheet();
  ASSERT_NE(sheet, nullptr);
  // Both pages go through the same cases with the same button id and box texts, taken from
  // CServiceTestDlg.
  for (int32_t index : {kServiceTestPage, kTestLogPage}) {
    ShowPage(sheet, index);
    for (const auto& c : cases) {
      SCOPED_TRACE("page " + std::to_string(index) + (c.remote ? " remote" : " local"));
      // Written again for each case, because a case that clears removes it.
      root.WriteFile("drives/c/scope/selftest/AST0.txt", "run\r\n");
      groupNeighbours->clears = 0;
      groupNeighbours->remote = c.remote;
      ui::testkit::BoxScript boxes;
      // Queued before the click, since the click is sent synchronously and the box comes up inside
      // it.
      boxes.Answer(c.answer);
      Click(sheet->PageAt(index), CServiceTestDlg::kClearLogsId);
      // An assertion rather than an expectation, so that the first box is not read from an empty
      // list.
      ASSERT_EQ(static_cast<int32_t>(boxes.Shown().size()), c.boxes);
      if (c.boxes) {
        EXPECT_EQ(boxes.Shown()[0].text, CServiceTestDlg::kClearLogsText);
        EXPECT_EQ(boxes.Shown()[0].caption, CServiceTestDlg::kClearLogsTitle);
      }
      EXPECT_EQ(groupNeighbours->clears, c.clears);
      // The file must be gone exactly when a clear was counted: with Cancel on a local click
      // clears is 0 and AST0 remains.
      EXPECT_EQ(plat::vfs::Exists(cSelfTestLog::LogPath("AST0")), c.clears == 0);
    }
  }
}

}  // namespace service_pages_test
}  // namespace dialog_test
