// The instrument's file dialog base with a save and a load dialog of the test's own: the name's
// extension follows the chosen file type (typed on the keypad, or when the type changes), OK reads
// "&Load", "&Save" or "&OK", a modal run reports its end to the dialog manager, and the format
// tables answer their look-ups.
#include <gtest/gtest.h>

#include <string>

#include "gui/alpha_pad.h"
#include "gui/dlg_mgr.h"
#include "gui/scope_file_dlg.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/vfs.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/temp_root.h"

namespace dialog_test {
namespace scope_file_dlg_test {

using namespace std::string_literals;

// Runs one saving and one loading file dialog through the dialog manager and checks their names,
// captions, flags and open state. SetUp gives the manager ownership of both and keeps plain
// pointers, so a test opens a dialog by id and then looks at the same object. A modal OpenDialog
// returns when the dialog has ended, so the steps are queued in a DialogScript beforehand, run
// inside that call and leave what they saw in locals. The pick-only mode is static and shared by
// both dialogs, which is why it is reset around every test.
constexpr int32_t kSaveId = 4401;
constexpr int32_t kLoadId = 4402;

class TestFileDlg : public CScopeFileDlg {
 public:
  TestFileDlg(int32_t id, bool open, std::string filter) : CScopeFileDlg(id, HWND(), open) {
    SetFilter(std::move(filter));
    Ofn().initialDir = "C:\\scope\\data";
  }
};

// Label and pattern alternate, each ended by a zero, and an empty string ends the list. The s
// suffix is needed: built from a plain char pointer, the string would stop at the first zero and
// hold one label.
std::string WaveformAndText() { return "Waveform (*.wfm)\0*.wfm\0Text (*.csv)\0*.csv\0All (*.*)\0*.*\0\0"s; }

class FileDlg : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // The pick-only test takes this existing file, the case in which a save dialog would otherwise
    // ask about overwriting.
    root_.WriteFile("drives/c/scope/data/a.wfm", "x");
    ASSERT_TRUE(plat::vfs::SetCurrentDirectory("C:\\"));
    CScopeFileDlg::SetPickOnlyMode(false);
    auto save = std::make_unique<TestFileDlg>(kSaveId, false, WaveformAndText());
    // The pointer is read before the move, which leaves the unique_ptr empty.
    save_ = save.get();
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(save)));
    auto load = std::make_unique<TestFileDlg>(kLoadId, true, WaveformAndText());
    load_ = load.get();
    ASSERT_TRUE(g_pDlgMgr->RegisterDialog(std::move(load)));
  }
  void TearDown() override {
    CScopeFileDlg::SetPickOnlyMode(false);
    DialogTest::TearDown();
  }
  // The click is sent, not posted, and the pump then handles whatever it queued, so the caller can
  // read the result at once. A press that opens a nested modal dialog returns after that dialog
  // has ended.
  static void Press(HWND dlg, int32_t id) {
    ui::SendMessage(ui::GetDlgItem(dlg, id), BM_CLICK, 0, 0);
    ui::testkit::PumpDialogUntilIdle(dlg);
  }
  // The index counts list rows from zero, so 1 picks "Text", which SetFilter calls filter 2.
  static void ChooseType(HWND dlg, int index) {
    ui::SendDlgItemMessage(dlg, kFileDlgTypeListId, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not notify the parent, so the selection change is sent by hand; without it
    // the dialog would not correct the name.
    ui::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(kFileDlgTypeListId, CBN_SELCHANGE),
                    static_cast<LPARAM>(ui::GetDlgItem(dlg, kFileDlgTypeListId).value));
    ui::testkit::PumpDialogUntilIdle(dlg);
  }
  vantor::testing::TempRoot root_;
  TestFileDlg* save_ = nullptr;
  TestFileDlg* load_ = nullptr;
};

