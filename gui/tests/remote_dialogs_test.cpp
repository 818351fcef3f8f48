// The remote interface's service dialogs: the debug dialog over the log's records (the name it
// gives an empty file field, the states of its controls) and the command dialog's Edit File,
// which opens only the editor platform.conf names, with the file as one argument.
#include "gui/remote_dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "gui/dlg_mgr.h"
#include "gui/tests/dialog_test_kit.h"
#include "platform/os/config.h"
#include "platform/os/process.h"
#include "platform/os/sync.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "settings/control_values.h"
#include "settings/utility_controls.h"
#include "testing/temp_root.h"

namespace remote_dialogs_test {

// The character set of the log's own file-name record: any printable character.
constexpr uint32_t kAnyPrintable = 1;

// Builds the utility controls that the debug dialog works on, in place of the full settings, and
// keeps pointers to their records so that tests can set and read them directly.
class RemoteDialogs : public dialog_test::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    enable = group.AddChoice(kUtilDebugLog, {0, 1});
    output = group.AddChoice(kUtilDebugOutput, {0, 1, 2});
    mode = group.AddChoice(kUtilDebugFileMode, {0, 1});
    file = group.AddText(kUtilDebugFile, 128);
    // The names under test contain colons, backslashes and dots, so the field must take any
    // printable character.
    file->value->text.charSet = kAnyPrintable;
    group.Install();
  }
  // Null when the dialog is not open or is of another class, which the callers rule out with
  // ASSERT_NE.
  template <class Dlg>
  Dlg* Open(int32_t id) {
    g_pDlgMgr->OpenDialog(id, 0, cDlgMgr::kModeless, 0, 0);
    Pump();
    return dynamic_cast<Dlg*>(g_pDlgMgr->GetOpenDialog(id));
  }
  static void SetChoice(sControl* c, int32_t v) { SetControlValue(&v, c); }

  vantor::testing::TempRoot root;
  dialog_test::TestGroup group{kGroupUtilities};
  sControl *enable = nullptr, *output = nullptr, *mode = nullptr, *file = nullptr;
};

TEST_F(RemoteDialogs, AnEmptyFileNameBecomesTheDefaultLogFile) {
  auto* d = Open<CHbDbgDlg>(kDebugLogDialogId);
  ASSERT_NE(d, nullptr);
  ui::SetDlgItemText(d->Hwnd(), CHbDbgDlg::kFileNameId, "");
  d->ApplyFileName();
  EXPECT_EQ(ui::GetDlgItemTextString(d->Hwnd(), CHbDbgDlg::kFileNameId),
            "c:\\scope\\data\\gpib_err.txt");
  // The default must reach the control's buffer as well as the visible field; the two are checked
  // separately because they are separate copies.
  EXPECT_STREQ(GetTextBuffer(file), "c:\\scope\\data\\gpib_err.txt");
  ui::SetDlgItemText(d->Hwnd(), CHbDbgDlg::kFileNameId, "a:\\log.txt");
  d->ApplyFileName();
  // A name that is not empty is taken as typed, even on another drive.
  EXPECT_STREQ(GetTextBuffer(file), "a:\\log.txt");
}

TEST_F(RemoteDialogs, TheDestinationAndModeFollowEnableAndDestination) {
  auto* d = Open<CHbDbgDlg>(kDebugLogDialogId);
  ASSERT_NE(d, nullptr);
  const auto enabled = [&](int32_t id) {
    return ui::IsWindowEnabled(ui::GetDlgItem(d->Hwnd(), id)) != FALSE;
  };
  // An enable value of 1 locks all the controls whatever the output. With 0 the destination opens
  // up, and the file name and mode need an output other than 0 as well.
  const struct {
    int32_t enable, output;
    bool destination, fileName, fileMode;
  } cases[] = {
      {1, 0, false, false, false}, {1, 1, false, false, false}, {0, 0, true, false, false},
      {0, 1, true, true, true},    {0, 2, true, true, true},
  };
  for (const auto& c : cases) {
    SetChoice(enable, c.enable);
    SetChoice(output, c.output);
    // The values were set in the records and not by clicks, so the test calls both handlers itself
    // to bring the dialog up to date.
    d->UpdateControls();
    d->OnDestinationOrModeClicked();
    const std::string what = std::to_string(c.enable) + "," + std::to_string(c.output);
    EXPECT_EQ(enabled(CHbDbgDlg::kDestinationId), c.destination) << what;
    EXPECT_EQ(enabled(CHbDbgDlg::kFileNameId), c.fileName) << what;
    EXPECT_EQ(enabled(CHbDbgDlg::kModeId), c.fileMode) << what;
    // The keyboard button has no column of its own, as it follows the file mode in each case.
    EXPECT_EQ(enabled(CHbDbgDlg::kKeyboardId), c.fileMode) << what;
  }
}

// Edit File starts the named editor with the file name as one argument, never a shell command.
TEST_F(RemoteDialogs, EditFileOpensOnlyTheConfiguredEditor) {
  std::mutex lock;
  std::vector<std::vector<std::string>> started;
  auto done = plat::Event::Create(false, false);
  // Plays the editor inside the test and records its arguments. It may run on another thread,
  // hence the mutex around the list and the event that reports its end.
  plat::process::RegisterBuiltin("fakeedit.exe", [&](const std::vector<std::string>& argv,
                                            const std::atomic<bool>&) -> DWORD {
    std::lock_guard<std::mutex> hold(lock);
    started.push_back(argv);
    done->Set();
    return 0;
  });
  auto* d = Open<CKvibCmdDlg>(kKvibCommandDialogId);
  ASSERT_NE(d, nullptr);
  // The blanks and the semicolon would split this name if it went through a shell; it has to
  // arrive as a single argument.
  const std::string name = "C:\\scope\\data\\my cmds; rm -rf x.txt";
  ui::SetDlgItemText(d->Hwnd(), CKvibCmdDlg::kFileNameId, name.c_str());
  d->OnEditFile();  // no editor named: nothing runs
  plat::config::Set(CKvibCmdDlg::kEditorKey, "fakeedit.exe");
  ui::SetDlgItemText(d->Hwnd(), CKvibCmdDlg::kFileNameId, "C:\\scope\\cal\\x.txt");
  d->OnEditFile();  // a protected folder: nothing runs
  ui::SetDlgItemText(d->Hwnd(), CKvibCmdDlg::kFileNameId, name.c_str());
  d->OnEditFile();
  ASSERT_EQ(plat::WaitFor(done, 10000), WAIT_OBJECT_0);
  std::lock_guard<std::mutex> hold(lock);
  // One start for three calls, so neither the call without an editor nor the one for the protected
  // folder reached it.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::string>{"fakeedit.exe", name}));
  // The handler holds references to this test's local variables, so it must be gone before they
  // are.
  plat::process::UnregisterBuiltin("fakeedit.exe");
  plat::config::Set(CKvibCmdDlg::kEditorKey, "");
}

}  // namespace