// An extension that belongs to another filter of the list is swapped, even with append off:
// "trace.wfm" under filter 2 gives "trace.csv". An unknown one counts as part of the name, so
// "run.1" becomes "run.1.wfm" with append and stays as it is without. With the single-pair filter
// "csv" is unknown too, hence "trace.csv.wfm". Index 9 lies past the three pairs and leaves the
// name alone.
TEST_F(FileDlg, TheExtensionFollowsTheChosenFilter) {
  struct Case {
    std::string filter;
    DWORD index;
    const char* name;
    bool append;
    const char* fixed;
  } cases[] = {
      {WaveformAndText(), 1, "trace", true, "trace.wfm"},
      {WaveformAndText(), 1, "trace.WFM", true, "trace.WFM"},
      {WaveformAndText(), 1, "trace.csv", true, "trace.wfm"},  // another filter's extension
      {"Waveform\0*.wfm\0\0"s, 1, "trace.csv", true, "trace.csv.wfm"},
      {WaveformAndText(), 1, "run.1", true, "run.1.wfm"},
      {WaveformAndText(), 1, "run.1", false, "run.1"},
      {WaveformAndText(), 1, "C:\\my.dir\\trace", true, "C:\\my.dir\\trace.wfm"},
      {WaveformAndText(), 1, "trace  ", true, "trace.wfm"},
      {WaveformAndText(), 2, "trace.wfm", false, "trace.csv"},
      {WaveformAndText(), 2, "trace", false, "trace"},
      {WaveformAndText(), 3, "trace.csv", true, "trace.csv"},  // "*.*" never changes a name
      {WaveformAndText(), 3, "trace", true, "trace"},
      {"Waveform\0\0"s, 1, "trace", true, "trace"},  // no pattern pairs
      {WaveformAndText(), 9, "trace", true, "trace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    save_->SetFilter(c.filter, c.index);
    EXPECT_EQ(save_->FixExtension(c.name, c.append), c.fixed);
  }
  save_->SetFilter(WaveformAndText());
  EXPECT_EQ(save_->GetFilterPattern(1), "wfm");
  EXPECT_EQ(save_->GetFilterPattern(4), "");
  // The result counts pairs from zero, so the second pair gives 1, while SetFilter and
  // GetFilterPattern count from one. Case is ignored, and -1 means no filter has the extension.
  EXPECT_EQ(save_->FindFilterForExtension("CSV"), 1);
  EXPECT_EQ(save_->FindFilterForExtension("bmp"), -1);
}

TEST_F(FileDlg, OkReadsLoadSaveOrOkAndPickOnlyAsksNothing) {
  struct Case {
    int32_t id;
    bool pickOnly;
    const char* ok;
    bool overwritePrompt;
  } cases[] = {{kLoadId, false, "&Load", true}, {kSaveId, false, "&Save", true}, {kSaveId, true, "&OK", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ok);
    CScopeFileDlg::SetPickOnlyMode(c.pickOnly);
    std::string ok;
    ui::testkit::DialogScript script;
    // The caption must be read while the window exists; ending with IDCANCEL then lets OpenDialog
    // return without a file being chosen.
    script.Then([&](HWND dlg) {
      ok = ui::GetDlgItemTextString(dlg, IDOK);
      ui::EndDialog(dlg, IDCANCEL);
    });
    EXPECT_EQ(g_pDlgMgr->OpenDialog(c.id, 0, cDlgMgr::kModal, -1, 0), IDCANCEL);
    EXPECT_EQ(ok, c.ok);
    auto* dlg = dynamic_cast<CScopeFileDlg*>(g_pDlgMgr->GetDialog(c.id));
    // The flag is expected on the load dialog as well; pick-only mode is what clears it.
    EXPECT_EQ((dlg->Ofn().Flags & OFN_OVERWRITEPROMPT) != 0, c.overwritePrompt);
  }
  // Pick-only: an existing file is taken without a question.
  CScopeFileDlg::SetPickOnlyMode(true);
  ui::testkit::BoxScript boxes;
  ui::testkit::DialogScript script;
  script.Then([&](HWND dlg) {
    ui::SetDlgItemText(dlg, kFileNameBoxId, "a.wfm");
    Press(dlg, IDOK);
  });
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kSaveId, 0, cDlgMgr::kModal, -1, 0), IDOK);
  EXPECT_TRUE(boxes.Shown().empty());
  EXPECT_EQ(save_->GetPathName(), "C:\\scope\\data\\a.wfm");
}

TEST_F(FileDlg, AModalRunReportsItsEndToTheManager) {
  bool openDuring = false;
  ui::testkit::DialogScript script;
  script.Then([&](HWND dlg) {
    // Read inside the run, because the manager has already marked the dialog closed when
    // OpenDialog returns.
    openDuring = g_pDlgMgr->IsDialogOpen(kSaveId);
    ui::SetDlgItemText(dlg, kFileNameBoxId, "new");
    Press(dlg, IDOK);
  });
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kSaveId, 0, cDlgMgr::kModal, -1, 0), IDOK);
  EXPECT_TRUE(openDuring);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kSaveId));
  EXPECT_EQ(save_->GetOpenState(), CDlgInterface::kStateClosed);
  // OK leaves a typed name without its extension; the keypad in the next test is what turns
  // "trace" into "trace.wfm".
  EXPECT_EQ(save_->GetPathName(), "C:\\scope\\data\\new");
  // Closed through the manager, the whole dialog ends with the code.
  ui::testkit::DialogScript again;
  again.Then([&](HWND) { g_pDlgMgr->CloseDialog(kSaveId, IDCANCEL); });
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kSaveId, 0, cDlgMgr::kModal, -1, 0), IDCANCEL);
  EXPECT_FALSE(g_pDlgMgr->IsDialogOpen(kSaveId));
}

TEST_F(FileDlg, TheKeypadTypesTheNameAndTheTypeListFixesIt) {
  std::string afterKeypad, afterCancel, afterType, keypadCaption, keypadStart;
  RECT keypadAt{}, box{};
  ui::testkit::DialogScript script;
  // Steps are used in the order in which dialogs open. This one runs in the file dialog; its two
  // keypad presses open nested dialogs that consume the second and third steps before each press
  // returns.
  script.Then([&](HWND dlg) {
    ui::SetDlgItemText(dlg, kFileNameBoxId, "old");
    ui::GetWindowRect(ui::GetDlgItem(dlg, kFileNameBoxId), &box);
    Press(save_->Hwnd(), kFileDlgKeypadButtonId);
    afterKeypad = ui::GetDlgItemTextString(dlg, kFileNameBoxId);
    Press(save_->Hwnd(), kFileDlgKeypadButtonId);
    afterCancel = ui::GetDlgItemTextString(dlg, kFileNameBoxId);
    ChooseType(dlg, 1);
    afterType = ui::GetDlgItemTextString(dlg, kFileNameBoxId);
    Press(dlg, IDCANCEL);
  });
  script.Then([&](HWND keypad) {
    keypadCaption = ui::GetWindowTextString(keypad);
    keypadStart = ui::GetDlgItemTextString(keypad, kAlphaPadEntryId);
    ui::GetWindowRect(keypad, &keypadAt);
    ui::SetDlgItemText(keypad, kAlphaPadEntryId, "trace");
    Press(keypad, IDOK);
  });
  script.Then([&](HWND keypad) { Press(keypad, IDCANCEL); });
  // The result comes from the first step's last press. The keypad's own cancel ends just the
  // nested run and leaves the name box as it was.
  EXPECT_EQ(g_pDlgMgr->OpenDialog(kSaveId, 0, cDlgMgr::kModal, -1, 0), IDCANCEL);
  EXPECT_EQ(keypadCaption, "Enter filename");
  EXPECT_EQ(keypadStart, "old");
  EXPECT_EQ(afterKeypad, "trace.wfm");
  EXPECT_EQ(afterCancel, "trace.wfm");
  EXPECT_EQ(afterType, "trace.csv");
  // The keypad kept clear of the name box, and forgets it afterwards.
  EXPECT_TRUE(keypadAt.left >= box.right || keypadAt.right <= box.left);
  auto* pad = dynamic_cast<CAlphaPad*>(g_pDlgMgr->GetDialog(kAlphaPadDialogId));
  const RECT cleared = pad->EntryRect();
  EXPECT_EQ(cleared.right, 0);
}

TEST_F(FileDlg, FormatTablesAnswerTheirLookUps) {
  // A row holds a code, a filter index and a name, and the row of -1 and a null name ends the
  // table.
  const sFileFormat table[] = {{4, 1, "Bitmap"}, {7, 2, "PNG"}, {9, 3, "GIF"}, {-1, -1, nullptr}};
  struct Case {
    int32_t byCode, byIndex;
    const char* name;
    bool exact;
    // The row's position in the table, or -1. The last case looks for -1 itself and must not find
    // the end row; "png" fails where the case has to match, while "gif" is found where it need
    // not.
    int32_t expected;
  } cases[] = {{7, 2, "PNG", true, 1}, {9, 3, "gif", false, 2}, {4, 1, "Bitmap", true, 0},
               {5, 5, "png", true, -1}, {-1, -1, "TIFF", false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IndexOfCode(table, c.byCode), c.expected);
    EXPECT_EQ(IndexOfFilterIndex(table, c.byIndex), c.expected);
    EXPECT_EQ(IndexOfName(table, c.name, c.exact), c.expected);
  }
  EXPECT_TRUE(IsEndRow(table, 3));
  EXPECT_FALSE(IsEndRow(table, 2));
}

}  // namespace
}  // namespace dialog_test
